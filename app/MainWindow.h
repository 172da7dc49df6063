// The main window: folder tree and filtered file list, the preview of the selected file with its header
// values, single and batch conversion in both directions, the command line, and the shell registration.
#pragma once

#include "Controls.h"
#include "Dialogs.h"
#include "ImageBox.h"
#include "MyFileFormats.h"
#include "ShellControls.h"
#include "SpinEdit.h"

#include <QColor>
#include <QString>
#include <string>

class TfrmMain : public platform::TForm {
public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // Components, in the order of the window's controls.
    platform::TPanel* pnlMain;
    platform::TShellTreeView* stvFolders;
    platform::TSplitter* Splitter1;
    platform::TPanel* Panel3;
    platform::TShellListView* slvList;
    platform::TPanel* Panel4;
    platform::TLabel* Label8;
    platform::TEdit* edtFilter;
    platform::TPanel* plnButtons;
    platform::TButton* btnConvertSelectedToTGA;
    platform::TButton* btnConvertSelectedToTEX;
    platform::TButton* btnRefresh;
    platform::TLabel* Label7;
    platform::TSpinEdit* seNumber;
    platform::TButton* btnConvertToTga;
    platform::TButton* btnConvertToTex;
    platform::TPanel* Panel1;
    platform::TImage* imgImage;
    platform::TPanel* Panel2;
    platform::TImage* imgAlpha;
    platform::TPanel* plnInfo;
    platform::TButton* btnStop;
    platform::TProgressBar* pbProgress;
    platform::TBevel* Bevel1;
    platform::TLabel* Label1;
    platform::TLabel* lblDimension;
    platform::TLabel* Label2;
    platform::TLabel* lblColor;
    platform::TLabel* Label4;
    platform::TLabel* lblMips;
    platform::TLabel* Label3;
    platform::TLabel* lblUnkown;
    platform::TLabel* Label5;
    platform::TLabel* lblBits;
    platform::TLabel* Label6;
    platform::TLabel* lblNumber;
    platform::TLabel* lblInfoS;
    platform::TLabel* lblInfoF;
    platform::TLabel* lblWWWS;
    platform::TLabel* lblWWWF;
    platform::TButton* btnRegisterExt;
    platform::TSaveDialog* sdDialog;

    // Event handlers.
    void FormCreate(platform::TObject* Sender);
    void FormDestroy(platform::TObject* Sender);
    void FormShow(platform::TObject* Sender);
    void btnRefreshClick(platform::TObject* Sender);
    void edtFilterChange(platform::TObject* Sender);
    void slvListAddFolder(platform::TObject* Sender, platform::TShellFolder* AFolder, bool& CanAdd);
    void slvListChange(platform::TObject* Sender, platform::TListItem* Item, platform::TItemChange Change);
    void slvListDragOver(platform::TObject* Sender, platform::TObject* Source, int X, int Y, platform::TDragState State,
                         bool& Accept);
    void seNumberChange(platform::TObject* Sender);
    void btnConvertToTgaClick(platform::TObject* Sender);
    void btnConvertToTexClick(platform::TObject* Sender);
    void btnConvertSelectedToTGAClick(platform::TObject* Sender);
    void btnConvertSelectedToTEXClick(platform::TObject* Sender);
    void btnStopClick(platform::TObject* Sender);
    void btnRegisterExtClick(platform::TObject* Sender);
    void lblInfoFClick(platform::TObject* Sender);
    void lblWWWFClick(platform::TObject* Sender);
    void lblInfoFMouseEnter(platform::TObject* Sender);
    void lblInfoFMouseLeave(platform::TObject* Sender);
    void lblWWWFMouseEnter(platform::TObject* Sender);
    void lblWWWFMouseLeave(platform::TObject* Sender);

    // The alpha companion of a palette image: its indices under a grey colour map of its palette's alpha.
    static void SaveAlphaTGA(const SCommonFormat& Image, const std::string& FileName);

    // For tests: the window's state as its handlers see it.
    const std::string& CurrentFile() const { return FCurrentFile; }
    const SCommonFormat& CurrentImage() const { return FCurrentImage; }
    bool StopRequested() const { return FStopRequested; }

private:
    void ShowPreview();
    void ShowTgaPreview();
    void ShowTexPreview();
    void ShowJpegPreview();
    void RenderCurrentImage();
    void ShowNotDefined();
    QColor WindowTextColor() const;
    void ClearImages();
    void ConvertSelected(bool ToTGA);

    // The TEX-to-TGA output shared by the single, batch and command-line conversions: the palette
    // expanded to true colour, colour-mapped with the alpha in a "_alpha.tga" companion, or colour-mapped
    // as it is.
    enum class TTgaOutput { TrueColor, WithCompanion, ColorMapped };
    static QString PaletteAlphaQuestion();
    static std::string NotEnoughMemoryText(const std::string& FileName);
    void SaveTexImageAsTGA(SCommonFormat& Image, const std::string& BaseName, TTgaOutput Output);
    void ConvertCommandLineFile(const std::string& FileName);
    void OpenCommandLineFile(const std::string& FileName);

    bool FStopRequested = false;
    // The bytes the system gave for the name: see FileNames.h.
    std::string FCurrentFile;
    SCommonFormat FCurrentImage;
};

extern TfrmMain* frmMain;

// The file-list filter: whether a display name fits a pattern ("*" any run, "?" one character, case
// counts, the whole name must be covered). Both are bytes: the name as the system gave it, the pattern as
// typed, in UTF-8; "?" and "*" step over whole UTF-8 characters, and over a byte that is none one by one.
bool FileNameFitsFilter(const std::string& Name, const std::string& Mask);
bool WildcardMatch(const char* Name, const char* Mask);

// Where the credit labels lead; placeholders until the project has its own addresses.
namespace QuarnelLinks {
inline constexpr const char* AuthorName = "Quarnel developers";
inline constexpr const char* MailAddress = "quarnel@example.org";
inline constexpr const char* Homepage = "https://quarnel.example.org/";
} // namespace QuarnelLinks
