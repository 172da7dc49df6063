/*
 * Builds the conversion dialog in code, runs it modally and turns the state of its controls into
 * header values on the caller's image. Execute comes first: it sets the image pointer and the
 * destination that the click handlers work from, and imports settings from an existing destination
 * file. While the dialog is open, the mipmap boxes drive the count and are limited by the image
 * size, and a browsed alpha picture is written straight into the image's palette. Convert closes
 * the dialog only after its checks pass, and Execute then reads the fields without checking them
 * again.
 */
#include "ConvertWindow.h"

#include "FileNames.h"
#include "FileStream.h"
#include "Messages.h"
#include "MyTGA.h"
#include "MyTex.h"
#include "WindowFont.h"

#include <QColor>

TfrmConvert* frmConvert = nullptr;

namespace {

using namespace platform;

const QColor clSilver(192, 192, 192);

// Digits is a minimum width: 0x1F with 4 digits gives "001F", while a value that needs more digits
// is not cut.
QString HexDigits(uint32_t Value, int Digits) {
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}

// An auto-sized label: placed by its left and top, as large as its caption.
void PlaceAutoLabel(TLabel* Label, int Left, int Top) {
    // The size is measured once, here, so the caption must already be set. The window font matters
    // as well, which is why the constructor sets it before it makes any label.
    const QSize Size = Label->sizeHint();
    SetBounds(Label, Left, Top, Size.width(), Size.height());
}

} // namespace

