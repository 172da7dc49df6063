// Single conversions of the file on display, and the alpha companion file: a colour-mapped TGA that holds
// a palette texture's alpha as grey, for TGA has no colour-mapped picture with alpha.
#include "ConvertWindow.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "MainWindow.h"
#include "Messages.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

// The save dialog hands back what the user typed; a name without an extension of three characters keeps
// all of it, so that cutting "the extension" never eats into the name itself or climbs out of its folder.
std::string TgaBaseName(const std::string& Chosen) {
    const std::size_t N = Chosen.size();
    const bool HasExtension = N >= 4 && Chosen[N - 4] == '.' && Chosen.find('/', N - 3) == std::string::npos;
    return HasExtension ? CutLastFour(Chosen) : Chosen;
}

} // namespace

QString TfrmMain::PaletteAlphaQuestion() {
    return QStringLiteral("TGA doesn't support indexed color with alpha channel. Image can be wrriten as two TGA "
                          "files in color-mapped (palette) mode or as one TGA file in 32 bit RGBA mode.\r\n"
                          "Do you want to save in RGBA mode?");
}

void TfrmMain::SaveTexImageAsTGA(SCommonFormat& Image, const std::string& BaseName, TTgaOutput Output) {
    // A texture whose pixels could not be held has nothing to convert: writing it would put a blank
    // picture as large as its header claims (gigabytes for a header over a tiny file) in place of it.
    if (!BuffersHoldPicture(Image))
        return;
    switch (Output) {
    case TTgaOutput::TrueColor:
        PaletteToTrueColor(Image);
        SaveTGA(BaseName + ".tga", Image);
        break;
    case TTgaOutput::WithCompanion: {
        SaveAlphaTGA(Image, BaseName + "_alpha.tga");
        // The palette's alpha went to the companion; the picture itself goes out without it.
        const bool HadAlpha = Image.HasAlpha;
        Image.HasAlpha = false;
        SaveTGA(BaseName + ".tga", Image);
        Image.HasAlpha = HadAlpha;
        break;
    }
    case TTgaOutput::ColorMapped:
        SaveTGA(BaseName + ".tga", Image);
        break;
    }
}

std::string TfrmMain::NotEnoughMemoryText(const std::string& FileName) {
    return "Not enough memory to convert " + DisplayText(FileName).toStdString();
}

void TfrmMain::btnConvertToTgaClick(TObject* /*Sender*/) {
    // The preview could not hold the picture: there is nothing to write, and the user is told so.
    if (!BuffersHoldPicture(FCurrentImage)) {
        ShowMessage(NotEnoughMemoryText(FCurrentFile));
        return;
    }
    sdDialog->InitialDir = ExtractFileDir(FCurrentFile);
    sdDialog->Filter = QStringLiteral("TGA Files|*.tga");
    sdDialog->FileName = CutLastFour(FCurrentFile) + ".tga";
    if (!sdDialog->Execute())
        return;
    const std::string BaseName = TgaBaseName(sdDialog->FileName);

    TTgaOutput Output = TTgaOutput::TrueColor;
    if (FCurrentImage.TexFormat == tfPA && MessageDlg(PaletteAlphaQuestion(), mtConfirmation, {mbYes, mbNo}) == mrNo)
        Output = TTgaOutput::WithCompanion;

    if (Output == TTgaOutput::WithCompanion) {
        SaveTexImageAsTGA(FCurrentImage, BaseName, Output); // gives the image back as it found it
        return;
    }
    // A true-colour image goes out as it is; a palette image is expanded in a copy, so the preview keeps
    // it and a second conversion of it can answer differently.
    if (!FCurrentImage.IsPalette) {
        SaveTexImageAsTGA(FCurrentImage, BaseName, Output);
        return;
    }
    SCommonFormat Work = FCurrentImage;
    SaveTexImageAsTGA(Work, BaseName, Output);
    FreeCommonFormat(Work);
}

void TfrmMain::SaveAlphaTGA(const SCommonFormat& Image, const std::string& FileName) {
    SCommonFormat Alpha;
    InitCommonFormat(Alpha);
    Alpha.Width = Image.Width;
    Alpha.Height = Image.Height;
    Alpha.IsPalette = true;
    Alpha.HasAlpha = false;
    // Without the memory for it the companion is left out; the main output is still written.
    if (!AllocCommonFormat(Alpha)) {
        FreeCommonFormat(Alpha);
        return;
    }
    // Indices a short buffer lacks read 0, as they do everywhere else.
    const uint64_t Have = std::min<uint64_t>(PixelCount(Alpha.Width, Alpha.Height), Image.Indices.Length());
    if (Have)
        std::memcpy(Alpha.Indices.Data(), Image.Indices.Data(), static_cast<size_t>(Have));
    if (Image.Palette.Length() >= 256) {
        for (int I = 0; I < 256; ++I) {
            const uint8_t A = Image.Palette[I].Alpha;
            Alpha.Palette[I] = SPaletteEntry{A, A, A, 0};
        }
    }
    SaveTGA(FileName, Alpha);
    FreeCommonFormat(Alpha);
}

void TfrmMain::btnConvertToTexClick(TObject* /*Sender*/) {
    if (!frmConvert->Execute(CutLastFour(FCurrentFile), FCurrentImage))
        return;
    const std::string Destination = frmConvert->DestinationFileName();
    if (SaveTex(Destination, FCurrentImage) == teFileError)
        ShowMessage("File " + DisplayText(Destination).toStdString() + " cannot be created");
}
