/*
 * Converts printer driver settings to and from the 156-byte little-endian fixed record, and maps
 * those settings onto a print queue's media and paper sources. FixedPart writes each field through
 * TWriter, and FromFixedPart reads them back through TReader. Both must visit the fields in the
 * same order and with the same widths as the header's layout. A table of paper size codes gives
 * sizes in tenths of a millimetre, while queue media use hundredths, so conversions multiply by 10
 * or round with TenthsOfMillimetre. Paper sources travel as bin numbers counted from
 * kFirstDriverBin, and each bin number indexes the queue's source list.
 */
#include "platform/print/DeviceMode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace dav::print {

namespace {

// Sizes in tenths of a millimetre; inch sizes rounded to the nearest tenth.
constexpr TPaperCode kPaperCodes[] = {
        {1, 2159, 2794, "na_letter_8.5x11in"},
        {3, 2794, 4318, "na_ledger_11x17in"},
        {5, 2159, 3556, "na_legal_8.5x14in"},
        {6, 1397, 2159, "na_invoice_5.5x8.5in"},
        {7, 1842, 2667, "na_executive_7.25x10.5in"},
        {8, 2970, 4200, "iso_a3_297x420mm"},
        {9, 2100, 2970, "iso_a4_210x297mm"},
        {11, 1480, 2100, "iso_a5_148x210mm"},
        {12, 2570, 3640, "jis_b4_257x364mm"},
        {13, 1820, 2570, "jis_b5_182x257mm"},
        {14, 2159, 3302, "na_foolscap_8.5x13in"},
        {15, 2150, 2750, "om_quarto_215x275mm"},
        {16, 2540, 3556, "na_10x14_10x14in"},
        {17, 2794, 4318, "na_ledger_11x17in"},
        {18, 2159, 2794, "na_letter_8.5x11in"},
        {19, 984, 2254, "na_number-9_3.875x8.875in"},
        {20, 1048, 2413, "na_number-10_4.125x9.5in"},
        {21, 1143, 2635, "na_number-11_4.5x10.375in"},
        {22, 1207, 2794, "na_number-12_4.75x11in"},
        {23, 1270, 2921, "na_number-14_5x11.5in"},
        {24, 4318, 5588, "na_c_17x22in"},
        {25, 5588, 8636, "na_d_22x34in"},
        {26, 8636, 11176, "na_e_34x44in"},
};

// Within a millimetre (sizes in tenths of a millimetre).
bool SameSize(int32_t w1, int32_t l1, int32_t w2, int32_t l2)
{
    // The tolerance is 10 units, inclusive, in whatever unit the caller passes. In tenths, 2100
    // against 2110 matches and 2100 against 2111 does not.
    return std::abs(w1 - w2) <= 10 && std::abs(l1 - l2) <= 10;
}

// Writes fields one after another into the caller's array, advancing m_at by each field's width.
// The calls made on it must add up to exactly kDeviceModeFixedSize: 32+2·4+4+13·2+32+2+5·4+6·4+2·4
// = 156.
class TWriter
{
public:
    explicit TWriter(std::array<uint8_t, kDeviceModeFixedSize>& out)
        : m_out(out)
    {}

    void Text(const std::string& text)
    {
        // At most 31 bytes are copied, so each 32-byte slot keeps at least one zero byte from the
        // zero-filled array. Longer names are cut.
        const size_t n = std::min<size_t>(text.size(), 31);
        std::memcpy(m_out.data() + m_at, text.data(), n);
        // Advances by the whole slot whatever the text's length, so the following fields stay at
        // fixed offsets.
        m_at += 32;
    }

    void U16(uint32_t v)
    {
        // Writes the low byte first and drops bits above 16. For example, 0x0401 is stored as 01
        // 04.
        m_out[m_at] = static_cast<uint8_t>(v);
        m_out[m_at + 1] = static_cast<uint8_t>(v >> 8);
        m_at += 2;
    }

    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }

    void U32(uint32_t v)
    {
        // Writes the low half first, so 0x00010002 becomes the bytes 02 00 01 00.
        U16(v & 0xFFFF);
        U16(v >> 16);
    }

    size_t At() const { return m_at; }

private:
    std::array<uint8_t, kDeviceModeFixedSize>& m_out;
    size_t m_at = 0;
};

// Reads fields in the same order and widths as TWriter. It does no bounds checks, so FromFixedPart
// checks the length before using it.
class TReader
{
public:
    explicit TReader(std::span<const uint8_t> in)
        : m_in(in)
    {}

    std::string Text()
    {
        const auto* begin = reinterpret_cast<const char*>(m_in.data() + m_at);
        m_at += 32;
        // Stops at the first zero byte or after 32 bytes, so a slot with no zero yields 32
        // characters, one more than TWriter keeps.
        return {begin, strnlen(begin, 32)};
    }

    uint16_t U16()
    {
        const auto v = static_cast<uint16_t>(m_in[m_at] | (m_in[m_at + 1] << 8));
        m_at += 2;
        return v;
    }

    int16_t I16() { return static_cast<int16_t>(U16()); }

    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | (uint32_t{U16()} << 16);
    }

