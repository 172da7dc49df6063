// The conversion-parameters dialog driven through its real widgets: layout, preparation of an opening,
// copying from an existing TEX file, the level-of-detail boxes, validation, browsing and closing.
#include "DialogTestSupport.h"

#include "FileStream.h"

#include <QPushButton>
#include <filesystem>
#include <unistd.h>

using namespace dialogtest;
using platform::TCheckBox;

namespace {

// One row of the expected layout. Left and Top are relative to Parent, which is compared by
// pointer, so a control moved to another group fails even if its coordinates stay the same.
struct TPlacement {
    const char* Name;
    QWidget* Control;
    QWidget* Parent;
    int Left, Top, Width, Height; // Width -1: auto-sized, only the corner is fixed
    QString Caption;
};

// Reads the visible text through the first matching widget type. A control of another kind gives a
// null QString, and Qt treats that as equal to the "" in a table row. For the edit fields the text
// itself counts as the caption, which is how the "0000" and "00000000" start values get checked.
QString CaptionOf(QWidget* W) {
    if (auto* B = qobject_cast<QAbstractButton*>(W))
        return B->text();
    if (auto* G = qobject_cast<QGroupBox*>(W))
        return G->title();
    if (auto* L = qobject_cast<QLabel*>(W))
        return L->text();
    if (auto* E = qobject_cast<QLineEdit*>(W))
        return E->text();
    if (auto* P = dynamic_cast<platform::TPanel*>(W))
        return P->Caption();
    return {};
}

} // namespace

TEST_F(DialogTest, LayoutMatchesTheDesign) {
    TfrmConvert& F = *Form;
    EXPECT_EQ(F.windowTitle(), "Conversion Parameters");
    EXPECT_EQ(F.width(), 328);
    EXPECT_EQ(F.height(), 357);
    EXPECT_EQ(F.OuterWidth(), 336);
    const Qt::WindowFlags Flags = F.windowFlags();
    EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(F.minimumSize(), F.maximumSize()) << "a dialog border does not resize";

    const TPlacement Table[] = {
        {"GroupBox1", F.GroupBox1, &F, 8, 8, 313, 81, "Filename"},
        {"Label1", F.Label1, F.GroupBox1, 8, 16, 289, 33,
         "Please choose name for TEX file (new file or file in which context you want to change)"},
        {"edtDestination", F.edtDestination, F.GroupBox1, 8, 48, 215, 21, ""},
        {"btnBrowese", F.btnBrowese, F.GroupBox1, 230, 48, 75, 23, "Browse"},
        {"GroupBox2", F.GroupBox2, &F, 8, 96, 153, 145, "Mipmaps"},
        {"cbLow", F.cbLow, F.GroupBox2, 8, 16, 137, 17, "Low level of detail"},
        {"cbMedium", F.cbMedium, F.GroupBox2, 8, 32, 137, 17, "Medium level of detail"},
        {"cbHigh", F.cbHigh, F.GroupBox2, 8, 48, 137, 17, "High level of detail"},
        {"cbVeryHigh", F.cbVeryHigh, F.GroupBox2, 8, 64, 137, 17, "Very high level of defail"},
        {"Label5", F.Label5, F.GroupBox2, 8, 88, -1, -1, "Maps count"},
        {"seCount", F.seCount, F.GroupBox2, 72, 83, 73, 22, ""},
        {"btnCopyMipmaps", F.btnCopyMipmaps, F.GroupBox2, 8, 112, 137, 25, "Copy from destination file"},
        {"GroupBox3", F.GroupBox3, &F, 168, 96, 153, 145, "Other"},
        {"Label2", F.Label2, F.GroupBox3, 8, 16, -1, -1, "Unknown (in HEX)"},
        {"edtUnknown", F.edtUnknown, F.GroupBox3, 8, 32, 137, 21, "0000"},
        {"Label3", F.Label3, F.GroupBox3, 8, 64, -1, -1, "Flags (in HEX)"},
        {"edtBits", F.edtBits, F.GroupBox3, 8, 80, 137, 21, "00000000"},
        {"btnCopyOther", F.btnCopyOther, F.GroupBox3, 8, 112, 137, 25, "Copy from destination file"},
        {"gbAlpha", F.gbAlpha, &F, 8, 240, 313, 81, "Alpha channel filename"},
        {"Label4", F.Label4, F.gbAlpha, 8, 16, 289, 33,
         "For color-mapped (palette) version of TGA, you can add alpha channel from external file"},
        {"edtAlphaFile", F.edtAlphaFile, F.gbAlpha, 8, 48, 215, 21, ""},
        {"btnBrowseAlpha", F.btnBrowseAlpha, F.gbAlpha, 230, 48, 75, 23, "Browse"},
        {"btnCOnvert", F.btnCOnvert, &F, 88, 328, 75, 25, "Convert"},
        {"btnCancel", F.btnCancel, &F, 168, 328, 75, 25, "Cancel"},
        {"btnShow", F.btnShow, &F, 272, 328, 49, 25, ">>"},
        {"Panel1", F.Panel1, &F, 331, 13, 258, 258, "Alpha channel"},
        {"imgResult", F.imgResult, F.Panel1, 1, 1, 256, 256, ""},
    };
    for (const TPlacement& P : Table) {
        SCOPED_TRACE(P.Name);
        EXPECT_EQ(P.Control->parentWidget(), P.Parent);
        EXPECT_EQ(P.Control->pos(), QPoint(P.Left, P.Top));
        if (P.Width >= 0) {
            EXPECT_EQ(P.Control->size(), QSize(P.Width, P.Height));
        }
        EXPECT_EQ(CaptionOf(P.Control), P.Caption);
    }

    for (QLabel* L : {static_cast<QLabel*>(F.Label1), static_cast<QLabel*>(F.Label4)})
        EXPECT_TRUE(L->wordWrap());
    for (TCheckBox* B : {F.cbLow, F.cbMedium, F.cbHigh, F.cbVeryHigh})
        EXPECT_FALSE(B->Checked());
    EXPECT_FALSE(F.seCount->isEnabled());
    EXPECT_EQ(F.seCount->MinValue(), 1);
    EXPECT_EQ(F.seCount->MaxValue(), 15);
    EXPECT_EQ(F.seCount->Value(), 1);
    EXPECT_EQ(F.edtUnknown->MaxLength(), 4);
    EXPECT_EQ(F.edtBits->MaxLength(), 8);
    EXPECT_TRUE(F.btnCancel->Cancel());
    EXPECT_FALSE(F.btnCOnvert->Cancel());
    for (QPushButton* B : F.findChildren<QPushButton*>()) {
        SCOPED_TRACE(B->text().toStdString());
        EXPECT_FALSE(B->isDefault());
        EXPECT_FALSE(B->autoDefault());
    }
    EXPECT_EQ(F.sdDialog->Options,
              unsigned(platform::ofOverwritePrompt | platform::ofHideReadOnly | platform::ofEnableSizing));
    EXPECT_FALSE(F.imgResult->HasPicture());
    EXPECT_TRUE(F.AlphaImage().Palette.Empty() && F.AlphaImage().Width == 0);
}

