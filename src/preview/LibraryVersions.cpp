/*
 * Collects the name and version of each library for the About dialog. Where a library has a call
 * for it, the running library is asked; otherwise the version macros from its headers are used.
 */
#include "preview/LibraryVersions.h"

#include <QtGlobal>

#include <cairo.h>
#include <cups/cups.h>
#include <ft2build.h>

#include <fontconfig/fontconfig.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <libdeflate.h>
// jpeglib.h needs the size type and FILE declared first.
#include <jpeglib.h>

namespace dav {

namespace {

std::string Dotted(int major, int minor, int patch)
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string FreeTypeVersion()
{
    // FreeType reports its running version only through an initialised library; if
    // FT_Init_FreeType fails, the header macros stand in.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return Dotted(FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH);
    }
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return Dotted(major, minor, patch);
}

std::string FontconfigVersion()
{
    const int v = FcGetVersion();
    // FcGetVersion packs major*10000 + minor*100 + patch, so 21401 becomes "2.14.1".
    return Dotted(v / 10000, v / 100 % 100, v % 100);
}

std::string JpegVersion()
{
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
    const int v = LIBJPEG_TURBO_VERSION_NUMBER;
    // Packed as major*1000000 + minor*1000 + patch: 3000002 gives "3.0.2".
    return Dotted(v / 1000000, v / 1000 % 1000, v % 1000) + " (libjpeg-turbo)";
#else
    // JPEG_LIB_VERSION holds major*10 + minor, so 80 prints as "8.0".
    return std::to_string(JPEG_LIB_VERSION / 10) + "." + std::to_string(JPEG_LIB_VERSION % 10);
#endif
}

} // namespace

std::vector<std::pair<std::string, std::string>> LibraryVersions()
{
    return {
            {"Qt", qVersion()},
            {"Cairo", cairo_version_string()},
            {"FreeType", FreeTypeVersion()},
            {"Fontconfig", FontconfigVersion()},
            {"libpng", png_get_libpng_ver(nullptr)},
            {"libjpeg", JpegVersion()},
            {"zlib", zlibVersion()},
            {"libdeflate", LIBDEFLATE_VERSION_STRING},
            {"CUPS", Dotted(CUPS_VERSION_MAJOR, CUPS_VERSION_MINOR, CUPS_VERSION_PATCH)},
    };
}

} // namespace dav
