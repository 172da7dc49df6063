// Batch conversion of the files selected in the list, and the command line: "convert FILE" converts that
// one file and ends the program, a single FILE opens the window at it.
#include "Application.h"
#include "ConvertWindow.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "MainWindow.h"
#include "Messages.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <QAbstractItemModel>
#include <exception>
#include <utility>

using namespace platform;

namespace {

const QString ParametersQuestion = QStringLiteral(
    "Parametrs for TEX file can be copied from destination file (if exists) or can be set in dialog window?.\r\n"
    "Do you want to use parametrs from destination file?");

// Runs its action when the scope ends, however it ends.
template <class F> class TAtExit {
public:
    explicit TAtExit(F Action) : FAction(std::move(Action)) {}
    ~TAtExit() { FAction(); }
    TAtExit(const TAtExit&) = delete;
    TAtExit& operator=(const TAtExit&) = delete;

private:
    F FAction;
};

} // namespace

void TfrmMain::btnConvertSelectedToTGAClick(TObject* /*Sender*/) {
    ConvertSelected(true);
}

void TfrmMain::btnConvertSelectedToTEXClick(TObject* /*Sender*/) {
    ConvertSelected(false);
}

void TfrmMain::btnStopClick(TObject* /*Sender*/) {
    FStopRequested = true;
}

void TfrmMain::ConvertSelected(bool ToTGA) {
    stvFolders->setEnabled(false);
    slvList->setEnabled(false);
    plnButtons->setEnabled(false);
    plnButtons->hide();
    Panel1->hide();
    Panel2->hide();
    const TAtExit Restore([this] {
        FreeCommonFormat(FCurrentImage);
        Panel1->show();
        Panel2->show();
        plnInfo->hide();
        plnButtons->show();
        plnButtons->setEnabled(true);
        stvFolders->setEnabled(true);
        slvList->setEnabled(true);
    });

    int Reached = 0;
    bool YesToAll = false;
    bool NoToAll = false;
    const QString Total = QString::number(slvList->SelCount());
    plnInfo->SetCaption("Files converted: 0 of " + Total);
    plnInfo->show();
    FStopRequested = false;
    FreeCommonFormat(FCurrentImage);
    pbProgress->SetMax(slvList->SelCount());
    pbProgress->SetPosition(0);

    // The filter edit stays usable while the run lets messages through, and a new filter rebuilds the
    // list. The walk addresses the list by index, so once the list has changed under it the run ends
    // after the item at hand.
    bool ListChanged = false;
    QObject Watch;
    QAbstractItemModel* Model = slvList->model();
    const auto Changed = [&ListChanged] { ListChanged = true; };
    if (Model) {
        QObject::connect(Model, &QAbstractItemModel::modelReset, &Watch, Changed);
        QObject::connect(Model, &QAbstractItemModel::layoutChanged, &Watch, Changed);
        QObject::connect(Model, &QAbstractItemModel::rowsInserted, &Watch, Changed);
        QObject::connect(Model, &QAbstractItemModel::rowsRemoved, &Watch, Changed);
        QObject::connect(Model, &QAbstractItemModel::rowsMoved, &Watch, Changed);
    }

    // Gives mrYes or mrNo, or mrCancel for a box closed without a button; a to-All answer is kept.
    const auto Ask = [&YesToAll, &NoToAll](const QString& Question) {
        if (NoToAll)
            return int(mrNo);
        if (YesToAll)
            return int(mrYes);
        const int Answer = MessageDlg(Question, mtConfirmation, {mbYes, mbNo, mbNoToAll, mbYesToAll});
        if (Answer == mrNoToAll) {
            NoToAll = true;
            return int(mrNo);
        }
        if (Answer == mrYesToAll) {
            YesToAll = true;
            return int(mrYes);
        }
        return Answer;
    };

    const int Count = slvList->ItemCount();
    for (int I = 0; I < Count; ++I) {
        if (FStopRequested || ListChanged || Model != slvList->model() || I >= slvList->ItemCount())
            break;
        TShellFolder* Entry = slvList->Folder(I);
        TListItem* Item = slvList->Item(I);
        if (!Entry || !Item)
            break;
        const std::string Path = Entry->PathName();
        FCurrentFile = Path;
        if (!Item->Selected())
            continue;
        ++Reached;
        if (Reached % 2 == 0) {
            plnInfo->SetCaption("Files converted: " + QString::number(Reached) + " of " + Total);
            pbProgress->SetPosition(Reached);
            Application->ProcessMessages();
            FCurrentFile = Path;
        }
        if (!FileExists(Path) || UpperCase(ExtractFileExt(Path)) != (ToTGA ? ".TEX" : ".TGA"))
            continue;

        const std::string BaseName = CutLastFour(Path);
        bool DialogCancelled = false;
        try {
            if (ToTGA) {
                const int MapNumber = qBound(0, seNumber->Value(), 255);
                if (LoadTex(Path, FCurrentImage, static_cast<uint8_t>(MapNumber)) != teOk)
                    continue;
                TTgaOutput Output = TTgaOutput::TrueColor;
                if (FCurrentImage.TexFormat == tfPA) {
                    const int Answer = Ask(PaletteAlphaQuestion());
                    Output = Answer == mrNo    ? TTgaOutput::WithCompanion
                             : Answer == mrYes ? TTgaOutput::TrueColor
                                               : TTgaOutput::ColorMapped;
                }
                SaveTexImageAsTGA(FCurrentImage, BaseName, Output);
            } else {
                if (!LoadTGA(Path, FCurrentImage))
                    continue;
                const int Answer = Ask(ParametersQuestion);
                if (Answer == mrNo)
                    DialogCancelled = !frmConvert->Execute(BaseName, FCurrentImage);
                else if (Answer == mrYes)
                    LoadTexParams(BaseName + ".tex", FCurrentImage);
                if (!DialogCancelled)
                    SaveTex(BaseName + ".tex", FCurrentImage);
            }
        } catch (const std::exception&) {
            // One file's failure is nobody's business but its own: the run goes on with the next item.
        }
        if (DialogCancelled)
            break;
    }
}