// Tab runs through the groups in their order and skips what is disabled: the copy buttons without a
// destination file, the spin edit, and everything in the alpha group.
TEST_F(DialogTest, TabOrderFollowsTheGroups) {
    SCommonFormat Image = MakeImage(64, 64, true);
    std::vector<QWidget*> Seen;
    Run(Base("wall"), Image, [&](QWidget*) {
        Form->activateWindow();
        Form->edtDestination->setFocus(Qt::TabFocusReason);
        for (int I = 0; I < 12; ++I) {
            Seen.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Form.get(), Qt::Key_Tab);
        }
        Click(Form->btnCancel);
    });
    TfrmConvert& F = *Form;
    const std::vector<QWidget*> Expected = {F.edtDestination, F.btnBrowese, F.cbLow,      F.cbMedium,
                                            F.cbHigh,         F.cbVeryHigh, F.edtUnknown, F.edtBits,
                                            F.btnCOnvert,     F.btnCancel,  F.btnShow,    F.edtDestination};
    EXPECT_EQ(Seen, Expected);
}

TEST_F(DialogTest, OpeningProposesTheDestinationAndResetsTheAlphaArea) {
    SCommonFormat Image = MakeImage(64, 64, true);
    Form->edtAlphaFile->SetText("left over");
    Form->gbAlpha->SetEnabled(true);
    QString Destination, Alpha;
    bool CopyEnabled = true, GroupEnabled = true;
    QColor GroupColour;
    Run(Base("wall"), Image, [&](QWidget* Modal) {
        EXPECT_EQ(Modal, Form.get());
        Destination = Form->edtDestination->Text();
        Alpha = Form->edtAlphaFile->Text();
        CopyEnabled = Form->btnCopyMipmaps->isEnabled() || Form->btnCopyOther->isEnabled();
        GroupEnabled = Form->gbAlpha->Enabled();
        GroupColour = Form->gbAlpha->palette().color(QPalette::WindowText);
        Click(Form->btnCancel);
    });
    EXPECT_EQ(Destination, QBase("wall.tex"));
    EXPECT_EQ(Alpha, "");
    EXPECT_FALSE(CopyEnabled);
    EXPECT_FALSE(GroupEnabled);
    EXPECT_EQ(GroupColour, QColor(192, 192, 192));
}

// Copying the destination's header when the opening finds it

