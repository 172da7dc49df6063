// Names that are not UTF-8 through the real window: a Latin-1 name, as archives made elsewhere unpack
// them, and bytes that are no UTF-8 at all. They are selected in the list, previewed, converted singly
// through the save dialog and the conversion dialog, and in a batch; every output is named after the bytes
// of its source, and the messages show the name decoded.
#include "FileNames.h"
#include "FileStream.h"
#include "MainWindowDriver.h"
#include "MyTex.h"

using namespace testsupport;

namespace {

struct TByteName {
    const char* Name;
    std::string Base;
};
inline void PrintTo(const TByteName& C, std::ostream* Out) {
    *Out << C.Name;
}

const TByteName Latin1{"Latin1", "caf\xE9"};
const TByteName Broken{"BrokenUtf8", "x\xC3(\xFF"};

QString Shown(const std::string& Path) {
    return platform::DisplayText(Path);
}

class ByteNames : public TMainWindowTest, public ::testing::WithParamInterface<TByteName> {
protected:
    std::string Base() const { return GetParam().Base; }
};

TEST_P(ByteNames, APreviewedTextureGoesToTgaThroughTheSaveDialogUnderItsOwnBytes) {
    Write(Base() + ".tex", MakeTex(6, 4, tfRGB, 3, 0x1A, 0x1F, 2));
    ShowFolder();
    ClickItem(Base() + ".tex");
    EXPECT_EQ(Main->CurrentFile(), Path(Base() + ".tex"));
    EXPECT_EQ(Main->lblDimension->Caption(), "6 x 4");
    ASSERT_TRUE(Main->btnConvertToTga->isEnabled());

    TFileDialogSeen Seen;
    TModalScript Script;
    Script.Then(AnswerFileDialog(QString(), &Seen));
    Click(Main->btnConvertToTga);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Seen.Directory, QString::fromStdString(Dir.Path()));
    EXPECT_EQ(Seen.ProposedName, Shown(Base() + ".tga"));
    EXPECT_TRUE(HoldsBytes(Path(Base() + ".tga"), ExpectedTgaOfTex(6, 4, tfRGB, 1, TTgaKind::TrueColor)));
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{Base() + ".tex", Base() + ".tga"}));
}

// The dialog finds the destination by its bytes (its values are copied from it) and writes there.
TEST_P(ByteNames, ATgaGoesToTexThroughTheConversionDialogUnderItsOwnBytes) {
    Write(Base() + ".tga", MakeTgaFixture(TTgaSource::RGB, 4, 4));
    Write(Base() + ".tex", MakeTex(8, 8, tfRGB, 2, 0x1234, 0xCAFE, 2));
    ShowFolder();
    ClickItem(Base() + ".tga");
    ASSERT_TRUE(Main->btnConvertToTex->isEnabled());

    QString Proposed;
    TModalScript Script;
    Script.Then(ConfirmConvertDialog(std::nullopt, &Proposed, 2));
    Click(Main->btnConvertToTex);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Proposed, Shown(Path(Base() + ".tex")));
    EXPECT_TRUE(HoldsBytes(Path(Base() + ".tex"), ExpectedTexOfTga(TTgaSource::RGB, 4, 4, 2, 0x1234, 0xCAFE, 2)));
}

TEST_P(ByteNames, MessagesNameTheFileAsTheScreenShowsIt) {
    Write(Base() + ".tex", MakeTex(4, 4, tfRGB, 0, 0, 0, 1));
    Write(Base() + ".tga", MakeTgaFixture(TTgaSource::RGB, 4, 4));
    std::filesystem::create_directory(Path("sub"));
    std::filesystem::create_directory(Path("sub/" + Base() + ".tex")); // in the way of the TEX file
    Write("sub/" + Base() + ".tga", MakeTgaFixture(TTgaSource::RGB, 4, 4));
    ShowFolder();
    struct TRefusal {
        ~TRefusal() { platform::TFileStream::RefuseOpenForTesting({}); }
    } Lift;
    platform::TFileStream::RefuseOpenForTesting(Path(Base() + ".tex"));
    {
        TModalScript Script;
        Script.Then(Press("OK"));
        ClickItem(Base() + ".tex");
        ASSERT_EQ(Script.Seen().size(), 1u);
        EXPECT_EQ(Script.Seen()[0].Text, "File " + Shown(Path(Base() + ".tex")) + " doesn't exists");
    }
    Main->stvFolders->SetPath(Path("sub"));
    ClickItem(Base() + ".tga");
    TModalScript Script;
    Script.Then(ConfirmConvertDialog()).Then(Press("OK"));
    Click(Main->btnConvertToTex);
    ASSERT_EQ(Script.Seen().size(), 2u) << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Script.Seen()[1].Text, "File " + Shown(Path("sub/" + Base() + ".tex")) + " cannot be created");
}

INSTANTIATE_TEST_SUITE_P(Names, ByteNames, ::testing::Values(Latin1, Broken),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class ByteNameBatch : public TMainWindowTest {};

TEST_F(ByteNameBatch, EveryTgaIsNamedAfterTheBytesOfItsTexture) {
    for (const TByteName& Each : {Latin1, Broken})
        Write(Each.Base + ".tex", MakeTex(3, 2, tfRGB, 0, 0, 0, 1));
    ShowFolder();
    SelectItems({Latin1.Base + ".tex", Broken.Base + ".tex"});
    TModalScript Script;
    Click(Main->btnConvertSelectedToTGA);

    EXPECT_TRUE(Script.Seen().empty()) << Script.Texts().join(" / ").toStdString();
    for (const TByteName& Each : {Latin1, Broken})
        EXPECT_TRUE(HoldsBytes(Path(Each.Base + ".tga"), ExpectedTgaOfTex(3, 2, tfRGB, 1, TTgaKind::TrueColor)))
            << Each.Name;
    EXPECT_EQ(Main->CurrentFile(), Path(Broken.Base + ".tex")) << "the last item the walk reached";
}

// "Yes" copies the values of the TEX file named after the source: found by its bytes.
TEST_F(ByteNameBatch, EveryTexTakesTheValuesOfTheDestinationNamedAfterItsSource) {
    for (const TByteName& Each : {Latin1, Broken}) {
        Write(Each.Base + ".tga", MakeTgaFixture(TTgaSource::RGB, 4, 4));
        Write(Each.Base + ".tex", MakeTex(8, 8, tfRGB, 2, 0x00AB, 0x77, 2));
    }
    ShowFolder();
    SelectItems({Latin1.Base + ".tga", Broken.Base + ".tga"});
    TModalScript Script;
    Script.Then(Press("Yes to &All"));
    Click(Main->btnConvertSelectedToTEX);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    for (const TByteName& Each : {Latin1, Broken})
        EXPECT_TRUE(HoldsBytes(Path(Each.Base + ".tex"), ExpectedTexOfTga(TTgaSource::RGB, 4, 4, 2, 0x00AB, 0x77, 2)))
            << Each.Name;
}

} // namespace