TfrmConvert::TfrmConvert(QWidget* Parent) : TForm(Parent) {
    SetCaption("Conversion Parameters");
    SetBorderStyle(bsDialog);
    SetClientSize(328, 357);
    SetPosition(poScreenCenter);
    setFont(ClassicWindowFont());

    GroupBox1 = new TGroupBox(this);
    GroupBox1->SetCaption("Filename");
    SetBounds(GroupBox1, 8, 8, 313, 81);
    SetTabOrder(GroupBox1, 0);

    Label1 = new TLabel(GroupBox1);
    Label1->SetAutoSize(false);
    Label1->setWordWrap(true);
    Label1->SetCaption("Please choose name for TEX file (new file or file in which context you want to change)");
    SetBounds(Label1, 8, 16, 289, 33);

    edtDestination = new TEdit(GroupBox1);
    SetBounds(edtDestination, 8, 48, 215, 21);
    SetTabOrder(edtDestination, 0);

    btnBrowese = new TButton(GroupBox1);
    btnBrowese->SetCaption("Browse");
    SetBounds(btnBrowese, 230, 48, 75, 23);
    SetTabOrder(btnBrowese, 1);
    btnBrowese->OnClick = [this](TObject* Sender) { btnBroweseClick(Sender); };

    GroupBox2 = new TGroupBox(this);
    GroupBox2->SetCaption("Mipmaps");
    SetBounds(GroupBox2, 8, 96, 153, 145);
    SetTabOrder(GroupBox2, 1);

    // The four boxes share one handler, which reads all of them and seCount whichever box was
    // clicked. Nothing may tick a box before seCount has been created below.
    const auto MakeBox = [this](const char* Caption, int Top, int TabOrder) {
        auto* Box = new TCheckBox(GroupBox2);
        Box->SetCaption(Caption);
        SetBounds(Box, 8, Top, 137, 17);
        SetTabOrder(Box, TabOrder);
        Box->OnClick = [this](TObject* Sender) { cbLowClick(Sender); };
        return Box;
    };
    cbLow = MakeBox("Low level of detail", 16, 0);
    cbMedium = MakeBox("Medium level of detail", 32, 1);
    cbHigh = MakeBox("High level of detail", 48, 2);
    cbVeryHigh = MakeBox("Very high level of defail", 64, 3);

    Label5 = new TLabel(GroupBox2);
    Label5->SetCaption("Maps count");
    PlaceAutoLabel(Label5, 8, 88);

    seCount = new TSpinEdit(GroupBox2);
    SetBounds(seCount, 72, 83, 73, 22);
    SetTabOrder(seCount, 5);
    seCount->SetMinValue(1);
    // 15 is the count with all four boxes ticked: 1 + 2 + 4 + 8 in cbLowClick.
    seCount->SetMaxValue(15);
    seCount->SetValue(1);
    // Disabled because the count follows the boxes and is not typed in.
    seCount->setEnabled(false);

    btnCopyMipmaps = new TButton(GroupBox2);
    btnCopyMipmaps->SetCaption("Copy from destination file");
    SetBounds(btnCopyMipmaps, 8, 112, 137, 25);
    SetTabOrder(btnCopyMipmaps, 4);
    btnCopyMipmaps->OnClick = [this](TObject* Sender) { btnCopyMipmapsClick(Sender); };

    GroupBox3 = new TGroupBox(this);
    GroupBox3->SetCaption("Other");
    SetBounds(GroupBox3, 168, 96, 153, 145);
    SetTabOrder(GroupBox3, 2);

    Label2 = new TLabel(GroupBox3);
    Label2->SetCaption("Unknown (in HEX)");
    PlaceAutoLabel(Label2, 8, 16);

    edtUnknown = new TEdit(GroupBox3);
    // The maximum length is also the width to which ValidateHexEdit pads the text, so it must stay
    // equal to the digit count that btnCopyOtherClick passes to HexDigits. The same holds for the
    // 8 of edtBits.
    edtUnknown->SetMaxLength(4);
    edtUnknown->SetText("0000");
    SetBounds(edtUnknown, 8, 32, 137, 21);
    SetTabOrder(edtUnknown, 0);

    Label3 = new TLabel(GroupBox3);
    Label3->SetCaption("Flags (in HEX)");
    PlaceAutoLabel(Label3, 8, 64);

    edtBits = new TEdit(GroupBox3);
    edtBits->SetMaxLength(8);
    edtBits->SetText("00000000");
    SetBounds(edtBits, 8, 80, 137, 21);
    SetTabOrder(edtBits, 1);

    btnCopyOther = new TButton(GroupBox3);
    btnCopyOther->SetCaption("Copy from destination file");
    SetBounds(btnCopyOther, 8, 112, 137, 25);
    SetTabOrder(btnCopyOther, 2);
    btnCopyOther->OnClick = [this](TObject* Sender) { btnCopyOtherClick(Sender); };

    gbAlpha = new TGroupBox(this);
    gbAlpha->SetCaption("Alpha channel filename");
    SetBounds(gbAlpha, 8, 240, 313, 81);
    SetTabOrder(gbAlpha, 3);

    Label4 = new TLabel(gbAlpha);
    Label4->SetAutoSize(false);
    Label4->setWordWrap(true);
    Label4->SetCaption("For color-mapped (palette) version of TGA, you can add alpha channel from external file");
    SetBounds(Label4, 8, 16, 289, 33);

    edtAlphaFile = new TEdit(gbAlpha);
    SetBounds(edtAlphaFile, 8, 48, 215, 21);
    SetTabOrder(edtAlphaFile, 0);

    btnBrowseAlpha = new TButton(gbAlpha);
    btnBrowseAlpha->SetCaption("Browse");
    SetBounds(btnBrowseAlpha, 230, 48, 75, 23);
    SetTabOrder(btnBrowseAlpha, 1);
    btnBrowseAlpha->OnClick = [this](TObject* Sender) { btnBrowseAlphaClick(Sender); };

    btnCOnvert = new TButton(this);
    btnCOnvert->SetCaption("Convert");
    SetBounds(btnCOnvert, 88, 328, 75, 25);
    SetTabOrder(btnCOnvert, 4);
    btnCOnvert->OnClick = [this](TObject* Sender) { btnCOnvertClick(Sender); };

    btnCancel = new TButton(this);
    btnCancel->SetCaption("Cancel");
    SetBounds(btnCancel, 168, 328, 75, 25);
    SetTabOrder(btnCancel, 5);
    // Cancel needs no handler: its modal result ends ShowModal, and Execute gives false for any
    // result but mrOk. Convert has a handler instead, so that its checks can keep the dialog open.
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);

    btnShow = new TButton(this);
    // The caption doubles as the state of the dialog: ">>" while it is narrow, "<<" while it is
    // wide. btnShowClick and btnBrowseAlphaClick both compare against it, so a change of the text
    // must be made in all these places.
    btnShow->SetCaption(">>");
    SetBounds(btnShow, 272, 328, 49, 25);
    SetTabOrder(btnShow, 6);
    btnShow->OnClick = [this](TObject* Sender) { btnShowClick(Sender); };

    // Lies right of the narrow client area; only the widened dialog shows it.
    Panel1 = new TPanel(this);
    Panel1->SetCaption("Alpha channel");
    Panel1->SetBevelOuter(bvLowered);
    SetBounds(Panel1, 331, 13, 258, 258);
    SetTabOrder(Panel1, 7);

    imgResult = new TImage(Panel1);
    SetBounds(imgResult, 1, 1, 256, 256);

    // The two file dialogs are created without a parent, so the destructor deletes them.
    sdDialog = new TSaveDialog();
    sdDialog->Options = ofOverwritePrompt | ofHideReadOnly | ofEnableSizing;

    odDIalog = new TOpenDialog();
    odDIalog->Options = ofHideReadOnly | ofFileMustExist | ofEnableSizing;

    SetCaptionsToFit(btnShow, {QStringLiteral("<<")});
    FitWindowFont(this);

    FormCreate(this);
}

