// The main window's preview of any JPEG file, selected in the real list: the picture box's bitmap is
// sized from whatever the previous input left in it and must then hold exactly the decoded picture; the
// labels read its size, "24 bits" and "ND"; the alpha box is hidden and the window's image record is not
// touched. A file that does not decode raises the decoder's error, as the default error box would show,
// and leaves the labels as they were.
#include "FuzzSupport.h"

#include "ConvertWindow.h"
#include "FuzzApplication.h"
#include "Jpeg.h"
#include "MainWindow.h"
#include "MemoryBudget.h"

namespace {

TfrmMain& Window() {
    static TfrmMain* Main = [] {
        fuzz::StartApplication();
        frmMain = new TfrmMain();
        frmConvert = new TfrmConvert();
        frmMain->slvList->SetPath(fuzz::ScratchDir());
        return frmMain;
    }();
    return *Main;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(uint64_t{64} << 20);
    TfrmMain& Main = Window();
    const std::string Path = fuzz::WriteInput("in.jpg", Data, Size);

    // What the decoder makes of it, apart from the window.
    platform::TJPEGImage Expected;
    bool Decodes = true;
    try {
        Expected.LoadFromFile(Path);
    } catch (const platform::EJPEGError&) {
        Decodes = false;
    } catch (const platform::EOutOfMemory&) {
        return 0; // memory the budget of this run holds for other things: nothing to compare
    }
    // The window decodes into a picture and draws it onto a bitmap of its size; beside what this run
    // holds (the reference picture among it), the budget may have no room for both.
    const uint64_t PictureBytes = (uint64_t(Expected.Width()) * 3 + 3) / 4 * 4 * uint64_t(Expected.Height());
    const bool Room = !Decodes || platform::ImageMemoryFits(2 * PictureBytes);
    const QString DimensionBefore = Main.lblDimension->Caption();
    const uint16_t RecordWidth = Main.CurrentImage().Width;

    Main.slvList->Refresh();
    platform::TListItem* Item = Main.slvList->FindCaption(0, "in.jpg");
    FUZZ_CHECK(Item != nullptr);
    bool Raised = false;
    std::string Error;
    // The refresh left nothing selected: selecting and focusing the item previews it, once.
    try {
        FUZZ_CHECK(!Item->Selected());
        Item->SetSelected(true);
        Item->SetFocused(true);
    } catch (const platform::EJPEGError& E) {
        Raised = true;
        Error = E.what();
    } catch (const platform::EOutOfMemory&) {
        return 0;
    }
    FUZZ_CHECK(Main.CurrentFile() == Path);
    if (!Room) {
        FUZZ_CHECK(Raised && Error == "JPEG error: the picture is too large for the memory available");
        return 0;
    }
    FUZZ_CHECK(Main.CurrentImage().Width == RecordWidth);
    FUZZ_CHECK(!Main.btnConvertToTga->isEnabled() && !Main.btnConvertToTex->isEnabled());
    FUZZ_CHECK(Raised == !Decodes);
    if (Raised) {
        FUZZ_CHECK(Main.lblDimension->Caption() == DimensionBefore);
        return 0;
    }
    const platform::TBitmap& Picture = Main.imgImage->PictureBitmap();
    FUZZ_CHECK(Picture.Width() == Expected.Width() && Picture.Height() == Expected.Height());
    platform::TBitmap Reference;
    Reference.SetSize(Expected.Width(), Expected.Height());
    Expected.Draw(Reference, 0, 0);
    for (int Y = 0; Y < Picture.Height(); ++Y)
        FUZZ_CHECK(std::memcmp(Picture.ScanLine(Y), Reference.ScanLine(Y), std::size_t(Picture.Width()) * 3) == 0);
    FUZZ_CHECK(Main.lblDimension->Caption() == QStringLiteral("%1 x %2").arg(Expected.Width()).arg(Expected.Height()));
    FUZZ_CHECK(Main.lblColor->Caption() == "24 bits");
    for (platform::TLabel* Label : {Main.lblMips, Main.lblUnkown, Main.lblBits, Main.lblNumber})
        FUZZ_CHECK(Label->Caption() == "ND");
    FUZZ_CHECK(Main.imgAlpha->isHidden());
    return 0;
}
