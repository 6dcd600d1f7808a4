// qvDAVivezev --export-pdf FILE -o OUT.pdf [--compress] [--owner-password-file F]
//     [--user-password-file F] [--permissions print,copy,modify,annotate]
//     [--encryption aes256|rc4] [--sign KEY.p12 --sign-password-file F [--sign-reason T]
//     [--sign-location T] [--sign-contact T]]
//     [--title T] [--author A] [--subject S] [--creator C] [--password-file F]
// Exports a result archive (or the archive inside a secured envelope) to PDF. OUT appears only
// when a document was finished; a failure after some pages keeps the pages before it in OUT, and
// still reports the failure. A protected file is AES-256 encrypted unless --encryption rc4 asks
// for the 40-bit RC4 of older readers. Passwords, the key file and its password are checked
// before anything is written.

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/ReplacingFile.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/security/Envelope.h"
#include "app/Commands.h"
#include "app/TerminalProgress.h"
#include "pdf/TPDFSigningKey.h"
#include "pdf/TrwPDFPrinter.h"

#include <cstdio>
#include <memory>
#include <string>

namespace dav::app {

namespace {

TPDFCtiptoOptions ParsePermissions(const std::string& list)
{
    TPDFCtiptoOptions options = 0;
    std::string rest = list;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string name = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (name == "print") {
            options |= coPrint;
        } else if (name == "copy") {
            options |= coCopyInformation;
        } else if (name == "modify") {
            options |= coModifyStructure;
        } else if (name == "annotate") {
            options |= coModifyAnnotation;
        } else {
            throw EInvalidArgument(
                    Format("Unknown permission '%s' (print, copy, modify, annotate)", {name}));
        }
    }
    if (options == 0) {
        throw EInvalidArgument("--permissions needs at least one of print, copy, modify, annotate");
    }
    return options;
}

TPDFKeyLength ParseEncryption(const std::string& name)
{
    if (name == "aes256") {
        return TPDFKeyLength::kl256;
    }
    if (name == "rc4") {
        return TPDFKeyLength::kl40;
    }
    throw EInvalidArgument(Format("Unknown --encryption value '%s' (aes256, rc4)", {name}));
}

std::string SecretOption(TArguments& args, std::string_view name)
{
    const auto file = args.TakeOption(name);
    return file ? TArguments::ReadSecret(*file) : std::string();
}

} // namespace

int ExportPdfCommand(TArguments& args)
{
    const auto output = args.TakeOption("-o");
    const bool compress = args.TakeFlag("--compress");
    const std::string ownerPassword = SecretOption(args, "--owner-password-file");
    const std::string userPassword = SecretOption(args, "--user-password-file");
    const auto permissions = args.TakeOption("--permissions");
    const auto title = args.TakeOption("--title");
    const auto author = args.TakeOption("--author");
    const auto subject = args.TakeOption("--subject");
    const auto creator = args.TakeOption("--creator");
    const auto envelopePasswordFile = args.TakeOption("--password-file");
    const auto encryption = args.TakeOption("--encryption");
    const auto keyFile = args.TakeOption("--sign");
    const auto keyPasswordFile = args.TakeOption("--sign-password-file");
    TPDFSignatureInfo signature;
    signature.Reason = args.TakeOption("--sign-reason").value_or("");
    signature.Location = args.TakeOption("--sign-location").value_or("");
    signature.ContactInfo = args.TakeOption("--sign-contact").value_or("");
    const auto rest = args.Rest();
    if (rest.size() != 1 || !output) {
        throw EInvalidArgument("--export-pdf needs one input file and -o OUT.pdf");
    }
    const std::string& input = rest.front();

    TrwPDFInfoRec options;
    options.Compression = compress;
    options.OwnerPassword = ownerPassword;
    options.UserPassword = userPassword;
    options.ProtectionOptions = permissions ? ParsePermissions(*permissions) : 0;
    // Protected files get AES-256 unless the user asks for RC4.
    options.ProtectionKeyLength = encryption ? ParseEncryption(*encryption) : TPDFKeyLength::kl256;
    if (encryption && !ProtectsFile(options)) {
        throw EInvalidArgument("--encryption needs a password file or --permissions");
    }
    if (keyFile) {
        if (!keyPasswordFile) {
            throw EInvalidArgument("--sign needs --sign-password-file");
        }
        options.SigningKey =
                TPDFSigningKey::Load(*keyFile, TArguments::ReadSecret(*keyPasswordFile));
        options.Signature = signature;
    } else if (
            keyPasswordFile || !signature.Reason.empty() || !signature.Location.empty()
            || !signature.ContactInfo.empty()) {
        throw EInvalidArgument("--sign-password-file, --sign-reason, --sign-location and "
                               "--sign-contact need --sign KEY.p12");
    }
    CheckExportOptions(options);
    // Texts arrive in the terminal's UTF-8; the document keeps the result model's code page.
    options.Title = title ? Utf8ToAnsi(*title) : std::string();
    options.Author = author ? Utf8ToAnsi(*author) : std::string();
    options.Subject = subject ? Utf8ToAnsi(*subject) : std::string();
    options.Creator = creator ? Utf8ToAnsi(*creator) : std::string();

    std::unique_ptr<TStream> source = OpenFileForReading(input);
    std::unique_ptr<TStream> opened;
    TStream* archive = source.get();
    if (const uint8_t flags = ReadEnvelopeFlags(*source); flags != 0) {
        if ((flags & rwefEncrypted) != 0 && !envelopePasswordFile) {
            throw EInvalidArgument("The envelope is encrypted: give --password-file");
        }
        const std::string password =
                envelopePasswordFile ? TArguments::ReadSecret(*envelopePasswordFile) : "";
        TrwRWASecurityRec security;
        opened = OpenEnvelopeToStream(*source, password, security);
        // An export is a copy: a preview-only password must not yield one.
        if (!IsActionAllowed(security, TrwSecuredAction::saSave)) {
            throw ErwException("The password gives preview-only access; an export needs the "
                               "full-access password");
        }
        archive = opened.get();
    }
    if (!LooksLikeRwa(*archive)) {
        throw ErwException(Format("\"%s\" is not a report result archive", {input}));
    }

    // The page that fails, and how many there are, tell the user what the output holds.
    TTerminalProgress progress;
    std::string heading;
    int32_t current = 0;
    int32_t count = 0;
    TrwPDFExportServices services;
    services.Busy.BeginBusy = [&](const std::string& message, int32_t pages) {
        // The line adds ": page n of count" itself.
        heading = message.ends_with("...") ? message.substr(0, message.size() - 3) : message;
        count = pages;
    };
    services.Busy.StepBusy = [&](const std::string&, int32_t n) {
        current = n;
        progress.Show(heading, n, count);
    };
    services.Busy.EndBusy = [&] {
        progress.Finish();
    };

    TComPtr<ICvDualStream> result;
    try {
        ExportToPDF(*archive, nullptr, &options, result, *output, services);
    } catch (const std::exception& e) {
        if (current == 0) {
            throw;
        }
        std::fprintf(stderr, "qvDAVivezev: page %d of %d: %s\n", current, count, e.what());
        // The export hands back a holder only when it finished a document.
        if (result) {
            std::fprintf(
                    stderr,
                    "qvDAVivezev: %s was finished with the pages rendered so far\n",
                    output->c_str());
        }
        return 1;
    }
    if (count == 0) {
        throw ErwException("The archive has no pages: no PDF was written");
    }
    return 0;
}

} // namespace dav::app