TfrmConvert::~TfrmConvert() {
    FormDestroy(this);
    delete odDIalog;
    delete sdDialog;
}

void TfrmConvert::FormCreate(TObject*) {
    // FAlphaImage is set up once and reused by every browse, then released in FormDestroy while
    // the member still exists.
    InitCommonFormat(FAlphaImage);
}

void TfrmConvert::FormDestroy(TObject*) {
    FreeCommonFormat(FAlphaImage);
}

bool TfrmConvert::Execute(const std::string& BaseName, SCommonFormat& Image) {
    // An earlier run may have left boxes disabled for a smaller image, so all four start enabled
    // again.
    cbVeryHigh->setEnabled(true);
    cbHigh->setEnabled(true);
    cbMedium->setEnabled(true);
    cbLow->setEnabled(true);

    // Must be set before the copy buttons are clicked below. Ticking a box runs cbLowClick, and
    // MipmapsFit measures against this image. The pointer is borrowed, so the image has to outlive
    // the dialog's use of it.
    FSourceImage = &Image;
    FBaseName = BaseName;
    SetDestination(BaseName + ".tex");
    edtAlphaFile->SetText(QString());

    const bool Exists = FileExists(DestinationFileName());
    btnCopyMipmaps->setEnabled(Exists);
    btnCopyOther->setEnabled(Exists);
    // An open error here ends Execute before the dialog shows, with the image untouched.
    if (Exists) {
        btnCopyMipmaps->Click();
        btnCopyOther->Click();
    }

    // External alpha is stored in palette entries, so it is offered only for a palette image that
    // has no alpha yet.
    btnBrowseAlpha->setEnabled(Image.IsPalette && !Image.HasAlpha);
    gbAlpha->SetEnabled(false);
    SetFontColor(gbAlpha, clSilver);

    if (ShowModal() != mrOk)
        return false;

    // Convert validated both fields to exactly four and eight hexadecimal digits.
    Image.Unknown = static_cast<uint16_t>(edtUnknown->Text().toUInt(nullptr, 16));
    Image.FlagBits = edtBits->Text().toUInt(nullptr, 16);
    // The count lies between 1 and 15, so the narrowing loses nothing.
    Image.MapsCount = static_cast<uint8_t>(seCount->Value());
    Image.MipmapFlags =
        static_cast<uint16_t>((cbLow->Checked() ? mfLow : 0) | (cbMedium->Checked() ? mfMedium : 0) |
                              (cbHigh->Checked() ? mfHigh : 0) | (cbVeryHigh->Checked() ? mfVeryHigh : 0));
    // A filled alpha field marks an accepted picture: btnBrowseAlphaClick empties it before
    // loading and fills it only after the checks on format and size.
    if (Image.IsPalette && !Image.HasAlpha && !edtAlphaFile->Text().isEmpty())
        Image.TexFormat = tfPA;
    return true;
}

// The stored bytes and the shown text are set together, because DestinationFileName compares the
// two to tell whether the user has edited the field.
void TfrmConvert::SetDestination(const std::string& FileName) {
    FDestination = FileName;
    edtDestination->SetText(DisplayText(FileName));
}

std::string TfrmConvert::DestinationFileName() const {
    const QString Text = edtDestination->Text();
    return Text == DisplayText(FDestination) ? FDestination : NativeName(Text);
}

void TfrmConvert::btnBroweseClick(TObject*) {
    sdDialog->InitialDir = ExtractFilePath(FBaseName);
    sdDialog->Filter = "TEX Files|*.tex";
    sdDialog->FileName = DestinationFileName();
    if (!sdDialog->Execute())
        return;
    // Choosing an existing file replaces the current settings with those of its header at once; a
    // new name leaves them as they are.
    SetDestination(sdDialog->FileName);
    const bool Exists = FileExists(DestinationFileName());
    btnCopyMipmaps->setEnabled(Exists);
    btnCopyOther->setEnabled(Exists);
    if (Exists) {
        btnCopyMipmaps->Click();
        btnCopyOther->Click();
    }
}

