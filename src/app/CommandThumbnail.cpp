// qvDAVivezev --thumbnail FILE OUT.png SIZE
// The desktop's thumbnailer: the first page of a result archive drawn so that its longer side is
// SIZE pixels. Results that are no archive (texts, XML, secured envelopes) have no thumbnail.

#include "QvClasses/Exceptions.h"
#include "QvClasses/ReplacingFile.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "app/Commands.h"
#include "app/PageRendering.h"

#include <algorithm>
#include <charconv>

namespace dav::app {

int ThumbnailCommand(TArguments& args)
{
    const auto rest = args.Rest();
    if (rest.size() != 3) {
        throw EInvalidArgument("--thumbnail needs FILE OUT.png SIZE");
    }
    int32_t size = 0;
    const std::string& sizeText = rest[2];
    const auto [end, error] =
            std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (error != std::errc() || end != sizeText.data() + sizeText.size() || size < 1
        || size > 4096) {
        throw EInvalidArgument(Format("'%s' is not a valid thumbnail size", {sizeText}));
    }

    const auto stream = OpenFileForReading(rest[0]);
    if (!LooksLikeRwa(*stream)) {
        throw ErwException(Format("\"%s\" is not a report result archive", {rest[0]}));
    }
    RegisterResultModelClasses();
    TrwVirtualPage page;
    page.ReadHeader(*stream);
    if (page.PageCount() < 1) {
        throw ErwException(Format("\"%s\" has no pages", {rest[0]}));
    }
    page.LoadPage(1, *stream);
    const int32_t longer = std::max(page.Width(), page.Height());
    if (longer < 1) {
        throw ErwException(Format("The first page of \"%s\" has no size", {rest[0]}));
    }
    RenderPageToPng(page, static_cast<double>(size) / longer, rest[1]);
    return 0;
}

} // namespace dav::app
