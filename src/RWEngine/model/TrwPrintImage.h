#pragma once

// TrwPrintImage: a picture stretched into its placement, or PCL content rendered at 600 dpi.
// TrwPrintPCLText: text in a downloaded PCL bitmap soft font.

#include "RWEngine/model/TrwPictureHolder.h"
#include "RWEngine/model/TrwPrintObject.h"

#include <deque>
#include <string>

namespace dav {

class TrwPrintImage : public TrwPrintObject
{
public:
    explicit TrwPrintImage(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Images keep Transparent as a stored field of their own.
    bool GetTransparent() const override { return m_transparent; }

    void SetTransparent(bool value) override { m_transparent = value; }

    bool Stretch() const { return m_stretch; }

    void SetStretch(bool value) { m_stretch = value; }

    TrwPictureHolder& Picture() { return m_picture; }

    const TrwPictureHolder& Picture() const { return m_picture; }

    TrwPCLFile& PCLData() { return m_pclData; }

    const TrwPCLFile& PCLData() const { return m_pclData; }

    // The printer macro this image's PCL data was defined as in the current print job (0: none).
    int32_t MacroNumber() const { return m_macroNumber; }

    void SetMacroNumber(int32_t value) { m_macroNumber = value; }

    bool SameAs(const TrwPrintObject& other) const override;
    void AssignFrom(const TrwPrintObject& source, bool placementOnly) override;
    // The picture stretched into the placement; PCL data (from Version 2 archives, or when
    // there is no picture) rendered at 600 dpi, its size taken from the rendering.
    void PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page) override;
    // First-version archives on a printer taking raw PCL: the PCL data as a printer macro,
    // defined once per job; otherwise drawn as PaintTo draws it.
    void PrintTo(TrwVirtualPage& page) override;
    // The PCL data rendered at 600 dpi; kept in the picture holder until the page releases it.
    TMetafilePtr PCLRendering();

private:
    bool m_transparent = false;
    bool m_stretch = true;
    TrwPictureHolder m_picture{this};
    TrwPCLFile m_pclData;
    int32_t m_macroNumber = 0;
    // The holder's decoded picture is our PCL rendering, not the stored picture.
    bool m_pclRendered = false;
};

// A PCL text rendered once: the text, its metafile at 600 dpi and its size in page units.
struct TrwPCLTextImage
{
    std::string Text;
    TMetafilePtr Metafile;
    int32_t Width = 0;
    int32_t Height = 0;
};

// The renderings of a PCL text object, oldest first.
class TrwPCLTextImages
{
public:
    static constexpr size_t kCapacity = 10;

    const TrwPCLTextImage* Find(const std::string& text) const;
    // Adds an item, deleting the oldest when the collection is full.
    TrwPCLTextImage& Add(std::string text);

    size_t Count() const { return m_items.size(); }

    const TrwPCLTextImage& Item(size_t index) const { return m_items[index]; }

private:
    std::deque<TrwPCLTextImage> m_items;
};

class TrwPrintPCLText : public TrwPrintObject
{
public:
    explicit TrwPrintPCLText(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TrwPCLFile& PCLFont() { return m_pclFont; }

    const TrwPCLFile& PCLFont() const { return m_pclFont; }

    // Sent before the text when printing raw; never stored.
    const std::string& InitString() const { return m_initString; }

    void SetInitString(std::string value) { m_initString = std::move(value); }

    bool SameAs(const TrwPrintObject& other) const override;
    void AssignFrom(const TrwPrintObject& source, bool placementOnly) override;
    void ReadPlacement(TStream& stream) override;
    // The text rendered with the PCL font at 600 dpi, stretched into its rendered size.
    void PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page) override;
    // First-version archives on a printer taking raw PCL: the font downloaded once per job, then
    // the text sent at the placement; otherwise drawn as PaintTo draws it.
    void PrintTo(TrwVirtualPage& page) override;

    const TrwPCLTextImages& Images() const { return m_images; }

    // The current placement's characters, in the PCL font's encoding.
    std::string Text;

protected:
    void WritePlacementData(TStream& stream) const override;

private:
    TrwPCLFile m_pclFont;
    std::string m_initString;
    TrwPCLTextImages m_images;
    // The ID of the font as downloaded to the printer in the current job.
    std::string m_fontId;
};

} // namespace dav
