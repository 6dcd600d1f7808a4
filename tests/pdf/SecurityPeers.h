#pragma once

// Protected files checked by the readers people use: qpdf, poppler (pdfinfo, pdftoppm) and MuPDF
// (mutool), each given a password the way its command line takes it.

#include "TestTools.h"

#include <string>

namespace dav::test {

// Paths and passwords of these tests are our own; single quotes keep the shell out of them.
inline std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Runs a MuPDF script on a file: "doc" is the document, opened with the password when it needs
// one ("auth true" or "auth false" is printed first then).
inline TCommandResult MutoolScript(
        const TTempDir& dir,
        const std::string& body,
        const std::string& path,
        const std::string& password = "")
{
    const auto script = dir / "script.js";
    WriteFile(
            script,
            "var doc = new Document(scriptArgs[0]);\n"
            "if (doc.needsPassword()) print('auth ' + doc.authenticatePassword(scriptArgs[1]));\n"
                    + body);
    return RunCommand(
            "mutool run " + Quoted(script.string()) + " " + Quoted(path) + " " + Quoted(password));
}

// What MuPDF sees of the information entries and the encryption: one "key=value" line each, as
// UTF-8.
inline TCommandResult MutoolMetadata(
        const TTempDir& dir, const std::string& path, const std::string& password = "")
{
    return MutoolScript(
            dir,
            "var keys = ['Title', 'Author', 'Subject', 'Keywords', 'Creator', 'Producer'];\n"
            "for (var i = 0; i < keys.length; ++i)\n"
            "    print(keys[i] + '=' + doc.getMetaData('info:' + keys[i]));\n"
            "print('encryption=' + doc.getMetaData('encryption'));\n",
            path,
            password);
}

// Which readers open the file with a password: qpdf and mutool take UTF-8 and encode it
// themselves, poppler takes the bytes it is given (popplerPassword), as user (-upw) or owner
// (-opw) password.
struct TOpenedBy
{
    bool Qpdf = false;
    bool Pdfinfo = false;
    bool Pdftoppm = false;
    bool Mutool = false;
    std::string Output;
};

inline TOpenedBy OpenWithPassword(
        const TTempDir& dir,
        const std::string& path,
        const std::string& password,
        const std::string& popplerPassword,
        const char* popplerOption = "-upw")
{
    TOpenedBy opened;
    const auto qpdf = RunCommand(
            "qpdf --check " + (password.empty() ? "" : Quoted("--password=" + password) + " ")
            + Quoted(path));
    opened.Qpdf = qpdf.ExitCode == 0;
    const std::string poppler = popplerPassword.empty() ? ""
                                                        : std::string(popplerOption) + " "
                                                                  + Quoted(popplerPassword) + " ";
    const auto info = RunCommand("pdfinfo " + poppler + Quoted(path));
    opened.Pdfinfo = info.ExitCode == 0;
    const auto render = RunCommand(
            "pdftoppm " + poppler + "-r 20 -png -f 1 -l 1 " + Quoted(path) + " "
            + Quoted((dir / "render").string()));
    opened.Pdftoppm = render.ExitCode == 0;
    const auto mutool = RunCommand(
            "mutool draw -q " + (password.empty() ? "" : "-p " + Quoted(password) + " ")
            + "-r 20 -o " + Quoted((dir / "mutool.png").string()) + " " + Quoted(path) + " 1");
    opened.Mutool = mutool.ExitCode == 0;
    opened.Output = qpdf.Output + info.Output + render.Output + mutool.Output;
    return opened;
}

inline bool OpenedByAll(const TOpenedBy& opened)
{
    return opened.Qpdf && opened.Pdfinfo && opened.Pdftoppm && opened.Mutool;
}

inline bool OpenedByNone(const TOpenedBy& opened)
{
    return !opened.Qpdf && !opened.Pdfinfo && !opened.Pdftoppm && !opened.Mutool;
}

} // namespace dav::test
