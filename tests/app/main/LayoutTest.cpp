// The main window as it opens: places, sizes, captions, initial states, how it follows a resize, the tab
// order, and the credit labels with their links.
#include "MainWindowTestSupport.h"
#include "Shell.h"

#include <QFont>
#include <QRect>

namespace maintest {
namespace {

using platform::TLabel;

// Every control by its name, so tables can name them as the layout does.
QWidget* Get(TfrmMain& F, const char* Name) {
    // The table is built from the form on each call, so a name resolves to the control of the form
    // passed in. Label2, Label3, Label4 and Label5 are not in it; the tests reach those through
    // the form's own members.
    const std::pair<const char*, QWidget*> All[] = {
        {"pnlMain", F.pnlMain},
        {"stvFolders", F.stvFolders},
        {"Splitter1", F.Splitter1},
        {"Panel3", F.Panel3},
        {"slvList", F.slvList},
        {"Panel4", F.Panel4},
        {"Label8", F.Label8},
        {"edtFilter", F.edtFilter},
        {"plnButtons", F.plnButtons},
        {"btnConvertSelectedToTGA", F.btnConvertSelectedToTGA},
        {"btnConvertSelectedToTEX", F.btnConvertSelectedToTEX},
        {"btnRefresh", F.btnRefresh},
        {"Label7", F.Label7},
        {"seNumber", F.seNumber},
        {"btnConvertToTga", F.btnConvertToTga},
        {"btnConvertToTex", F.btnConvertToTex},
        {"Panel1", F.Panel1},
        {"imgImage", F.imgImage},
        {"Panel2", F.Panel2},
        {"imgAlpha", F.imgAlpha},
        {"plnInfo", F.plnInfo},
        {"btnStop", F.btnStop},
        {"pbProgress", F.pbProgress},
        {"Bevel1", F.Bevel1},
        {"lblDimension", F.lblDimension},
        {"lblColor", F.lblColor},
        {"lblMips", F.lblMips},
        {"lblUnkown", F.lblUnkown},
        {"lblBits", F.lblBits},
        {"lblNumber", F.lblNumber},
        {"btnRegisterExt", F.btnRegisterExt},
        {"Label1", F.Label1},
        {"Label6", F.Label6},
        {"lblInfoF", F.lblInfoF},
        {"lblInfoS", F.lblInfoS},
        {"lblWWWF", F.lblWWWF},
        {"lblWWWS", F.lblWWWS},
    };
    // Each name is turned into a std::string so that the characters are compared; comparing two
    // const char* would compare addresses.
    for (const auto& [Each, Widget] : All)
        if (std::string(Each) == Name)
            return Widget;
    // ADD_FAILURE marks the test as failed but does not end it, so the caller still gets the null
    // pointer. Some loops below use the result at once, so a name put into their tables has to be
    // in All as well.
    ADD_FAILURE() << "no control " << Name;
    return nullptr;
}

// One row of a layout table. The parent "window" stands for the form itself, which Get does not
// know. The resize test leaves Parent empty because its loop does not read it.
struct TBounds {
    const char* Name;
    const char* Parent;
    // Given as x, y, width and height relative to the parent, as geometry() reports it. For
    // example btnStop at 88, 488 inside plnInfo at 447, 8 lies at 535, 496 in the window.
    QRect Bounds;
};

// Controls whose size the layout fixes (labels that size themselves to their text are checked by place).
const TBounds Designed[] = {
    {"pnlMain", "window", {8, 8, 433, 401}},
    {"stvFolders", "pnlMain", {0, 0, 145, 401}},
    {"Splitter1", "pnlMain", {145, 0, 6, 401}},
    {"Panel3", "pnlMain", {151, 0, 282, 401}},
    {"slvList", "Panel3", {0, 0, 282, 368}},
    {"Panel4", "Panel3", {0, 368, 282, 33}},
    {"edtFilter", "Panel4", {62, 5, 121, 21}},
    {"plnButtons", "window", {238, 415, 203, 95}},
    {"btnConvertSelectedToTGA", "plnButtons", {0, 0, 131, 17}},
    {"btnConvertSelectedToTEX", "plnButtons", {0, 18, 131, 17}},
    {"btnRefresh", "plnButtons", {136, 0, 67, 35}},
    {"seNumber", "plnButtons", {114, 43, 81, 22}},
    {"btnConvertToTga", "plnButtons", {2, 69, 97, 25}},
    {"btnConvertToTex", "plnButtons", {104, 69, 99, 25}},
    {"Panel1", "window", {448, 8, 258, 258}},
    {"imgImage", "Panel1", {1, 1, 256, 256}},
    {"Panel2", "window", {448, 272, 258, 258}},
    {"imgAlpha", "Panel2", {1, 1, 256, 256}},
    {"plnInfo", "window", {447, 8, 258, 521}},
    {"btnStop", "plnInfo", {88, 488, 83, 25}},
    {"pbProgress", "plnInfo", {56, 272, 150, 17}},
    {"Bevel1", "window", {8, 512, 433, 2}},
    {"lblDimension", "window", {72, 414, 161, 13}},
    {"lblColor", "window", {72, 430, 161, 13}},
    {"lblMips", "window", {72, 446, 161, 13}},
    {"lblUnkown", "window", {72, 462, 161, 13}},
    {"lblBits", "window", {72, 478, 161, 13}},
    {"lblNumber", "window", {72, 494, 161, 13}},
    {"btnRegisterExt", "window", {360, 516, 83, 17}},
};

TEST_F(MainWindowTest, OpensWithTheDesignedPlacesAndSizes) {
    // The version is a string macro joined to the title when compiling, so a new version number
    // needs no change here.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Quarnel " QUARNEL_VERSION " - Quarnel developers"));
    EXPECT_EQ(Form->size(), QSize(712, 534));
    // size() leaves out the window frame, while the outer width is 8 pixels more: 712 + 8 = 720.
    EXPECT_EQ(Form->OuterWidth(), 720);
    EXPECT_EQ(Form->pos(), QPoint(181, 103));
    // The minimum equals the opening size; the resize test relies on this when it asks for a
    // smaller window.
    EXPECT_EQ(Form->minimumSize(), QSize(712, 534));
    EXPECT_EQ(Form->font().pixelSize(), 11);
    // A missing control ends the test, since the next line would dereference it, but a wrong place
    // only records a failure, so one run reports all misplaced controls. The parent is checked too
    // because the same rectangle under another parent is a different place.
    for (const TBounds& B : Designed) {
        QWidget* W = Get(*Form, B.Name);
        ASSERT_NE(W, nullptr);
        EXPECT_EQ(W->geometry(), B.Bounds) << B.Name;
        QWidget* Parent = std::string(B.Parent) == "window" ? Form.get() : Get(*Form, B.Parent);
        EXPECT_EQ(W->parentWidget(), Parent) << B.Name;
    }
    // Labels that size themselves keep their designed corner.
    const std::tuple<const char*, QPoint> Corners[] = {
        {"Label8", {6, 9}},     {"Label7", {8, 48}},    {"Label1", {8, 414}},    {"Label6", {8, 494}},
        {"lblInfoF", {8, 516}}, {"lblInfoS", {9, 517}}, {"lblWWWF", {160, 516}}, {"lblWWWS", {161, 517}},
    };
    for (const auto& [Name, Corner] : Corners)
        EXPECT_EQ(Get(*Form, Name)->pos(), Corner) << Name;
    // Listed from the top row down, which is not the order of the label numbers: Label4 stands in
    // the third row, beside lblMips, and Label3 in the fourth, beside lblUnkown.
    EXPECT_EQ(Form->Label1->Caption(), "Dimensions:");
    EXPECT_EQ(Form->Label2->Caption(), "Color mode:");
    EXPECT_EQ(Form->Label4->Caption(), "Mip maps:");
    EXPECT_EQ(Form->Label3->Caption(), "Unknown:");
    EXPECT_EQ(Form->Label5->Caption(), "Flag Bits:");
    EXPECT_EQ(Form->Label6->Caption(), "Maps count:");
    for (TLabel* L : {Form->Label1, Form->Label2, Form->Label4, Form->Label3, Form->Label5, Form->Label6})
        EXPECT_EQ(L->x(), 8) << L->Caption().toStdString();
    // The rows are 16 pixels apart, so the second is at 414 + 16 = 430 and the fourth at 414 + 48
    // = 462, level with their values.
    EXPECT_EQ(Form->Label2->y(), 430);
    EXPECT_EQ(Form->Label3->y(), 462);
}

TEST_F(MainWindowTest, CaptionsAndInitialStates) {
    // The ampersand marks the access key and is part of the caption compared. The letters S, L, R,
    // G and E have to stay different, because Qt treats a shortcut shared by two enabled buttons
    // as ambiguous and clicks neither.
    const std::pair<platform::TButton*, const char*> Captions[] = {
        {Form->btnConvertSelectedToTGA, "Convert &selected to TGA"},
        {Form->btnConvertSelectedToTEX, "Convert se&lected to TEX"},
        {Form->btnRefresh, "&Refresh list"},
        {Form->btnConvertToTga, "Convert To T&GA"},
        {Form->btnConvertToTex, "Convert To T&EX"},
        {Form->btnStop, "Stop"},
        {Form->btnRegisterExt, "Register ext"},
    };
    for (const auto& [Button, Caption] : Captions)
        EXPECT_EQ(Button->Caption(), Caption);
    EXPECT_EQ(Form->Label8->Caption(), "Files filter:");
    EXPECT_EQ(Form->Label7->Caption(), "Show map number:");
    EXPECT_EQ(Form->Panel1->Caption(), "Image");
    EXPECT_EQ(Form->Panel2->Caption(), "Alpha");
    EXPECT_EQ(Form->plnInfo->Caption(), "");

    EXPECT_EQ(Buttons(), "0000");
    EXPECT_TRUE(Form->btnRefresh->isEnabled());
    // plnInfo covers nearly the same area as Panel1 and Panel2, so it has to start hidden for the
    // pictures to be seen. isHidden() reads the widget's own flag and so does not depend on the
    // window being shown, as isVisible() would.
    EXPECT_TRUE(Form->plnInfo->isHidden());
    EXPECT_FALSE(Form->imgAlpha->isHidden());
    EXPECT_FALSE(Form->imgImage->HasPicture());
    EXPECT_FALSE(Form->imgAlpha->HasPicture());
    EXPECT_EQ(Form->seNumber->Value(), 1);
    EXPECT_EQ(Form->seNumber->MinValue(), 1);
    EXPECT_EQ(Form->seNumber->MaxValue(), 9);
    EXPECT_FALSE(Form->seNumber->EditorEnabled());
    EXPECT_EQ(Form->edtFilter->Text(), "*.*");
    EXPECT_EQ(Form->edtFilter->MaxLength(), 0);
    // Six entries, one for each value label. A null QString compares equal to an empty one, so
    // labels without text match.
    EXPECT_EQ(Labels(), QStringList(6, QString()));
    EXPECT_EQ(NumberColor(), WindowText());
    EXPECT_TRUE(Form->btnStop->font().bold());
    EXPECT_FALSE(Form->btnRegisterExt->font().bold());
    EXPECT_FALSE(Form->StopRequested());
    EXPECT_TRUE(Form->CurrentFile().empty());
    EXPECT_EQ(Form->CurrentImage().Width, 0);
    EXPECT_TRUE(Form->CurrentImage().RGB.Empty());
    // Compared as a whole, so an additional option fails the test just as a missing one does.
    EXPECT_EQ(Form->sdDialog->Options,
              unsigned(platform::ofOverwritePrompt | platform::ofHideReadOnly | platform::ofEnableSizing));
}

// Anchored right or bottom keeps the distance to that edge, both opposite edges stretch, aligned controls
// keep their strip; and the window never gets smaller than it opens.
TEST_F(MainWindowTest, FollowsAResizeByItsAnchors) {
    Open();
    // The window grows by 200 across and 100 down, and every number below is the opening value
    // with one or both of these added, or unchanged.
    Form->resize(712 + 200, 534 + 100);
    // plnButtons moves both ways, from 238, 415 to 438, 515. Panel1 moves only across, from 448 to
    // 648, and lblDimension only down, from 414 to 514. Bevel1 moves down and also widens, from
    // 433 to 633. In pnlMain the tree and the splitter keep their widths and Panel3 takes all 200
    // pixels; inside Panel3 the list takes the 100 pixels of height and Panel4 keeps its 33.
    const TBounds Moved[] = {
        {"pnlMain", "", {8, 8, 633, 501}},          {"stvFolders", "", {0, 0, 145, 501}},
        {"Splitter1", "", {145, 0, 6, 501}},        {"Panel3", "", {151, 0, 482, 501}},
        {"slvList", "", {0, 0, 482, 468}},          {"Panel4", "", {0, 468, 482, 33}},
        {"edtFilter", "", {62, 5, 121, 21}},        {"plnButtons", "", {438, 515, 203, 95}},
        {"btnRefresh", "", {136, 0, 67, 35}},       {"Panel1", "", {648, 8, 258, 258}},
        {"Panel2", "", {648, 272, 258, 258}},       {"plnInfo", "", {647, 8, 258, 521}},
        {"btnStop", "", {88, 488, 83, 25}},         {"Bevel1", "", {8, 612, 633, 2}},
        {"lblDimension", "", {72, 514, 161, 13}},   {"lblNumber", "", {72, 594, 161, 13}},
        {"btnRegisterExt", "", {360, 616, 83, 17}},
    };
    for (const TBounds& B : Moved)
        EXPECT_EQ(Get(*Form, B.Name)->geometry(), B.Bounds) << B.Name;
    EXPECT_EQ(Form->lblInfoF->pos(), QPoint(8, 616));
    EXPECT_EQ(Form->lblWWWS->pos(), QPoint(161, 617));
    EXPECT_EQ(Form->Label1->pos(), QPoint(8, 514));

    // QWidget::resize raises a size below the minimum to the minimum, so this brings back the
    // opening size. The controls then have to return to exactly their first places, which shows
    // that resizing there and back leaves no drift.
    Form->resize(300, 200);
    EXPECT_EQ(Form->size(), QSize(712, 534));
    EXPECT_EQ(Get(*Form, "plnButtons")->geometry(), QRect(238, 415, 203, 95));
    EXPECT_EQ(Get(*Form, "slvList")->geometry(), QRect(0, 0, 282, 368));
}

// Tab walks the enabled controls in the designed order: the panels by their own order, each panel's
// controls by theirs.
TEST_F(MainWindowTest, TabWalksTheDesignedOrder) {
    Open();
    Form->stvFolders->setFocus();
    // The last entry is the starting point, so the walk is a closed ring. The spin edit takes the
    // focus in its inner editor. The conversion buttons are not in the list: a disabled button
    // takes no focus, and one that started enabled would add a stop.
    const std::vector<QWidget*> Expected = {Form->slvList,        Form->edtFilter,
                                            Form->btnRefresh,     Form->seNumber->Editor(),
                                            Form->btnRegisterExt, Form->stvFolders};
    for (QWidget* Next : Expected) {
        // The key goes to whatever holds the focus now, so each step continues from the last, and
        // one wrong stop makes the later ones fail too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Next)
            << "got "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

// The front label comes after its shadow among the window's controls, so it is drawn over it.
TEST_F(MainWindowTest, CreditLabelsAreFrontOverShadow) {
    // Qt paints sibling widgets in the order of children(), later ones on top, so the index tells
    // which label covers the other.
    const QObjectList& Order = Form->children();
    EXPECT_LT(Order.indexOf(Form->lblInfoS), Order.indexOf(Form->lblInfoF));
    EXPECT_LT(Order.indexOf(Form->lblWWWS), Order.indexOf(Form->lblWWWF));
    const QColor Maroon(128, 0, 0), Silver(192, 192, 192);
    for (TLabel* Front : {Form->lblInfoF, Form->lblWWWF}) {
        EXPECT_EQ(Front->palette().color(QPalette::WindowText), Maroon);
        // A filled background would hide all of the shadow but the one-pixel rim that sticks out.
        EXPECT_FALSE(Front->autoFillBackground());
    }
    for (TLabel* Shadow : {Form->lblInfoS, Form->lblWWWS})
        EXPECT_EQ(Shadow->palette().color(QPalette::WindowText), Silver);
    for (TLabel* L : {Form->lblInfoF, Form->lblInfoS, Form->lblWWWF, Form->lblWWWS}) {
        EXPECT_TRUE(L->font().bold());
        EXPECT_FALSE(L->font().underline());
    }
    // The shadow is the same text drawn one pixel away, so a caption changed on one label has to
    // be changed on the other.
    EXPECT_EQ(Form->lblInfoF->Caption(), Form->lblInfoS->Caption());
    EXPECT_TRUE(Form->lblInfoF->Caption().contains(QuarnelLinks::AuthorName));
    EXPECT_EQ(Form->lblWWWF->Caption(), QuarnelLinks::Homepage);
    EXPECT_EQ(Form->lblWWWS->Caption(), QuarnelLinks::Homepage);
    EXPECT_EQ(Form->lblInfoF->toolTip(), "Send e-mial");
    EXPECT_EQ(Form->lblWWWF->toolTip(), "Visit homepage");
    // Only the front labels open a link, so only they carry a hint.
    EXPECT_TRUE(Form->lblInfoS->toolTip().isEmpty());
    EXPECT_TRUE(Form->lblWWWS->toolTip().isEmpty());
}

// The mouse over either label of a pair underlines both; leaving sets both back to bold. The shadow's
// last pixel, one right and one down of the front, is the shadow's alone.
TEST_F(MainWindowTest, HoverUnderlinesBothLabelsOfAPair) {
    Open();
    // A point inside Panel2, well to the right of the credit labels, which makes the mouse leave
    // them.
    const QPoint Away(600, 520);
    struct TPair {
        TLabel *Front, *Shadow, *Other;
    } Pairs[] = {{Form->lblInfoF, Form->lblInfoS, Form->lblWWWF}, {Form->lblWWWF, Form->lblWWWS, Form->lblInfoF}};
    const auto Underlined = [](TLabel* A, TLabel* B) { return A->font().underline() && B->font().underline(); };
    for (const TPair& P : Pairs) {
        for (bool OnShadow : {true, false}) {
            // Read anew on each pass, because these labels size themselves to their text and the
            // font style changes in between.
            const QRect Shadow = P.Shadow->geometry();
            // bottomRight() is the last pixel inside the rectangle. The front label has the same
            // size but starts one pixel up and left, so it ends just short of this point.
            const QPoint Onto = OnShadow ? Shadow.bottomRight() : P.Front->geometry().center();
            // Makes sure the aim is right before the mouse moves; otherwise a hover on the front
            // label could pass for one on the shadow.
            ASSERT_EQ(Form->childAt(Onto), OnShadow ? static_cast<QWidget*>(P.Shadow) : P.Front);
            QTest::mouseMove(Form.get(), Onto);
            // The hover reaches the labels through the event loop, so the check is repeated until
            // it holds or times out.
            QTRY_VERIFY(Underlined(P.Front, P.Shadow));
            EXPECT_FALSE(P.Other->font().underline());
            EXPECT_TRUE(P.Front->font().bold() && P.Shadow->font().bold());
            // Leaving also prepares the next pass, which needs the mouse to enter from outside.
            QTest::mouseMove(Form.get(), Away);
            QTRY_VERIFY(!P.Front->font().underline() && !P.Shadow->font().underline());
            EXPECT_TRUE(P.Front->font().bold() && P.Shadow->font().bold());
        }
    }
}

TEST_F(MainWindowTest, CreditLinksOpenThroughTheShell) {
    Open();
    std::vector<std::pair<QString, QString>> Opened;
    // The hook stands in for the desktop, so no program is started, and it keeps the calls in the
    // order they came.
    platform::SetShellExecuteHookForTesting([&](const QString& Verb, const QString& File) {
        Opened.emplace_back(Verb, File);
        return false; // no mail program, no browser: nothing to report
    });
    QTest::mouseClick(Form->lblInfoF, Qt::LeftButton);
    QTest::mouseClick(Form->lblWWWF, Qt::LeftButton);
    // The shadow takes no click of its own.
    QTest::mouseClick(Form.get(), Qt::LeftButton, {}, Form->lblWWWS->geometry().bottomRight());
    // The hook holds a reference to Opened, a local of this test, so it has to be removed before
    // the test ends.
    platform::SetShellExecuteHookForTesting({});
    const std::vector<std::pair<QString, QString>> Expected = {
        {"open", QStringLiteral("mailto:") + QuarnelLinks::MailAddress},
        {"open", QuarnelLinks::Homepage},
    };
    // The whole list is compared, so a third entry, such as one from the click on the shadow,
    // would fail here.
    EXPECT_EQ(Opened, Expected);
    // The hook answered false for both links, and even so no message box may appear.
    EXPECT_TRUE(Boxes.Texts.empty());
}

// Every handler the window names is attached to its control, those of the conversions included.
TEST_F(MainWindowTest, EveryHandlerIsWired) {
    // A handler counts as true once something is assigned to it; this checks that it is attached,
    // not what it does.
    EXPECT_TRUE(Form->OnCreate && Form->OnDestroy && Form->OnShow);
    for (platform::TButton* B : {Form->btnConvertSelectedToTGA, Form->btnConvertSelectedToTEX, Form->btnRefresh,
                                 Form->btnConvertToTga, Form->btnConvertToTex, Form->btnStop, Form->btnRegisterExt})
        EXPECT_TRUE(B->OnClick) << B->Caption().toStdString();
    EXPECT_TRUE(Form->edtFilter->OnChange);
    EXPECT_TRUE(Form->seNumber->OnChange);
    EXPECT_TRUE(Form->slvList->OnAddFolder && Form->slvList->OnChange && Form->slvList->OnDragOver);
    for (TLabel* L : {Form->lblInfoF, Form->lblWWWF})
        EXPECT_TRUE(L->OnClick && L->OnMouseEnter && L->OnMouseLeave);
    // The shadows share the hover with the front labels but must have no click handler.
    for (TLabel* L : {Form->lblInfoS, Form->lblWWWS})
        EXPECT_TRUE(!L->OnClick && L->OnMouseEnter && L->OnMouseLeave);
    // The Stop button's handler, pressed from code as the batch's progress panel would let a user do.
    Form->btnStop->Click();
    // The flag was false when the window opened, so it is the click that set it, although the
    // button sits in the hidden plnInfo.
    EXPECT_TRUE(Form->StopRequested());
}

} // namespace
} // namespace maintest
