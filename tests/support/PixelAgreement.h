#pragma once

// Comparing two renderings of one drawing: RGB images read from binary PPM (what pdftoppm and
// mutool write), and the share of pixels that agree when anti-aliasing and one pixel of
// placement may differ.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace dav::test {

struct TRgbImage
{
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb; // rows top-down, three bytes a pixel

    const uint8_t* At(int x, int y) const
    {
        return Rgb.data()
               + (static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) * 3;
    }
};

// A binary PPM ("P6", maxval 255); an empty image when the bytes are none.
inline TRgbImage ReadPpm(const std::string& bytes)
{
    TRgbImage image;
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic;
    // Comments may stand between the fields.
    auto field = [&in](int& value) {
        while (in >> std::ws && in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
        }
        in >> value;
    };
    field(image.Width);
    field(image.Height);
    field(maxval);
    if (magic != "P6" || maxval != 255 || image.Width <= 0 || image.Height <= 0) {
        return {};
    }
    in.get();
    const size_t size = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3;
    const auto at = static_cast<size_t>(in.tellg());
    if (at + size > bytes.size()) {
        return {};
    }
    image.Rgb.assign(
            bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return image;
}

struct TAgreement
{
    double All = 0; // share of all pixels that agree
    double Ink = 0; // share of the pixels not white in either image that agree
    int InkPixels = 0;
};

// A pixel agrees when each image has, within one pixel of it, a colour within tolerance of the
// other's colour there. Images of different sizes are compared over their common part.
inline TAgreement Agreement(const TRgbImage& a, const TRgbImage& b, int tolerance = 64)
{
    const int w = std::min(a.Width, b.Width);
    const int h = std::min(a.Height, b.Height);
    auto close = [tolerance](const uint8_t* p, const uint8_t* q) {
        return std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance
               && std::abs(p[2] - q[2]) <= tolerance;
    };
    auto near = [&](const TRgbImage& image, int x, int y, const uint8_t* colour) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && close(image.At(nx, ny), colour)) {
                    return true;
                }
            }
        }
        return false;
    };
    auto white = [](const uint8_t* p) {
        return p[0] > 245 && p[1] > 245 && p[2] > 245;
    };
    int64_t agree = 0, ink = 0, inkAgree = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool ok = near(b, x, y, a.At(x, y)) && near(a, x, y, b.At(x, y));
            agree += ok ? 1 : 0;
            if (!white(a.At(x, y)) || !white(b.At(x, y))) {
                ++ink;
                inkAgree += ok ? 1 : 0;
            }
        }
    }
    TAgreement result;
    if (w > 0 && h > 0) {
        result.All = static_cast<double>(agree) / (static_cast<double>(w) * h);
    }
    result.Ink = ink > 0 ? static_cast<double>(inkAgree) / static_cast<double>(ink) : 1.0;
    result.InkPixels = static_cast<int>(ink);
    return result;
}

} // namespace dav::test
