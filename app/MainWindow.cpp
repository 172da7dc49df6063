// The main window: its layout, the folder tree with the filtered file list, refreshing, dragging over the
// list, and the credit labels with their links.
#include "MainWindow.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "MyTex.h"
#include "Shell.h"
#include "WindowFont.h"

#include <QApplication>
#include <QColor>
#include <QFont>

#include <cstring>
#include <initializer_list>
#include <string>

using namespace platform;

TfrmMain* frmMain = nullptr;

namespace {

const QColor clMaroon(128, 0, 0);
const QColor clSilver(192, 192, 192);

TPanel* MakePanel(QWidget* Parent, const QString& Caption, TBevelCut Bevel) {
    auto* Panel = new TPanel(Parent);
    Panel->SetCaption(Caption);
    Panel->SetBevelOuter(Bevel);
    return Panel;
}

TButton* MakeButton(QWidget* Parent, const QString& Caption, int Left, int Top, int Width, int Height, int TabOrder) {
    auto* Button = new TButton(Parent);
    Button->SetCaption(Caption);
    SetBounds(Button, Left, Top, Width, Height);
    SetTabOrder(Button, TabOrder);
    return Button;
}

TLabel* MakeLabel(QWidget* Parent, const QString& Caption, int Left, int Top, int Width, int Height) {
    auto* Label = new TLabel(Parent);
    Label->SetCaption(Caption);
    SetBounds(Label, Left, Top, Width, Height);
    return Label;
}

// One half of a credit pair: the silver shadow or the maroon front drawn over it.
TLabel* MakeCreditLabel(QWidget* Parent, const QString& Caption, int Left, int Top, int Width, bool Front) {
    TLabel* Label = MakeLabel(Parent, Caption, Left, Top, Width, 13);
    Label->SetFontStyle(true, false);
    SetFontColor(Label, Front ? clMaroon : clSilver);
    if (Front)
        Label->SetTransparent(true);
    SetAnchors(Label, akLeft | akBottom);
    return Label;
}

constexpr std::size_t FilterCopySize = 256;

// The length in bytes of the character at S: a UTF-8 lead byte with the continuation bytes that follow it,
// or a single byte for anything else, so "?" and "*" take whole characters of a name.
std::size_t CharLength(const char* S) {
    const auto Lead = static_cast<unsigned char>(*S);
    std::size_t Expected = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    std::size_t Length = 1;
    while (Length < Expected && (static_cast<unsigned char>(S[Length]) & 0xC0) == 0x80)
        ++Length;
    return Length;
}

// The copies the match works on: at most 255 bytes, cut after the last whole character that fits, as the
// match steps over characters, so that no half of a multi-byte character is left at the end. (Bytes that
// are no UTF-8 are characters of one byte each here.)
void CopyForFilter(const std::string& Text, char (&Buffer)[FilterCopySize]) {
    std::size_t Length = 0;
    while (Length < Text.size()) {
        const std::size_t Next = Length + CharLength(Text.c_str() + Length);
        if (Next > FilterCopySize - 1)
            break;
        Length = Next;
    }
    std::memcpy(Buffer, Text.data(), Length);
    Buffer[Length] = '\0';
}

} // namespace

