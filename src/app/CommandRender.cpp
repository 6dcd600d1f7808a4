// qvDAVivezev --render FILE --page N [--scale S | --dpi D] -o OUT.png
// qvDAVivezev --render FILE --all [--scale S | --dpi D] -o DIR
// Draws pages of a result archive onto white rasters and writes them as PNG files. The scale is a
// zoom (1 draws 96 pixels per inch) or a resolution; a page that fails to draw is reported with
// its number and leaves no file behind.

#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "app/Commands.h"
#include "app/PageRendering.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace dav::app {

namespace {

double ParseNumber(const std::string& text, double low, double high, const char* what)
{
    double value = 0;
    try {
        size_t used = 0;
        value = std::stod(text, &used);
        if (used != text.size()) {
            throw std::invalid_argument("");
        }
    } catch (const std::exception&) {
        throw EInvalidArgument(Format("'%s' is not a valid %s", {text, what}));
    }
    if (!(value >= low && value <= high)) {
        throw EInvalidArgument(Format("'%s' is not a valid %s", {text, what}));
    }
    return value;
}

struct TRenderScale
{
    bool Dpi = false;
    double Value = 1; // zoom, or pixels per inch
};

// Draws the loaded page at the chosen zoom or resolution and writes the PNG.
void RenderPage(TrwVirtualPage& page, const TRenderScale& how, const std::string& output)
{
    const double ppi = page.PagePixelsPerInch() > 0 ? page.PagePixelsPerInch() : 96;
    RenderPageToPng(page, how.Dpi ? how.Value / ppi : how.Value * 96 / ppi, output);
}

std::string PageFileName(const std::string& folder, int32_t n)
{
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.png", n);
    return (std::filesystem::path(folder) / name).string();
}

} // namespace

int RenderCommand(TArguments& args)
{
    const auto output = args.TakeOption("-o");
    const auto pageText = args.TakeOption("--page");
    const bool all = args.TakeFlag("--all");
    const auto scaleText = args.TakeOption("--scale");
    const auto dpiText = args.TakeOption("--dpi");
    const auto rest = args.Rest();
    if (!output || rest.size() != 1 || all == pageText.has_value()) {
        throw EInvalidArgument("--render needs one archive, --page N or --all, and -o");
    }
    if (scaleText && dpiText) {
        throw EInvalidArgument("--scale and --dpi exclude each other");
    }
    TRenderScale how;
    if (scaleText) {
        how.Value = ParseNumber(*scaleText, 0.01, 100, "scale");
    } else if (dpiText) {
        how.Dpi = true;
        how.Value = ParseNumber(*dpiText, 1, 2400, "resolution");
    }

    TCvFileStream stream(rest[0], fmOpenRead | fmShareDenyWrite);
    if (!LooksLikeRwa(stream)) {
        throw ErwException(Format("\"%s\" is not a report result archive", {rest[0]}));
    }
    RegisterResultModelClasses();
    TrwVirtualPage page;
    page.ReadHeader(stream);
    const int32_t count = page.PageCount();

    if (!all) {
        const double n = ParseNumber(*pageText, 1, count, "page number");
        const auto number = static_cast<int32_t>(n);
        if (number != n) {
            throw EInvalidArgument(Format("'%s' is not a valid page number", {*pageText}));
        }
        try {
            page.LoadPage(number, stream);
            RenderPage(page, how, *output);
        } catch (const EInvalidArgument&) {
            throw;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qvDAVivezev: page %d: %s\n", number, e.what());
            return 1;
        }
        return 0;
    }

    std::filesystem::create_directories(*output);
    int failures = 0;
    for (int32_t n = 1; n <= count; ++n) {
        try {
            page.LoadPage(n, stream);
            RenderPage(page, how, PageFileName(*output, n));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qvDAVivezev: page %d: %s\n", n, e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace dav::app