struct TCopyCase {
    const char* Name;
    uint16_t Width, Height;
    uint16_t Word;     // level-of-detail word of the destination
    size_t FileLength; // bytes of the 14-byte header present in the file
    const char* Boxes; // as DialogTest::Boxes() shows them once the dialog is up
    int Count;
    int Refusals;
    const char* UnknownText;
    const char* BitsText;
};
inline void PrintTo(const TCopyCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class CopyOnOpening : public DialogTest, public ::testing::WithParamInterface<TCopyCase> {};

// Puts a header, cut to FileLength bytes, where the opening will propose its destination. The
// opening then finds the file and copies from it without a click. 171 is 0xAB, which the field
// shows as "00AB".
TEST_P(CopyOnOpening, FillsBoxesCountAndHexFields) {
    const TCopyCase& C = GetParam();
    WriteTex(Base("wall.tex"), C.Word, 171, 0xDEADBEEF, C.FileLength);
    SCommonFormat Image = MakeImage(C.Width, C.Height);
    std::string Shown;
    // Starts at -1, so that a callback that was not reached cannot look like zero refusals.
    int Count = 0, RefusalsBeforeShow = -1;
    QString UnknownText, BitsText;
    bool CopyEnabled = false;
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        // Has to be read before Convert is clicked, as that click can add a message of its own.
        RefusalsBeforeShow = int(Messages.size());
        Shown = Boxes();
        Count = Form->seCount->Value();
        UnknownText = Form->edtUnknown->Text();
        BitsText = Form->edtBits->Text();
        CopyEnabled = Form->btnCopyMipmaps->isEnabled() && Form->btnCopyOther->isEnabled();
        Click(Form->btnCOnvert);
        // Convert refuses when no box is checked, and the dialog then stays up. It must be closed
        // here or Run would not come back.
        if (Form->isVisible())
            Click(Form->btnCancel);
    });
    EXPECT_TRUE(CopyEnabled);
    EXPECT_EQ(Shown, C.Boxes);
    EXPECT_EQ(Count, C.Count);
    EXPECT_EQ(RefusalsBeforeShow, C.Refusals) << "refusals happen before the dialog shows";
    // The second condition keeps the index inside Messages when fewer refusals came than expected;
    // the comparison above has reported that already.
    for (int I = 0; I < C.Refusals && I < int(Messages.size()); ++I)
        EXPECT_EQ(Messages[size_t(I)], TooMany);
    EXPECT_EQ(UnknownText, C.UnknownText);
    EXPECT_EQ(BitsText, C.BitsText);

    const uint16_t Checked = C.Word & 15;
    // The branch goes by the expected boxes and not by the word. Word 15 on a 64-pixel image has
    // four bits set, yet the refusals leave no box checked, so Convert must be turned down.
    if (std::string(C.Boxes).find('+') != std::string::npos) {
        // Confirming at once writes the boxes as checked and the count as shown.
        EXPECT_TRUE(Confirmed);
        // Flags and count can differ after a copy. Word 19 is 16 + 2 + 1: its low four bits give
        // the flags 3, while the whole word, limited by the spin edit, gives the count 15.
        EXPECT_EQ(Image.MipmapFlags, Checked);
        EXPECT_EQ(Image.MapsCount, C.Count);
        EXPECT_EQ(Image.Unknown, QString(C.UnknownText).toUInt(nullptr, 16));
        EXPECT_EQ(Image.FlagBits, QString(C.BitsText).toUInt(nullptr, 16));
    } else {
        EXPECT_FALSE(Confirmed);
        // The last message is the one from Convert; earlier entries may be the refusals from the
        // opening.
        EXPECT_EQ(Messages.back(), "You must select at least one postion in \"Mipmaps\" section");
    }
}

INSTANTIATE_TEST_SUITE_P(Words, CopyOnOpening,
                         ::testing::Values(
                             // 19: only the low four bits are boxes, the whole word is the count.
                             TCopyCase{"Word19On256", 256, 256, 19, 14, "+e +e -e -d", 15, 0, "00AB", "DEADBEEF"},
                             // 15 on 64x64: High refuses (7), then Very High alone refuses (8).
                             TCopyCase{"Word15On64", 64, 64, 15, 14, "-e -e -e -d", 15, 2, "00AB", "DEADBEEF"},
                             // 0: no box changes, so no handler runs and Very High keeps the opening's enabled state.
                             TCopyCase{"Word0On64", 64, 64, 0, 14, "-e -e -e -e", 1, 0, "00AB", "DEADBEEF"},
                             TCopyCase{"VeryHighAloneOn256", 256, 256, 8, 14, "-d -d -d +e", 8, 0, "00AB", "DEADBEEF"},
                             TCopyCase{"WordAbove15Clamps", 512, 512, 0x8003, 14, "+e +e -e -d", 15, 0, "00AB",
                                       "DEADBEEF"},
                             // A file shorter than the header: what it lacks reads 0.
                             TCopyCase{"OnlyFlagsInFile", 256, 256, 3, 8, "+e +e -e -d", 3, 0, "0000", "00000000"},
                             TCopyCase{"HalfTheFlagBits", 256, 256, 1, 12, "+e -e -e -d", 1, 0, "00AB", "0000BEEF"},
                             TCopyCase{"EmptyFile", 256, 256, 7, 0, "-e -e -e -e", 1, 0, "0000", "00000000"}),
                         [](const ::testing::TestParamInfo<TCopyCase>& I) { return std::string(I.param.Name); });

// What the previous opening left is replaced by the copy, through the box handler.
TEST_F(DialogTest, CopyReplacesBoxesTakenOver) {
    // The first opening finds no file, so the clicks alone set the state: Low, Medium and High,
    // which is 7. Cancel keeps it for the second opening.
    SCommonFormat First = MakeImage(256, 256);
    Run(Base("a"), First, [&](QWidget*) {
        ClickBox(Form->cbLow);
        ClickBox(Form->cbMedium);
        ClickBox(Form->cbHigh);
        TypeInto(Form->edtUnknown, "beef");
        Click(Form->btnCancel);
    });
    // Very High alone is 8 and just fits 256. Added to the 7 left over it would be 15 and be
    // refused, so the empty Messages at the end shows that the old boxes were cleared before the
    // new one was checked.
    WriteTex(Base("b.tex"), mfVeryHigh, 0x0102, 0x00000003);
    SCommonFormat Second = MakeImage(256, 256);
    std::string Shown;
    QString Unknown, Bits;
    Run(Base("b"), Second, [&](QWidget*) {
        Shown = Boxes();
        Unknown = Form->edtUnknown->Text();
        Bits = Form->edtBits->Text();
        Click(Form->btnCancel);
    });
    EXPECT_EQ(Shown, "-d -d -d +e");
    EXPECT_EQ(Unknown, "0102");
    EXPECT_EQ(Bits, "00000003");
    EXPECT_TRUE(Messages.empty());
}

// The level-of-detail boxes under the user's clicks

