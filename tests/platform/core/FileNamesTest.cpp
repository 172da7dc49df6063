// The file-name helpers work on bytes: a name that is not UTF-8 is split, cut and compared as it is.
#include "FileNames.h"
#include "TexFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;

namespace {

// A Latin-1 name and names that are no UTF-8 at all: a lead byte without its continuation, a lone
// continuation byte, and 0xFF, which UTF-8 never uses.
const std::string Latin1 = "caf\xE9";
const std::string Broken = "x\xC3(\xA9\xFF";

struct TSplitCase {
    std::string Path, Ext, FilePath, FileName, FileDir;
};
inline void PrintTo(const TSplitCase& C, std::ostream* Out) {
    *Out << ::testing::PrintToString(C.Path);
}

class Split : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(Split, FollowsTheLastSlashAndTheLastDot) {
    const TSplitCase& C = GetParam();
    EXPECT_EQ(ExtractFileExt(C.Path), C.Ext);
    EXPECT_EQ(ExtractFilePath(C.Path), C.FilePath);
    EXPECT_EQ(ExtractFileName(C.Path), C.FileName);
    EXPECT_EQ(ExtractFileDir(C.Path), C.FileDir);
}

INSTANTIATE_TEST_SUITE_P(Paths, Split,
                         ::testing::Values(TSplitCase{"/a/b/pic.tex", ".tex", "/a/b/", "pic.tex", "/a/b"},
                                           TSplitCase{"pic.tex", ".tex", "", "pic.tex", ""},
                                           TSplitCase{"/pic.tex", ".tex", "/", "pic.tex", "/"},
                                           TSplitCase{"/a.d/noext", "", "/a.d/", "noext", "/a.d"},
                                           TSplitCase{"a.b.tex", ".tex", "", "a.b.tex", ""},
                                           TSplitCase{"/a/b/", "", "/a/b/", "", "/a/b"},
                                           TSplitCase{".hidden", ".hidden", "", ".hidden", ""},
                                           TSplitCase{"/d/" + Latin1 + ".TeX", ".TeX", "/d/", Latin1 + ".TeX", "/d"},
                                           TSplitCase{"/" + Broken + "/" + Broken + "." + Broken, "." + Broken,
                                                      "/" + Broken + "/", Broken + "." + Broken, "/" + Broken}),
                         [](const auto& Info) { return "Case" + std::to_string(Info.index); });

TEST(UpperCase, TouchesTheAsciiLettersOnly) {
    EXPECT_EQ(UpperCase(".tGa"), ".TGA");
    EXPECT_EQ(UpperCase("az@[`{AZ09"), "AZ@[`{AZ09");
    // "é" in Latin-1 and in UTF-8, and bytes that are no character at all, stay as they are.
    EXPECT_EQ(UpperCase(Latin1 + ".tex"), "CAF\xE9.TEX");
    EXPECT_EQ(UpperCase("\xC3\xA9" + Broken), "\xC3\xA9X\xC3(\xA9\xFF");
}

TEST(CutLastFour, CutsBytesWhateverTheyAre) {
    EXPECT_EQ(CutLastFour("/d/pic.tex"), "/d/pic");
    EXPECT_EQ(CutLastFour("/d/" + Latin1 + ".tex"), "/d/" + Latin1);
    // Four bytes, not four characters: the last of two "é" in UTF-8 is taken whole with two more bytes.
    EXPECT_EQ(CutLastFour("ab\xC3\xA9\xC3\xA9"), "ab");
    EXPECT_EQ(CutLastFour("abc"), "");
    EXPECT_EQ(CutLastFour(""), "");
}

TEST(ExpandFileName, GivesAnAbsolutePathWithoutDotParts) {
    testsupport::TScratchDir Dir;
    char Old[4096];
    ASSERT_NE(getcwd(Old, sizeof Old), nullptr);
    ASSERT_EQ(chdir(Dir.Path().c_str()), 0);
    char Here[4096];
    ASSERT_NE(getcwd(Here, sizeof Here), nullptr);
    const std::string Cwd = Here;
    const std::pair<std::string, std::string> Cases[] = {
        {"/a/b/../c/./d/", "/a/c/d"},
        {"//a///b", "/a/b"},
        {"/..", "/"},
        {"/", "/"},
        {"", Cwd},
        {".", Cwd},
        {"sub/" + Latin1, Cwd + "/sub/" + Latin1},
        {"/x/" + Broken + "/../" + Broken + "/", "/x/" + Broken},
    };
    for (const auto& [In, Out] : Cases)
        EXPECT_EQ(ExpandFileName(In), Out) << In;
    ASSERT_EQ(chdir(Old), 0);
}

TEST(NativeName, TextGoesOutAsUtf8AndOnlyUtf8ComesBackUnchanged) {
    EXPECT_EQ(NativeName(QString::fromUtf8("caf\xC3\xA9.tex")), "caf\xC3\xA9.tex");
    EXPECT_EQ(DisplayText("caf\xC3\xA9.tex"), QString::fromUtf8("caf\xC3\xA9.tex"));
    EXPECT_TRUE(IsTextName("caf\xC3\xA9.tex"));
    for (const std::string& Name : {Latin1, Broken}) {
        EXPECT_FALSE(IsTextName(Name)) << Name;
        EXPECT_NE(NativeName(DisplayText(Name)), Name) << "the screen's text is not the name";
        EXPECT_TRUE(DisplayText(Name).contains(QChar(0xFFFD))) << Name;
    }
}

} // namespace
