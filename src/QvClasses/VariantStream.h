#pragma once

// The variant block of the stream holder: the marker byte 0xFF, then a value record: the type
// code (4 bytes); for an array the dimension count, each dimension's element count and the
// elements in memory order; for a scalar its raw value, or a length and the characters of a
// string. Every count is checked against the bytes left before anything is allocated.

#include "QvClasses/Stream.h"
#include "QvClasses/Variant.h"

namespace dav {

// Dimensions and nesting the reader accepts.
constexpr int MaxVariantDimensions = 64;
constexpr int MaxVariantNesting = 64;

// Writes the block at the stream's position and cuts the stream after it. A top-level array
// grows the stream ahead in 1 MiB steps. Types the format cannot hold raise QvException
// "Unsupported type: " + code before anything is written.
void WriteVariantBlock(TStream& stream, const TVariant& value);

// Reads a block at the stream's position. A missing marker raises EAssertionFailed, an
// unsupported type QvException, a count beyond the data EReadError.
TVariant ReadVariantBlock(TStream& stream);

} // namespace dav