struct TBoxCase {
    // Forms the last part of the test's name, so it follows the same rule as in TCopyCase: unique,
    // and without spaces or punctuation.
    const char* Name;
    uint16_t Width, Height;
    std::vector<int> Clicks; // 0 Low, 1 Medium, 2 High, 3 Very High
    const char* Boxes;
    // Expected value of the spin edit, which is the sum of the checked boxes but not below its
    // minimum: with no box checked it shows 1, not 0.
    int Count;
    int Refusals;
};
inline void PrintTo(const TBoxCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class BoxClicks : public DialogTest, public ::testing::WithParamInterface<TBoxCase> {};

// Opens with a name that has no file behind it, so nothing is copied and the boxes start
// unchecked. The clicks are then the sole cause of the result.
TEST_P(BoxClicks, CountAndEnablingFollowTheValue) {
    const TBoxCase& C = GetParam();
    SCommonFormat Image = MakeImage(C.Width, C.Height);
    std::string Shown;
    int Count = 0;
    Run(Base("none"), Image, [&](QWidget*) {
        // The order must match the numbers in TBoxCase::Clicks, as they index this array.
        TCheckBox* All[] = {Form->cbLow, Form->cbMedium, Form->cbHigh, Form->cbVeryHigh};
        for (int I : C.Clicks)
            ClickBox(All[I]);
        Shown = Boxes();
        Count = Form->seCount->Value();
        Click(Form->btnCancel);
    });
    EXPECT_EQ(Shown, C.Boxes);
    EXPECT_EQ(Count, C.Count);
    // Compares the whole list, so a message of another kind fails the test just as a wrong number
    // of refusals does.
    EXPECT_EQ(Messages, std::vector<std::string>(size_t(C.Refusals), TooMany));
}

// The limit is 2^v against the narrower side. For 4096 x 16 that side is 2^4: High alone uses up
// the 4, and the other three boxes are disabled. Four checked boxes need 2^15 = 32768 pixels, so
// 65535 is enough, while 32767 is one pixel short and Very High is disabled at 7. Clicking the
// same box twice returns to v = 0, where the count shows 1.
INSTANTIATE_TEST_SUITE_P(
    Images, BoxClicks,
    ::testing::Values(
        // 9, 10 and 12 do not fit 256: Very High alone disables the rest.
        TBoxCase{"VeryHighAloneOn256", 256, 256, {3}, "-d -d -d +e", 8, 0},
        TBoxCase{"LowAndMediumOn256", 256, 256, {0, 1}, "+e +e -e -d", 3, 0},
        TBoxCase{"UncheckingTheLastBox", 256, 256, {0, 0}, "-e -e -e -e", 1, 0},
        // High (4) and Low fit 64 = 2^6 as 5; Medium would make 7.
        TBoxCase{"HighThenLowOn64", 64, 64, {2, 0}, "+e -d +e -d", 5, 0},
        // After Low and Medium, High (7) no longer fits 64 and is disabled: the click does nothing.
        TBoxCase{"HighOutOfReachOn64", 64, 64, {0, 1, 2}, "+e +e -d -d", 3, 0},
        // Every box is enabled at an opening, so the first click can be refused.
        TBoxCase{"VeryHighFirstOn64", 64, 64, {3}, "-e -e -e -d", 1, 1},
        // The narrower side decides.
        TBoxCase{"WideButFlat", 4096, 16, {2}, "-d -d +e -d", 4, 0},
        TBoxCase{"OnePixelHigh", 256, 1, {0}, "-d -d -d -d", 1, 1},
        TBoxCase{"OnePixelWide", 1, 256, {3}, "-d -d -d -d", 1, 1},
        TBoxCase{"AllFourOnLargest", 65535, 65535, {0, 1, 2, 3}, "+e +e +e +e", 15, 0},
        TBoxCase{"FifteenNeedsTwoToTheFifteen", 32767, 40000, {0, 1, 2}, "+e +e +e -d", 7, 0},
        // No pixels: nothing fits, not even 0. One refusal, then every box is disabled for good.
        TBoxCase{"ZeroWidth", 0, 64, {0}, "-d -d -d -d", 1, 1},
        TBoxCase{"ZeroBoth", 0, 0, {3, 2}, "-d -d -d -d", 1, 1}),
    [](const ::testing::TestParamInfo<TBoxCase>& I) { return std::string(I.param.Name); });

// Boxes, count and hex texts are taken over; the new image is not judged until a box changes.
TEST_F(DialogTest, BoxesTakenOverFromThePreviousOpening) {
    // Leaves 7 in the boxes, which fits 256 but not the second image: 2^7 = 128 is more than 64.
    SCommonFormat Large = MakeImage(256, 256);
    const bool First = Run(Base("large"), Large, [&](QWidget*) {
        ClickBox(Form->cbLow);
        ClickBox(Form->cbMedium);
        ClickBox(Form->cbHigh);
        TypeInto(Form->edtUnknown, "a");
        Click(Form->btnCOnvert);
    });
    ASSERT_TRUE(First);
    // Convert pads the text and writes it back into the field, so the next opening takes over
    // "000A" and not the "a" that was typed.
    EXPECT_EQ(Form->edtUnknown->Text(), "000A");

    SCommonFormat Small = MakeImage(64, 64);
    std::string Shown;
    int Count = 0;
    QString Unknown;
    const bool Second = Run(Base("small"), Small, [&](QWidget*) {
        Shown = Boxes();
        Count = Form->seCount->Value();
        Unknown = Form->edtUnknown->Text();
        Click(Form->btnCOnvert);
    });
    // Very High was out of reach at the end of the first opening, as 7 + 8 = 15 exceeds 8. It is
    // enabled here because an opening enables the four boxes afresh without working out the
    // limits.
    EXPECT_EQ(Shown, "+e +e +e -e");
    EXPECT_EQ(Count, 7);
    EXPECT_EQ(Unknown, "000A");
    ASSERT_TRUE(Second);
    // The 7 is accepted although it would be refused as a click on this image. Convert checks that
    // a box is checked, not that the sum fits.
    EXPECT_EQ(Small.MipmapFlags, 7);
    EXPECT_EQ(Small.MapsCount, 7);
    EXPECT_EQ(Small.Unknown, 10);
    EXPECT_TRUE(Messages.empty());
}

// An image without pixels keeps the dialog usable: taken-over boxes can be cleared, and the refusal ends.
TEST_F(DialogTest, ZeroSizedImageWithBoxesTakenOver) {
    SCommonFormat Normal = MakeImage(64, 64);
    // Cancel is enough to carry the checked Medium box into the next opening.
    Run(Base("n"), Normal, [&](QWidget*) {
        ClickBox(Form->cbMedium);
        Click(Form->btnCancel);
    });
    SCommonFormat Empty = MakeImage(0, 0);
    std::string Opened, AfterClear;
    const bool Confirmed = Run(Base("e"), Empty, [&](QWidget*) {
        Opened = Boxes();
        ClickBox(Form->cbMedium); // clearing the last box: v = 0, no refusal, nothing fits
        AfterClear = Boxes();
        // This Convert is refused because no box is left, so the dialog is still up for the Cancel
        // that follows.
        Click(Form->btnCOnvert);
        Click(Form->btnCancel);
    });
    EXPECT_EQ(Opened, "-e +e -e -e");
    EXPECT_EQ(AfterClear, "-d -d -d -d");
    EXPECT_FALSE(Confirmed);
    // The single message comes from Convert. Clearing the box on an image without pixels must not
    // add a TooMany of its own.
    EXPECT_EQ(Messages, std::vector<std::string>{"You must select at least one postion in \"Mipmaps\" section"});
}

struct TValidationCase {
    // Ends up in the test's name too, so it has to be one word and differ from the other cases.
    const char* Name;
    const char* Destination; // typed into the destination field; nullptr keeps the proposal
    const char* Unknown;
    const char* Bits;
    bool CheckLow;
    const char* Message; // nullptr: accepted
    // Text left in the field after Convert. A field that was reached is padded with zeros and
    // upper-cased even when it is then refused; a field that was not reached keeps what was typed.
    const char* UnknownAfter;
    const char* BitsAfter;
    // Compared just when Message is null; the refused cases carry 0 here without meaning it.
    uint16_t UnknownValue;
    uint32_t BitsValue;
};
inline void PrintTo(const TValidationCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class Validation : public DialogTest, public ::testing::WithParamInterface<TValidationCase> {};

// Convert tests the destination, then Unknown, then Flags, then the boxes, and stops at the first
// failure with one message. The cases fix that order by putting several faults into one input and
// naming the message that must win.
TEST_P(Validation, TestsInOrderAndKeepsTheNormalisedTexts) {
    const TValidationCase& C = GetParam();
    SCommonFormat Image = MakeImage(256, 256);
    // Copy of the header values, taken so that a refused Convert can be shown to have written
    // nothing into the image.
    const THeaderValues Before = ValuesOf(Image);
    QString UnknownAfter, BitsAfter;
    bool OpenAfter = false;
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        // An empty string is a valid choice here and clears the field, which is why nullptr is
        // what stands for leaving the proposal alone.
        if (C.Destination)
            TypeInto(Form->edtDestination, C.Destination);
        TypeInto(Form->edtUnknown, C.Unknown);
        TypeInto(Form->edtBits, C.Bits);
        if (C.CheckLow)
            ClickBox(Form->cbLow);
        Click(Form->btnCOnvert);
        OpenAfter = Form->isVisible();
        UnknownAfter = Form->edtUnknown->Text();
        BitsAfter = Form->edtBits->Text();
        // An accepted Convert has closed the dialog already; a refused one leaves it up and it has
        // to be cancelled.
        if (OpenAfter)
            Click(Form->btnCancel);
    });
    EXPECT_EQ(UnknownAfter, C.UnknownAfter);
    EXPECT_EQ(BitsAfter, C.BitsAfter);
    if (C.Message) {
        EXPECT_TRUE(OpenAfter);
        EXPECT_FALSE(Confirmed);
        // One message and no more, even where a later field is wrong as well.
        EXPECT_EQ(Messages, std::vector<std::string>{C.Message});
        EXPECT_EQ(ValuesOf(Image), Before);
    } else {
        EXPECT_FALSE(OpenAfter);
        EXPECT_TRUE(Confirmed);
        EXPECT_TRUE(Messages.empty());
        EXPECT_EQ(Image.Unknown, C.UnknownValue);
        EXPECT_EQ(Image.FlagBits, C.BitsValue);
        EXPECT_EQ(Image.MipmapFlags, mfLow);
        EXPECT_EQ(Image.MapsCount, 1);
        // The dialog sets the mipmap flags, the count, Unknown and FlagBits; the pixel format must
        // come out as it went in.
        EXPECT_EQ(Image.TexFormat, Before.TexFormat);
    }
}

