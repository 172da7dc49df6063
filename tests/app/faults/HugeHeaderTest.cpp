// Headers that claim 65,535 x 65,535 pixels in files of 100 bytes, previewed, converted and batch-converted
// through the real window, on this machine's own memory budget: a file that cannot come close to holding
// its picture is read as when memory runs out. The window stays up, writes no blank giant in place of the
// texture, says so where a conversion was asked for, and the process never touches more than a little
// memory.
#include "FaultSupport.h"
#include "MainWindowDriver.h"
#include "MyTex.h"

using namespace testsupport;

namespace {

constexpr uint16_t Huge = 65535;
constexpr size_t FileBytes = 100;
// 1 GiB: four times the image limit, which leaves room for the process itself, yet well below the
// 4 GB of the smallest such picture.
constexpr uint64_t PeakBound = uint64_t{1} << 30;

// Extends a header to exactly 100 bytes with a fixed pattern, so runs are repeatable. Index 20
// gives 20 * 13 + 1 = 261, stored as 5. Input longer than 100 bytes would be cut by the final
// resize.
TBytes Padded(TBytes Bytes) {
    for (size_t I = Bytes.size(); I < FileBytes; ++I)
        Bytes.push_back(static_cast<uint8_t>(I * 13 + 1));
    Bytes.resize(FileBytes);
    return Bytes;
}

TBytes HugeTexFile(uint16_t Format) {
    return Padded(MakeTexHeader(Huge, Huge, Format, 15, 0x1A, 0x1F));
}

struct THugeTga {
    const char* Name;
    TTgaFields Fields;
};
inline void PrintTo(const THugeTga& C, std::ostream* Out) {
    *Out << C.Name;
}

const THugeTga HugeTgas[] = {
    {"TrueColor24", TgaTrueColorFields(Huge, Huge, false)},
    {"TrueColor32", TgaTrueColorFields(Huge, Huge, true)},
    {"ColorMapped", TgaPaletteFields(Huge, Huge)},
};

class HugeHeader : public TMainWindowTest {
protected:
    void SetUp() override {
        TMainWindowTest::SetUp();
        Peak = PeakResidentBytes();
    }
    ::testing::AssertionResult StayedSmall() const {
        const uint64_t Now = PeakResidentBytes();
        if (Now < PeakBound)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "peak resident memory " << (Now >> 20) << " MiB (" << (Peak >> 20) << " MiB before the test)";
    }
    uint64_t Peak = 0;
};

class HugeTex : public HugeHeader, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(HugeTex, PreviewSwallowsTheShortageAndConvertingWritesNothing) {
    Write("huge.tex", HugeTexFile(GetParam()));
    ShowFolder();
    {
        TModalScript Script;
        ClickItem("huge.tex");
        QTest::qWait(20);
        EXPECT_EQ(Script.Seen().size(), 0u) << "no message: " << Script.Texts().join(" / ").toStdString();
    }
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(Main->seNumber->Value(), 1);
    // The reader gave teOk, so the conversion is offered.
    ASSERT_TRUE(Main->btnConvertToTga->isEnabled());

    // Nothing can be written, and instead of ending silently the conversion says why: no save dialog,
    // no question, one message naming the file.
    TModalScript Script;
    Script.Then(Press("OK"));
    Click(Main->btnConvertToTga);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    ASSERT_EQ(Script.Seen().size(), 1u);
    EXPECT_EQ(Script.Seen()[0].Text, "Not enough memory to convert " + QString::fromStdString(Path("huge.tex")));
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"huge.tex"}));
    EXPECT_TRUE(StayedSmall());
}

INSTANTIATE_TEST_SUITE_P(Formats, HugeTex, ::testing::Values(uint16_t{1}, uint16_t{14}, uint16_t{17}, uint16_t{18}),
                         [](const auto& Info) { return "Format" + std::to_string(Info.param); });

TEST_F(HugeHeader, APaletteAlphaTextureAsksNothingAndWritesNeitherFile) {
    Write("huge.tex", HugeTexFile(14));
    ShowFolder();
    ClickItem("huge.tex");
    ASSERT_TRUE(Main->btnConvertToTga->isEnabled());

    TModalScript Script;
    Script.Then(Press("OK"));
    Click(Main->btnConvertToTga);

    EXPECT_EQ(Script.Unexpected(), 0);
    ASSERT_EQ(Script.Seen().size(), 1u);
    EXPECT_TRUE(Script.Seen()[0].Text.startsWith("Not enough memory to convert "));
    // Answered again, the same: the preview's image is still the one that could not be held.
    Script.Then(Press("OK"));
    Click(Main->btnConvertToTga);
    EXPECT_EQ(Script.Seen().size(), 2u);
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"huge.tex"}));
    EXPECT_TRUE(StayedSmall());
}

