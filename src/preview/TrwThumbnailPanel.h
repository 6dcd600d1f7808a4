#pragma once

// TrwThumbnailPanel: the side panel with a small picture of every page. Thumbnails are drawn
// lazily by the raster backend while the program is idle, one per turn of the event loop, only
// for the pages the list shows, so an archive of ten thousand pages opens at once and the window
// answers input all the while. Drawn thumbnails are kept up to a memory limit, the least
// recently shown given up first. The current page is marked; a click on a thumbnail asks to go
// to its page.

#include "RWEngine/model/ModelTypes.h"

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

class QListView;

namespace dav {

class TStream;

class TrwThumbnailPanel : public QWidget
{
    Q_OBJECT

public:
    // What the drawn thumbnails may hold together.
    static constexpr size_t kCacheBytes = size_t{48} << 20;
    // The box a thumbnail fits in, in device-independent pixels.
    static constexpr int kThumbnailWidth = 120;
    static constexpr int kThumbnailHeight = 156;

    explicit TrwThumbnailPanel(QWidget* parent = nullptr);
    ~TrwThumbnailPanel() override;

    // The archive of stream (not owned: SetDocument(nullptr) before it goes), with the print
    // settings' layers. Only the header is read here. Raises what reading it raises.
    void SetDocument(TStream* stream, TrwLayers printLayers = 0);

    int32_t PageCount() const;

    // Marks the page and brings its thumbnail into view.
    void SetCurrentPage(int32_t page);
    int32_t CurrentPage() const;

    QListView* View() const { return m_view; }

    // Whether a page's thumbnail is drawn and kept.
    bool HasThumbnail(int32_t page) const;
    size_t CachedBytes() const;
    size_t CachedThumbnails() const;
    // Whether thumbnails wait to be drawn.
    bool Drawing() const;

signals:
    // The user chose a page's thumbnail.
    void PageChosen(int32_t page);

private:
    class TModel;
    class TDelegate;

    // Draws one waiting thumbnail that is still in view.
    void DrawNext();

    TModel* m_model;
    QListView* m_view;
};

} // namespace dav
