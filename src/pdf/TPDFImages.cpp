/*
 * Turns a bitmap source into encoded image data when a TPDFImage is built, and later writes that
 * data as a PDF image XObject. The constructor first checks the mask rules and size limits. It
 * then encodes by kind: 1 gives JPEG through libjpeg, 2 to 4 give CCITT fax coding of 1-bit
 * bitmaps, and any other kind gives deflated 8-bit RGB rows, after which the stored kind becomes
 * 0. A mask image becomes a 1-bit mask stored as kind 4. Write emits any referenced mask first,
 * then the dictionary and stream, and then releases the encoded data.
 */
#include "pdf/TPDFImages.h"

#include "QvClasses/HeapMemoryStream.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/Pipeline.h"
#include "pdf/TCCITTCompression.h"
#include "pdf/TPDFDocument.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace dav {

namespace {

// libjpeg's error manager comes first, so the err pointer libjpeg hands back can be cast to the
// whole struct, which gives OnJpegError the jump buffer.
struct TJpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the process, with a long jump back to the
// setjmp point in EncodeJpeg.
void OnJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

// Indirect reference to generation 0 of an object, e.g. 12 gives "12 0 R".
std::string Ref(int number)
{
    return IntToPDF(number) + " 0 R";
}

} // namespace

