// The real main window and conversion dialog for one test, over a scratch folder, driven by clicks.
#pragma once

#include "ConversionSupport.h"
#include "ConvertWindow.h"
#include "MainWindow.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QtTest/QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace testsupport {

// Confirms the conversion dialog: optionally types another destination, makes sure one level of detail
// is chosen (Low, unless Flags names other boxes by their value), then presses Convert.
inline TModalScript::TStep ConfirmConvertDialog(std::optional<QString> Destination = std::nullopt,
                                                QString* ProposedDestination = nullptr, int Flags = 1) {
    // The step runs only when the modal opens, well after this function has returned, so the
    // destination and flags are captured by copy. ProposedDestination is kept as a bare pointer,
    // and its target must live until the step has run.
    return [Destination, ProposedDestination, Flags](QWidget* Modal) {
        auto* Dialog = dynamic_cast<TfrmConvert*>(Modal);
        // An unexpected modal is closed as well as reported, because leaving it open would keep
        // the click that opened it from returning.
        if (!Dialog) {
            ADD_FAILURE() << "expected the conversion dialog, got " << Modal->metaObject()->className();
            Modal->close();
            return;
        }
        // Read before anything is typed, so the caller gets the dialog's own proposal and not
        // Destination.
        if (ProposedDestination)
            *ProposedDestination = Dialog->edtDestination->Text();
        if (Destination) {
            // Selecting everything first makes the typed text replace the proposal instead of
            // being inserted into it.
            Dialog->edtDestination->selectAll();
            QTest::keyClicks(Dialog->edtDestination, *Destination);
        }
        // The array index is the bit number in Flags: with Flags = 2, bit 1 is set, so cbMedium
        // ends up checked and the other three unchecked.
        platform::TCheckBox* Boxes[] = {Dialog->cbLow, Dialog->cbMedium, Dialog->cbHigh, Dialog->cbVeryHigh};
        // A click toggles, so only boxes in the wrong state are clicked. The click lands near the
        // left edge, on the indicator, since the middle of a wide box can lie beyond its label,
        // where a check box does not react.
        for (int Bit = 0; Bit < 4; ++Bit)
            if (Boxes[Bit]->Checked() != bool(Flags & (1 << Bit)))
                QTest::mouseClick(Boxes[Bit], Qt::LeftButton, {}, QPoint(6, Boxes[Bit]->height() / 2));
        QTest::mouseClick(Dialog->btnCOnvert, Qt::LeftButton);
    };
}

inline TModalScript::TStep CancelConvertDialog() {
    return [](QWidget* Modal) {
        auto* Dialog = dynamic_cast<TfrmConvert*>(Modal);
        if (!Dialog) {
            ADD_FAILURE() << "expected the conversion dialog, got " << Modal->metaObject()->className();
            Modal->close();
            return;
        }
        QTest::mouseClick(Dialog->btnCancel, Qt::LeftButton);
    };
}

// Two images alike in every field and every byte of their buffers.
inline ::testing::AssertionResult SameImage(const SCommonFormat& A, const SCommonFormat& B) {
    // Lengths are compared first, so memcmp never reads past the shorter buffer. Length() counts
    // elements, hence the sizeof factor, and empty buffers skip memcmp because their data pointer
    // may be null.
    const auto SameBuffer = [](const auto& X, const auto& Y) {
        return X.Length() == Y.Length() &&
               (X.Length() == 0 || std::memcmp(X.Data(), Y.Data(), X.Length() * sizeof(*X.Data())) == 0);
    };
    if (A.Width != B.Width || A.Height != B.Height || A.HasAlpha != B.HasAlpha || A.IsPalette != B.IsPalette ||
        A.TexFormat != B.TexFormat || A.MipmapFlags != B.MipmapFlags || A.Unknown != B.Unknown ||
        A.FlagBits != B.FlagBits || A.MapsCount != B.MapsCount)
        return ::testing::AssertionFailure() << "the image's fields differ";
    if (!SameBuffer(A.Palette, B.Palette) || !SameBuffer(A.Indices, B.Indices) || !SameBuffer(A.RGB, B.RGB) ||
        !SameBuffer(A.RGBA, B.RGBA))
        return ::testing::AssertionFailure() << "the image's buffers differ";
    return ::testing::AssertionSuccess();
}

// What the preview shows, to tell that a conversion left it alone.
struct TPreviewState {
    QStringList Labels;
    // These stay null when the control has no picture, so gaining or losing one counts as a
    // change. QImage compares by content, so a reloaded but identical picture still matches.
    QImage Picture, Alpha;
    bool AlphaShown = false;
    QList<bool> ButtonsEnabled;
    int Selected = 0;
    QString FirstSelected;
    bool operator==(const TPreviewState&) const = default;
};