// These must match the dialog's wording letter for letter, spelling included, as the tests compare
// whole strings.
const char* const NoDestination = "You must select filename for TEX file";
const char* const BadUnknown = "Wrong data in \"Unkdown\" field";
const char* const BadFlags = "Wrong data in \"Flags\" field";
const char* const NoBox = "You must select at least one postion in \"Mipmaps\" section";

INSTANTIATE_TEST_SUITE_P(
    Fields, Validation,
    ::testing::Values(
        TValidationCase{"EmptyAndShortFill", nullptr, "", "abc", true, nullptr, "0000", "00000ABC", 0, 2748},
        TValidationCase{"LargestValues", nullptr, "ffff", "fFfFfFfF", true, nullptr, "FFFF", "FFFFFFFF", 0xFFFF,
                        0xFFFFFFFF},
        TValidationCase{"TypingStopsAtMaxLength", nullptr, "123456", "0123456789", true, nullptr, "1234", "01234567",
                        0x1234, 0x01234567},
        // The Flags field is not reached.
        TValidationCase{"UnknownNotHex", nullptr, "12g", "xyz", true, BadUnknown, "012G", "xyz", 0, 0},
        TValidationCase{"UnknownWithSpace", nullptr, " 1a", "1", true, BadUnknown, "0 1A", "1", 0, 0},
        // A "0x" prefix is not part of what the field takes.
        TValidationCase{"FlagsWithPrefix", nullptr, "1", "0x1", true, BadFlags, "0001", "000000X1", 0, 0},
        // Non-ASCII letters are not upper-cased, and still refused.
        TValidationCase{"FlagsNonAscii", nullptr, "0", "\u00e9b", true, BadFlags, "0000", "000000\u00e9B", 0, 0},
        // Only the destination's emptiness counts, and nothing else is touched.
        TValidationCase{"EmptyDestinationFirst", "", "zz", "zz", false, NoDestination, "zz", "zz", 0, 0},
        TValidationCase{"AnyDestinationName", "not/a/real\\name", "1", "1", true, nullptr, "0001", "00000001", 1, 1},
        TValidationCase{"NoBoxLast", nullptr, "a", "b", false, NoBox, "000A", "0000000B", 0, 0}),
    [](const ::testing::TestParamInfo<TValidationCase>& I) { return std::string(I.param.Name); });