// Compresses the bitmap row by row into a buffer that libjpeg allocates through jpeg_mem_dest,
// then copies the bytes out.
std::string EncodeJpeg(const TPDFBitmap& bitmap, int quality, bool greyscale)
{
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width) * (greyscale ? 1 : 3));
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &OnJpegError;
    // setjmp returns nonzero only when OnJpegError jumps back; the compressor and any partial
    // buffer are released before the throw.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw TPDFException("Compression error");
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bitmap.Width);
    info.image_height = static_cast<JDIMENSION>(bitmap.Height);
    info.input_components = greyscale ? 1 : 3;
    info.in_color_space = greyscale ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality is clamped to 0..100, e.g. 120 becomes 100; TRUE keeps the quantization tables
    // baseline-compatible.
    jpeg_set_quality(&info, quality < 0 ? 0 : (quality > 100 ? 100 : quality), TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < bitmap.Height; ++y) {
        for (int x = 0; x < bitmap.Width; ++x) {
            const TColor c = bitmap.PixelColor(x, y);
            if (greyscale) {
                // Luma weights 0.299, 0.587 and 0.114 in thousandths, with 500 added so the
                // division rounds: pure red 255 gives (76245 + 500) / 1000 = 76.
                row[static_cast<size_t>(x)] = static_cast<uint8_t>(
                        (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114 + 500)
                        / 1000);
            } else {
                row[static_cast<size_t>(x) * 3] = GetRValue(c);
                row[static_cast<size_t>(x) * 3 + 1] = GetGValue(c);
                row[static_cast<size_t>(x) * 3 + 2] = GetBValue(c);
            }
        }
        // One scanline per call; the same row buffer is refilled for the next y.
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The library-allocated buffer is copied into the string before it is freed.
    std::string data(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return data;
}

// Builds a 1-bit bitmap in which pixels matching the transparent colour are white and all others
// black. A colour of -1 means the bitmap's own TransparentColor. Only the low 24 bits of both
// colours are compared, so any high byte is ignored.
TPDFBitmap MakeMaskBitmap(const TPDFBitmap& bitmap, TColor transparentColor)
{
    if (transparentColor == -1) {
        transparentColor = bitmap.TransparentColor;
    }
    TPDFBitmap mask = TPDFBitmap::Make(bitmap.Width, bitmap.Height, TPDFPixelFormat::pf1bit);
    mask.Palette[0] = clBlack;
    mask.Palette[1] = clWhite;
    for (int y = 0; y < bitmap.Height; ++y) {
        for (int x = 0; x < bitmap.Width; ++x) {
            const bool transparent =
                    (bitmap.PixelColor(x, y) & 0xFFFFFF) == (transparentColor & 0xFFFFFF);
            mask.SetPixelColor(x, y, transparent ? clWhite : clBlack);
        }
    }
    return mask;
}

TPDFImage::TPDFImage(
        TPDFDocument* document,
        const TPDFImageSource& source,
        int kind,
        TColor transparentColor,
        bool isMask,
        int maskIndex,
        int position)
    : m_document(document)
    , m_kind(kind)
    , m_isMask(isMask)
    , m_maskIndex(maskIndex)
{
    // A mask reference must name an image already in the list and flagged as a mask, and a mask
    // cannot have a mask of its own; all these checks run before any data is made.
    if (maskIndex >= 0) {
        if (isMask) {
            throw TPDFException("SMaskImageCannotHaveMask");
        }
        if (document == nullptr || static_cast<size_t>(maskIndex) >= document->Images().Count()) {
            throw TPDFException("SUnknowMaskImageOutOfBound");
        }
        if (!document->Images()[static_cast<size_t>(maskIndex)].IsMask()) {
            throw TPDFException("SMaskImageNotMarkedAsMaskImage");
        }
    }
    if (isMask && source.Kind != TPDFImageSourceKind::Bitmap) {
        throw TPDFException("SCreateMaskAvailableOnlyForBitmapImages");
    }
    if (source.Kind == TPDFImageSourceKind::Other) {
        throw TPDFException("SNotValidImage");
    }
    const TPDFBitmap& bitmap = source.Bitmap;
    m_width = bitmap.Width;
    m_height = bitmap.Height;
    // Bytes one tightly packed row needs, rounded up: 10 pixels at 1 bit give (10 + 7) / 8 = 2.
    const size_t packedRow =
            (static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.BitsPerPixel()) + 7)
            / 8;
    // Refuses negative or oversized sides, more than kMaxPixels pixels in all, a stride shorter
    // than a packed row, or a pixel buffer smaller than stride times height; the pixel reads that
    // follow assume these hold.
    if (bitmap.Width < 0 || bitmap.Height < 0 || bitmap.Width > kMaxSide || bitmap.Height > kMaxSide
        || int64_t{bitmap.Width} * bitmap.Height > kMaxPixels
        || static_cast<size_t>(bitmap.Stride) < packedRow
        || bitmap.Pixels.size()
                   < static_cast<size_t>(bitmap.Stride) * static_cast<size_t>(bitmap.Height)) {
        throw TPDFException("Image too large or malformed");
    }
    m_data = std::make_unique<TCvBasicHeapMemoryStream>();
    m_name = "Im" + std::to_string(position);
    // A mask is CCITT-coded in mode 2 and stored as kind 4, which Write's K table turns into K -1;
    // it has one grey bit per pixel.
    if (isMask) {
        const TPDFBitmap mask = MakeMaskBitmap(bitmap, transparentColor);
        TCCITTCompression::Encode(mask, m_data.get(), 2);
        m_kind = 4;
        m_bits = 1;
        m_grey = true;
        return;
    }
    switch (kind) {
    case 1: {
        // The image is greyscale only when the source was itself a greyscale JPEG, so a bitmap
        // source is always encoded as RGB. Quality falls back to 80 when there is no document.
        m_grey = source.Kind == TPDFImageSourceKind::Jpeg && source.JpegGreyscale;
        const int quality = document != nullptr ? document->JPEGQuality() : 80;
        m_data->WriteBytes(EncodeJpeg(bitmap, quality, m_grey));
        m_bits = 8;
        break;
    }
    // Kinds 2, 3 and 4 become CCITT modes 0, 1 and 2, which Write writes as K values 0, 1 and -1.
    // Only 1-bit bitmaps are accepted, and the stream is dropped before each throw.
    case 2:
    case 3:
    case 4:
        if (source.Kind != TPDFImageSourceKind::Bitmap) {
            m_data.reset();
            throw TPDFException("CCITT compression work only for bitmap");
        }
        if (bitmap.PixelFormat != TPDFPixelFormat::pf1bit) {
            m_data.reset();
            throw Exception("Not b/w image.");
        }
        TCCITTCompression::Encode(bitmap, m_data.get(), kind - 2);
        m_bits = 1;
        break;
    // Any other kind: RGB triplets for each row are streamed through flate into m_data, and the
    // stored kind becomes 0 so that Write picks FlateDecode.
    default: {
        TPlStream sink(*m_data);
        TPlFlate flate(&sink);
        std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width) * 3);
        for (int y = 0; y < bitmap.Height; ++y) {
            for (int x = 0; x < bitmap.Width; ++x) {
                const TColor c = bitmap.PixelColor(x, y);
                row[static_cast<size_t>(x) * 3] = GetRValue(c);
                row[static_cast<size_t>(x) * 3 + 1] = GetGValue(c);
                row[static_cast<size_t>(x) * 3 + 2] = GetBValue(c);
            }
            flate.Write(row.data(), row.size());
        }
        // Finish flushes the compressor's last output; until then the stream in m_data is
        // incomplete.
        flate.Finish();
        m_kind = 0;
        m_bits = 8;
        break;
    }
    }
}

