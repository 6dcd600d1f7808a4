/*
 * Checks the string, path and file helpers against concrete inputs. It covers SplitFirst, which
 * splits off the head and consumes it; CheckedStrCopy, which copies all or nothing; JoinPath,
 * which leaves a single separator; DeleteTree, which removes recursively but skips dot-names and
 * does not follow links; and the program's version text. The tests that touch the disk build their
 * trees below a TTestFolder with operator/.
 */
#include "QvClasses/BasicUtils.h"
#include "QvClasses/Exceptions.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace dav {
namespace {

using test::FileExists;
using test::TTestFolder;
using test::WriteFile;

TEST(BasicUtils, SplitFirst)
{
    struct TCase
    {
        const char* Text;
        const char* Delimiter;
        const char* Head;
        const char* Rest;
    };

    const TCase cases[] = {
            {"0,2,5", ",", "0", "2,5"},
            {"abc", ",", "abc", ""},
            {",x", ",", "", "x"},
            {"a,", ",", "a", ""},
            {"", ",", "", ""},
            {"a::b::c", "::", "a", "b::c"},
    };
    // Each case checks both outputs. SplitFirst returns the part before the first delimiter and
    // leaves what follows in text, so "0,2,5" gives "0" and leaves "2,5". With no delimiter, the
    // whole text is returned and text becomes empty.
    for (const TCase& c : cases) {
        std::string text = c.Text;
        EXPECT_EQ(SplitFirst(text, c.Delimiter), c.Head) << c.Text;
        EXPECT_EQ(text, c.Rest) << c.Text;
    }
}

TEST(BasicUtils, CheckedStrCopy)
{
    char buffer[8] = "zzzzzzz";
    try {
        // The size counts the terminating zero, so the five letters of "abcde" need 6. With 5, the
        // call throws.
        CheckedStrCopy(buffer, "abcde", 5);
        FAIL();
    } catch (const ERangeError& error) {
        EXPECT_EQ(
                error.Message(),
                "Cannot perform string copy operation. Allocated buffer is too small.");
    }
    // The refused copy wrote nothing: the buffer still holds its seven original characters.
    EXPECT_STREQ(buffer, "zzzzzzz");
    CheckedStrCopy(buffer, "abcde", 6);
    EXPECT_STREQ(buffer, "abcde");
    // An empty source needs exactly one byte, for the terminator.
    CheckedStrCopy(buffer, "", 1);
    EXPECT_STREQ(buffer, "");
}

TEST(BasicUtils, JoinPath)
{
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/", "b"), "/b");
}

TEST(BasicUtils, DeleteTreeRemovesEverything)
{
    TTestFolder base;
    const std::string root = base / "tree";
    std::filesystem::create_directories(root + "/sub");
    WriteFile(root + "/file", "1");
    WriteFile(root + "/sub/file", "2");
    EXPECT_TRUE(DeleteTree(root, true));
    EXPECT_FALSE(FileExists(root));
    // A second call on a root that no longer exists reports false rather than throwing.
    EXPECT_FALSE(DeleteTree(root, true)); // gone: nothing to delete
}

TEST(BasicUtils, DeleteTreeKeepsTheFolderWhenAskedOrWhenSomethingStays)
{
    TTestFolder base;
    const std::string root = base / "tree";
    std::filesystem::create_directories(root + "/sub");
    WriteFile(root + "/file", "1");
    // With false as the second argument, the contents go but the root folder itself is kept.
    EXPECT_TRUE(DeleteTree(root, false));
    EXPECT_TRUE(FileExists(root));
    EXPECT_FALSE(FileExists(root + "/sub"));

    // Names beginning with "." are skipped, so their folder cannot go.
    std::filesystem::create_directories(root + "/sub");
    WriteFile(root + "/sub/.keep", "k");
    WriteFile(root + "/other", "o");
    // The result is false because the root could not be removed, yet the other deletable entries
    // still went.
    EXPECT_FALSE(DeleteTree(root, true));
    EXPECT_TRUE(FileExists(root + "/sub/.keep"));
    EXPECT_FALSE(FileExists(root + "/other"));
    EXPECT_TRUE(FileExists(root));
}

TEST(BasicUtils, DeleteTreeNeverFollowsLinks)
{
    TTestFolder base;
    const std::string outside = base / "outside";
    std::filesystem::create_directories(outside);
    WriteFile(outside + "/precious", "p");
    const std::string root = base / "tree";
    std::filesystem::create_directories(root);
    // The link inside the tree is removed as a link; the folder it points to and its file stay.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link").c_str()), 0);
    EXPECT_TRUE(DeleteTree(root, true));
    EXPECT_TRUE(FileExists(outside + "/precious"));
    // A link given as the folder itself is not a folder.
    ASSERT_EQ(::symlink(outside.c_str(), (base / "link").c_str()), 0);
    // A root that is itself a link is refused with false, and nothing behind it is touched.
    EXPECT_FALSE(DeleteTree(base / "link", true));
    EXPECT_TRUE(FileExists(outside + "/precious"));
}

TEST(BasicUtils, FileVersionText)
{
    const std::string version = ProgramVersionText();
    // Three dots means four dot-separated numbers.
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
    // The project version, padded to four numbers.
    EXPECT_EQ(version.substr(0, std::strlen(DAV_PROJECT_VERSION)), DAV_PROJECT_VERSION);
    // An empty path and the running executable both give the program's own version. A file without
    // a version, or a missing file, gives "N/A".
    EXPECT_EQ(GetFileVersionText(""), version);
    EXPECT_EQ(GetFileVersionText("/proc/self/exe"), version);
    EXPECT_EQ(GetFileVersionText("/etc/hostname"), "N/A");
    EXPECT_EQ(GetFileVersionText("/no/such/file"), "N/A");
}

} // namespace
} // namespace dav
