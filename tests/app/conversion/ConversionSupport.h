// What the conversions must write, worked out here from the fixtures' own pixels without the program's
// readers or writers, and a driver for the main window: a folder shown in the list, items clicked, and a
// script that answers the modal boxes and dialogs one after the other.
#pragma once

#include "Dialogs.h"
#include "ModalHelpers.h"
#include "TexFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// How a TEX picture is expected to reach TGA: expanded to true colour, colour-mapped with its palette's
// colours, or as the alpha companion (colour-map entry i grey at the alpha of palette entry i).
enum class TTgaKind { TrueColor, ColorMapped, Companion };

// The TGA file that map Map of a TEX fixture made by MakeTex (same fillers) turns into.
inline TBytes ExpectedTgaOfTex(uint16_t Width, uint16_t Height, uint16_t Format, int Map, TTgaKind Kind,
                               const TTexPixelFiller& Pixel = DefaultTexPixel,
                               const TPaletteFiller& Palette = DefaultPaletteByte) {
    const auto W = static_cast<uint16_t>(TexMapWidth(Width, Map));
    const auto H = static_cast<uint16_t>(TexMapHeight(Height, Map));
    const auto Index = [&](int X, int Y) { return Pixel(Map, X, Y, 0); };
    switch (Kind) {
    case TTgaKind::Companion:
        return MakeTgaPalette(
            W, H, 24, [&](int E, int) { return Palette(E, 3); }, Index);
    case TTgaKind::ColorMapped:
        return MakeTgaPalette(W, H, 24, Palette, Index);
    case TTgaKind::TrueColor:
        break;
    }
    if (Format == 17 || Format == 18)
        return MakeTgaTrueColor(W, H, Format == 18, [&](int X, int Y, int C) { return Pixel(Map, X, Y, C); });
    // Palette entries are blue, green, red, alpha; the expanded pixel is red, green, blue, alpha.
    return MakeTgaTrueColor(W, H, Format == 14,
                            [&](int X, int Y, int C) { return Palette(Index(X, Y), C == 3 ? 3 : 2 - C); });
}

enum class TTgaSource { RGB, RGBA, Palette };

inline uint16_t TexFormatOfTga(TTgaSource Source) {
    return Source == TTgaSource::RGB ? 17 : Source == TTgaSource::RGBA ? 18 : 1;
}

inline TBytes MakeTgaFixture(TTgaSource Source, uint16_t Width, uint16_t Height) {
    return Source == TTgaSource::Palette ? MakeTgaPalette(Width, Height)
                                         : MakeTgaTrueColor(Width, Height, Source == TTgaSource::RGBA);
}

// The TEX file that a TGA fixture made by MakeTgaFixture turns into with the given header values and
// Maps maps: palette maps sample the last row and first column of each block, true-colour maps average it.
inline TBytes ExpectedTexOfTga(TTgaSource Source, uint16_t Width, uint16_t Height, uint16_t MipmapFlags,
                               uint16_t Unknown, uint32_t FlagBits, int Maps) {
    const auto Pixel = [Source](int Map, int X, int Y, int C) -> uint8_t {
        const int Q = 1 << (Map - 1);
        if (Source == TTgaSource::Palette)
            return DefaultTgaIndex(X * Q, Y * Q + Q - 1);
        uint64_t Sum = 0;
        for (int BY = 0; BY < Q; ++BY)
            for (int BX = 0; BX < Q; ++BX)
                Sum += DefaultTgaPixel(X * Q + BX, Y * Q + BY, C);
        return static_cast<uint8_t>(RoundHalfEven(Sum, uint64_t(Q) * uint64_t(Q)));
    };
    // 24-bit colour-map entries carry no alpha, so the palette's fourth bytes are 0.
    const auto Palette = [](int E, int C) -> uint8_t { return C < 3 ? DefaultPaletteByte(E, C) : 0; };
    return MakeTex(Width, Height, TexFormatOfTga(Source), MipmapFlags, Unknown, FlagBits, Maps, Pixel, Palette);
}

inline bool FileThere(const std::string& Path) {
    return std::filesystem::is_regular_file(Path);
}

// Byte-for-byte comparison that says where two files part.
inline ::testing::AssertionResult HoldsBytes(const std::string& Path, const TBytes& Expected) {
    if (!FileThere(Path))
        return ::testing::AssertionFailure() << Path << " was not written";
    const TBytes Actual = ReadFile(Path);
    if (Actual == Expected)
        return ::testing::AssertionSuccess();
    size_t At = 0;
    while (At < Actual.size() && At < Expected.size() && Actual[At] == Expected[At])
        ++At;
    auto Failure = ::testing::AssertionFailure();
    Failure << Path << ": " << Actual.size() << " bytes, expected " << Expected.size() << "; first difference at "
            << At;
    if (At < Actual.size() && At < Expected.size())
        Failure << " (" << int(Actual[At]) << " instead of " << int(Expected[At]) << ")";
    return Failure;
}

struct TModalSeen {
    QString Title;
    QString Text;
    QStringList Buttons; // captions, in the order the box lays them out
    bool Answered = false;
};

inline QStringList ButtonCaptions(QWidget* Modal) {
    QStringList Captions;
    if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
        // The button box knows the visual order; QMessageBox::buttons() does not.
        if (auto* Buttons = Box->findChild<QDialogButtonBox*>()) {
            QList<QAbstractButton*> List = Buttons->buttons();
            std::sort(List.begin(), List.end(), [](QAbstractButton* A, QAbstractButton* B) {
                return A->x() != B->x() ? A->x() < B->x() : A->y() < B->y();
            });
            for (auto* Button : List)
                Captions << Button->text();
            return Captions;
        }
    }
    for (auto* Button : Modal->findChildren<QAbstractButton*>())
        if (Button->isVisible() && !Button->text().isEmpty())
            Captions << Button->text();
    return Captions;
}

