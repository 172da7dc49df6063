// The conversion dialog on any destination file and any external alpha file: its opening copies the
// destination's level of detail and header words (the boxes, the count and the refusals followed against
// a plain model of the handlers), the alpha area's Browse reads the alpha file and applies it to the
// palette, and Convert or Cancel ends it with the image written as the dialog shows, or untouched.
//
// Input: flags (bit 0 palette image, bit 1 with alpha, bit 2 a destination file, bit 3 Browse for alpha,
// bit 4 press Convert), width and height, the boxes left from the previous use (low four bits), the
// destination's length, then the destination's bytes, the hexadecimal fields' texts (4 and 8 bytes), and
// the alpha file's bytes (the rest).
#include "FuzzSupport.h"

#include "ConvertWindow.h"
#include "Dialogs.h"
#include "FuzzApplication.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <memory>

namespace {

struct TBoxes {
    std::array<bool, 4> Checked{}, Enabled{};
    int Count = 1;
    int Refusals = 0;
};

constexpr uint8_t BoxValue[4] = {1, 2, 4, 8};

FUZZ_ORACLE bool Fits(unsigned N, unsigned W, unsigned H) {
    return N <= 16 && (1u << N) <= W && (1u << N) <= H;
}

// The boxes' handler as the dialog's rules give it, nested runs included.
FUZZ_ORACLE void Click(TBoxes& B, unsigned W, unsigned H) {
    unsigned V = 0;
    for (int I = 0; I < 4; ++I)
        V += B.Checked[I] ? BoxValue[I] : 0;
    B.Count = V == 0 ? 1 : int(V);
    // With every box clear there is nothing to refuse, whatever the image.
    if (V != 0 && !Fits(V, W, H)) {
        ++B.Refusals;
        for (int I = 0; I < 4; ++I)
            if (B.Checked[I]) {
                B.Checked[I] = false;
                Click(B, W, H);
            }
        Click(B, W, H);
        return;
    }
    for (int I = 0; I < 4; ++I)
        if (!B.Checked[I])
            B.Enabled[I] = Fits(V + BoxValue[I], W, H);
}

FUZZ_ORACLE void CopyMipmaps(TBoxes& B, uint16_t Flags, unsigned W, unsigned H) {
    for (int I = 0; I < 4; ++I) {
        const bool Want = Flags & BoxValue[I];
        if (B.Checked[I] != Want) {
            B.Checked[I] = Want;
            Click(B, W, H);
        }
    }
    B.Count = Flags < 1 ? 1 : Flags > 15 ? 15 : Flags;
}

QString Hex(uint32_t Value, int Digits) {
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}

int Refusals = 0;

TfrmConvert& Dialog() {
    static TfrmConvert* Form = [] {
        fuzz::StartApplication();
        platform::SetShowMessageHandler([](const std::string& Text) {
            if (Text == "Too many mipmaps. The image is too small.")
                ++Refusals;
        });
        return new TfrmConvert();
    }();
    return *Form;
}

TBoxes BoxesOf(TfrmConvert& D) {
    TBoxes B;
    platform::TCheckBox* Boxes[4] = {D.cbLow, D.cbMedium, D.cbHigh, D.cbVeryHigh};
    for (int I = 0; I < 4; ++I) {
        B.Checked[I] = Boxes[I]->Checked();
        B.Enabled[I] = Boxes[I]->isEnabled();
    }
    B.Count = D.seCount->Value();
    return B;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(uint64_t{64} << 20);
    TfrmConvert& D = Dialog();
    const fuzz::TBytes In{Data, Size};
    const uint8_t Flags = In.At(0);
    const unsigned W = In.At(1), H = In.At(2);
    const std::size_t DestinationBytes = std::min<std::size_t>(In.At(4) % 64, Size > 5 ? Size - 5 : 0);
    std::size_t At = 5;
    const std::string Base = fuzz::ScratchPath("picture");
    std::remove((Base + ".tex").c_str());
    if (Flags & 4)
        fuzz::WriteInput("picture.tex", Data + At, std::min(DestinationBytes, Size - std::min(Size, At)));
    At += DestinationBytes;
    QString UnknownText, BitsText;
    for (int I = 0; I < 4; ++I)
        UnknownText += QChar(In.At(At++) % 2 ? "0123456789abcdefG"[In.At(At - 1) % 17] : '0');
    for (int I = 0; I < 8; ++I)
        BitsText += QChar("0123456789ABCDEF"[In.At(At++) % 16]);
    const std::string AlphaFile =
        fuzz::WriteInput("alpha.tga", Size > At ? Data + At : Data, Size > At ? Size - At : 0);

    // The boxes and fields as a previous use left them (judged, as a user's clicks would be, against the
    // image of that use, which the dialog still refers to).
    platform::TCheckBox* Boxes[4] = {D.cbLow, D.cbMedium, D.cbHigh, D.cbVeryHigh};
    for (int I = 0; I < 4; ++I)
        Boxes[I]->SetChecked(In.At(3) & BoxValue[I]);
    D.edtUnknown->SetText(UnknownText);
    D.edtBits->SetText(BitsText);

    // The image to convert: a palette whose entries are all different, indices and pixels from a hash.
    static SCommonFormat Image;
    FreeCommonFormat(Image);
    Image.Width = uint16_t(W);
    Image.Height = uint16_t(H);
    Image.IsPalette = Flags & 1;
    Image.HasAlpha = Flags & 2;
    FUZZ_CHECK(AllocCommonFormat(Image));
    for (unsigned E = 0; E < Image.Palette.Length(); ++E)
        Image.Palette[E] = SPaletteEntry{uint8_t(E), uint8_t(E * 3), uint8_t(E * 5), uint8_t(E * 7)};
    for (uint64_t I = 0; I < Image.Indices.Length(); ++I)
        Image.Indices[I] = uint8_t(I * 2654435761u >> 13);

    TBoxes Expected = BoxesOf(D);
    Expected.Enabled = {true, true, true, true};
    Refusals = 0;

    // What the opening copies from the destination, as a short file supplies it.
    const bool Exists = Flags & 4;
    STexHeader Header;
    if (Exists) {
        const uint8_t* H0 = Data + 5;
        auto Byte = [&](std::size_t I) { return I < DestinationBytes && 5 + I < Size ? H0[I] : uint8_t(0); };
        Header.MipmapFlags = uint16_t(Byte(6) | Byte(7) << 8);
        Header.Unknown = uint16_t(Byte(8) | Byte(9) << 8);
        Header.FlagBits =
            uint32_t(Byte(10)) | uint32_t(Byte(11)) << 8 | uint32_t(Byte(12)) << 16 | uint32_t(Byte(13)) << 24;
        CopyMipmaps(Expected, Header.MipmapFlags, W, H);
    }

    bool Browsed = false, CheckedInside = false;
    QTimer::singleShot(0, &D, [&] {
        CheckedInside = true;
        const TBoxes Now = BoxesOf(D);
        FUZZ_CHECK(Now.Checked == Expected.Checked && Now.Enabled == Expected.Enabled);
        FUZZ_CHECK(Now.Count == Expected.Count);
        FUZZ_CHECK(Refusals == Expected.Refusals);
        FUZZ_CHECK(D.btnCopyMipmaps->isEnabled() == Exists && D.btnCopyOther->isEnabled() == Exists);
        if (Exists)
            FUZZ_CHECK(D.edtUnknown->Text() == Hex(Header.Unknown, 4) && D.edtBits->Text() == Hex(Header.FlagBits, 8));
        FUZZ_CHECK(!D.gbAlpha->Enabled() && D.edtAlphaFile->Text().isEmpty());
        FUZZ_CHECK(D.btnBrowseAlpha->isEnabled() == (Image.IsPalette && !Image.HasAlpha));

        if ((Flags & 8) && D.btnBrowseAlpha->isEnabled()) {
            Browsed = true;
            D.gbAlpha->SetEnabled(true);
            platform::SetFileDialogHookForTesting([&](QFileDialog& Files) {
                auto* Name = Files.findChild<QLineEdit*>("fileNameEdit");
                auto* Buttons = Files.findChild<QDialogButtonBox*>("buttonBox");
                FUZZ_CHECK(Name && Buttons && Buttons->button(QDialogButtonBox::Open));
                Name->setText(QString::fromStdString(AlphaFile));
                Buttons->button(QDialogButtonBox::Open)->click();
                if (Files.isVisible())
                    Files.reject();
            });
            D.btnBrowseAlpha->Click();
            platform::SetFileDialogHookForTesting({});
            D.gbAlpha->SetEnabled(false);
        }
        if (Flags & 16)
            D.btnCOnvert->Click();
        if (D.isVisible())
            D.btnCancel->Click();
    });
    const SCommonFormat Before = [&] {
        SCommonFormat Copy;
        Copy = Image;
        return Copy;
    }();
    const bool Confirmed = D.Execute(Base, Image);
    FUZZ_CHECK(CheckedInside);

    // The alpha area: the palette made opaque, then (for a 24-bit alpha picture of the image's size) each
    // entry takes the grey of the last pixel that uses it.
    SCommonFormat Alpha;
    InitCommonFormat(Alpha);
    const bool AlphaRead = Browsed && LoadTGA(AlphaFile, Alpha);
    const bool Applied = AlphaRead && !Alpha.IsPalette && !Alpha.HasAlpha && Alpha.Width == W && Alpha.Height == H;
    FUZZ_CHECK(D.edtAlphaFile->Text().isEmpty() == !Applied);
    if (Browsed) {
        std::array<uint8_t, 256> Want;
        Want.fill(255);
        if (Applied)
            for (uint64_t I = 0; I < uint64_t(W) * H; ++I) {
                const SPixelRGB& P = Alpha.RGB[I];
                Want[Image.Indices[I]] = uint8_t((P.Red + P.Green + P.Blue) / 3);
            }
        for (int E = 0; E < 256; ++E)
            FUZZ_CHECK(Image.Palette[E].Alpha == Want[E]);
        const platform::TBitmap& Shown = D.imgResult->PictureBitmap();
        if (Applied) {
            FUZZ_CHECK(Shown.Width() == int(W) && Shown.Height() == int(H));
            for (unsigned Y = 0; Y < H; ++Y)
                for (unsigned X = 0; X < W; ++X)
                    FUZZ_CHECK(Shown.ScanLine(int(Y))[3 * X] == Want[Image.Indices[uint64_t(Y) * W + X]]);
            FUZZ_CHECK(D.btnShow->Caption() == "<<");
        }
    }
    FreeCommonFormat(Alpha);

    const TBoxes After = BoxesOf(D);
    unsigned V = 0;
    for (int I = 0; I < 4; ++I)
        V += After.Checked[I] ? BoxValue[I] : 0;
    if (Confirmed) {
        FUZZ_CHECK(Flags & 16);
        FUZZ_CHECK(V != 0);
        FUZZ_CHECK(Image.MipmapFlags == V && Image.MapsCount == After.Count);
        FUZZ_CHECK(D.edtUnknown->Text().size() == 4 && D.edtBits->Text().size() == 8);
        FUZZ_CHECK(Image.Unknown == D.edtUnknown->Text().toUInt(nullptr, 16));
        FUZZ_CHECK(Image.FlagBits == D.edtBits->Text().toUInt(nullptr, 16));
        FUZZ_CHECK(Image.TexFormat == (Applied ? tfPA : Before.TexFormat));
    } else {
        FUZZ_CHECK(Image.MipmapFlags == Before.MipmapFlags && Image.MapsCount == Before.MapsCount &&
                   Image.Unknown == Before.Unknown && Image.FlagBits == Before.FlagBits &&
                   Image.TexFormat == Before.TexFormat);
    }
    // Narrow again for the next input, as a user would leave it.
    if (D.btnShow->Caption() == "<<")
        D.btnShow->Click();
    return 0;
}
