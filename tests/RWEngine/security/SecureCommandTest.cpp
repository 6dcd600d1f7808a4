/*
 * Drives the built program as a separate process through the shell and checks its --secure,
 * --unsecure and --convert-legacy commands by exit status, by standard error text and by the files
 * left in a temporary folder. SetUp writes a sample archive and password files. Run builds each
 * command line and sends standard error, and optionally standard input, through files in that same
 * folder. FlagsOf reads back an output's envelope flags, and Files lists the folder so a test can
 * show that a refused command left nothing behind.
 */
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/security/Envelope.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dav {
namespace {

// One program run: the exit status from test::Run, which is -1 when the shell did not exit
// normally, and the text the program wrote to standard error.
struct TResult
{
    int Status;
    std::string Errors;
};

class SecureCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed prefix followed by 20000 bytes from seed 4, the same on every run, and then
        // 30000 repeated 'a's. The repeated run lets a compressed output come out smaller than
        // this input, which the round-trip test checks.
        m_archive = "TPF0\x10TrwPrintRepository" + test::RandomBytes(20000, 4)
                    + std::string(30000, 'a');
        test::WriteFile(Path("in.rwa"), m_archive);
        test::WriteFile(Path("view.txt"), "view\n");
        test::WriteFile(Path("full.txt"), "full");
        test::WriteFile(Path("wrong.txt"), "wrong");
        // Used by the "empty password file" refusal case.
        test::WriteFile(Path("empty.txt"), "");
    }

    std::string Path(std::string_view name) const { return m_dir.Path(name); }

    // Standard error always goes to the file "stderr" in the test folder, overwritten on each run.
    // Any input is first written to the file "stdin" there, so both files can show up in Files().
    TResult Run(const std::string& arguments, const std::string& input = {})
    {
        std::string command = std::string(DAV_PROGRAM) + " " + arguments + " 2>" + Path("stderr");
        // With no input there is no redirection, so the program inherits the test process's
        // standard input.
        if (!input.empty()) {
            test::WriteFile(Path("stdin"), input);
            command += " <" + Path("stdin");
        }
        const int status = test::Run(command);
        return {status, test::ReadFile(Path("stderr"))};
    }

    // The files in the folder, so that leftovers of a failed command show.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Copies the whole file into a memory stream and rewinds it, so ReadEnvelopeFlags starts at
    // the first byte rather than where the write stopped.
    uint8_t FlagsOf(const std::string& name) const
    {
        TMemoryStream stream;
        stream.WriteBytes(test::ReadFile(Path(name)));
        stream.SetPosition(0);
        return ReadEnvelopeFlags(stream);
    }

    test::TTempDir m_dir;
    std::string m_archive;
};

TEST_F(SecureCommand, TwoPasswordsRoundTrip)
{
    ASSERT_EQ(
            Run("--secure " + Path("in.rwa") + " -o " + Path("out.rws")
                + " --preview-password-file " + Path("view.txt") + " --full-password-file "
                + Path("full.txt") + " --compress")
                    .Status,
            0);
    // With both passwords and compression the flags must be 3. Compression alone gives 1
    // (CompressionOnly), and a single full-access password gives 2 (InPlaceAndFromStandardInput).
    EXPECT_EQ(FlagsOf("out.rws"), 3);
    // Holds only because the 30000 'a's in the sample compress.
    EXPECT_LT(test::ReadFile(Path("out.rws")).size(), m_archive.size());

    ASSERT_EQ(
            Run("--unsecure " + Path("out.rws") + " -o " + Path("back.rwa") + " --password-file "
                + Path("full.txt"))
                    .Status,
            0);
    // Compared with == inside EXPECT_TRUE, so a failure does not print both 50000-byte strings.
    EXPECT_TRUE(test::ReadFile(Path("back.rwa")) == m_archive);
}

