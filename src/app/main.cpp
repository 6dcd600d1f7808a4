// qvDAVivezev: the preview, print and export server of the report engine, and a stand-alone
// viewer of its result files. The batch commands below run without a display; anything else
// starts the application (automation server, registration or viewer).

#include "QvClasses/Exceptions.h"
#include "app/ApplicationShell.h"
#include "app/Commands.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace dav::app {

// CommandInfo.cpp, CommandMerge.cpp
int InfoCommand(TArguments& args);
int MergeCommand(TArguments& args);
// CommandSecure.cpp
int SecureCommand(TArguments& args);
int UnsecureCommand(TArguments& args);
int ConvertLegacyCommand(TArguments& args);
// CommandRenderEmf.cpp
int RenderEmfCommand(TArguments& args);
int RenderPclCommand(TArguments& args);
// CommandRender.cpp
int RenderCommand(TArguments& args);
// CommandExportPdf.cpp
int ExportPdfCommand(TArguments& args);
// CommandThumbnail.cpp
int ThumbnailCommand(TArguments& args);
// CommandPrint.cpp
int PrintCommand(TArguments& args);
int ListPrintersCommand(TArguments& args);

namespace {

// Takes no options and ignores any given; prints the program name and DAV_VERSION to standard
// output.
int VersionCommand(TArguments&)
{
    std::printf("qvDAVivezev %s\n", DAV_VERSION);
    return 0;
}

// One row per command; the command functions live in Command*.cpp.
const std::array kCommands{
        TCommand{"--version", &VersionCommand, "--version"},
        TCommand{"--info", &InfoCommand, "--info FILE [--layers 0,2] [--password-file F]"},
        TCommand{
                "--merge",
                &MergeCommand,
                "--merge -o OUT.rwa --input A.rwa [--copies N] [--layers L] [--tray T] "
                "[--outbin B] --input B.rwa ..."},
        TCommand{
                "--secure",
                &SecureCommand,
                "--secure FILE -o OUT [--preview-password-file F] [--full-password-file F] "
                "[--compress]"},
        TCommand{"--unsecure", &UnsecureCommand, "--unsecure FILE -o OUT --password-file F"},
        TCommand{
                "--render",
                &RenderCommand,
                "--render FILE (--page N | --all) [--scale S | --dpi D] -o OUT.png|DIR"},
        TCommand{
                "--export-pdf",
                &ExportPdfCommand,
                "--export-pdf FILE -o OUT.pdf [--compress] [--owner-password-file F] "
                "[--user-password-file F] [--permissions print,copy,modify,annotate] "
                "[--encryption aes256|rc4] [--sign KEY.p12 --sign-password-file F "
                "[--sign-reason T] [--sign-location T] [--sign-contact T]] "
                "[--title T] [--author A] [--subject S] [--creator C] [--password-file F]"},
        TCommand{"--convert-legacy", &ConvertLegacyCommand, "--convert-legacy FILE [-o OUT]"},
        TCommand{"--render-emf", &RenderEmfCommand, "--render-emf FILE.emf [--dpi D] -o OUT.png"},
        TCommand{"--render-pcl", &RenderPclCommand, "--render-pcl FILE.pcl [--dpi D] -o OUT.png"},
        TCommand{"--thumbnail", &ThumbnailCommand, "--thumbnail FILE OUT.png SIZE"},
        TCommand{
                "--print",
                &PrintCommand,
                "--print FILE [--printer NAME] [--pages A-B] [--layers L] [--copies N] "
                "[--duplex|--simplex] [--tray NAME] [--raw-pcl] [--password-file F]"},
        TCommand{"--list-printers", &ListPrintersCommand, "--list-printers"},
};

} // namespace

// Dispatch in main and the usage lists both walk this table in row order, so row order is the
// order --help shows.
std::span<const TCommand> Commands()
{
    return kCommands;
}

} // namespace dav::app

namespace {

// One example per option that needs one, shown by --help.
constexpr const char* kExamples[] = {
        "--export-pdf payroll.rwa -o payroll.pdf --user-password-file pw.txt --encryption aes256",
        "--export-pdf payroll.rwa -o payroll.pdf --sign issuer.p12 --sign-password-file p12pw.txt "
        "--sign-reason \"Payroll 2026\" --sign-location Berlin --sign-contact payroll@example.com",
};

// Help goes to standard output and returns 0, while Usage goes to standard error and returns 2, so
// a script can tell a requested listing from a mistaken call.
int Help()
{
    std::puts("usage:");
    for (const auto& command : dav::app::Commands()) {
        // Each usage text is printed with an explicit length, so it needs no terminating null.
        std::printf(
                "  qvDAVivezev %.*s\n",
                static_cast<int>(command.Usage.size()),
                command.Usage.data());
    }
    std::puts("examples:");
    for (const char* example : kExamples) {
        std::printf("  qvDAVivezev %s\n", example);
    }
    return 0;
}

int Usage()
{
    std::fputs("usage:\n", stderr);
    for (const auto& command : dav::app::Commands()) {
        std::fprintf(
                stderr,
                "  qvDAVivezev %.*s\n",
                static_cast<int>(command.Usage.size()),
                command.Usage.data());
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // With no parameters the name is empty; it matches no switch, is not "--help" and has no "--"
    // prefix, so the viewer starts without a file.
    const std::string name = argc >= 2 ? argv[1] : "";
    for (const auto& command : dav::app::Commands()) {
        if (command.Switch == name) {
            try {
                // The command sees only what follows its switch: "qvDAVivezev --info a.rwa" gives
                // it {"a.rwa"}.
                dav::app::TArguments args(std::vector<std::string>(argv + 2, argv + argc));
                return command.Run(args);
            } catch (const dav::EInvalidArgument& e) {
                std::fprintf(stderr, "qvDAVivezev: %s\n", e.what());
                return Usage();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "qvDAVivezev: %s\n", e.what());
                return 1;
            }
        }
    }
    // "--help" is not a table row, so it is handled only after no command matched.
    if (name == "--help") {
        return Help();
    }
    // Unknown "--" switches end with the usage list instead of starting the application, while "-"
    // or "/" switches such as "/regserver" go on to the start modes.
    if (name.starts_with("--")) {
        return Usage();
    }
    // Start modes, registration, the automation server and the viewer.
    return dav::app::RunApplication(argc, argv);
}
