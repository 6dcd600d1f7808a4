#pragma once

// Fields of enhanced-metafile records (MS-EMF) that the player and the PDF translator read
// alike, through the bounded reader: a field past the record's end raises its overrun.

#include "QvClasses/ByteReader.h"
#include "QvClasses/DrawingSurfaceTypes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dav::gdi {

// A 32-bit float; one that is not finite reads as 0.
inline float ReadEmfFloat(TByteReader& r)
{
    const uint32_t bits = r.U32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) ? value : 0.0f;
}

// An XFORM (MS-EMF 2.2.28).
inline TXForm ReadEmfXForm(TByteReader& r)
{
    TXForm x;
    x.m11 = ReadEmfFloat(r);
    x.m12 = ReadEmfFloat(r);
    x.m21 = ReadEmfFloat(r);
    x.m22 = ReadEmfFloat(r);
    x.dx = ReadEmfFloat(r);
    x.dy = ReadEmfFloat(r);
    return x;
}

// What BITBLT, STRETCHBLT, ALPHABLEND and TRANSPARENTBLT carry (MS-EMF 2.3.1), read from the
// bounds on; Rop holds the blend function or the transparent colour of the last two. Without
// a size of its own (BITBLT) the source is as large as the destination.
struct TEmfBlt
{
    int32_t XDest = 0, YDest = 0, CxDest = 0, CyDest = 0;
    uint32_t Rop = 0;
    int32_t XSrc = 0, YSrc = 0;
    uint32_t OffBmi = 0, CbBmi = 0, OffBits = 0, CbBits = 0;
    int32_t CxSrc = 0, CySrc = 0;
};

inline TEmfBlt ReadEmfBlt(TByteReader& r, bool sourceSize)
{
    TEmfBlt b;
    r.Skip(16); // bounds
    b.XDest = r.I32();
    b.YDest = r.I32();
    b.CxDest = r.I32();
    b.CyDest = r.I32();
    b.Rop = r.U32();
    b.XSrc = r.I32();
    b.YSrc = r.I32();
    r.Skip(24); // the source's world transform
    r.U32();    // background colour
    r.U32();    // usage
    b.OffBmi = r.U32();
    b.CbBmi = r.U32();
    b.OffBits = r.U32();
    b.CbBits = r.U32();
    b.CxSrc = b.CxDest;
    b.CySrc = b.CyDest;
    if (sourceSize) {
        b.CxSrc = r.I32();
        b.CySrc = r.I32();
    }
    return b;
}

} // namespace dav::gdi
