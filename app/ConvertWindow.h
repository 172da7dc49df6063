// The conversion-parameters dialog: the TEX file to write and the header values the TEX writer takes
// from the image (level-of-detail flags, maps count, the two uninterpreted words), optionally copied from
// an existing TEX file; and the area for an alpha channel from an external image.
#pragma once

#include "Controls.h"
#include "Dialogs.h"
#include "ImageBox.h"
#include "MyFileFormats.h"
#include "SpinEdit.h"

#include <QString>
#include <string>

class TfrmConvert : public platform::TForm {
public:
    explicit TfrmConvert(QWidget* Parent = nullptr);
    ~TfrmConvert() override;

    // Prepares the dialog for Image (BaseName: the source path less its last four characters), shows it
    // modally, and on Convert writes the chosen values into Image and gives true.
    bool Execute(const std::string& BaseName, SCommonFormat& Image);

    // The file that edtDestination names. The field holds text, a file name holds bytes (FileNames.h):
    // while the field shows the name the dialog put there, that name's own bytes; once the user has
    // typed another, what was typed, in UTF-8.
    std::string DestinationFileName() const;

    platform::TGroupBox* GroupBox1;
    platform::TEdit* edtDestination;
    platform::TButton* btnBrowese;
    platform::TLabel* Label1;
    platform::TGroupBox* GroupBox2;
    platform::TCheckBox* cbLow;
    platform::TCheckBox* cbMedium;
    platform::TCheckBox* cbHigh;
    platform::TSaveDialog* sdDialog;
    platform::TCheckBox* cbVeryHigh;
    platform::TButton* btnCopyMipmaps;
    platform::TGroupBox* GroupBox3;
    platform::TLabel* Label2;
    platform::TEdit* edtUnknown;
    platform::TLabel* Label3;
    platform::TEdit* edtBits;
    platform::TButton* btnCopyOther;
    platform::TButton* btnCOnvert;
    platform::TButton* btnCancel;
    platform::TGroupBox* gbAlpha;
    platform::TLabel* Label4;
    platform::TEdit* edtAlphaFile;
    platform::TButton* btnBrowseAlpha;
    platform::TOpenDialog* odDIalog;
    platform::TPanel* Panel1;
    platform::TImage* imgResult;
    platform::TButton* btnShow;
    platform::TSpinEdit* seCount;
    platform::TLabel* Label5;

    void FormCreate(platform::TObject* Sender);
    void FormDestroy(platform::TObject* Sender);
    void btnBroweseClick(platform::TObject* Sender);
    void btnCopyMipmapsClick(platform::TObject* Sender);
    void btnCopyOtherClick(platform::TObject* Sender);
    void cbLowClick(platform::TObject* Sender);
    void btnCOnvertClick(platform::TObject* Sender);
    void btnShowClick(platform::TObject* Sender);
    void btnBrowseAlphaClick(platform::TObject* Sender);

    const SCommonFormat& AlphaImage() const { return FAlphaImage; }

private:
    void SetDestination(const std::string& FileName);
    bool ValidateHexEdit(platform::TEdit* Edit);
    bool MipmapsFit(uint8_t N);
    void ApplyExternalAlpha();

    std::string FBaseName;
    std::string FDestination;
    SCommonFormat* FSourceImage = nullptr;
    SCommonFormat FAlphaImage;
};

extern TfrmConvert* frmConvert;
