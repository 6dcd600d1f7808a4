#include "RWEngine/pcl/TrwSoftFontDownloads.h"

#include "QvClasses/Exceptions.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <string>

namespace dav {

namespace {

struct TDownload
{
    std::string Bytes;
    std::shared_ptr<const TrwSoftFonts> Fonts; // nullptr: not a pure font download
};

// Most recently used first.
std::list<TDownload>& Downloads()
{
    static std::list<TDownload> s_downloads;
    return s_downloads;
}

// Moves the download with those bytes to the front; false when there is none.
bool BringToFront(std::list<TDownload>& downloads, std::string_view bytes)
{
    const auto found = std::find_if(downloads.begin(), downloads.end(), [&](const TDownload& d) {
        return d.Bytes == bytes;
    });
    if (found == downloads.end()) {
        return false;
    }
    downloads.splice(downloads.begin(), downloads, found);
    return true;
}

size_t s_bytes = 0; // of the kept downloads, guarded by DownloadsMutex()

std::mutex& DownloadsMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

std::shared_ptr<const TrwSoftFonts> Interpret(std::string_view download)
{
    TrwPCLCanvas canvas;
    try {
        canvas.Run(std::span(reinterpret_cast<const uint8_t*>(download.data()), download.size()));
    } catch (const Exception&) {
        // Interpreted with what follows it, a download that fails alone may read on into the
        // following bytes; only that whole interpretation tells what it does.
        return nullptr;
    }
    if (!canvas.ManagedFontsOnly()) {
        return nullptr;
    }
    const TrwSoftFonts& left = canvas.SoftFonts();
    for (size_t i = 0; i < left.Count(); ++i) {
        if (left[i]->HasUnpreparedGlyphs()) {
            return nullptr;
        }
    }
    // The canvas goes with this call: the fonts it leaves become the kept ones, never copied.
    canvas.SoftFonts().Freeze();
    auto fonts = std::make_shared<TrwSoftFonts>();
    fonts->Share(left);
    return fonts;
}

} // namespace

std::shared_ptr<const TrwSoftFonts> TrwSoftFontDownloads::Find(std::string_view download)
{
    {
        std::lock_guard lock(DownloadsMutex());
        if (BringToFront(Downloads(), download)) {
            return Downloads().front().Fonts;
        }
    }
    // Interpreted outside the lock: two threads may both interpret a new download; the second
    // one's result is dropped below.
    std::shared_ptr<const TrwSoftFonts> fonts = Interpret(download);
    std::lock_guard lock(DownloadsMutex());
    std::list<TDownload>& downloads = Downloads();
    if (BringToFront(downloads, download)) {
        return downloads.front().Fonts;
    }
    downloads.push_front({std::string(download), fonts});
    s_bytes += download.size();
    while (downloads.size() > 1 && (downloads.size() > kCapacity || s_bytes > kMaxBytes)) {
        s_bytes -= downloads.back().Bytes.size();
        downloads.pop_back();
    }
    return fonts;
}

void TrwSoftFontDownloads::Clear()
{
    std::lock_guard lock(DownloadsMutex());
    Downloads().clear();
    s_bytes = 0;
}

} // namespace dav