TfrmMain::TfrmMain(QWidget* Parent) : TForm(Parent) {
    // The class library assigns the window object before the window's own code runs.
    if (!frmMain)
        frmMain = this;

    SetCaption(QStringLiteral("Quarnel " QUARNEL_VERSION " - ") + QuarnelLinks::AuthorName);
    setFont(ClassicWindowFont());
    SetOuterBounds(181, 103, 720, 565);
    SetMinOuterSize(720, 565);

    pnlMain = MakePanel(this, QString(), bvNone);
    SetBounds(pnlMain, 8, 8, 433, 401);
    SetAnchors(pnlMain, akLeft | akTop | akRight | akBottom);
    SetTabOrder(pnlMain, 2);

    stvFolders = new TShellTreeView(pnlMain);
    SetBounds(stvFolders, 0, 0, 145, 401);
    SetAlign(stvFolders, alLeft);
    SetTabOrder(stvFolders, 0);
    stvFolders->setIndentation(19);
    stvFolders->setRootIsDecorated(false);

    Splitter1 = new TSplitter(pnlMain);
    SetBounds(Splitter1, 145, 0, 6, 401);
    SetAlign(Splitter1, alLeft);

    Panel3 = MakePanel(pnlMain, QString(), bvNone);
    SetBounds(Panel3, 151, 0, 282, 401);
    SetAlign(Panel3, alClient);
    SetTabOrder(Panel3, 1);

    slvList = new TShellListView(Panel3);
    SetBounds(slvList, 0, 0, 282, 368);
    SetAlign(slvList, alClient);
    SetTabOrder(slvList, 0);

    Panel4 = MakePanel(Panel3, QString(), bvLowered);
    SetBounds(Panel4, 0, 368, 282, 33);
    SetAlign(Panel4, alBottom);
    SetTabOrder(Panel4, 1);

    Label8 = MakeLabel(Panel4, QStringLiteral("Files filter:"), 6, 9, 46, 13);
    SetAnchors(Label8, akLeft | akTop);

    edtFilter = new TEdit(Panel4);
    SetBounds(edtFilter, 62, 5, 121, 21);
    SetAnchors(edtFilter, akLeft | akTop);
    SetTabOrder(edtFilter, 0);
    edtFilter->SetMaxLength(0);
    edtFilter->SetText(QStringLiteral("*.*"));

    plnButtons = MakePanel(this, QString(), bvNone);
    SetBounds(plnButtons, 238, 415, 203, 95);
    SetAnchors(plnButtons, akRight | akBottom);
    SetTabOrder(plnButtons, 3);

    btnConvertSelectedToTGA = MakeButton(plnButtons, QStringLiteral("Convert &selected to TGA"), 0, 0, 131, 17, 0);
    btnConvertSelectedToTEX = MakeButton(plnButtons, QStringLiteral("Convert se&lected to TEX"), 0, 18, 131, 17, 1);
    btnRefresh = MakeButton(plnButtons, QStringLiteral("&Refresh list"), 136, 0, 67, 35, 2);

    Label7 = MakeLabel(plnButtons, QStringLiteral("Show map number:"), 8, 48, 91, 13);

    seNumber = new TSpinEdit(plnButtons);
    SetBounds(seNumber, 114, 43, 81, 22);
    SetTabOrder(seNumber, 3);
    seNumber->SetMinValue(1);
    seNumber->SetMaxValue(9);
    seNumber->SetValue(1);
    seNumber->SetEditorEnabled(false);

    btnConvertToTga = MakeButton(plnButtons, QStringLiteral("Convert To T&GA"), 2, 69, 97, 25, 4);
    btnConvertToTex = MakeButton(plnButtons, QStringLiteral("Convert To T&EX"), 104, 69, 99, 25, 5);

    for (QWidget* Control :
         std::initializer_list<QWidget*>{btnConvertSelectedToTGA, btnConvertSelectedToTEX, btnRefresh, Label7, seNumber,
                                         btnConvertToTga, btnConvertToTex})
        SetAnchors(Control, akRight | akBottom);
    for (TButton* Button : {btnConvertSelectedToTGA, btnConvertSelectedToTEX, btnConvertToTga, btnConvertToTex})
        Button->setEnabled(false);

    Panel1 = MakePanel(this, QStringLiteral("Image"), bvLowered);
    SetBounds(Panel1, 448, 8, 258, 258);
    SetAnchors(Panel1, akTop | akRight);
    SetTabOrder(Panel1, 0);

    imgImage = new TImage(Panel1);
    SetBounds(imgImage, 1, 1, 256, 256);
    SetAlign(imgImage, alClient);

    Panel2 = MakePanel(this, QStringLiteral("Alpha"), bvLowered);
    SetBounds(Panel2, 448, 272, 258, 258);
    SetAnchors(Panel2, akTop | akRight);
    SetTabOrder(Panel2, 1);

    imgAlpha = new TImage(Panel2);
    SetBounds(imgAlpha, 1, 1, 256, 256);
    SetAlign(imgAlpha, alClient);

    plnInfo = MakePanel(this, QString(), bvLowered);
    SetBounds(plnInfo, 447, 8, 258, 521);
    SetAnchors(plnInfo, akTop | akRight);
    SetTabOrder(plnInfo, 4);

    btnStop = MakeButton(plnInfo, QStringLiteral("Stop"), 88, 488, 83, 25, 0);
    SetAnchors(btnStop, akLeft | akTop);
    // Only the weight is the button's own, so the window's size still reaches it.
    QFont StopFont;
    StopFont.setBold(true);
    btnStop->setFont(StopFont);

    pbProgress = new TProgressBar(plnInfo);
    SetBounds(pbProgress, 56, 272, 150, 17);
    SetAnchors(pbProgress, akLeft | akTop);
    SetTabOrder(pbProgress, 1);
    plnInfo->hide();

    Bevel1 = new TBevel(this);
    SetBounds(Bevel1, 8, 512, 433, 2);
    SetAnchors(Bevel1, akLeft | akRight | akBottom);

    // The six rows of header values: a caption at left 8 and a fixed-size value label at left 72.
    const auto MakeRow = [this](TLabel*& Caption, TLabel*& Value, const char* Text, int Top) {
        Caption = MakeLabel(this, QString::fromLatin1(Text), 8, Top, 0, 13);
        SetAnchors(Caption, akLeft | akBottom);
        Value = new TLabel(this);
        Value->SetAutoSize(false);
        SetBounds(Value, 72, Top, 161, 13);
        SetAnchors(Value, akLeft | akBottom);
    };
    MakeRow(Label1, lblDimension, "Dimensions:", 414);
    MakeRow(Label2, lblColor, "Color mode:", 430);
    MakeRow(Label4, lblMips, "Mip maps:", 446);
    MakeRow(Label3, lblUnkown, "Unknown:", 462);
    MakeRow(Label5, lblBits, "Flag Bits:", 478);
    MakeRow(Label6, lblNumber, "Maps count:", 494);

    // Each shadow comes before its front label, so the front is drawn over it.
    const QString Credit = QStringLiteral("(C) ") + QuarnelLinks::AuthorName;
    const QString Homepage = QString::fromLatin1(QuarnelLinks::Homepage);
    lblInfoS = MakeCreditLabel(this, Credit, 9, 517, 136, false);
    lblInfoF = MakeCreditLabel(this, Credit, 8, 516, 136, true);
    lblInfoF->SetHint(QStringLiteral("Send e-mial"));
    lblWWWS = MakeCreditLabel(this, Homepage, 161, 517, 193, false);
    lblWWWF = MakeCreditLabel(this, Homepage, 160, 516, 193, true);
    lblWWWF->SetHint(QStringLiteral("Visit homepage"));

    btnRegisterExt = MakeButton(this, QStringLiteral("Register ext"), 360, 516, 83, 17, 5);
    SetAnchors(btnRegisterExt, akLeft | akBottom);
    QFont RegisterFont;
    RegisterFont.setBold(false);
    btnRegisterExt->setFont(RegisterFont);

    sdDialog = new TSaveDialog();
    sdDialog->Options = ofOverwritePrompt | ofHideReadOnly | ofEnableSizing;

    stvFolders->SetShellListView(slvList);
    slvList->SetShellTreeView(stvFolders);

    // The longest texts the value labels show, for a font that runs wider than the one they were placed for.
    const auto Texts = [](std::initializer_list<std::string> List) {
        QStringList Captions;
        for (const std::string& Text : List)
            Captions << QString::fromStdString(Text);
        return Captions;
    };
    SetCaptionsToFit(lblDimension, {QStringLiteral("65535 x 65535")});
    SetCaptionsToFit(lblColor, Texts({"palette 256 colors with alpha", "32 bits RGB with alpha", "palette 256 colors",
                                      "24 bits RGB", "24 bits", TexFormatToText(tfP), TexFormatToText(tfPA),
                                      TexFormatToText(tfRGB), TexFormatToText(tfRGBA), TexFormatToText(65535)}));
    SetCaptionsToFit(lblMips, Texts({MipmapFlagsToText(mfLow | mfMedium | mfHigh | mfVeryHigh)}));
    SetCaptionsToFit(lblUnkown, {QStringLiteral("FFFF")});
    SetCaptionsToFit(lblBits, {QStringLiteral("FFFFFFFF")});
    SetCaptionsToFit(lblNumber, {QStringLiteral("255 but should be 65535")});
    FitWindowFont(this);

    // The handlers, wired once the controls stand, so that setting up the controls raises none of them.
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    edtFilter->OnChange = [this](TObject* Sender) { edtFilterChange(Sender); };
    btnRefresh->OnClick = [this](TObject* Sender) { btnRefreshClick(Sender); };
    slvList->OnAddFolder = [this](TObject* Sender, TShellFolder* AFolder, bool& CanAdd) {
        slvListAddFolder(Sender, AFolder, CanAdd);
    };
    slvList->OnChange = [this](TObject* Sender, TListItem* Item, TItemChange Change) {
        slvListChange(Sender, Item, Change);
    };
    slvList->OnDragOver = [this](TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
        slvListDragOver(Sender, Source, X, Y, State, Accept);
    };
    seNumber->OnChange = [this](TObject* Sender) { seNumberChange(Sender); };
    btnConvertSelectedToTGA->OnClick = [this](TObject* Sender) { btnConvertSelectedToTGAClick(Sender); };
    btnConvertSelectedToTEX->OnClick = [this](TObject* Sender) { btnConvertSelectedToTEXClick(Sender); };
    btnConvertToTga->OnClick = [this](TObject* Sender) { btnConvertToTgaClick(Sender); };
    btnConvertToTex->OnClick = [this](TObject* Sender) { btnConvertToTexClick(Sender); };
    btnStop->OnClick = [this](TObject* Sender) { btnStopClick(Sender); };
    btnRegisterExt->OnClick = [this](TObject* Sender) { btnRegisterExtClick(Sender); };
    lblInfoF->OnClick = [this](TObject* Sender) { lblInfoFClick(Sender); };
    lblWWWF->OnClick = [this](TObject* Sender) { lblWWWFClick(Sender); };
    for (TLabel* Label : {lblInfoF, lblInfoS}) {
        Label->OnMouseEnter = [this](TObject* Sender) { lblInfoFMouseEnter(Sender); };
        Label->OnMouseLeave = [this](TObject* Sender) { lblInfoFMouseLeave(Sender); };
    }
    for (TLabel* Label : {lblWWWF, lblWWWS}) {
        Label->OnMouseEnter = [this](TObject* Sender) { lblWWWFMouseEnter(Sender); };
        Label->OnMouseLeave = [this](TObject* Sender) { lblWWWFMouseLeave(Sender); };
    }

    OnCreate(this);
}

