// The preview of the selected file: which item is shown and when, the TGA, TEX and JPEG previews with
// their labels, and the map number that chooses which map of a TEX file is shown.
#include "Dialogs.h"
#include "FileNames.h"
#include "FileStream.h"
#include "Jpeg.h"
#include "MainWindow.h"
#include "Memory.h"
#include "Messages.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <QColor>
#include <QPalette>

#include <algorithm>

using namespace platform;

namespace {

const QColor clRed(255, 0, 0);

QString DimensionText(int Width, int Height) {
    return QStringLiteral("%1 x %2").arg(Width).arg(Height);
}

QString HexText(uint32_t Value, int Digits) {
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

void TfrmMain::FormCreate(TObject*) {
    FCurrentFile.clear();
    InitCommonFormat(FCurrentImage);
}

void TfrmMain::FormDestroy(TObject*) {
    FreeCommonFormat(FCurrentImage);
}

void TfrmMain::slvListChange(TObject*, TListItem* Item, TItemChange Change) {
    btnConvertToTga->setEnabled(false);
    btnConvertToTex->setEnabled(false);
    const bool Several = slvList->SelCount() > 1;
    btnConvertSelectedToTGA->setEnabled(Several);
    btnConvertSelectedToTEX->setEnabled(Several);

    if (Change != ctState || !Item || !Item->Focused() || slvList->SelCount() < 1)
        return;
    TListItem* First = slvList->Selected();
    if (!First)
        return;
    TShellFolder* Entry = slvList->Folder(First->Index());
    if (!Entry)
        return;
    FCurrentFile = Entry->PathName();
    if (FileExists(FCurrentFile))
        ShowPreview();
}

void TfrmMain::ShowPreview() {
    const std::string Extension = UpperCase(ExtractFileExt(FCurrentFile));
    if (Extension == ".TGA")
        ShowTgaPreview();
    else if (Extension == ".TEX")
        ShowTexPreview();
    else if (Extension == ".JPG")
        ShowJpegPreview();
}

void TfrmMain::ShowTgaPreview() {
    ClearImages();
    if (!LoadTGA(FCurrentFile, FCurrentImage)) {
        ShowMessage("Error during read");
        // Raises the list's change event again, which may preview the next selected item.
        slvList->SetItemIndex(-1);
        return;
    }
    // A picture whose bitmaps do not fit beside it cannot be shown: the same as one that cannot be read.
    try {
        RenderCurrentImage();
    } catch (const EOutOfMemory&) {
        ShowMessage("Error during read");
        slvList->SetItemIndex(-1);
        return;
    }
    btnConvertToTex->setEnabled(slvList->SelCount() == 1);
    lblDimension->SetCaption(DimensionText(FCurrentImage.Width, FCurrentImage.Height));
    imgAlpha->setVisible(FCurrentImage.HasAlpha);
    if (FCurrentImage.HasAlpha)
        lblColor->SetCaption(FCurrentImage.IsPalette ? QStringLiteral("palette 256 colors with alpha")
                                                     : QStringLiteral("32 bits RGB with alpha"));
    else
        lblColor->SetCaption(FCurrentImage.IsPalette ? QStringLiteral("palette 256 colors")
                                                     : QStringLiteral("24 bits RGB"));
    ShowNotDefined();
}

void TfrmMain::ShowTexPreview() {
    ClearImages();
    try {
        const auto MapNumber = static_cast<uint8_t>(std::clamp(seNumber->Value(), 0, 255));
        const uint16_t Result = LoadTex(FCurrentFile, FCurrentImage, MapNumber);
        if (Result == teFileError) {
            ShowMessage("File " + DisplayText(FCurrentFile).toStdString() + " doesn't exists");
            return;
        }
        if (Result == teUnsupportedFormat)
            ShowMessage("Not supported format");
        else
            btnConvertToTga->setEnabled(slvList->SelCount() == 1);

        RenderCurrentImage();
        imgAlpha->setVisible(FCurrentImage.IsPalette || FCurrentImage.HasAlpha);

        lblDimension->SetCaption(DimensionText(FCurrentImage.Width, FCurrentImage.Height));
        lblColor->SetCaption(QString::fromStdString(TexFormatToText(FCurrentImage.TexFormat)));
        lblMips->SetCaption(QString::fromStdString(MipmapFlagsToText(FCurrentImage.MipmapFlags)));
        lblUnkown->SetCaption(HexText(FCurrentImage.Unknown, 2));
        lblBits->SetCaption(HexText(FCurrentImage.FlagBits, 8));
        // The level-of-detail word, read as a number, is how many maps the file should hold.
        if (uint16_t(FCurrentImage.MapsCount) == FCurrentImage.MipmapFlags) {
            lblNumber->SetCaption(QString::number(FCurrentImage.MapsCount));
            SetFontColor(lblNumber, WindowTextColor());
        } else {
            lblNumber->SetCaption(
                QStringLiteral("%1 but should be %2").arg(FCurrentImage.MapsCount).arg(FCurrentImage.MipmapFlags));
            SetFontColor(lblNumber, clRed);
        }

        seNumber->SetMaxValue(FCurrentImage.MapsCount);
        if (seNumber->Value() > seNumber->MaxValue())
            seNumber->SetValue(seNumber->MaxValue()); // may preview this file again before it returns
    } catch (...) {
        seNumber->SetValue(1);
    }
}

void TfrmMain::ShowJpegPreview() {
    {
        TJPEGImage Jpeg;
        Jpeg.LoadFromFile(FCurrentFile);
        TBitmap& Picture = imgImage->PictureBitmap();
        Picture.SetPixelFormat(pf24bit);
        Picture.SetWidth(Jpeg.Width());
        Picture.SetHeight(Jpeg.Height());
        Jpeg.Draw(Picture, 0, 0);
        imgImage->Changed();
        lblDimension->SetCaption(DimensionText(Picture.Width(), Picture.Height()));
    }
    imgAlpha->hide();
    lblColor->SetCaption(QStringLiteral("24 bits"));
    ShowNotDefined();
}

void TfrmMain::RenderCurrentImage() {
    if (!BuffersHoldPicture(FCurrentImage))
        throw EOutOfMemory();
    CommonFormatToBitmaps(FCurrentImage, imgImage->PictureBitmap(), imgAlpha->PictureBitmap());
    imgImage->Changed();
    imgAlpha->Changed();
}

// TGA and JPEG files carry none of the TEX header values.
void TfrmMain::ShowNotDefined() {
    const QString NotDefined = QStringLiteral("ND");
    for (TLabel* Label : {lblMips, lblUnkown, lblBits, lblNumber})
        Label->SetCaption(NotDefined);
    SetFontColor(lblNumber, WindowTextColor());
}

QColor TfrmMain::WindowTextColor() const {
    return palette().color(QPalette::WindowText);
}

void TfrmMain::ClearImages() {
    for (TImage* Box : {imgImage, imgAlpha}) {
        // Only the part the box shows turns white; a larger picture keeps the rest, unseen.
        Box->PictureBitmap().FillRect(0, 0, Box->width(), Box->height(), 255, 255, 255);
        Box->Changed();
    }
}

void TfrmMain::seNumberChange(TObject*) {
    bool IsNumber = false;
    const int Number = seNumber->Text().toInt(&IsNumber, 10);
    if (!IsNumber) {
        seNumber->SetText(QStringLiteral("1"));
        return;
    }
    // The spin edit leaves the clamping out when its limits are equal: done here, and each write that
    // changes the shown number runs this handler again on the new number.
    if (Number < seNumber->MinValue()) {
        seNumber->SetValue(seNumber->MinValue());
        return;
    }
    if (Number > seNumber->MaxValue()) {
        seNumber->SetValue(seNumber->MaxValue());
        return;
    }
    if (FileExists(FCurrentFile))
        ShowPreview();
}