private:
    std::span<const uint8_t> m_in;
    size_t m_at = 0;
};

int16_t TenthsOfMillimetre(int32_t hundredths)
{
    // Rounds hundredths to the nearest tenth and clamps the result into 0..32767 so it fits
    // int16_t. For example, 21005 becomes 2101, 21004 becomes 2100, and negative input becomes 0.
    return static_cast<int16_t>(std::clamp((hundredths + 5) / 10, 0, 32767));
}

} // namespace

std::array<uint8_t, kDeviceModeFixedSize> TDeviceMode::FixedPart() const
{
    // The zero fill supplies the terminating and padding bytes of both text slots.
    std::array<uint8_t, kDeviceModeFixedSize> out{};
    TWriter w(out);
    w.Text(DeviceName);
    w.U16(FormatVersion);
    w.U16(DriverVersion);
    w.U16(Size);
    w.U16(DriverExtra);
    w.U32(Fields);
    // This order must match the reader's list in FromFixedPart and the offsets 44..68 in the
    // header.
    for (int16_t v :
         {Orientation,
          PaperSize,
          PaperLength,
          PaperWidth,
          Scale,
          Copies,
          DefaultSource,
          PrintQuality,
          Color,
          Duplex,
          YResolution,
          TTOption,
          Collate}) {
        w.I16(v);
    }
    w.Text(FormName);
    w.U16(LogPixels);
    for (uint32_t v : {BitsPerPel, PelsWidth, PelsHeight, DisplayFlags, DisplayFrequency}) {
        w.U32(v);
    }
    for (uint32_t v : Icm) {
        w.U32(v);
    }
    w.U32(PanningWidth);
    w.U32(PanningHeight);
    return out;
}

TDeviceMode TDeviceMode::FromFixedPart(std::span<const uint8_t> bytes)
{
    // Bytes past the fixed part, such as a driver's extra data, are ignored.
    if (bytes.size() < kDeviceModeFixedSize) {
        throw EInvalidArgument("A device mode needs 156 bytes");
    }
    TReader r(bytes);
    TDeviceMode m;
    m.DeviceName = r.Text();
    m.FormatVersion = r.U16();
    m.DriverVersion = r.U16();
    m.Size = r.U16();
    m.DriverExtra = r.U16();
    m.Fields = r.U32();
    for (int16_t* v :
         {&m.Orientation,
          &m.PaperSize,
          &m.PaperLength,
          &m.PaperWidth,
          &m.Scale,
          &m.Copies,
          &m.DefaultSource,
          &m.PrintQuality,
          &m.Color,
          &m.Duplex,
          &m.YResolution,
          &m.TTOption,
          &m.Collate}) {
        *v = r.I16();
    }
    m.FormName = r.Text();
    m.LogPixels = r.U16();
    for (uint32_t* v :
         {&m.BitsPerPel, &m.PelsWidth, &m.PelsHeight, &m.DisplayFlags, &m.DisplayFrequency}) {
        *v = r.U32();
    }
    for (uint32_t& v : m.Icm) {
        v = r.U32();
    }
    m.PanningWidth = r.U32();
    m.PanningHeight = r.U32();
    return m;
}

const TPaperCode* FindPaperCode(int16_t code)
{
    for (const TPaperCode& p : kPaperCodes) {
        if (p.Code == code) {
            return &p;
        }
    }
    return nullptr;
}

int16_t PaperCodeOfSize(int32_t width, int32_t length)
{
    // The first match wins. Letter and ledger appear twice in the table, so their sizes always
    // give codes 1 and 3.
    for (const TPaperCode& p : kPaperCodes) {
        if (SameSize(width, length, p.Width, p.Length)) {
            return p.Code;
        }
    }
    return 0;
}

TPaperDimensions RequestedPaper(const TDeviceMode& mode)
{
    if (mode.Has(dmPaperSize) && mode.PaperSize == kPaperUser) {
        if (mode.PaperWidth > 0 && mode.PaperLength > 0) {
            // Turns a user size into portrait: width 2970 and length 2100 give {2100, 2970}. A
            // zero or negative side gives {0, 0}.
            return {std::min(mode.PaperWidth, mode.PaperLength),
                    std::max(mode.PaperWidth, mode.PaperLength)};
        }
        return {};
    }
    if (mode.Has(dmPaperSize)) {
        // A code missing from the table falls through to {0, 0}, as it does when dmPaperSize is
        // not set.
        if (const TPaperCode* p = FindPaperCode(mode.PaperSize)) {
            return {p->Width, p->Length};
        }
    }
    return {};
}

