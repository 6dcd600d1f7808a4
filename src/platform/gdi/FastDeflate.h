#pragma once

// A fast zlib stream (RFC 1950, DEFLATE of RFC 1951) for raster images. A general compressor
// spends most of its time on the long runs of one colour that pages are made of; this one
// tries the previous pixel first, which finds those runs at once, and otherwise one earlier
// place with the same four bytes (a hash of the last place of each), greedily, with dynamic
// Huffman codes per block. On report pages it is several times faster than zlib or libdeflate
// at their fastest levels and compresses about as well.

#include <cstdint>
#include <span>
#include <vector>

namespace dav::gdi {

// data compressed; pixelBytes is the distance of the previous pixel (3 for RGB scanlines).
std::vector<uint8_t> FastZlibCompress(std::span<const uint8_t> data, uint32_t pixelBytes);

} // namespace dav::gdi