inline TPreviewState PreviewOf(TfrmMain* Main) {
    TPreviewState State;
    for (auto* Label :
         {Main->lblDimension, Main->lblColor, Main->lblMips, Main->lblUnkown, Main->lblBits, Main->lblNumber})
        State.Labels << Label->Caption();
    if (Main->imgImage->HasPicture())
        State.Picture = Main->imgImage->PictureBitmap().Image();
    if (Main->imgAlpha->HasPicture())
        State.Alpha = Main->imgAlpha->PictureBitmap().Image();
    // isHidden() reports the control's own hidden state, so a hidden parent does not alter the
    // result.
    State.AlphaShown = !Main->imgAlpha->isHidden();
    for (auto* Button :
         {Main->btnConvertToTga, Main->btnConvertToTex, Main->btnConvertSelectedToTGA, Main->btnConvertSelectedToTEX})
        State.ButtonsEnabled << Button->isEnabled();
    State.Selected = Main->slvList->SelCount();
    if (auto* Item = Main->slvList->Selected())
        State.FirstSelected = QString::fromStdString(Item->Caption());
    return State;
}

class TMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Main = new TfrmMain();
        // Both globals are set before the window is shown, so code that goes through them from
        // then on meets this test's windows.
        frmMain = Main;
        Convert = new TfrmConvert();
        frmConvert = Convert;
        Main->show();
        // Clicks need a window that is on screen. If this fails, the test body is skipped but
        // TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    }
    void TearDown() override {
        delete Convert;
        frmConvert = nullptr;
        delete Main;
        frmMain = nullptr;
    }

    std::string Path(const std::string& Name) const { return Dir.Path(Name); }
    // Decodes the path as UTF-8, so a name with other bytes does not survive; use Path() for
    // those.
    QString QPath(const std::string& Name) const { return QString::fromStdString(Dir.Path(Name)); }
    void Write(const std::string& Name, const TBytes& Bytes) const { WriteFile(Dir.Path(Name), Bytes); }

    // Shows the scratch folder in the list, as a click in the tree would.
    void ShowFolder() { Main->stvFolders->SetPath(Dir.Path()); }

    // The assertion leaves only this function, so a caller carries on after a missing item.
    void ClickItem(const std::string& Caption, Qt::KeyboardModifiers Modifiers = {}) {
        platform::TListItem* Item = Main->slvList->FindCaption(0, Caption);
        ASSERT_NE(Item, nullptr) << Caption << " is not in the list";
        const QModelIndex Index = Main->slvList->model()->index(Item->Index(), 0);
        // Scroll before asking for the rectangle: visualRect() is relative to the viewport and
        // changes with scrolling, and a click outside the viewport would miss the item.
        Main->slvList->scrollTo(Index);
        const QRect Rect = Main->slvList->visualRect(Index);
        QTest::mouseClick(Main->slvList->viewport(), Qt::LeftButton, Modifiers, Rect.center());
    }

    // A plain click on the first, Ctrl-clicks on the others.
    void SelectItems(std::initializer_list<std::string> Captions) {
        // Ctrl-click toggles, so a caption given twice after the first would end up unselected.
        bool First = true;
        for (const auto& Caption : Captions) {
            ClickItem(Caption, First ? Qt::KeyboardModifiers() : Qt::ControlModifier);
            First = false;
        }
    }

    // A disabled button ignores the click without failing the test, so assert isEnabled() first
    // where that matters.
    void Click(QWidget* Button) { QTest::mouseClick(Button, Qt::LeftButton); }

    // Everything a batch takes away and gives back.
    ::testing::AssertionResult WindowRestored() const {
        if (!Main->stvFolders->isEnabled() || !Main->slvList->isEnabled() || !Main->plnButtons->isEnabled())
            return ::testing::AssertionFailure() << "a control stayed disabled";
        if (Main->plnButtons->isHidden() || Main->Panel1->isHidden() || Main->Panel2->isHidden())
            return ::testing::AssertionFailure() << "a panel stayed hidden";
        if (!Main->plnInfo->isHidden())
            return ::testing::AssertionFailure() << "the progress panel stayed shown";
        return ::testing::AssertionSuccess();
    }

    // Outlives both windows, since TearDown deletes them before the fixture's members are
    // destroyed.
    TScratchDir Dir;
    TfrmMain* Main = nullptr;
    TfrmConvert* Convert = nullptr;
};

} // namespace testsupport
