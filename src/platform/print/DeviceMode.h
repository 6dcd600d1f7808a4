#pragma once

// TDeviceMode: the driver settings of a printer (paper, orientation, duplex, paper source,
// copies, resolution) in the record layout reports and callers know: a fixed part of 156 bytes,
// little-endian, laid out as the Windows ANSI device mode:
//
//   offset size  field                      offset size  field
//        0   32  device name                    62    2  duplex
//       32    2  layout version                 64    2  y resolution
//       34    2  driver version                 66    2  TrueType option
//       36    2  size of the fixed part         68    2  collate
//       38    2  size of the driver's extra     70   32  form name
//       40    4  fields (which are set)        102    2  log pixels
//       44    2  orientation                   104    4  bits per pel
//       46    2  paper size code               108    4  pels width
//       48    2  paper length (0.1 mm)         112    4  pels height
//       50    2  paper width (0.1 mm)          116    4  display flags
//       52    2  scale                         120    4  display frequency
//       54    2  copies                        124   24  ICM method, ICM intent, media type,
//       56    2  default source (bin number)             dither type, reserved 1, reserved 2
//       58    2  print quality (x dpi)         148    8  panning width, panning height
//       60    2  colour

#include "platform/print/PrintService.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace dav::print {

// Bits of TDeviceMode::Fields.
inline constexpr uint32_t dmOrientation = 0x00000001;
inline constexpr uint32_t dmPaperSize = 0x00000002;
inline constexpr uint32_t dmPaperLength = 0x00000004;
inline constexpr uint32_t dmPaperWidth = 0x00000008;
inline constexpr uint32_t dmScale = 0x00000010;
inline constexpr uint32_t dmCopies = 0x00000100;
inline constexpr uint32_t dmDefaultSource = 0x00000200;
inline constexpr uint32_t dmPrintQuality = 0x00000400;
inline constexpr uint32_t dmColor = 0x00000800;
inline constexpr uint32_t dmDuplex = 0x00001000;
inline constexpr uint32_t dmYResolution = 0x00002000;
inline constexpr uint32_t dmTTOption = 0x00004000;
inline constexpr uint32_t dmCollate = 0x00008000;
inline constexpr uint32_t dmFormName = 0x00010000;

inline constexpr int16_t kOrientPortrait = 1;
inline constexpr int16_t kOrientLandscape = 2;
inline constexpr int16_t kDuplexSimplex = 1;
inline constexpr int16_t kDuplexLongEdge = 2;  // "vertical"
inline constexpr int16_t kDuplexShortEdge = 3; // "horizontal"
inline constexpr int16_t kColorMonochrome = 1;
inline constexpr int16_t kColorColor = 2;
// Paper size code of a user-defined size given by paper length and width.
inline constexpr int16_t kPaperUser = 256;
// Bin numbers from here on are the driver's own paper sources.
inline constexpr int16_t kFirstDriverBin = 256;

inline constexpr size_t kDeviceModeFixedSize = 156;

struct TDeviceMode
{
    std::string DeviceName;          // at most 31 bytes are kept
    uint16_t FormatVersion = 0x0401; // version of the record's layout
    uint16_t DriverVersion = 0;
    uint16_t Size = kDeviceModeFixedSize;
    uint16_t DriverExtra = 0;
    uint32_t Fields = 0;
    int16_t Orientation = 0;
    int16_t PaperSize = 0;
    int16_t PaperLength = 0;
    int16_t PaperWidth = 0;
    int16_t Scale = 0;
    int16_t Copies = 0;
    int16_t DefaultSource = 0;
    int16_t PrintQuality = 0;
    int16_t Color = 0;
    int16_t Duplex = 0;
    int16_t YResolution = 0;
    int16_t TTOption = 0;
    int16_t Collate = 0;
    std::string FormName; // at most 31 bytes are kept
    uint16_t LogPixels = 0;
    uint32_t BitsPerPel = 0;
    uint32_t PelsWidth = 0;
    uint32_t PelsHeight = 0;
    uint32_t DisplayFlags = 0;
    uint32_t DisplayFrequency = 0;
    std::array<uint32_t, 6> Icm{}; // ICM method and intent, media and dither type, reserved
    uint32_t PanningWidth = 0;
    uint32_t PanningHeight = 0;

    bool Has(uint32_t field) const { return (Fields & field) != 0; }

    std::array<uint8_t, kDeviceModeFixedSize> FixedPart() const;
    // Reads the fixed part; EInvalidArgument when fewer than 156 bytes are given.
    static TDeviceMode FromFixedPart(std::span<const uint8_t> bytes);

    friend bool operator==(const TDeviceMode&, const TDeviceMode&) = default;
};

// A paper of the size code table, portrait, in tenths of a millimetre.
struct TPaperCode
{
    int16_t Code = 0;
    int16_t Width = 0;
    int16_t Length = 0;
    const char* Name = "";
};

// The entry of a paper size code; nullptr for codes outside the table.
const TPaperCode* FindPaperCode(int16_t code);
// The table's code of a paper whose size is within 1 mm of width x length (0.1 mm); 0 if none.
int16_t PaperCodeOfSize(int32_t width, int32_t length);

// The paper size a device mode asks for in tenths of a millimetre, portrait; {0, 0} when it
// names neither a known code nor a user size.
struct TPaperDimensions
{
    int32_t Width = 0;
    int32_t Length = 0;
};

TPaperDimensions RequestedPaper(const TDeviceMode& mode);

// The media of a queue for the paper the device mode asks for: the queue's size within 1 mm,
// else a custom media of that size with the margins of the queue's default media.
TPrintMedia MediaForDeviceMode(const TPrintQueueDetails& details, const TDeviceMode& mode);

// The driver's current settings for a queue: its default paper, resolution, source and sides,
// one copy, portrait; the fields set are those the queue supports.
TDeviceMode DefaultDeviceMode(const TPrintQueue& queue, const TPrintQueueDetails& details);

// The source a device mode selects (its bin number), or nullptr for the queue's default.
const TPaperSource* SourceForDeviceMode(const TPrintQueueDetails& details, const TDeviceMode& mode);

// The bin number of the queue's source at index.
inline int16_t BinNumberOfSource(size_t index)
{
    return static_cast<int16_t>(kFirstDriverBin + static_cast<int32_t>(index));
}

} // namespace dav::print
