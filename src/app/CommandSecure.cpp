// --secure and --unsecure: wrap a result file in the secured envelope, or take it out again;
// --convert-legacy: convert an archive of the legacy layout. The output is written to a temporary
// file beside the target and renamed over it only when everything succeeded, so a failure never
// leaves a partial file (and OUT may be FILE itself).

#include "QvClasses/Exceptions.h"
#include "QvClasses/ReplacingFile.h"
#include "RWEngine/legacy/LegacyConversion.h"
#include "RWEngine/security/Envelope.h"
#include "app/Commands.h"
#include "app/TerminalProgress.h"

#include <string>

namespace dav::app {

namespace {

std::string TakeInputAndOutput(TArguments& args, std::string& output, const char* command)
{
    const auto out = args.TakeOption("-o");
    const auto rest = args.Rest();
    if (rest.size() != 1 || !out) {
        throw EInvalidArgument(Format("%s needs one input file and -o OUT", {command}));
    }
    output = *out;
    return rest.front();
}

} // namespace

int SecureCommand(TArguments& args)
{
    const auto previewFile = args.TakeOption("--preview-password-file");
    const auto fullFile = args.TakeOption("--full-password-file");
    const bool compress = args.TakeFlag("--compress");
    std::string output;
    const std::string input = TakeInputAndOutput(args, output, "--secure");

    std::string preview = previewFile ? TArguments::ReadSecret(*previewFile) : std::string();
    const std::string full = fullFile ? TArguments::ReadSecret(*fullFile) : std::string();
    if ((previewFile && preview.empty()) || (fullFile && full.empty())) {
        throw EInvalidArgument("A password file is empty");
    }
    // One password: the full-access password opens everything, so it serves as both.
    if (preview.empty()) {
        preview = full;
    }

    auto source = OpenFileForReading(input);
    TReplacingFile target(output);
    WriteEnvelope(*source, target.Stream(), preview, compress, full);
    target.Commit();
    return 0;
}

int UnsecureCommand(TArguments& args)
{
    const auto passwordFile = args.TakeOption("--password-file");
    std::string output;
    const std::string input = TakeInputAndOutput(args, output, "--unsecure");
    const std::string password =
            passwordFile ? TArguments::ReadSecret(*passwordFile) : std::string();

    auto source = OpenFileForReading(input);
    const uint8_t flags = ReadEnvelopeFlags(*source);
    if (flags == 0) {
        throw ErwException("RWA stream error");
    }
    if ((flags & rwefEncrypted) != 0 && password.empty()) {
        throw EInvalidArgument("The envelope is encrypted: give --password-file");
    }
    TReplacingFile target(output);
    TrwRWASecurityRec security;
    auto archive = OpenEnvelopeToStream(*source, password, security);
    // A preview-only password must not yield a copy that can be printed or saved.
    if (!IsActionAllowed(security, TrwSecuredAction::saSave)) {
        throw ErwException("The password gives preview-only access; an unsecured copy needs the "
                           "full-access password");
    }
    target.Stream().CopyRest(*archive);
    target.Commit();
    return 0;
}

int ConvertLegacyCommand(TArguments& args)
{
    const auto out = args.TakeOption("-o");
    const auto rest = args.Rest();
    if (rest.size() != 1) {
        throw EInvalidArgument("--convert-legacy needs one input file");
    }
    const std::string& input = rest.front();
    TTerminalProgress progress;
    try {
        const bool converted = ConvertLegacyArchiveFile(
                input, out ? *out : std::string(), [&progress](int32_t page, int32_t pages) {
                    progress.Show("Converting into new format", page, pages);
                });
        progress.Finish();
        if (!converted) {
            throw ErwException("The file is not an archive of the legacy layout");
        }
    } catch (const Exception& e) {
        progress.Finish(); // the error starts a line of its own
        throw ErwException(std::string("Cannot to convert DA vivezev file!\n") + e.what());
    }
    return 0;
}

} // namespace dav::app