// The real message box: the dialog stays open behind it, with the focus where it was.
TEST_F(DialogTest, RefusalShowsAPlainBoxAndKeepsTheDialogOpen) {
    // From here on messages open as real modal windows, so they have to be answered and are not
    // read from Messages.
    UseRealMessageBoxes();
    SCommonFormat Image = MakeImage(16, 16);
    QString Text;
    bool StillOpen = false;
    QWidget* FocusAfter = nullptr;
    Run(Base("wall"), Image, [&](QWidget*) {
        TypeInto(Form->edtDestination, "");
        Form->activateWindow();
        Form->btnCOnvert->setFocus();
        // The answer has to be arranged before the key press: the press opens the box and does not
        // return until the box is closed.
        AnswerNextModal([&](QWidget* Box) {
            Text = testsupport::ModalText(Box);
            testsupport::ClickButton(Box, "OK");
        });
        QTest::keyClick(Form->btnCOnvert, Qt::Key_Space); // a button takes Space, as a user presses it
        StillOpen = Form->isVisible();
        FocusAfter = Form->focusWidget();
        Click(Form->btnCancel);
    });
    EXPECT_EQ(Text, NoDestination);
    EXPECT_TRUE(StillOpen);
    EXPECT_EQ(FocusAfter, Form->btnCOnvert);
}

// Closing without Convert, and keys that must do nothing

enum class TClose { Button, Escape, CloseBox };
// Prints the way of closing in a failure message; without it the enum value would show as a bare
// number or bytes.
inline void PrintTo(TClose C, std::ostream* Out) {
    *Out << (C == TClose::Button ? "button" : C == TClose::Escape ? "Esc" : "close box");
}

class Cancelling : public DialogTest, public ::testing::WithParamInterface<TClose> {};

// Closes the dialog in one of three ways after changing most of its fields, then opens it again to
// see which of the changes were kept.
TEST_P(Cancelling, GivesFalseWritesNothingAndKeepsTheChoices) {
    SCommonFormat Image = MakeImage(256, 256, true);
    const THeaderValues Before = ValuesOf(Image);
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        ClickBox(Form->cbLow);
        ClickBox(Form->cbHigh);
        TypeInto(Form->edtUnknown, "ab");
        TypeInto(Form->edtBits, "c");
        TypeInto(Form->edtDestination, "elsewhere.tex");
        // Esc is sent to an edit field, so the key must get from there to the dialog's Cancel
        // button, as it would for a user who is typing.
        Form->edtUnknown->setFocus();
        switch (GetParam()) {
        case TClose::Button:
            Click(Form->btnCancel);
            break;
        case TClose::Escape:
            QTest::keyClick(Form->edtUnknown, Qt::Key_Escape);
            break;
        case TClose::CloseBox:
            Form->close();
            break;
        }
    });
    EXPECT_FALSE(Confirmed);
    EXPECT_EQ(ValuesOf(Image), Before);
    EXPECT_FALSE(Form->isVisible());

    std::string Shown;
    QString Destination, Unknown, Bits;
    int Count = 0;
    // Set between the two openings to separate the two kinds of field: the alpha name is cleared
    // by an opening, while the boxes and hex texts are kept.
    Form->edtAlphaFile->SetText("stale");
    Run(Base("next"), Image, [&](QWidget*) {
        Shown = Boxes();
        Count = Form->seCount->Value();
        Destination = Form->edtDestination->Text();
        Unknown = Form->edtUnknown->Text();
        Bits = Form->edtBits->Text();
        EXPECT_EQ(Form->edtAlphaFile->Text(), "");
        Click(Form->btnCancel);
    });
    // Low and High make 5. The "elsewhere.tex" typed earlier gives way to the new proposal, and
    // the hex texts stay as "ab" and "c" because the padding is done by Convert, which was not
    // pressed.
    EXPECT_EQ(Shown, "+e -e +e -e");
    EXPECT_EQ(Count, 5);
    EXPECT_EQ(Destination, QBase("next.tex"));
    EXPECT_EQ(Unknown, "ab");
    EXPECT_EQ(Bits, "c");
}

