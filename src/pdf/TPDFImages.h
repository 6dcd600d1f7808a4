#pragma once

// Images of a PDF document: each is encoded when added (deflated RGB, JPEG, or CCITT fax coding
// of 1-bit bitmaps) and written as an image XObject the first time a page that uses it is
// written, after which its encoded data is released.

#include "QvClasses/MemoryStream.h"
#include "QvClasses/Types.h"
#include "pdf/PDFBitmap.h"

#include <memory>
#include <string>
#include <vector>

namespace dav {

class TPDFDocument;

class TPDFImage
{
public:
    // Encodes the source at once; TPDFException on refusal (no image is created).
    TPDFImage(
            TPDFDocument* document,
            const TPDFImageSource& source,
            int kind,
            TColor transparentColor,
            bool isMask,
            int maskIndex,
            int position);

    int Kind() const { return m_kind; }

    const std::string& Name() const { return m_name; }

    int ObjectNumber() const { return m_objectNumber; }

    int Width() const { return m_width; }

    int Height() const { return m_height; }

    int BitsPerComponent() const { return m_bits; }

    bool Grey() const { return m_grey; }

    bool Written() const { return m_written; }

    bool IsMask() const { return m_isMask; }

    int MaskIndex() const { return m_maskIndex; }

    TMemoryStream& Data() { return *m_data; }

    void Write();

    // Refusal limits for source sizes.
    static constexpr int kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = int64_t{1} << 28;

private:
    TPDFDocument* m_document;
    int m_kind;
    std::string m_name;
    int m_objectNumber = -1;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<TMemoryStream> m_data;
    int m_bits = 8;
    bool m_grey = false;
    bool m_written = false;
    bool m_isMask = false;
    int m_maskIndex = -1;
};

class TPDFImages
{
public:
    explicit TPDFImages(TPDFDocument* document)
        : m_document(document)
    {}

    int Add(const TPDFImageSource& source,
            int kind,
            TColor transparentColor,
            bool isMask,
            int maskIndex);

    size_t Count() const { return m_images.size(); }

    TPDFImage& operator[](size_t index) const { return *m_images[index]; }

    void Clear() { m_images.clear(); }

private:
    TPDFDocument* m_document;
    std::vector<std::unique_ptr<TPDFImage>> m_images;
};

// Encoders, usable on their own.
std::string EncodeJpeg(const TPDFBitmap& bitmap, int quality, bool greyscale);
TPDFBitmap MakeMaskBitmap(const TPDFBitmap& bitmap, TColor transparentColor);

} // namespace dav