void TfrmConvert::btnCopyMipmapsClick(TObject*) {
    // A file shorter than the header leaves the fields it lacks at 0.
    STexHeader Header{};
    {
        // The inner block ends the stream before any box changes, so the file is not held open
        // while a message box may be showing. If opening fails, the controls keep their values.
        TFileStream Stream(DestinationFileName(), fmOpenRead);
        ReadTexHeader(Stream, Header);
    }
    // Each change runs cbLowClick at once; a refusal there may clear boxes set before.
    cbLow->SetChecked((Header.MipmapFlags & mfLow) != 0);
    cbMedium->SetChecked((Header.MipmapFlags & mfMedium) != 0);
    cbHigh->SetChecked((Header.MipmapFlags & mfHigh) != 0);
    cbVeryHigh->SetChecked((Header.MipmapFlags & mfVeryHigh) != 0);
    seCount->SetValue(Header.MipmapFlags);
}

void TfrmConvert::btnCopyOtherClick(TObject*) {
    STexHeader Header{};
    {
        TFileStream Stream(DestinationFileName(), fmOpenRead);
        ReadTexHeader(Stream, Header);
    }
    // Both texts come out padded and in upper case, the form in which ValidateHexEdit leaves a
    // valid field.
    edtUnknown->SetText(HexDigits(Header.Unknown, 4));
    edtBits->SetText(HexDigits(Header.FlagBits, 8));
}

void TfrmConvert::cbLowClick(TObject* Sender) {
    // The boxes count as 1, 2, 4 and 8, and their sum is the number of maps. Low and high together
    // give 5, which needs an image of at least 32 by 32.
    const uint8_t V = static_cast<uint8_t>((cbLow->Checked() ? 1 : 0) + (cbMedium->Checked() ? 2 : 0) +
                                           (cbHigh->Checked() ? 4 : 0) + (cbVeryHigh->Checked() ? 8 : 0));
    seCount->SetValue(V);
    // With every box clear there is nothing left to refuse. Only an image without pixels fails 0, and
    // refusing it would rerun this handler without end; the enabling below then disables all four boxes.
    if (V != 0 && !MipmapsFit(V)) {
        ShowMessage("Too many mipmaps. The image is too small.");
        cbLow->SetChecked(false);
        cbMedium->SetChecked(false);
        cbHigh->SetChecked(false);
        cbVeryHigh->SetChecked(false);
        // With all boxes clear this call sees a sum of 0, so it cannot be refused again; it resets
        // the count and works out anew which boxes are enabled.
        cbLowClick(Sender);
        return;
    }
    const struct {
        TCheckBox* Box;
        uint8_t Value;
    } Boxes[] = {{cbLow, 1}, {cbMedium, 2}, {cbHigh, 4}, {cbVeryHigh, 8}};
    // Ticked boxes are skipped so that they can still be cleared. An unticked one stays enabled
    // only if adding it would fit: on a 64 by 64 image with medium ticked (2), low gives 3 and
    // high gives 6, which fit, but very high gives 10, needs 1024 and is disabled.
    for (const auto& B : Boxes)
        if (!B.Box->Checked())
            B.Box->setEnabled(MipmapsFit(static_cast<uint8_t>(V + B.Value)));
}

// The first check that fails shows its message and returns with the modal result unset, so the
// dialog stays open.
void TfrmConvert::btnCOnvertClick(TObject*) {
    if (edtDestination->Text().isEmpty()) {
        ShowMessage("You must select filename for TEX file");
        return;
    }
    // This also rewrites the field in padded form, which Execute later parses.
    if (!ValidateHexEdit(edtUnknown)) {
        ShowMessage("Wrong data in \"Unkdown\" field");
        return;
    }
    if (!ValidateHexEdit(edtBits)) {
        ShowMessage("Wrong data in \"Flags\" field");
        return;
    }
    if (!cbLow->Checked() && !cbMedium->Checked() && !cbHigh->Checked() && !cbVeryHigh->Checked()) {
        ShowMessage("You must select at least one postion in \"Mipmaps\" section");
        return;
    }
    SetModalResult(mrOk);
}

