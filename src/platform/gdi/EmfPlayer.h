#pragma once

// Plays MS-EMF records onto any drawing surface. placement maps the metafile's device units
// (those of its header's reference device) to the target's logical units; the target's state is
// saved before and restored after playing. Records are checked against the data before they are
// read; a malformed record ends playback, an unknown one is skipped and counted.

#include "QvClasses/DrawingSurface.h"

#include <cstdint>
#include <span>

namespace dav::gdi {

struct TEmfHeaderInfo
{
    TRect Bounds; // inclusive, device units
    TRect Frame;  // inclusive, 0.01 mm
    uint32_t Bytes = 0;
    uint32_t Records = 0;
    uint32_t Handles = 0;
    TSize Device;      // reference device in pixels
    TSize Millimeters; // reference device in millimetres
};

// Whether bytes start with an enhanced metafile header.
bool IsEnhMetafile(std::span<const uint8_t> bytes);

// The header; raises EInvalidGraphic("Metafile is not valid") when bytes are no EMF.
TEmfHeaderInfo ReadEmfHeader(std::span<const uint8_t> bytes);

struct TEmfPlayStats
{
    uint32_t Records = 0;
    uint32_t Skipped = 0;
    bool Truncated = false;
};

TEmfPlayStats PlayEnhMetafile(
        IDrawingSurface& target, std::span<const uint8_t> bytes, const TXForm& placement);

} // namespace dav::gdi
