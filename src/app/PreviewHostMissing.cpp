#include "QvClasses/Exceptions.h"
#include "app/PreviewHost.h"

namespace dav::app {

namespace {

// Built when the program has no preview window (src/preview absent): every route that needs the
// window fails with a clear error instead of pretending to show anything. PreviewHostForm.cpp is
// the real host.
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