// Normalizes the field and then tests it. In a field of four, "1f" becomes "001F", and an empty
// field becomes "0000" and passes.
bool TfrmConvert::ValidateHexEdit(TEdit* Edit) {
    // Upper-cases the ASCII letters only, so no other character changes or changes the length.
    QString Text = Edit->Text();
    for (QChar& C : Text)
        if (C >= 'a' && C <= 'z')
            C = QChar(C.unicode() - 'a' + 'A');
    if (Text.size() < Edit->MaxLength())
        Text.prepend(QString(Edit->MaxLength() - Text.size(), '0'));
    // Written back before the test, so a refused text also shows upper-cased and padded: "xz"
    // turns into "00XZ".
    Edit->SetText(Text);
    for (const QChar C : Text)
        if (!((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F')))
            return false;
    return true;
}

// N maps need both sides to be at least 2 to the power N. An image of 64 by 32 takes 5 (32) but
// not 6 (64). Without a source image nothing fits.
bool TfrmConvert::MipmapsFit(uint8_t N) {
    if (!FSourceImage || N > 16)
        return false;
    const uint64_t Size = uint64_t(1) << N;
    return Size <= FSourceImage->Width && Size <= FSourceImage->Height;
}

void TfrmConvert::btnShowClick(TObject*) {
    if (btnShow->Caption() == ">>") {
        // Panel1 ends at 331 + 258 = 589, so this width brings it into view.
        SetOuterWidth(603);
        btnShow->SetCaption("<<");
    } else {
        SetOuterWidth(336);
        btnShow->SetCaption(">>");
    }
}

void TfrmConvert::btnBrowseAlphaClick(TObject*) {
    if (!FSourceImage)
        return;
    odDIalog->InitialDir = ExtractFilePath(FBaseName);
    odDIalog->Filter = "TGA Files|*.tga";
    if (!odDIalog->Execute())
        return;

    // Earlier alpha is wiped only once a file has been picked, so cancelling the file dialog keeps
    // the previous choice. If a check below fails, the palette stays opaque and the name empty,
    // and Execute does not switch to tfPA.
    SetPaletteOpaque(*FSourceImage);
    edtAlphaFile->SetText(QString());
    imgResult->ClearPicture();
    imgResult->PictureBitmap(); // a fresh picture of the box's own size, white
    imgResult->Changed();

    if (!LoadTGA(odDIalog->FileName, FAlphaImage)) {
        ShowMessage("Error during read");
        return;
    }
    // ApplyExternalAlpha reads the RGB buffer, which is why only plain RGB is accepted.
    if (FAlphaImage.HasAlpha || FAlphaImage.IsPalette) {
        ShowMessage("Invalid color format. Must be 24 bits RGB without alpha channel");
        return;
    }
    // Pixels are paired by their index in both buffers, so the sizes must be equal.
    if (FAlphaImage.Width != FSourceImage->Width || FAlphaImage.Height != FSourceImage->Height) {
        ShowMessage("Not the same dimensions");
        return;
    }
    edtAlphaFile->SetText(DisplayText(odDIalog->FileName));
    ApplyExternalAlpha();
    if (btnShow->Caption() == ">>")
        btnShow->Click();
}

void TfrmConvert::ApplyExternalAlpha() {
    SCommonFormat& Image = *FSourceImage;
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    // Buffers that memory could not size are left alone rather than read past their end. The alpha image
    // was taken only as plain RGB of the same size.
    const bool Usable = Image.IsPalette && BuffersHoldPicture(Image) && BuffersHoldPicture(FAlphaImage);
    if (Usable) {
        for (uint64_t I = 0; I < Pixels; ++I) {
            const SPixelRGB& P = FAlphaImage.RGB[I];
            // Alpha belongs to the palette entry, not the pixel. Where several pixels share an
            // index, the last one in buffer order decides: greys 0 and then 255 on one entry leave
            // 255. The mean of 30, 60 and 90 is 60. Entries that no pixel uses stay opaque.
            Image.Palette[Image.Indices[I]].Alpha = static_cast<uint8_t>((P.Red + P.Green + P.Blue) / 3);
        }
    }

    TBitmap& Picture = imgResult->PictureBitmap();
    // The row loop below writes three bytes per pixel, which relies on this format.
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(Image.Width, Image.Height);
    if (Usable) {
        for (int Y = 0; Y < Image.Height; ++Y) {
            uint8_t* Row = Picture.ScanLine(Y);
            for (int X = 0; X < Image.Width; ++X) {
                // The preview reads alpha back from the palette, so it shows the result after
                // shared entries have merged, not the picked file. The 64-bit product keeps the
                // index from overflowing on large images.
                const uint8_t Grey = Image.Palette[Image.Indices[uint64_t(Y) * Image.Width + uint64_t(X)]].Alpha;
                Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = Grey;
            }
        }
    }
    imgResult->Changed();
}