// Writes only once; later calls, and any call on an image with no document, do nothing.
void TPDFImage::Write()
{
    if (m_written || m_document == nullptr) {
        return;
    }
    TPDFDocument& doc = *m_document;
    TPDFImage* mask = nullptr;
    // The mask is written first so that its object number is known for the /Mask entry; if it was
    // written already, its own Write returns at once.
    if (m_maskIndex >= 0) {
        mask = &doc.Images()[static_cast<size_t>(m_maskIndex)];
        mask->Write();
    }
    m_objectNumber = 0;
    doc.BeginObject(m_objectNumber);
    doc.WriteLine("/Type /XObject");
    doc.WriteLine("/Subtype /Image");
    // 1-bit and grey images use a single grey component; every other image is RGB.
    doc.WriteLine(m_bits == 1 || m_grey ? "/ColorSpace /DeviceGray" : "/ColorSpace /DeviceRGB");
    doc.WriteLine("/BitsPerComponent " + IntToPDF(m_bits));
    doc.WriteLine("/Width " + IntToPDF(m_width));
    doc.WriteLine("/Height " + IntToPDF(m_height));
    if (m_isMask) {
        doc.WriteLine("/ImageMask true");
    }
    if (mask != nullptr) {
        doc.WriteLine("/Mask " + Ref(mask->ObjectNumber()));
    }
    switch (m_kind) {
    case 0:
        doc.WriteLine("/Filter /FlateDecode");
        break;
    case 1:
        doc.WriteLine("/Filter /DCTDecode");
        break;
    default:
        doc.WriteLine("/Filter [/CCITTFaxDecode]");
        break;
    }
    const int64_t size = m_data->GetSize();
    // The length is passed through the document's EncryptedSize rather than being the raw encoded
    // size.
    doc.WriteLine("/Length " + IntToPDF(doc.EncryptedSize(static_cast<size_t>(size))));
    if (m_kind >= 2) {
        // Indexed by kind minus 2, so kinds 2, 3 and 4 give K 0, 1 and -1. For example, a 100x50
        // kind-2 image writes <</K 0 /Columns 100 /Rows 50>>.
        static constexpr const char* k[] = {"0", "1", "-1"};
        doc.WriteLine(
                std::string("/DecodeParms [<</K ") + k[m_kind - 2] + " /Columns "
                + IntToPDF(m_width) + " /Rows " + IntToPDF(m_height) + ">>]");
    }
    const std::string_view data(
            static_cast<const char*>(m_data->Memory()), static_cast<size_t>(size));
    doc.WriteStream(data, m_objectNumber, false);
    doc.EndObject();
    // The encoded data is released once written, so Data() is empty afterwards; m_written stops a
    // second Write from emitting an empty stream.
    m_data->Clear();
    m_written = true;
}

int TPDFImages::Add(
        const TPDFImageSource& source,
        int kind,
        TColor transparentColor,
        bool isMask,
        int maskIndex)
{
    // The position is the index the image will have; it is returned to the caller and used for the
    // name Im<position>. If the constructor throws, nothing is added.
    const int position = static_cast<int>(m_images.size());
    m_images.push_back(std::make_unique<TPDFImage>(
            m_document, source, kind, transparentColor, isMask, maskIndex, position));
    return position;
}

} // namespace dav