void TfrmMain::FormShow(TObject* /*Sender*/) {
    if (ParamCount() == 2 && ParamStr(1) == "convert")
        ConvertCommandLineFile(ParamStr(2));
    else if (ParamCount() == 1)
        OpenCommandLineFile(ParamStr(1));
}

void TfrmMain::ConvertCommandLineFile(const std::string& FileName) {
    FCurrentFile = FileName;
    if (!FileExists(FCurrentFile))
        return;
    const std::string Extension = UpperCase(ExtractFileExt(FCurrentFile));
    if (Extension != ".TGA" && Extension != ".TEX")
        return;
    // From here on the program ends however the conversion goes, also after an error has been shown.
    const TAtExit End([] { Application->Terminate(); });
    const std::string BaseName = CutLastFour(FCurrentFile);

    // A file whose picture cannot be held is not converted, and a conversion that writes nothing does
    // not pass for one that succeeded.
    const auto PictureNotHeld = [this] {
        return PixelCount(FCurrentImage.Width, FCurrentImage.Height) != 0 && !BuffersHoldPicture(FCurrentImage);
    };
    if (Extension == ".TGA") {
        if (!LoadTGA(FCurrentFile, FCurrentImage)) {
            if (PictureNotHeld())
                ShowMessage(NotEnoughMemoryText(FCurrentFile));
            return;
        }
        if (frmConvert->Execute(BaseName, FCurrentImage))
            SaveTex(frmConvert->DestinationFileName(), FCurrentImage);
        return;
    }

    if (LoadTex(FCurrentFile, FCurrentImage, 1) != teOk)
        return;
    if (PictureNotHeld()) {
        ShowMessage(NotEnoughMemoryText(FCurrentFile));
        return;
    }
    TTgaOutput Output = TTgaOutput::TrueColor;
    if (FCurrentImage.TexFormat == tfPA && MessageDlg(PaletteAlphaQuestion(), mtConfirmation, {mbYes, mbNo}) == mrNo)
        Output = TTgaOutput::WithCompanion;
    SaveTexImageAsTGA(FCurrentImage, BaseName, Output);
}

void TfrmMain::OpenCommandLineFile(const std::string& FileName) {
    if (!FileExists(FileName))
        return;
    // A relative folder part (empty for a bare name) counts from the current folder, as the tree takes it.
    stvFolders->SetPath(ExtractFilePath(FileName));
    if (TListItem* Item = slvList->FindCaption(0, ExtractFileName(FileName))) {
        Item->SetSelected(true);
        Item->SetFocused(true);
        slvListChange(this, Item, ctState);
    }
    slvList->setFocus();
}