// The names are spelled out here because the text from PrintTo contains a space, which a test name
// may not.
INSTANTIATE_TEST_SUITE_P(Ways, Cancelling, ::testing::Values(TClose::Button, TClose::Escape, TClose::CloseBox),
                         [](const ::testing::TestParamInfo<TClose>& I) {
                             return I.param == TClose::Button   ? std::string("CancelButton")
                                    : I.param == TClose::Escape ? std::string("EscapeKey")
                                                                : std::string("CloseBox");
                         });

// No button is the default: Enter in a field presses nothing. Enter on a focused button presses it: Tab from
// the Flags field to Convert and Return converts.
TEST_F(DialogTest, EnterPressesOnlyTheFocusedButton) {
    SCommonFormat Image = MakeImage(256, 256);
    bool OpenAfterEnterInFields = false;
    QWidget* FocusBeforeReturn = nullptr;
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        ClickBox(Form->cbLow); // everything valid: a pressed Convert closes the dialog
        Form->activateWindow();
        for (QWidget* W : {static_cast<QWidget*>(Form->edtDestination), static_cast<QWidget*>(Form->edtUnknown),
                           static_cast<QWidget*>(Form->edtBits)}) {
            W->setFocus();
            QTest::keyClick(W, Qt::Key_Return);
            QTest::keyClick(W, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QApplication::processEvents();
        OpenAfterEnterInFields = Form->isVisible();
        QTest::keyClick(Form->edtBits, Qt::Key_Tab);
        FocusBeforeReturn = QApplication::focusWidget();
        QTest::keyClick(FocusBeforeReturn ? FocusBeforeReturn : Form.get(), Qt::Key_Return);
        QApplication::processEvents();
        if (Form->isVisible())
            Click(Form->btnCancel);
    });
    EXPECT_TRUE(OpenAfterEnterInFields);
    EXPECT_EQ(FocusBeforeReturn, Form->btnCOnvert);
    EXPECT_TRUE(Confirmed);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Image.MipmapFlags, 1);
}

// Enter on the focused Cancel or ">>" does what a click does.
TEST_F(DialogTest, EnterOnTheFocusedToggleOrCancel) {
    SCommonFormat Image = MakeImage(64, 64);
    QString Caption;
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        Form->activateWindow();
        Form->btnShow->setFocus();
        QTest::keyClick(Form->btnShow, Qt::Key_Return);
        Caption = Form->btnShow->Caption();
        Form->btnCancel->setFocus();
        QTest::keyClick(Form->btnCancel, Qt::Key_Return);
        QApplication::processEvents();
        if (Form->isVisible())
            Click(Form->btnCancel);
    });
    EXPECT_EQ(Caption, "<<");
    EXPECT_FALSE(Confirmed);
    EXPECT_EQ(Form->OuterWidth(), 603);
}

// Browsing for the destination

TEST_F(DialogTest, BrowseToANewNameKeepsTheValues) {
    WriteTex(Base("wall.tex"), 3, 0x00AB, 0x11);
    SCommonFormat Image = MakeImage(256, 256);
    std::string Shown;
    QString Destination, Unknown, InitialDir;
    bool CopyEnabled = true;
    int Count = 0;
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        AnswerNextFileDialog([&](QFileDialog& FileDialog) {
            InitialDir = FileDialog.directory().absolutePath();
            TypeFileName(FileDialog, "fresh");
        });
        Click(Form->btnBrowese);
        Destination = Form->edtDestination->Text();
        CopyEnabled = Form->btnCopyMipmaps->isEnabled() || Form->btnCopyOther->isEnabled();
        Shown = Boxes();
        Count = Form->seCount->Value();
        Unknown = Form->edtUnknown->Text();
        Click(Form->btnCOnvert);
    });
    EXPECT_EQ(InitialDir, QString::fromStdString(Dir.Path()));
    EXPECT_EQ(Form->sdDialog->Filter, "TEX Files|*.tex");
    EXPECT_EQ(Destination, QBase("fresh")) << "as chosen, no extension added";
    EXPECT_FALSE(CopyEnabled);
    EXPECT_EQ(Shown, "+e +e -e -d");
    EXPECT_EQ(Count, 3);
    EXPECT_EQ(Unknown, "00AB");
    EXPECT_TRUE(Confirmed);
    EXPECT_EQ(Form->edtDestination->Text(), QBase("fresh")) << "the caller reads the name from here";
}