TEST_F(SecureCommand, RefusalsLeaveNoFile)
{
    ASSERT_EQ(
            Run("--secure " + Path("in.rwa") + " -o " + Path("out.rws")
                + " --preview-password-file " + Path("view.txt") + " --full-password-file "
                + Path("full.txt"))
                    .Status,
            0);
    // Taken after one successful Run, so the snapshot already holds "stderr". No case passes
    // input, so "stdin" never appears, and any x.rwa or other leftover makes the comparison fail.
    const auto before = Files();

    struct TCase
    {
        const char* Name;
        std::string Arguments;
        const char* Message;
    };

    const TCase cases[] = {
            {"preview-only password",
             "--unsecure " + Path("out.rws") + " -o " + Path("x.rwa") + " --password-file "
                     + Path("view.txt"),
             "The password gives preview-only access; an unsecured copy needs the full-access "
             "password"},
            {"wrong password",
             "--unsecure " + Path("out.rws") + " -o " + Path("x.rwa") + " --password-file "
                     + Path("wrong.txt"),
             "Password is incorrect"},
            {"no password",
             "--unsecure " + Path("out.rws") + " -o " + Path("x.rwa"),
             "The envelope is encrypted: give --password-file"},
            {"not an envelope",
             "--unsecure " + Path("in.rwa") + " -o " + Path("x.rwa"),
             "RWA stream error"},
            {"envelope again",
             "--secure " + Path("out.rws") + " -o " + Path("x.rwa") + " --compress",
             "RWA stream error"},
            {"nothing to do",
             "--secure " + Path("in.rwa") + " -o " + Path("x.rwa"),
             "An envelope needs a password or compression."},
            {"empty password file",
             "--secure " + Path("in.rwa") + " -o " + Path("x.rwa") + " --full-password-file "
                     + Path("empty.txt"),
             "A password file is empty"},
            {"missing input",
             "--secure " + Path("none.rwa") + " -o " + Path("x.rwa") + " --compress",
             "Cannot open file"},
            {"missing folder",
             "--secure " + Path("in.rwa") + " -o " + Path("no/x.rwa") + " --compress",
             "Cannot create file"},
            {"password on the command line",
             "--secure " + Path("in.rwa") + " -o " + Path("x.rwa") + " --password secret",
             "usage"},
    };
    // Each case must exit non-zero, put its message somewhere in standard error, and leave the
    // folder listing exactly as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TResult result = Run(c.Arguments);
        EXPECT_NE(result.Status, 0);
        EXPECT_NE(result.Errors.find(c.Message), std::string::npos) << result.Errors;
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(SecureCommand, ExistingOutputKeptOnFailure)
{
    test::WriteFile(Path("out.rws"), "precious");
    // in.rwa is a plain archive, not an envelope, so --unsecure fails; the file already at the
    // output path must keep its bytes.
    const TResult result = Run("--unsecure " + Path("in.rwa") + " -o " + Path("out.rws"));
    EXPECT_NE(result.Status, 0);
    EXPECT_EQ(test::ReadFile(Path("out.rws")), "precious");
}

TEST_F(SecureCommand, InPlaceAndFromStandardInput)
{
    // One password given as the full-access password serves as both; OUT may be FILE.
    ASSERT_EQ(
            Run("--secure " + Path("in.rwa") + " -o " + Path("in.rwa") + " --full-password-file -",
                "only\n")
                    .Status,
            0);
    // A single password given as the full-access one yields flags 2 with no compression.
    EXPECT_EQ(FlagsOf("in.rwa"), 2);
    ASSERT_EQ(
            Run("--unsecure " + Path("in.rwa") + " -o " + Path("in.rwa") + " --password-file -",
                "only\n")
                    .Status,
            0);
    EXPECT_TRUE(test::ReadFile(Path("in.rwa")) == m_archive);

    // Both from standard input: the preview password on the first line, the full one next.
    ASSERT_EQ(
            Run("--secure " + Path("in.rwa") + " -o " + Path("two.rws")
                        + " --preview-password-file - --full-password-file -",
                "first\nsecond\n")
                    .Status,
            0);
    EXPECT_EQ(
            Run("--unsecure " + Path("two.rws") + " -o " + Path("a.rwa") + " --password-file -",
                "second\n")
                    .Status,
            0);
    // "first" was the preview password, so unsecuring with it must be refused.
    EXPECT_NE(
            Run("--unsecure " + Path("two.rws") + " -o " + Path("b.rwa") + " --password-file -",
                "first\n")
                    .Status,
            0);
}

TEST_F(SecureCommand, CompressionOnly)
{
    ASSERT_EQ(Run("--secure " + Path("in.rwa") + " -o " + Path("c.rws") + " --compress").Status, 0);
    EXPECT_EQ(FlagsOf("c.rws"), 1);
    ASSERT_EQ(Run("--unsecure " + Path("c.rws") + " -o " + Path("c.rwa")).Status, 0);
    EXPECT_TRUE(test::ReadFile(Path("c.rwa")) == m_archive);
}

// Runs the program with standard error on a pseudo-terminal; answers what the terminal showed.
std::string RunOnTerminal(const std::string& arguments)
{
    // The child gets the terminal's slave end as standard error, and standard output goes to
    // /dev/null. The parent reads everything from the master end until the read fails.
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const std::string command = std::string(DAV_PROGRAM) + " " + arguments + " >/dev/null";
    // In the child: make the slave the program's standard error, then drop both pty descriptors.
    // Exit code 127 is reached only if execl fails.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(slave, 2);
        ::close(master);
        ::close(slave);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    std::string shown;
    char buffer[256];
    for (;;) {
        // The parent closed its slave copy before this loop. The read can therefore fail once the
        // child's last copy closes; were the slave still open here, the loop would block forever.
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break; // EIO once the program has closed its end
        }
        shown.append(buffer, static_cast<size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The terminal output is printed with the failure so the program's messages are visible.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    return shown;
}

TEST_F(SecureCommand, ConvertLegacyShowsItsProgressOnATerminal)
{
    // The two-page legacy sample from the fuzz corpus, copied into the test folder so the in-place
    // conversion cannot touch the source tree.
    test::WriteFile(
            Path("old.rwa"),
            test::ReadFile(
                    std::string(DAV_SOURCE_DIR) + "/fuzz/corpus/fuzz_convert_legacy/two-pages"));
    const std::string shown = RunOnTerminal("--convert-legacy " + Path("old.rwa"));
    // One line rewritten in place, ended once (the terminal shows a line break as CR LF).
    EXPECT_EQ(
            shown,
            "\rConverting into new format: page 1 of 2"
            "\rConverting into new format: page 2 of 2\r\n");
}

TEST_F(SecureCommand, ConvertLegacy)
{
    const std::string legacy = test::ReadFile(
            std::string(DAV_SOURCE_DIR) + "/fuzz/corpus/fuzz_convert_legacy/two-pages");
    ASSERT_FALSE(legacy.empty());
    test::WriteFile(Path("old.rwa"), legacy);

    // Into another file, then in place.
    ASSERT_EQ(Run("--convert-legacy " + Path("old.rwa") + " -o " + Path("new.rwa")).Status, 0);
    // Converting to a separate output must leave the input untouched.
    EXPECT_EQ(test::ReadFile(Path("old.rwa")), legacy);
    ASSERT_EQ(Run("--convert-legacy " + Path("old.rwa")).Status, 0);
    const std::string converted = test::ReadFile(Path("old.rwa"));
    EXPECT_EQ(converted, test::ReadFile(Path("new.rwa")));
    TMemoryStream stream;
    stream.WriteBytes(converted);
    // The in-place and separate-output conversions must produce identical bytes, and the result
    // must parse as a current archive whose header reports the sample's two pages.
    EXPECT_TRUE(LooksLikeRwa(stream));
    TrwVirtualPage page;
    page.ReadHeader(stream);
    EXPECT_EQ(page.PageCount(), 2);

    // Run sends standard error to a file rather than a terminal, so no progress text may appear
    // there.
    EXPECT_EQ(
            Run("--convert-legacy " + Path("new.rwa") + " -o " + Path("x.rwa"))
                    .Errors.find("Converting"),
            std::string::npos)
            << "no progress when standard error is no terminal";

    // Not legacy any more: refused, and the file stays as it is.
    const auto before = Files();
    // A file that is already converted must be refused, with its bytes and the folder listing
    // unchanged.
    const TResult again = Run("--convert-legacy " + Path("old.rwa"));
    EXPECT_NE(again.Status, 0);
    EXPECT_NE(again.Errors.find("Cannot to convert DA vivezev file!"), std::string::npos);
    EXPECT_EQ(test::ReadFile(Path("old.rwa")), converted);
    EXPECT_EQ(Files(), before);

    // A damaged legacy archive.
    test::WriteFile(Path("cut.rwa"), legacy.substr(0, legacy.size() - 40));
    EXPECT_NE(Run("--convert-legacy " + Path("cut.rwa")).Status, 0);
    EXPECT_EQ(test::ReadFile(Path("cut.rwa")), legacy.substr(0, legacy.size() - 40));
}

} // namespace
} // namespace dav