TfrmMain::~TfrmMain() {
    if (OnDestroy) {
        const TNotifyEvent Destroy = std::move(OnDestroy);
        OnDestroy = nullptr;
        Destroy(this);
    }
    delete sdDialog;
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::btnRefreshClick(TObject*) {
    slvList->Refresh();
}

void TfrmMain::edtFilterChange(TObject*) {
    slvList->Refresh();
}

void TfrmMain::slvListAddFolder(TObject*, TShellFolder* AFolder, bool& CanAdd) {
    // Folders are always listed, whatever the filter says.
    if (AFolder->IsFolder())
        return;
    if (!FileNameFitsFilter(AFolder->DisplayName(), NativeName(edtFilter->Text())))
        CanAdd = false;
}

void TfrmMain::slvListDragOver(TObject*, TObject*, int, int, TDragState, bool& Accept) {
    Accept = true;
}

void TfrmMain::lblInfoFClick(TObject*) {
    ShellExecute(nullptr, QStringLiteral("open"), QStringLiteral("mailto:") + QuarnelLinks::MailAddress, QString(),
                 QString(), SW_SHOWNORMAL);
}

void TfrmMain::lblWWWFClick(TObject*) {
    ShellExecute(nullptr, QStringLiteral("open"), QString::fromLatin1(QuarnelLinks::Homepage), QString(), QString(),
                 SW_SHOWNORMAL);
}

void TfrmMain::lblInfoFMouseEnter(TObject*) {
    lblInfoF->SetFontStyle(true, true);
    lblInfoS->SetFontStyle(true, true);
}

void TfrmMain::lblInfoFMouseLeave(TObject*) {
    lblInfoF->SetFontStyle(true, false);
    lblInfoS->SetFontStyle(true, false);
}

void TfrmMain::lblWWWFMouseEnter(TObject*) {
    lblWWWF->SetFontStyle(true, true);
    lblWWWS->SetFontStyle(true, true);
}

void TfrmMain::lblWWWFMouseLeave(TObject*) {
    lblWWWF->SetFontStyle(true, false);
    lblWWWS->SetFontStyle(true, false);
}

bool FileNameFitsFilter(const std::string& Name, const std::string& Mask) {
    char NameCopy[FilterCopySize];
    char MaskCopy[FilterCopySize];
    CopyForFilter(Name, NameCopy);
    CopyForFilter(Mask, MaskCopy);
    return WildcardMatch(NameCopy, MaskCopy);
}

// The classic greedy match with a backtrack to the last "*" only, which gives what trying every split
// would give in time that does not grow with the number of asterisks. One difference from the usual
// glob: once the name is used up the rest of the pattern must be empty or exactly one "*", so trailing
// "**" needs at least one character.
bool WildcardMatch(const char* Name, const char* Mask) {
    const char* N = Name;
    const char* M = Mask;
    const char* StarMask = nullptr; // the last "*" met
    const char* StarName = nullptr; // where the name stood when that "*" stood for nothing more
    while (*N) {
        if (M[0] == '*' && M[1] == '\0')
            return true;
        if (*M == '*') {
            StarMask = M++;
            StarName = N;
        } else if (*M == '?') {
            N += CharLength(N);
            ++M;
        } else if (*M != '\0' && *M == *N) {
            ++N;
            ++M;
        } else if (StarMask) {
            // The last "*" takes one more character and the pattern after it starts again.
            StarName += CharLength(StarName);
            N = StarName;
            M = StarMask + 1;
        } else {
            return false;
        }
    }
    // Going back to an earlier "*" cannot help here: the literal run after it would need more name.
    return M[0] == '\0' || (M[0] == '*' && M[1] == '\0');
}
