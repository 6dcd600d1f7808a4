#include "app/PreviewHost.h"

#include "QvClasses/Exceptions.h"

namespace dav::app {

namespace {

// TODO(preview window): drive TrwFormPreview (SetResults, ShowPreview, ClosePreview, bounds) once
// the preview window is part of the program. Until then every route that needs the window fails
// with a clear error instead of pretending to show anything.
class TMissingPreviewHost : public IPreviewHost
{
public:
    void ShowResults(const TdaVivezevInfoRec&, uint32_t, std::function<void()>) override
    {
        throw ErwException(kMissing);
    }

    void ClosePreview() override {}

    TrwBounds FormBounds() override { throw ErwException(kMissing); }

    void SetFormBounds(const TrwBounds&) override { throw ErwException(kMissing); }

private:
    static constexpr char kMissing[] = "The preview window is not available in this build";
};

} // namespace

std::unique_ptr<IPreviewHost> CreatePreviewHost()
{
    return std::make_unique<TMissingPreviewHost>();
}

} // namespace dav::app
