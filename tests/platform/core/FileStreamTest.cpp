// File streams: reading, creating through a temporary file put in place by Commit(), and the refusals.
#include "FileStream.h"
#include "TexFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace testsupport;

namespace {

// Runs file streams against real files in a scratch folder that each test gets anew. Creating
// tests write through the stream, then commit or drop it, and afterwards look at the target's
// bytes and at the folder's entries to see that no temporary file is left. The write budget that
// imitates a full disk is static, shared by all streams, so it has to be lifted after each test.
class FileStream : public ::testing::Test {
protected:
    // Runs even when an assertion has ended the test early, so a budget cannot leak into the next
    // one.
    void TearDown() override { TFileStream::FailWritesAfterForTesting(-1); }
    TScratchDir Dir;
};

TEST_F(FileStream, ReadsSeeksAndReportsShortReads) {
    const std::string Path = Dir.Path("r.bin");
    WriteFile(Path, TBytes{1, 2, 3, 4, 5});
    TFileStream S(Path, fmOpenRead);
    EXPECT_EQ(S.Size(), 5);
    uint8_t B[8] = {};
    EXPECT_EQ(S.Read(B, 2), 2);
    EXPECT_EQ(S.Position(), 2);
    EXPECT_EQ(S.Seek(1, soCurrent), 3);
    // Two bytes were read and one skipped, so 2 of the 5 are left although 8 are asked for.
    EXPECT_EQ(S.Read(B, 8), 2);
    EXPECT_EQ(B[0], 4);
    EXPECT_EQ(B[1], 5);
    EXPECT_EQ(S.Position(), 5);
    EXPECT_EQ(S.Seek(100, soBeginning), 100); // beyond the end: reads give nothing
    EXPECT_EQ(S.Read(B, 8), 0);
    EXPECT_EQ(S.Seek(0, soEnd), 5);
    EXPECT_EQ(S.Write(B, 1), 0); // a read stream takes no writes
}

TEST_F(FileStream, OpenRefusesWhatIsNotARegularFile) {
    mkfifo(Dir.Path("pipe").c_str(), 0644); // would wait for a writer forever
    // Dir.Path() without a name is the scratch folder itself.
    for (const std::string& Path : {Dir.Path("missing"), Dir.Path(), Dir.Path("pipe"), std::string()})
        EXPECT_THROW(TFileStream(Path, fmOpenRead), EFOpenError) << Path;
    EXPECT_FALSE(FileExists(Dir.Path()));
    EXPECT_FALSE(FileExists(Dir.Path("pipe")));
    EXPECT_TRUE(DirectoryExists(Dir.Path()));
}

TEST_F(FileStream, CreatedFileAppearsOnlyOnCommit) {
    const std::string Path = Dir.Path("new.bin");
    {
        TFileStream S(Path, fmCreate);
        EXPECT_EQ(S.Write("abc", 3), 3);
        // Before the commit the bytes are not visible under the final name.
        EXPECT_FALSE(FileExists(Path));
        EXPECT_TRUE(S.Commit());
    }
    EXPECT_EQ(ReadFile(Path), (TBytes{'a', 'b', 'c'}));
    {
        TFileStream S(Path, fmCreate);
        S.Write("xyz", 3);
        // Destroyed without Commit(): no trace, the old file stays.
    }
    EXPECT_EQ(ReadFile(Path), (TBytes{'a', 'b', 'c'}));
    // One entry means that the dropped stream removed its temporary file as well.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"new.bin"}));
}

TEST_F(FileStream, ReplacingKeepsTheTargetsPermissions) {
    const std::string Path = Dir.Path("mode.bin");
    WriteFile(Path, TBytes{1});
    chmod(Path.c_str(), 0640);
    TFileStream S(Path, fmCreate);
    S.Write("z", 1);
    ASSERT_TRUE(S.Commit());
    struct stat St {};
    ASSERT_EQ(stat(Path.c_str(), &St), 0);
    // The mask strips the file type bits that st_mode also carries.
    EXPECT_EQ(St.st_mode & 0777, 0640u);
}

TEST_F(FileStream, CreateRefusesTargetsThatCannotTakeAFile) {
    const std::string ReadOnly = Dir.Path("ro.bin");
    WriteFile(ReadOnly, TBytes{7});
    chmod(ReadOnly.c_str(), 0444);
    // The four cases are a write-protected file, a missing parent folder, a folder and an empty
    // name.
    for (const std::string& Path : {ReadOnly, Dir.Path("no/such/dir/f.bin"), Dir.Path(), std::string()})
        EXPECT_THROW(TFileStream(Path, fmCreate), EFCreateError) << Path;
    EXPECT_EQ(ReadFile(ReadOnly), TBytes{7});
}

TEST_F(FileStream, InjectedFullDiskFailsTheCommitAndKeepsTheOldFile) {
    const std::string Path = Dir.Path("full.bin");
    WriteFile(Path, TBytes{9, 9});
    // Each budget is below the 5 bytes written, so the write comes back short by 5, 4 and 1 bytes.
    // The failure sticks to the stream, and Commit() refuses.
    for (int64_t Budget : {0, 1, 4}) {
        TFileStream::FailWritesAfterForTesting(Budget);
        TFileStream S(Path, fmCreate);
        EXPECT_EQ(S.Write("abcde", 5), Budget);
        EXPECT_TRUE(S.WriteFailed());
        EXPECT_FALSE(S.Commit());
    }
    EXPECT_EQ(ReadFile(Path), (TBytes{9, 9}));
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"full.bin"}));

    // The budget covers all writes together.
    TFileStream::FailWritesAfterForTesting(6);
    TFileStream S(Path, fmCreate);
    EXPECT_EQ(S.Write("abcd", 4), 4);
    // The first write used 4 of the 6 bytes, which leaves 2 for this one.
    EXPECT_EQ(S.Write("efgh", 4), 2);
    EXPECT_FALSE(S.Commit());
}

TEST_F(FileStream, ErrorsNameTheirFile) {
    try {
        TFileStream S(Dir.Path("missing"), fmOpenRead);
        // Reached only if the constructor does not throw.
        FAIL();
    } catch (const EFOpenError& E) {
        EXPECT_EQ(E.FileName, Dir.Path("missing"));
    }
}

} // namespace

namespace {

TEST_F(FileStream, ReplacingThroughALinkReplacesTheFileItPointsTo) {
    const std::string Real = Dir.Path("real.bin");
    const std::string Link = Dir.Path("link.bin");
    WriteFile(Real, TBytes{1, 2, 3});
    ASSERT_EQ(symlink(Real.c_str(), Link.c_str()), 0);
    {
        TFileStream S(Link, fmCreate);
        const uint8_t B[2] = {9, 8};
        S.Write(B, 2);
        ASSERT_TRUE(S.Commit());
    }
    struct stat St {};
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(lstat(Link.c_str(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    EXPECT_EQ(ReadFile(Real), (TBytes{9, 8}));
}

} // namespace
