// File streams: reading, creating through a temporary file put in place by Commit(), and the refusals.
#include "FileStream.h"
#include "SmallFileSystem.h"
#include "TexFixtures.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace testsupport;

namespace {

// Drives TFileStream against real files in a scratch directory and judges it from outside, by
// reading targets back and listing the directory. A created stream writes to a temporary, and
// Commit() either puts that in the target's place or reports failure and leaves the old file. The
// write budget and the choice of named temporaries are static, shared by all streams of the
// process, so each test that changes them must see them restored. This fixture restores the
// budget, while its tests that turn named temporaries on turn them off themselves.
class FileStream : public ::testing::Test {
protected:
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
    // From position 2 one step forward gives 3, which leaves the bytes 4 and 5; the request for 8
    // therefore returns 2.
    EXPECT_EQ(S.Seek(1, soCurrent), 3);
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
    // The listing includes dotted names, so a single entry also proves that no temporary outlived
    // the abandoned stream.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"new.bin"}));
}

TEST_F(FileStream, ReplacingKeepsTheTargetsPermissions) {
    const std::string Path = Dir.Path("mode.bin");
    WriteFile(Path, TBytes{1});
    // Set explicitly, so the expected mode does not depend on the umask the tests run under.
    chmod(Path.c_str(), 0640);
    TFileStream S(Path, fmCreate);
    S.Write("z", 1);
    ASSERT_TRUE(S.Commit());
    struct stat St {};
    ASSERT_EQ(stat(Path.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0640u);
}

TEST_F(FileStream, CreateRefusesTargetsThatCannotTakeAFile) {
    const std::string ReadOnly = Dir.Path("ro.bin");
    WriteFile(ReadOnly, TBytes{7});
    // Replacing a directory entry needs write permission on the directory, not on the old file, so
    // mode 0444 alone would not stop it. The stream has to refuse by itself.
    chmod(ReadOnly.c_str(), 0444);
    for (const std::string& Path : {ReadOnly, Dir.Path("no/such/dir/f.bin"), Dir.Path(), std::string()})
        EXPECT_THROW(TFileStream(Path, fmCreate), EFCreateError) << Path;
    EXPECT_EQ(ReadFile(ReadOnly), TBytes{7});
}

TEST_F(FileStream, InjectedFullDiskFailsTheCommitAndKeepsTheOldFile) {
    const std::string Path = Dir.Path("full.bin");
    WriteFile(Path, TBytes{9, 9});
    // Each budget is smaller than the five bytes written, so Write returns exactly the budget: 0,
    // 1 or 4. The stream ends with its round, before the directory is listed.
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
    // Four of the six bytes are spent, so only two of these four are taken.
    EXPECT_EQ(S.Write("efgh", 4), 2);
    EXPECT_FALSE(S.Commit());
}

TEST_F(FileStream, ErrorsNameTheirFile) {
    try {
        TFileStream S(Dir.Path("missing"), fmOpenRead);
        // Reached only if the constructor does not throw; without it a successful open would pass
        // unnoticed.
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
    // lstat describes the link itself. stat would follow it and could not tell a kept link from
    // one replaced by a regular file.
    ASSERT_EQ(lstat(Link.c_str(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    EXPECT_EQ(ReadFile(Real), (TBytes{9, 8}));
}

} // namespace

namespace {

// Both kinds of temporary: unnamed where the file system has them, hidden names elsewhere.
class FileStreamTemporaries : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { TFileStream::UseNamedTemporariesForTesting(GetParam()); }
    void TearDown() override {
        // Tests in the other fixture count on unnamed temporaries without asking for them, so the
        // default has to come back here.
        TFileStream::UseNamedTemporariesForTesting(false);
        TFileStream::FailWritesAfterForTesting(-1);
    }
    TScratchDir Dir;
};

INSTANTIATE_TEST_SUITE_P(Kinds, FileStreamTemporaries, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Named" : "Unnamed"; });

TEST_P(FileStreamTemporaries, TargetNamesUpToTheLimitAreWritten) {
    // 255 bytes is the usual Linux limit for one name. A temporary named by adding characters to
    // its target's name would exceed it, at 255 with any addition and at the shorter lengths with
    // a longer one.
    for (const std::size_t Length : {std::size_t(246), std::size_t(248), std::size_t(255)}) {
        const std::string Name = std::string(Length - 4, 'n') + ".tga";
        for (int Round = 0; Round < 2; ++Round) { // a new file, then replacing it
            TFileStream S(Dir.Path(Name), fmCreate);
            EXPECT_EQ(S.Write("ab", 2), 2);
            EXPECT_TRUE(S.Commit()) << Length;
        }
        EXPECT_EQ(ReadFile(Dir.Path(Name)), (TBytes{'a', 'b'})) << Length;
        // Each length starts with an empty directory, and whatever the last listing showed would
        // be a leftover temporary.
        std::remove(Dir.Path(Name).c_str());
    }
    EXPECT_TRUE(Dir.Entries().empty());
}

TEST_P(FileStreamTemporaries, ANewFileTakesTheUmask) {
    const mode_t Old = umask(027);
    {
        TFileStream S(Dir.Path("masked.bin"), fmCreate);
        S.Write("m", 1);
        EXPECT_TRUE(S.Commit());
    }
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    umask(Old);
    struct stat St {};
    ASSERT_EQ(stat(Dir.Path("masked.bin").c_str(), &St), 0);
    // The usual creation mode 0666 without the bits of 027 gives 0640.
    EXPECT_EQ(St.st_mode & 0777, 0640u);
}

TEST_P(FileStreamTemporaries, WhileWritingNoListingShowsAnOutput) {
    TFileStream S(Dir.Path("out.tga"), fmCreate);
    S.Write("abc", 3);
    // An unnamed temporary gives the loop nothing to check; a named one must be hidden and must
    // not carry the target's extension.
    for (const std::string& Name : Dir.Entries()) {
        EXPECT_EQ(Name[0], '.') << Name;
        // Starting four characters from the end, the pattern can match only as a suffix. For a
        // shorter name the subtraction wraps to a huge position, and find returns npos.
        EXPECT_EQ(Name.find(".tga", Name.size() - 4), std::string::npos) << Name;
    }
    EXPECT_TRUE(S.Commit());
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"out.tga"}));
}

// A writer killed before it could put its file in place.
void WriteAndDie(const std::string& Target) {
    const pid_t Child = fork();
    if (Child == 0) {
        TFileStream S(Target, fmCreate);
        S.Write("partial", 7);
        // SIGKILL cannot be caught, so the stream's destructor never runs and cannot tidy up.
        kill(getpid(), SIGKILL);
    }
    int Status = 0;
    // Waiting makes sure the child is gone, with its descriptors and locks, before the caller
    // looks at the directory.
    waitpid(Child, &Status, 0);
}

TEST_F(FileStream, AKilledWriterWithAnUnnamedTemporaryLeavesNothing) {
    WriteAndDie(Dir.Path("k.tex"));
    // A file without a name vanishes when its last descriptor closes, which the kernel does for
    // the killed child.
    EXPECT_TRUE(Dir.Entries().empty());
}

TEST_F(FileStream, ANamedTemporaryLeftByAKilledRunGoesWithTheNextWriteOfItsTarget) {
    // Must precede the fork: the child works on a copy of the parent's memory and takes the
    // setting from there.
    TFileStream::UseNamedTemporariesForTesting(true);
    WriteAndDie(Dir.Path("k.tex"));
    const std::vector<std::string> Left = Dir.Entries();
    ASSERT_EQ(Left.size(), 1u);
    // Just left, it may still be a live writer's: kept. Once old, and locked by nobody, it goes.
    {
        TFileStream S(Dir.Path("k.tex"), fmCreate);
        EXPECT_TRUE(S.Commit());
    }
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{Left[0], "k.tex"}));
    // Access and modification time, both an hour back, so the test need not wait for the temporary
    // to age.
    const timeval Old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes(Dir.Path(Left[0]).c_str(), Old), 0);
    {
        TFileStream S(Dir.Path("k.tex"), fmCreate);
        EXPECT_TRUE(S.Commit());
    }
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"k.tex"}));
    TFileStream::UseNamedTemporariesForTesting(false);
}

