#pragma once

// Plain geometry and colour types shared by the result model, the drawing surface and the
// output devices.

#include <algorithm>
#include <cstdint>

namespace dav {

// Coordinates computed from outside data are held within +-kMaxCoordinate, so that the sum or
// difference of two of them (a width, an edge from an origin and a size) never overflows.
inline constexpr int32_t kMaxCoordinate = 1'000'000'000;

inline constexpr int32_t ClampCoordinate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kMaxCoordinate, kMaxCoordinate));
}

// Signed 32-bit colour 0x00BBGGRR; 0xFF0000nn is system colour nn.
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
inline constexpr TColor clFuchsia = 0xFF00FF;

inline constexpr uint8_t GetRValue(TColor c)
{
    return static_cast<uint8_t>(c & 0xFF);
}

inline constexpr uint8_t GetGValue(TColor c)
{
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}

inline constexpr uint8_t GetBValue(TColor c)
{
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

struct TPoint
{
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize
{
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// Right and Bottom are exclusive.
struct TRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }

    int32_t Height() const { return Bottom - Top; }

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

    bool Contains(TPoint p) const
    {
        return p.x >= Left && p.x < Right && p.y >= Top && p.y < Bottom;
    }

    bool Intersects(const TRect& other) const
    {
        return std::max(Left, other.Left) < std::min(Right, other.Right)
               && std::max(Top, other.Top) < std::min(Bottom, other.Bottom);
    }

    // The same rectangle with Left <= Right and Top <= Bottom.
    TRect Normalized() const
    {
        return {std::min(Left, Right),
                std::min(Top, Bottom),
                std::max(Left, Right),
                std::max(Top, Bottom)};
    }

    // The common part; the empty rectangle {} when there is none.
    TRect Intersection(const TRect& other) const
    {
        const TRect r{
                std::max(Left, other.Left),
                std::max(Top, other.Top),
                std::min(Right, other.Right),
                std::min(Bottom, other.Bottom)};
        return r.IsEmpty() ? TRect{} : r;
    }

    // The smallest rectangle holding both (edges as given, empty or not).
    TRect Union(const TRect& other) const
    {
        return {std::min(Left, other.Left),
                std::min(Top, other.Top),
                std::max(Right, other.Right),
                std::max(Bottom, other.Bottom)};
    }

    // A rectangle from an origin and a size that may come from outside data: the edges are
    // computed in 64 bits and held within the coordinate limits, then put in order.
    static TRect FromOriginAndSize(int64_t x, int64_t y, int64_t width, int64_t height)
    {
        return TRect{
                ClampCoordinate(x),
                ClampCoordinate(y),
                ClampCoordinate(x + width),
                ClampCoordinate(y + height)}
                .Normalized();
    }

    // The same from edges that may come from outside data.
    static TRect FromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom)
    {
        return TRect{
                ClampCoordinate(left),
                ClampCoordinate(top),
                ClampCoordinate(right),
                ClampCoordinate(bottom)}
                .Normalized();
    }

    friend bool operator==(const TRect&, const TRect&) = default;
};

} // namespace dav
