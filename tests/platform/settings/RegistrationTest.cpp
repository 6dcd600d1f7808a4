/*
 * Checks that registering a file type and a server writes desktop entry, MIME package, icon and
 * D-Bus service files under the XDG data folder, and that unregistering removes them again. The
 * fixture points XDG_DATA_HOME at a share folder inside its temporary directory before each test
 * and puts the old value back afterwards, so the tests write only there. Data builds a path inside
 * that folder. The tests also pin down how ExecQuoted escapes paths and show that registration
 * throws when the data folder cannot be created.
 */
#include "TestFiles.h"
#include "platform/settings/Registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dav {
namespace {

class RegistrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied into m_old before setenv runs, because a later setenv may invalidate
        // the pointer that getenv returned.
        const char* old = std::getenv("XDG_DATA_HOME");
        m_old = old != nullptr ? old : "";
        ::setenv("XDG_DATA_HOME", m_dir.Path("share").c_str(), 1);
    }

    void TearDown() override
    {
        // An old value that was empty ends unset, whether it was unset or set to an empty string
        // before the test.
        if (m_old.empty()) {
            ::unsetenv("XDG_DATA_HOME");
        } else {
            ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        }
    }

    std::string Data(const std::string& name) const { return m_dir.Path("share/" + name); }

    test::TTempDir m_dir;
    std::string m_old;
};

TEST_F(RegistrationTest, WritesAndRemovesTheEntries)
{
    RegisterFileType("CvDaVivezev", "/opt/dav/bin/qvDAVivezev");
    RegisterServer("qvDAVivezev.DAVivezevApp", "/opt/dav/bin/qvDAVivezev");

    const std::string entry = test::ReadFile(Data("applications/CvDaVivezev.desktop"));
    // The newline on each side makes every find match a whole line of the entry, not just part of
    // one.
    EXPECT_NE(entry.find("\nExec=/opt/dav/bin/qvDAVivezev %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-rwa;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nComment=Darura Vuvedi Report Result\n"), std::string::npos);

    const std::string mime = test::ReadFile(Data("mime/packages/CvDaVivezev.xml"));
    EXPECT_NE(mime.find("<glob pattern=\"*.rwa\"/>"), std::string::npos);
    EXPECT_NE(mime.find("value=\"TPF0\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Data("icons/hicolor/scalable/apps/qvDAVivezev.svg")));

    // The service file is compared whole, so any added key or changed line order fails here.
    EXPECT_EQ(
            test::ReadFile(Data("dbus-1/services/qvDAVivezev.DAVivezevApp.service")),
            "[D-BUS Service]\nName=qvDAVivezev.DAVivezevApp\n"
            "Exec=/opt/dav/bin/qvDAVivezev -Embedding\n");

    UnregisterServer("qvDAVivezev.DAVivezevApp");
    UnregisterFileType("CvDaVivezev");
    // Each of the three files must be gone once its registration is undone.
    EXPECT_FALSE(std::filesystem::exists(Data("dbus-1/services/qvDAVivezev.DAVivezevApp.service")));
    EXPECT_FALSE(std::filesystem::exists(Data("applications/CvDaVivezev.desktop")));
    EXPECT_FALSE(std::filesystem::exists(Data("mime/packages/CvDaVivezev.xml")));
    // Removing what is not there is no error.
    UnregisterServer("qvDAVivezev.DAVivezevApp");
}

TEST_F(RegistrationTest, PathsThatNeedQuoting)
{
    EXPECT_EQ(ExecQuoted("/usr/bin/qvDAVivezev"), "/usr/bin/qvDAVivezev");
    // A space makes the whole path double-quoted.
    EXPECT_EQ(ExecQuoted("/home/a b/qv"), "\"/home/a b/qv\"");
    // A dollar sign and a double quote are each preceded by two backslashes in the result. The
    // percent sign in the next case is doubled instead.
    EXPECT_EQ(ExecQuoted("/x/$y\"z"), "\"/x/\\\\$y\\\\\"z\"");
    EXPECT_EQ(ExecQuoted("/x/100%"), "\"/x/100%%\"");

    // The service file's Exec line uses shell single quotes: a quote inside the path closes the
    // quoting, adds an escaped quote and reopens, as the expected text shows.
    RegisterServer("qvDAVivezev.DAVivezevApp", "/home/o'neil/my apps/qv");
    EXPECT_NE(
            test::ReadFile(Data("dbus-1/services/qvDAVivezev.DAVivezevApp.service"))
                    .find("Exec='/home/o'\\''neil/my apps/qv' -Embedding\n"),
            std::string::npos);
}

TEST_F(RegistrationTest, UnwritableDataFolderRaises)
{
    // A plain file stands where the share folder has to be created, so writing beneath it fails
    // and the error is expected to surface as an exception.
    test::WriteFile(m_dir.Path("share"), "a file where the folder should be");
    EXPECT_ANY_THROW(RegisterServer("qvDAVivezev.DAVivezevApp", "/usr/bin/qv"));
}

} // namespace
} // namespace dav