TEST_F(FileStream, ALiveWritersNamedTemporaryIsNeverTakenForAStaleOne) {
    TFileStream::UseNamedTemporariesForTesting(true);
    TFileStream Live(Dir.Path("t.tga"), fmCreate);
    Live.Write("live", 4);
    const std::string Temporary = Dir.Entries().front();
    const timeval Old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    // Age alone would now mark the temporary as stale; only its living owner speaks for keeping
    // it.
    ASSERT_EQ(utimes(Dir.Path(Temporary).c_str(), Old), 0);
    {
        TFileStream Other(Dir.Path("t.tga"), fmCreate);
        EXPECT_TRUE(Other.Commit());
    }
    // Live commits last, so its four bytes replace the empty file that Other has just put there.
    EXPECT_TRUE(Live.Commit());
    EXPECT_EQ(ReadFile(Dir.Path("t.tga")), (TBytes{'l', 'i', 'v', 'e'}));
    TFileStream::UseNamedTemporariesForTesting(false);
}

TEST_F(FileStream, AfterAFailedWriteNothingMoreIsWritten) {
    TFileStream::FailWritesAfterForTesting(3);
    TFileStream S(Dir.Path("f.bin"), fmCreate);
    EXPECT_EQ(S.Write("abcdef", 6), 3);
    TFileStream::FailWritesAfterForTesting(-1); // the disk has room again: still nothing goes
    EXPECT_EQ(S.Write("gh", 2), 0);
    EXPECT_FALSE(S.Commit());
    // S is still in scope, so the directory is empty without help from its destructor.
    EXPECT_TRUE(Dir.Entries().empty());
}

// TEST_F pastes its first argument into an identifier, so the template needs a plain class name.
class SmallFileSystem : public TOnSmallFileSystem<> {};

TEST_F(SmallFileSystem, AFileLargerThanTheRoomLeftIsRefusedBeforeItsFirstByte) {
    const std::string Path = Dir.Path("big.bin");
    WriteFile(Path, TBytes{5, 5});
    TFileStream S(Path, fmCreate);
    const int64_t Calls = TFileStream::WriteCallsForTesting();
    // 2 << 20 is 2 MiB, more than this file system has room for. The refusal marks the stream as
    // failed, so the following Write takes nothing and Commit() fails.
    EXPECT_FALSE(S.ExpectSize(2 << 20));
    EXPECT_TRUE(S.WriteFailed());
    EXPECT_EQ(S.Write("x", 1), 0);
    EXPECT_FALSE(S.Commit());
    EXPECT_EQ(TFileStream::WriteCallsForTesting(), Calls + 1);
    EXPECT_EQ(ReadFile(Path), (TBytes{5, 5}));
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"big.bin"}));

    TFileStream Fits(Dir.Path("small.bin"), fmCreate);
    // 512 << 10 is half a MiB, which fits. The size is an expectation, not a promise: two bytes
    // are written and the commit still succeeds.
    EXPECT_TRUE(Fits.ExpectSize(512 << 10));
    EXPECT_EQ(Fits.Write("ok", 2), 2);
    EXPECT_TRUE(Fits.Commit());
}

} // namespace