class HugeTga : public HugeHeader, public ::testing::WithParamInterface<THugeTga> {};

TEST_P(HugeTga, PreviewSaysErrorDuringReadAndOffersNoConversion) {
    Write("huge.tga", Padded(MakeTgaHeader(GetParam().Fields)));
    ShowFolder();

    TModalScript Script;
    // Queued before the click, because the error box opens as a result of it and has to be closed
    // for the test to go on.
    Script.Then(Press("OK"));
    ClickItem("huge.tga");

    // Asserted, as the next line indexes the first box.
    ASSERT_EQ(Script.Seen().size(), 1u);
    EXPECT_EQ(Script.Seen()[0].Text, "Error during read");
    EXPECT_FALSE(Main->btnConvertToTex->isEnabled());
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"huge.tga"}));
    EXPECT_TRUE(StayedSmall());
}

INSTANTIATE_TEST_SUITE_P(Layouts, HugeTga, ::testing::ValuesIn(HugeTgas),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Every huge kind among good files, the whole folder selected: the good files come out whole, the huge
// ones are passed over.
class HugeBatch : public HugeHeader, public ::testing::WithParamInterface<bool> {};

// The folder holds eleven files: two good pairs, four huge TEX and three huge TGA. Both good names
// exist in both formats, so converting them adds no name, and a changed listing can only come from
// a huge file or a leftover.
TEST_P(HugeBatch, PassesTheHugeFilesOverAndConvertsTheRest) {
    const bool ToTGA = GetParam();
    Write("a_first.tex", MakeTex(5, 4, 14, 0, 0, 0, 1));
    Write("a_first.tga", MakeTgaFixture(TTgaSource::Palette, 6, 3));
    for (uint16_t Format : {1, 14, 17, 18})
        Write("huge" + std::to_string(Format) + ".tex", HugeTexFile(Format));
    for (const auto& Tga : HugeTgas)
        Write(std::string("huge_") + Tga.Name + ".tga", Padded(MakeTgaHeader(Tga.Fields)));
    Write("z_last.tex", MakeTex(3, 3, 17, 0, 0, 0, 1));
    Write("z_last.tga", MakeTgaFixture(TTgaSource::RGBA, 2, 5));
    const auto Sources = Dir.Entries();
    ShowFolder();
    // The first item, then Shift+End: the whole folder.
    ClickItem("a_first.tex", Qt::ControlModifier);
    QTest::keyClick(Main->slvList, Qt::Key_End, Qt::ShiftModifier);
    // Proves that the whole folder is selected; otherwise a huge file might be missing from the
    // batch and the test would pass without trying it.
    ASSERT_EQ(Main->slvList->SelCount(), int(Sources.size()));

    TModalScript Script;
    Script.Then(Press("Yes to &All"));
    Click(ToTGA ? Main->btnConvertSelectedToTGA : Main->btnConvertSelectedToTEX);

    // "Yes to All" must settle the questions for the whole batch, so a second box is a failure.
    EXPECT_EQ(Script.Seen().size(), 1u) << Script.Texts().join(" / ").toStdString();
    EXPECT_TRUE(WindowRestored());
    if (ToTGA) {
        EXPECT_TRUE(HoldsBytes(Path("a_first.tga"), ExpectedTgaOfTex(5, 4, 14, 1, TTgaKind::TrueColor)));
        EXPECT_TRUE(HoldsBytes(Path("z_last.tga"), ExpectedTgaOfTex(3, 3, 17, 1, TTgaKind::TrueColor)));
    } else {
        EXPECT_TRUE(HoldsBytes(Path("a_first.tex"), ExpectedTexOfTga(TTgaSource::Palette, 6, 3, 0, 0, 0, 1)));
        EXPECT_TRUE(HoldsBytes(Path("z_last.tex"), ExpectedTexOfTga(TTgaSource::RGBA, 2, 5, 0, 0, 0, 1)));
    }
    EXPECT_EQ(Dir.Entries(), Sources) << "no output for a huge file";
    EXPECT_TRUE(StayedSmall());
}

INSTANTIATE_TEST_SUITE_P(Directions, HugeBatch, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "ToTga" : "ToTex"; });

} // namespace
