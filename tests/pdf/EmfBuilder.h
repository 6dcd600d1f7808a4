/*
 * Builds enhanced metafiles byte by byte for tests. Each method appends one record to the body
 * writer and returns the builder, so calls chain and records follow in call order. A record is
 * opened with Begin and closed with End at the offset Begin returned. Finish appends the end
 * record, then puts a header in front whose size field counts the whole body.
 */
#pragma once

// Enhanced metafiles made record by record, for the records and values our recorder never
// writes (map modes, small texts, symbol text, raster operations, malformed records).

#include "platform/gdi/EmfRecords.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dav::test {

class TEmfBuilder
{
public:
    using TEmr = gdi::TEmr;

    // A record of 32-bit fields.
    TEmfBuilder& Add(TEmr type, std::initializer_list<int64_t> fields = {})
    {
        const size_t at = m_body.Begin(type);
        // Each field is cut to 32 bits, so a negative value such as -1 goes out as 0xFFFFFFFF.
        for (const int64_t f : fields) {
            m_body.U32(static_cast<uint32_t>(f));
        }
        m_body.End(at);
        return *this;
    }

    // A record with a body of raw bytes after its type and size.
    TEmfBuilder& Raw(TEmr type, const std::vector<uint8_t>& body)
    {
        const size_t at = m_body.Begin(type);
        m_body.Bytes().insert(m_body.Bytes().end(), body.begin(), body.end());
        m_body.End(at);
        return *this;
    }

    // Anything at all, for malformed data.
    TEmfBuilder& Bytes(const std::vector<uint8_t>& bytes)
    {
        // No type or size goes around these bytes, so a reader meets them where the next record's
        // type would be; Finish's size field still counts them.
        m_body.Bytes().insert(m_body.Bytes().end(), bytes.begin(), bytes.end());
        return *this;
    }

    TEmfBuilder& Pen(uint32_t index, uint32_t style, int32_t width, uint32_t color)
    {
        // The width is the x of a point whose y is the zero before the color.
        return Add(TEmr::EMR_CREATEPEN, {index, style, width, 0, color});
    }

    TEmfBuilder& Brush(uint32_t index, uint32_t style, uint32_t color)
    {
        // The trailing zero is the brush's hatch.
        return Add(TEmr::EMR_CREATEBRUSHINDIRECT, {index, style, color, 0});
    }

    TEmfBuilder& Select(uint32_t handle) { return Add(TEmr::EMR_SELECTOBJECT, {handle}); }

    TEmfBuilder& Font(
            uint32_t index,
            int32_t height,
            std::u16string_view face,
            uint8_t charset = 0,
            int32_t escapement = 0,
            int32_t weight = 400)
    {
        const size_t at = m_body.Begin(TEmr::EMR_EXTCREATEFONTINDIRECTW);
        m_body.U32(index);
        m_body.I32(height);
        m_body.I32(0);
        m_body.I32(escapement);
        // The orientation repeats the escapement.
        m_body.I32(escapement);
        m_body.I32(weight);
        m_body.U8(0);
        m_body.U8(0);
        m_body.U8(0);
        m_body.U8(charset);
        m_body.U32(0);
        // The face is always 32 UTF-16 units, cut or padded with zeros; a face of 32 units or more
        // has no closing zero.
        for (size_t i = 0; i < 32; ++i) {
            m_body.U16(i < face.size() ? face[i] : 0);
        }
        m_body.End(at);
        return *this;
    }

    // EXTTEXTOUTW (or A with narrow) at a reference point with advances; rect with options.
    TEmfBuilder& Text(
            int32_t x,
            int32_t y,
            std::u16string_view text,
            std::vector<int32_t> advances,
            uint32_t options = 0,
            TRect rect = {0, 0, -1, -1},
            bool narrow = false)
    {
        const size_t at = m_body.Begin(narrow ? TEmr::EMR_EXTTEXTOUTA : TEmr::EMR_EXTTEXTOUTW);
        for (int i = 0; i < 4; ++i) {
            m_body.I32(0); // bounds
        }
        m_body.U32(1); // compatible graphics mode
        m_body.F32(0);
        m_body.F32(0);
        m_body.I32(x);
        m_body.I32(y);
        m_body.U32(static_cast<uint32_t>(text.size()));
        // The string follows the fixed part: 8 bytes of type and size, 16 of bounds, 4 of mode, 8
        // of scales, 8 of reference point, 4 each of count, offset and options, 16 of rect and 4
        // of advance offset, 76 in all.
        const uint32_t offString = 76;
        // Rounded up to four bytes: three wide characters take 6 bytes, (6+3)/4*4 = 8, so advances
        // start at 84; Pad4 below writes that padding.
        const uint32_t stringBytes =
                static_cast<uint32_t>((text.size() * (narrow ? 1 : 2) + 3) / 4 * 4);
        m_body.U32(offString);
        m_body.U32(options);
        m_body.I32(rect.Left);
        m_body.I32(rect.Top);
        m_body.I32(rect.Right);
        m_body.I32(rect.Bottom);
        m_body.U32(advances.empty() ? 0 : offString + stringBytes);
        for (const char16_t c : text) {
            if (narrow) {
                // Only the low byte of each code unit is kept.
                m_body.U8(static_cast<uint8_t>(c));
            } else {
                m_body.U16(c);
            }
        }
        m_body.Pad4();
        for (const int32_t a : advances) {
            m_body.I32(a);
        }
        m_body.End(at);
        return *this;
    }

    // The metafile: header (bounds inclusive, a 96-dpi reference device), the records, EOF.
    std::string Finish(TRect bounds = {0, 0, 99, 99}, uint16_t handles = 16)
    {
        // Added before the header is built, so the total size counts it; its last field, 20, is
        // this record's own size.
        Add(TEmr::EMR_EOF, {0, 16, 20});
        gdi::TEmfWriter h;
        h.U32(1);
        h.U32(gdi::kEmfHeaderSize);
        h.I32(bounds.Left);
        h.I32(bounds.Top);
        h.I32(bounds.Right);
        h.I32(bounds.Bottom);
        h.I32(0);
        h.I32(0);
        // The frame, in hundredths of a millimetre, stays about 100 pixels at 96 dpi whatever
        // bounds are given.
        h.I32(2646);
        h.I32(2646);
        h.U32(gdi::kEmfSignature);
        h.U32(gdi::kEmfVersion);
        h.U32(static_cast<uint32_t>(gdi::kEmfHeaderSize + m_body.Size()));
        h.U32(0);
        h.U16(handles);
        h.U16(0);
        h.U32(0);
        h.U32(0);
        h.U32(0);
        // At 96 dpi, 1920 by 1080 pixels are 20 by 11.25 inches, 508 by 285.75 mm; the micrometre
        // sizes below give these exactly.
        h.I32(1920);
        h.I32(1080);
        h.I32(508);
        h.I32(286);
        h.U32(0);
        h.U32(0);
        h.U32(0);
        h.I32(508000);
        h.I32(285750);
        std::string bytes(h.Bytes().begin(), h.Bytes().end());
        bytes.append(m_body.Bytes().begin(), m_body.Bytes().end());
        return bytes;
    }

private:
    gdi::TEmfWriter m_body;
};

} // namespace dav::test