TPrintMedia MediaForDeviceMode(const TPrintQueueDetails& details, const TDeviceMode& mode)
{
    const TPaperDimensions paper = RequestedPaper(mode);
    // The queue's default media is preferred, then its first media. This fallback serves both when
    // no paper is asked for and as the source of margins for a custom size.
    const TPrintMedia* fallback = details.FindMedia(details.DefaultMedia);
    if (fallback == nullptr && !details.Media.empty()) {
        fallback = &details.Media.front();
    }
    if (paper.Width == 0) {
        if (fallback != nullptr) {
            return *fallback;
        }
        // With no queue media at all, the first table entry is used, converted to hundredths:
        // 21590 x 27940 with zero margins.
        const TPaperCode& letter = kPaperCodes[0];
        return {letter.Name, letter.Width * 10, letter.Length * 10, 0, 0, 0, 0};
    }
    for (const TPrintMedia& m : details.Media) {
        // The comparison is in hundredths, so the 10-unit tolerance here is 0.1 mm. A4 (2100
        // tenths, so 21000) matches queue media of 21006 but not 21020.
        if (SameSize(paper.Width * 10, paper.Length * 10, m.Width, m.Length)) {
            // The paper asked for, with the queue's imageable area for it.
            TPrintMedia exact = m;
            // Keeps the queue media's name and margins but reports exactly the requested size.
            exact.Width = paper.Width * 10;
            exact.Length = paper.Length * 10;
            return exact;
        }
    }
    TPrintMedia custom;
    // Here the comparison is in tenths, so a table size within 1 mm lends its name. FindPaperCode
    // cannot return nullptr for a code taken from the table. An unmatched size of 1000 x 1500 is
    // named custom_1000x1500dmm.
    const int16_t code = PaperCodeOfSize(paper.Width, paper.Length);
    custom.Name = code != 0 ? FindPaperCode(code)->Name
                            : "custom_" + std::to_string(paper.Width) + "x"
                                      + std::to_string(paper.Length) + "dmm";
    custom.Width = paper.Width * 10;
    custom.Length = paper.Length * 10;
    // Without a fallback, the margins keep the values of a default-constructed TPrintMedia.
    if (fallback != nullptr) {
        custom.Left = fallback->Left;
        custom.Bottom = fallback->Bottom;
        custom.Right = fallback->Right;
        custom.Top = fallback->Top;
    }
    return custom;
}

TDeviceMode DefaultDeviceMode(const TPrintQueue& queue, const TPrintQueueDetails& details)
{
    TDeviceMode m;
    m.DeviceName = queue.Name;
    m.Fields = dmOrientation | dmPaperSize | dmCopies | dmPrintQuality | dmYResolution | dmColor;
    m.Orientation = kOrientPortrait;
    m.Copies = 1;
    m.PrintQuality = static_cast<int16_t>(details.DefaultResolution.X);
    m.YResolution = static_cast<int16_t>(details.DefaultResolution.Y);
    m.Color = details.Color ? kColorColor : kColorMonochrome;
    m.Scale = 100;
    m.Fields |= dmScale;

    const TPrintMedia* media = details.FindMedia(details.DefaultMedia);
    if (media == nullptr && !details.Media.empty()) {
        media = &details.Media.front();
    }
    if (media != nullptr) {
        // Media sizes are in hundredths. For example, 21000 x 29700 gives 2100 x 2970 and code 9;
        // a size not in the table gets kPaperUser.
        const int16_t width = TenthsOfMillimetre(media->Width);
        const int16_t length = TenthsOfMillimetre(media->Length);
        const int16_t code = PaperCodeOfSize(width, length);
        m.PaperSize = code != 0 ? code : kPaperUser;
        m.PaperWidth = width;
        m.PaperLength = length;
        m.Fields |= dmPaperLength | dmPaperWidth | dmFormName;
        m.FormName = media->Name;
    } else {
        // With no queue media, the code is 1, the table's first entry, and the width, length and
        // form name fields stay unset.
        m.PaperSize = 1;
    }
    if (!details.Sources.empty()) {
        m.Fields |= dmDefaultSource;
        size_t index = 0;
        // The last source whose keyword matches wins. With no match, the index stays 0, the first
        // source.
        for (size_t i = 0; i < details.Sources.size(); ++i) {
            if (details.Sources[i].Keyword == details.DefaultSource) {
                index = i;
            }
        }
        m.DefaultSource = BinNumberOfSource(index);
    }
    if (details.DuplexSupported) {
        m.Fields |= dmDuplex;
        // Any default sides other than the two two-sided values map to simplex.
        m.Duplex = details.DefaultSides == TSides::sdTwoSidedLongEdge    ? kDuplexLongEdge
                   : details.DefaultSides == TSides::sdTwoSidedShortEdge ? kDuplexShortEdge
                                                                         : kDuplexSimplex;
    }
    if (details.CollateSupported) {
        m.Fields |= dmCollate;
        m.Collate = 0;
    }
    return m;
}

const TPaperSource* SourceForDeviceMode(const TPrintQueueDetails& details, const TDeviceMode& mode)
{
    // Bin numbers below kFirstDriverBin are not queue sources. For example, bin 258 selects index
    // 2 if the queue has at least three sources, and otherwise gives nullptr.
    if (!mode.Has(dmDefaultSource) || mode.DefaultSource < kFirstDriverBin) {
        return nullptr;
    }
    const auto index = static_cast<size_t>(mode.DefaultSource - kFirstDriverBin);
    return index < details.Sources.size() ? &details.Sources[index] : nullptr;
}

} // namespace dav::print
