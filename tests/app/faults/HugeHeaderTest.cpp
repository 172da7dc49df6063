// Headers that claim 65,535 x 65,535 pixels in files of 100 bytes, previewed, converted and batch-converted
// through the real window. The image memory limit stands for a machine that cannot hold such a picture
// (up to 17 GB), so the readers run out of memory: the window stays up, writes no blank giant in place of
// the texture, and the process never touches more than a little memory.
#include "FaultSupport.h"
#include "MainWindowDriver.h"
#include "MyTex.h"

using namespace testsupport;

namespace {

// Pads valid headers into small files that claim giant pictures, then drives preview, single
// conversion and batch conversion over them. The HugeHeader fixture keeps the image memory limit
// in force and supplies StayedSmall, the check that ends each test here. TEX and TGA part ways at
// the preview: a huge TEX shows no message and can still be converted, while a huge TGA brings an
// error box and leaves its button disabled. Missing output is proved by comparing the folder
// listing, so a stray or temporary file fails a test too.
constexpr uint16_t Huge = 65535;
constexpr size_t FileBytes = 100;
// 256 MiB. Even at one byte a pixel the claimed picture needs 65,535 x 65,535 = 4,294,836,225
// bytes, about 16 times as much.
constexpr uint64_t Limit = uint64_t{256} << 20;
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

TBytes HugeTexFile(uint16_t Format) { return Padded(MakeTexHeader(Huge, Huge, Format, 15, 0x1A, 0x1F)); }

struct THugeTga {
    const char* Name;
    TTgaFields Fields;
};

const THugeTga HugeTgas[] = {
    {"TrueColor24", TgaTrueColorFields(Huge, Huge, false)},
    {"TrueColor32", TgaTrueColorFields(Huge, Huge, true)},
    {"ColorMapped", TgaPaletteFields(Huge, Huge)},
};

// Memory is a member, so the limit holds from before SetUp until after TearDown, and its
// destructor resets it for the tests that follow.
class HugeHeader : public TMainWindowTest {
protected:
    void SetUp() override {
        TMainWindowTest::SetUp();
        // Read once the window is up, and used only in the failure message; the check itself
        // compares with PeakBound.
        Peak = PeakResidentBytes();
    }
    ::testing::AssertionResult StayedSmall() const {
        // The resident peak is a high-water mark that never falls, so memory taken and freed again
        // during the test still counts. So does whatever earlier tests in the same process used.
        const uint64_t Now = PeakResidentBytes();
        if (Now < PeakBound)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "peak resident memory " << (Now >> 20) << " MiB (" << (Peak >> 20)
                                             << " MiB before the test)";
    }
    TImageMemoryLimit Memory{Limit};
    uint64_t Peak = 0;
};

class HugeTex : public HugeHeader, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(HugeTex, PreviewSwallowsTheShortageAndConvertingWritesNothing) {
    Write("huge.tex", HugeTexFile(GetParam()));
    ShowFolder();
    {
        // This script has no steps, so any box would turn up in Seen. The block ends it before the
        // next script starts.
        TModalScript Script;
        ClickItem("huge.tex");
        // Lets the event loop run, so a box that opens a little after the click is caught as well.
        QTest::qWait(20);
        EXPECT_EQ(Script.Seen().size(), 0u) << "no message: " << Script.Texts().join(" / ").toStdString();
    }
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(Main->seNumber->Value(), 1);
    // The reader gave teOk, so the conversion is offered.
    ASSERT_TRUE(Main->btnConvertToTga->isEnabled());

    TModalScript Script;
    Script.Then(AnswerFileDialog(QString()));
    // Of the four formats only 14 brings a question here; a step queued for the others would never
    // be used.
    if (GetParam() == 14)
        Script.Then(Press("&Yes"));
    Click(Main->btnConvertToTga);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    // The source alone remains: neither an output nor a temporary file was left.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"huge.tex"}));
    EXPECT_TRUE(StayedSmall());
}

INSTANTIATE_TEST_SUITE_P(Formats, HugeTex, ::testing::Values(uint16_t{1}, uint16_t{14}, uint16_t{17}, uint16_t{18}),
                         [](const auto& Info) { return "Format" + std::to_string(Info.param); });

// Answering No asks for two files, the companion and the colour-mapped picture, so this takes
// another write path than the Yes above.
TEST_F(HugeHeader, APaletteAlphaTextureAnsweredNoWritesNeitherFile) {
    Write("huge.tex", HugeTexFile(14));
    ShowFolder();
    ClickItem("huge.tex");
    ASSERT_TRUE(Main->btnConvertToTga->isEnabled());

    TModalScript Script;
    Script.Then(AnswerFileDialog(QString())).Then(Press("&No"));
    Click(Main->btnConvertToTga);

    EXPECT_EQ(Script.Unexpected(), 0);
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