TEST_F(DialogTest, BrowseToAnExistingFileCopiesItsValues) {
    WriteTex(Base("other.tex"), mfHigh, 0x0F0F, 0xCAFE);
    SCommonFormat Image = MakeImage(256, 256);
    std::string Shown;
    QString Destination, Unknown, Bits, Question;
    bool CopyEnabled = false;
    Run(Base("wall"), Image, [&](QWidget*) {
        ClickBox(Form->cbLow);
        AnswerNextFileDialog([&](QFileDialog& FileDialog) {
            AnswerNextModal([&](QWidget* Overwrite) {
                Question = testsupport::ModalText(Overwrite);
                if (!testsupport::ClickButton(Overwrite, "&Yes"))
                    testsupport::ClickButton(Overwrite, "Yes");
            });
            TypeFileName(FileDialog, "other.tex");
        });
        Click(Form->btnBrowese);
        Destination = Form->edtDestination->Text();
        CopyEnabled = Form->btnCopyMipmaps->isEnabled() && Form->btnCopyOther->isEnabled();
        Shown = Boxes();
        Unknown = Form->edtUnknown->Text();
        Bits = Form->edtBits->Text();
        Click(Form->btnCancel);
    });
    EXPECT_TRUE(Question.contains("other.tex")) << Question.toStdString();
    EXPECT_EQ(Destination, QBase("other.tex"));
    EXPECT_TRUE(CopyEnabled);
    EXPECT_EQ(Shown, "-e -e +e -d");
    EXPECT_EQ(Unknown, "0F0F");
    EXPECT_EQ(Bits, "0000CAFE");
}

TEST_F(DialogTest, BrowseCancelledChangesNothing) {
    SCommonFormat Image = MakeImage(256, 256);
    QString Destination;
    Run(Base("wall"), Image, [&](QWidget*) {
        AnswerNextFileDialog([&](QFileDialog& FileDialog) { QTest::keyClick(&FileDialog, Qt::Key_Escape); });
        Click(Form->btnBrowese);
        Destination = Form->edtDestination->Text();
        Click(Form->btnCancel);
    });
    EXPECT_EQ(Destination, QBase("wall.tex"));
}

// A destination that exists but cannot be read

namespace {

// A regular file that open() refuses. Mode bits do not stop root, so root gets a link to a write-only
// kernel setting instead; nothing here ever writes to it.
std::string MakeUnreadable(const std::string& Path, std::string& Why) {
    // Returns Path on success. On failure it returns an empty string and puts the reason into Why,
    // which the caller uses to skip the test.
    if (geteuid() != 0) {
        // The header is a proper one, so the permissions removed next are the sole reason why the
        // file cannot be read.
        testsupport::WriteFile(Path, testsupport::MakeTexHeader(4, 4, tfRGB, 1));
        std::filesystem::permissions(Path, std::filesystem::perms::none);
        return Path;
    }
    for (const char* Target : {"/proc/sys/vm/compact_memory", "/proc/sys/vm/drop_caches"}) {
        // A target is of use if it exists and this process may not read it; otherwise the next one
        // is tried.
        if (!platform::FileExists(Target) || access(Target, R_OK) == 0)
            continue;
        // With the error_code overload a failed link does not throw, and the loop can go on to the
        // next target.
        std::error_code Error;
        std::filesystem::create_symlink(Target, Path, Error);
        if (!Error)
            return Path;
    }
    Why = "running as root and no unreadable regular file is at hand";
    return {};
}

} // namespace

TEST_F(DialogTest, UnreadableDestinationEndsTheOpeningBeforeItShows) {
    std::string Why;
    const std::string Path = MakeUnreadable(Base("locked.tex"), Why);
    if (Path.empty())
        GTEST_SKIP() << Why;
    SCommonFormat Image = MakeImage(256, 256);
    const THeaderValues Before = ValuesOf(Image);
    // Should the dialog show after all, this closes it; it ends with the test, unlike a pending answer.
    bool Shown = false;
    QTimer Guard;
    QObject::connect(&Guard, &QTimer::timeout, Form.get(), [&]() {
        if (Form->isVisible()) {
            Shown = true;
            Form->close();
        }
    });
    Guard.start(5);
    EXPECT_THROW(Form->Execute(Base("locked"), Image), platform::EFOpenError);
    EXPECT_FALSE(Shown);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(ValuesOf(Image), Before);
    std::filesystem::remove(Path);
}

// Pressed by the user, the copy's open error goes to the default error box and the dialog stays open.
TEST_F(DialogTest, CopyButtonOpenErrorReachesTheErrorBox) {
    UseRealMessageBoxes();
    // The opening needs a readable destination, as that is what enables the two copy buttons. Word
    // 0 checks no box, so no refusal gets in the way.
    WriteTex(Base("wall.tex"), 0);
    std::filesystem::create_directory(Base("folder.tex")); // a folder: no file to open
    SCommonFormat Image = MakeImage(256, 256);
    QStringList Texts;
    bool StillOpen = false;
    Run(Base("wall"), Image, [&](QWidget*) {
        // Typing a name does not switch the copy buttons off, so they can still be clicked with a
        // name that cannot be opened.
        TypeInto(Form->edtDestination, QBase("folder.tex"));
        for (platform::TButton* B : {Form->btnCopyMipmaps, Form->btnCopyOther}) {
            // An answer serves one modal window, so it is arranged anew for each button before the
            // click that opens the box.
            AnswerNextModal([&](QWidget* Box) {
                Texts << testsupport::ModalText(Box);
                Box->close();
            });
            Click(B);
        }
        StillOpen = Form->isVisible();
        Click(Form->btnCancel);
    });
    // ASSERT, because with fewer texts the loop below would check less than it should and could
    // pass with nothing compared.
    ASSERT_EQ(Texts.size(), 2);
    for (const QString& T : Texts)
        EXPECT_TRUE(T.contains("folder.tex")) << T.toStdString();
    EXPECT_TRUE(StillOpen);
}
