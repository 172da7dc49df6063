// Writers at the limits of the disk: one that fills up gets no more writes after the first that failed,
// and a file system without room for the whole file gets none of it.
#include "FormatTestSupport.h"
#include "MyTGA.h"
#include "MyTex.h"
#include "SmallFileSystem.h"

#include <gtest/gtest.h>

using namespace formattest;
using testsupport::TScratchDir;

namespace {

struct TWriterCase {
    const char* Name;
    bool IsPalette, HasAlpha, Tex;
};
inline void PrintTo(const TWriterCase& C, std::ostream* Out) {
    *Out << C.Name;
}

const TWriterCase WriterCases[] = {
    {"TgaRgb", false, false, false}, {"TgaRgba", false, true, false}, {"TgaPalette", true, false, false},
    {"TexRgb", false, false, true},  {"TexRgba", false, true, true},  {"TexPalette", true, true, true},
};

// Writes the image as TGA or as TEX with every map; true when the writer reported success.
bool Write(const TWriterCase& Case, const std::string& Path, SCommonFormat& Image) {
    if (!Case.Tex)
        return SaveTGA(Path, Image);
    Image.MapsCount = 11;
    return SaveTex(Path, Image) == teOk;
}

class WriterLimits : public ::testing::TestWithParam<TWriterCase> {};

INSTANTIATE_TEST_SUITE_P(Writers, WriterLimits, ::testing::ValuesIn(WriterCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_P(WriterLimits, AFullDiskEndsTheWritingAtOnce) {
    const TWriterCase& Case = GetParam();
    TScratchDir Dir;
    // Large enough for a dozen writes and more.
    SCommonFormat Image = MakeImage(1024, 1024, Case.IsPalette, Case.HasAlpha, TRandomBytes(5));
    TMessageRecorder Messages;
    for (const int64_t Room : {0, 100, 600 << 10}) {
        const int64_t Before = platform::TFileStream::WriteCallsForTesting();
        {
            TWriteFault Fault(Room);
            EXPECT_FALSE(Write(Case, Dir.Path("out"), Image)) << Room;
        }
        // The write that failed and at most one more that was already on its way.
        EXPECT_LE(platform::TFileStream::WriteCallsForTesting() - Before, Room / (256 << 10) + 3) << Room;
    }
    EXPECT_TRUE(Dir.Entries().empty());
    FreeCommonFormat(Image);
}

class WriterOnSmallFileSystem : public testsupport::TOnSmallFileSystem<::testing::TestWithParam<TWriterCase>> {};

INSTANTIATE_TEST_SUITE_P(Writers, WriterOnSmallFileSystem, ::testing::ValuesIn(WriterCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_P(WriterOnSmallFileSystem, AFileLargerThanTheRoomIsNotStarted) {
    const TWriterCase& Case = GetParam();
    SCommonFormat Image = MakeImage(1024, 1024, Case.IsPalette, Case.HasAlpha, TRandomBytes(9));
    const TBytes Old{1, 2, 3};
    testsupport::WriteFile(Dir.Path("out"), Old);
    TMessageRecorder Messages;
    const int64_t Before = platform::TFileStream::WriteCallsForTesting();
    EXPECT_FALSE(Write(Case, Dir.Path("out"), Image));
    EXPECT_EQ(platform::TFileStream::WriteCallsForTesting(), Before);
    EXPECT_EQ(testsupport::ReadFile(Dir.Path("out")), Old);
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"out"}));
    EXPECT_TRUE(Messages.Messages.empty());

    // A picture that fits is written there as anywhere.
    SCommonFormat Small = MakeImage(64, 64, Case.IsPalette, Case.HasAlpha, TRandomBytes(9));
    EXPECT_TRUE(Write(Case, Dir.Path("small"), Small));
    FreeCommonFormat(Small);
    FreeCommonFormat(Image);
}

} // namespace
