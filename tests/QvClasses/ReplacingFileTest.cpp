/*
 * Checks that TReplacingFile writes into a second file beside the target and replaces the target
 * only on Commit, so destroying it uncommitted keeps the old content and removes the extra file.
 * It also checks that the target can be read while it is being replaced, and which exceptions are
 * thrown for missing paths.
 */
#include "QvClasses/Exceptions.h"
#include "QvClasses/ReplacingFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dav {
namespace {

// Counts every entry in the folder, files and subfolders alike, so the tests can see whether the
// side file still exists.
size_t FileCount(const std::string& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

TEST(ReplacingFile, ReplacesOnlyOnCommit)
{
    test::TTempDir dir;
    const std::string target = dir.Path("result.rwa");
    test::WriteFile(target, "old content");
    {
        TReplacingFile file(target);
        file.Stream().WriteBytes("half written");
        // Two entries: the untouched target plus the side file that holds the bytes written so
        // far.
        EXPECT_EQ(FileCount(dir.Path("")), 2U);
    }
    EXPECT_EQ(test::ReadFile(target), "old content");
    // Destruction without Commit removed the side file and left the target as it was.
    EXPECT_EQ(FileCount(dir.Path("")), 1U);
    {
        TReplacingFile file(target);
        file.Stream().WriteBytes("new content");
        file.Commit();
    }
    EXPECT_EQ(test::ReadFile(target), "new content");
    EXPECT_EQ(FileCount(dir.Path("")), 1U);

    // The target may be the file being read.
    auto source = OpenFileForReading(target);
    TReplacingFile file(target);
    // Count 0 copies the whole source from its start, so the old target content is read before
    // Commit replaces it.
    file.Stream().CopyFrom(*source, 0);
    file.Stream().WriteBytes(" and more");
    file.Commit();
    EXPECT_EQ(test::ReadFile(target), "new content and more");
}

TEST(ReplacingFile, Errors)
{
    test::TTempDir dir;
    // The folder "missing" does not exist, so the side file cannot be created.
    EXPECT_THROW(TReplacingFile(dir.Path("missing/result.rwa")), EFCreateError);
    EXPECT_THROW(OpenFileForReading(dir.Path("missing.rwa")), EFOpenError);
    // An empty name yields the temp folder itself, and opening a folder for reading fails.
    EXPECT_THROW(OpenFileForReading(dir.Path("")), EFOpenError);
}

} // namespace
} // namespace dav
