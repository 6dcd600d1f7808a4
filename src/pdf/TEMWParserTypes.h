#pragma once

// The drawing state the metafile translator keeps while it walks the records: logical objects of
// the object table, the mapping part of a device context and what SAVEDC keeps.

#include "QvClasses/DrawingSurfaceTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace dav {

struct TEMWLogPen
{
    uint32_t Style = 0; // pen style with its type bits (geometric, end caps, joins)
    int32_t Width = 0;  // logical units; 0 is one device pixel
    TColor Color = 0;
    bool Cosmetic = false; // an extended pen without the geometric bit: one device pixel
    friend bool operator==(const TEMWLogPen&, const TEMWLogPen&) = default;
};

struct TEMWLogBrush
{
    uint32_t Style = 0; // 1 is the null (hollow) brush, 3 a pattern; hatches fill solid
    TColor Color = 0;
    // The 8 x 8 dots of a pattern brush (row y, bit 7 - x): set bits in Color, or in the text
    // colour on the background colour for a brush made from a one-bit bitmap (Mono).
    std::array<uint8_t, 8> Pattern{};
    bool Mono = false;
    friend bool operator==(const TEMWLogBrush&, const TEMWLogBrush&) = default;
};

struct TEMWLogFont
{
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t Escapement = 0; // tenths of a degree, counter-clockwise
    int32_t Orientation = 0;
    int32_t Weight = 0;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    uint8_t Charset = 0;
    std::string FaceName; // code page 1252, at most 32 bytes
    friend bool operator==(const TEMWLogFont&, const TEMWLogFont&) = default;
};

using TEMWObject = std::variant<std::monostate, TEMWLogPen, TEMWLogBrush, TEMWLogFont>;

// Window and viewport of the mapping mode, and the world transform.
struct TEMWMapping
{
    uint32_t MapMode = 1;
    double WindowOrgX = 0, WindowOrgY = 0, WindowExtX = 1, WindowExtY = 1;
    double ViewportOrgX = 0, ViewportOrgY = 0, ViewportExtX = 1, ViewportExtY = 1;
    TXForm World;
};

struct TEMWTextAlign
{
    THorzAlign Horz = THorzAlign::haLeft;
    TVertAlign Vert = TVertAlign::vaTop;
    bool UpdateCP = false;
};

// What SAVEDC pushes and RESTOREDC brings back.
struct TEMWSavedState
{
    // The state in force, as SAVEDC keeps it.
    TEMWSavedState(
            const TEMWMapping& mapping,
            bool bkTransparent,
            TColor bkColor,
            TColor textColor,
            bool evenOdd,
            const TEMWTextAlign& textAlign,
            const TEMWLogPen& pen,
            const TEMWLogBrush& brush,
            const TEMWLogFont& font,
            const std::string& clip)
        : Mapping(mapping)
        , BkTransparent(bkTransparent)
        , BkColor(bkColor)
        , TextColor(textColor)
        , EvenOdd(evenOdd)
        , TextAlign(textAlign)
        , Pen(pen)
        , Brush(brush)
        , Font(font)
        , Clip(clip)
    {}

    TEMWMapping Mapping;
    bool BkTransparent = false;
    TColor BkColor = 0;
    TColor TextColor = 0;
    bool EvenOdd = true;
    TEMWTextAlign TextAlign;
    TEMWLogPen Pen;
    TEMWLogBrush Brush;
    TEMWLogFont Font;
    std::string Clip; // content lines that rebuild the clip; empty for none
};

} // namespace dav