inline QString MessageText(QWidget* Modal) {
    if (auto* Box = qobject_cast<QMessageBox*>(Modal))
        return Box->text();
    return QString();
}

// Answers the modal widgets that open while it lives, in order, one step each; records every one it met.
// A modal that no step is left for is recorded unanswered and closed, so a test fails instead of hanging.
// The file dialogs come through the platform's hook, once they are up and have listed their folder; the
// other boxes are found from a timer.
class TModalScript : public QObject {
public:
    TModalScript() {
        // Every showing counts: the conversion dialog is one widget, hidden and shown again per file, and
        // that can happen between two polls.
        qApp->installEventFilter(this);
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
        // A step answers the boxes that open inside it (the overwrite question) itself, as it does when it
        // runs from the timer, which does not fire again while it runs.
        platform::SetFileDialogHookForTesting([this](QFileDialog& Dialog) {
            FServing = true;
            Serve(&Dialog);
            FServing = false;
            if (Dialog.isVisible()) {
                ++FLeftOpen;
                Dialog.reject();
            }
        });
    }
    ~TModalScript() override {
        platform::SetFileDialogHookForTesting(nullptr);
        FTimer.stop();
        qApp->removeEventFilter(this);
    }
    TModalScript(const TModalScript&) = delete;
    TModalScript& operator=(const TModalScript&) = delete;

    using TStep = std::function<void(QWidget* Modal)>;
    TModalScript& Then(TStep Step) {
        FSteps.push_back(std::move(Step));
        return *this;
    }

    const std::vector<TModalSeen>& Seen() const { return FSeen; }
    size_t StepsLeft() const { return FSteps.size(); }
    int Unexpected() const {
        return FLeftOpen +
               static_cast<int>(std::count_if(FSeen.begin(), FSeen.end(), [](const auto& S) { return !S.Answered; }));
    }
    // Texts of the boxes met, in order.
    QStringList Texts() const {
        QStringList Texts;
        for (const auto& S : FSeen)
            Texts << S.Text;
        return Texts;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show && Watched->isWidgetType())
            ++FShows[Watched];
        return false;
    }

private:
    void Poll() {
        QWidget* Modal = QApplication::activeModalWidget();
        if (FServing || !Modal || !Modal->isVisible() || qobject_cast<QFileDialog*>(Modal))
            return;
        const int Shows = FShows[Modal];
        for (const auto& [W, Count] : FHandled)
            if (W == Modal && Count == Shows)
                return;
        std::erase_if(FHandled, [Modal](const auto& H) { return !H.first || H.first == Modal; });
        FHandled.emplace_back(Modal, Shows);
        Serve(Modal);
    }

    void Serve(QWidget* Modal) {
        TModalSeen Seen{Modal->windowTitle(), MessageText(Modal), ButtonCaptions(Modal), !FSteps.empty()};
        FSeen.push_back(Seen);
        if (FSteps.empty()) {
            Modal->close();
            if (Modal->isVisible())
                if (auto* Dialog = qobject_cast<QDialog*>(Modal))
                    Dialog->reject();
            return;
        }
        TStep Step = std::move(FSteps.front());
        FSteps.pop_front();
        Step(Modal); // may open the next modal before it returns: the state above is settled already
    }

    QTimer FTimer;
    std::deque<TStep> FSteps;
    std::vector<std::pair<QPointer<QWidget>, int>> FHandled;
    std::map<QObject*, int> FShows;
    std::vector<TModalSeen> FSeen;
    int FLeftOpen = 0;
    bool FServing = false;
};

inline void ClickCaption(QWidget* Modal, const QString& Caption) {
    for (auto* Button : Modal->findChildren<QAbstractButton*>()) {
        if (Button->text() == Caption && Button->isVisible()) {
            QTest::mouseClick(Button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << Caption.toStdString() << " in the modal box";
    Modal->close();
}

inline TModalScript::TStep Press(const QString& Caption) {
    return [Caption](QWidget* Modal) { ClickCaption(Modal, Caption); };
}

// Closes the box as its title bar's close box would, without choosing a button.
inline TModalScript::TStep CloseBox() {
    return [](QWidget* Modal) { Modal->close(); };
}

// What a save dialog was opened with.
struct TFileDialogSeen {
    QString Directory;
    QString ProposedName;
    QStringList NameFilters;
};

// Takes the file dialog's proposal, then enters FileName (empty: keep the proposal) and presses Save; a
// null FileName cancels.
inline TModalScript::TStep AnswerFileDialog(std::optional<QString> FileName, TFileDialogSeen* Seen = nullptr) {
    return [FileName, Seen](QWidget* Modal) {
        auto* Dialog = qobject_cast<QFileDialog*>(Modal);
        if (!Dialog) {
            ADD_FAILURE() << "expected a file dialog, got " << Modal->metaObject()->className();
            Modal->close();
            return;
        }
        auto* NameEdit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (Seen) {
            Seen->Directory = Dialog->directory().absolutePath();
            Seen->ProposedName = NameEdit ? NameEdit->text() : QString();
            Seen->NameFilters = Dialog->nameFilters();
        }
        if (!FileName) {
            Dialog->reject();
            return;
        }
        if (!FileName->isEmpty())
            TypeFileName(*Dialog, *FileName);
        QPushButton* Accept = AcceptButton(*Dialog);
        if (!Accept || !Accept->isEnabled()) {
            ADD_FAILURE() << "the file dialog cannot be accepted";
            Dialog->reject();
            return;
        }
        QTest::mouseClick(Accept, Qt::LeftButton);
    };
}

} // namespace testsupport
