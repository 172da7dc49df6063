// The folder tree and the file list over temporary folders, driven by real mouse and key events.
#include "ShellControls.h"
#include "FileNames.h"
#include "ModalHelpers.h"
#include "OpenWatch.h"
#include "Shell.h"
#include "TexFixtures.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QtTest/QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace platform;

// Runs a linked folder tree and file list in a shown window over a temporary folder and checks
// captions, paths and the exact sequence of change reports. Tests create entries on disk, fill the
// list, then send mouse and key events or call the controls directly. Record installs a handler
// that adds a snapshot to Seen for each report; tests clear Seen between actions and compare it as
// a whole, so the number and order of reports matter as much as their content. The last test
// builds its own window, because it looks at what the controls show before anyone sets a path.
// Printers such as this one make failed comparisons readable.
void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Entries named with a trailing "/" become folders, the others files holding their own name. Names are
// bytes, so they go to the system as they are.
void MakeEntries(const std::string& Root, const std::vector<std::string>& Entries) {
    for (const std::string& Entry : Entries) {
        const std::string Path = Root + "/" + Entry;
        if (Entry.back() == '/') {
            std::error_code Failed;
            std::filesystem::create_directories(Path, Failed);
            ASSERT_FALSE(Failed) << Path;
        } else {
            std::ofstream File(Path, std::ios::binary);
            ASSERT_TRUE(File) << Path;
            File << Entry;
        }
    }
}

std::string Contents(const std::string& Path) {
    std::ifstream File(Path, std::ios::binary);
    return File ? std::string(std::istreambuf_iterator<char>(File), {}) : std::string("<missing>");
}

// The captions as the screen shows them; the names in these tests are text, so nothing is lost.
QStringList Captions(TShellListView& List) {
    QStringList Result;
    for (int Index = 0; Index < List.ItemCount(); ++Index)
        Result << QString::fromStdString(List.Item(Index)->Caption());
    return Result;
}

std::vector<std::string> Names(TShellListView& List) {
    std::vector<std::string> Result;
    for (int Index = 0; Index < List.ItemCount(); ++Index)
        Result.push_back(List.Item(Index)->Caption());
    return Result;
}

// What a handler saw at the moment a change was raised.
struct TSeen {
    int Index; // -1: no item
    TItemChange Change;
    bool Selected;
    bool Focused;
    // This and the next field describe the whole list, while the two flags above describe only the
    // reported item.
    int SelCount;
    int FirstSelected;

    // Compares all the fields, so one differing count is enough to fail a comparison of sequences.
    bool operator==(const TSeen&) const = default;
};

// GoogleTest finds this operator through the argument's type and uses it when a comparison of
// snapshots fails.
std::ostream& operator<<(std::ostream& Out, const TSeen& Seen) {
    return Out << "{item " << Seen.Index << ", change " << Seen.Change << ", sel " << Seen.Selected << ", foc "
               << Seen.Focused << ", count " << Seen.SelCount << ", first " << Seen.FirstSelected << "}";
}

// Shorthand for the common kind of report. With nothing selected the last two arguments are 0 and
// -1.
TSeen State(int Index, bool Selected, bool Focused, int SelCount, int FirstSelected) {
    return {Index, ctState, Selected, Focused, SelCount, FirstSelected};
}

// A window holding a linked tree and list, shown on the offscreen screen.
class ShellControls : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Dir.Path();
        Host = std::make_unique<QWidget>();
        Host->resize(760, 420);
        Tree = new TShellTreeView(Host.get());
        Tree->setGeometry(0, 0, 240, 420);
        List = new TShellListView(Host.get());
        List->setGeometry(240, 0, 520, 420);
        Tree->SetShellListView(List);
        List->SetPath(Root); // not the real home folder
        Host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
    }

    void TearDown() override {
        // The hook is not tied to the window, and a test's hook captures that test's locals, so it
        // must not stay for the next one.
        SetShellExecuteHookForTesting(nullptr);
        // Destroys the controls while the temporary folder still exists.
        Host.reset();
    }

    // Records every change with the state the list shows at that moment.
    void Record() {
        // Replaces whatever handler was set, which some tests use to swap a throwing handler for a
        // recording one.
        List->OnChange = [this](TObject* Sender, TListItem* Item, TItemChange Change) {
            EXPECT_EQ(Sender, List);
            Seen.push_back(Observe(Item, Change));
        };
    }

    // Turns a report into a snapshot and checks on the way that the list is consistent at that
    // very moment, in the middle of a change, and not only once things have settled.
    TSeen Observe(TListItem* Item, TItemChange Change) {
        // The counts the list answers must agree with its items, one by one.
        int Count = 0, First = -1;
        for (int Index = 0; Index < List->ItemCount(); ++Index)
            if (List->Item(Index)->Selected()) {
                ++Count;
                First = First < 0 ? Index : First;
            }
        EXPECT_EQ(List->SelCount(), Count);
        EXPECT_EQ(List->ItemIndex(), First);
        // With nothing selected First is -1, and both sides are null.
        EXPECT_EQ(List->Selected(), List->Item(First));
        // A report without an item becomes index -1 with both flags false; the null test comes
        // first in each expression.
        return {Item ? Item->Index() : -1, Change, Item && Item->Selected(), Item && Item->Focused(), Count, First};
    }

    // The centre of the item's rectangle in viewport coordinates, which is why the events go to
    // the viewport and not to the list.
    QPoint At(int Index) { return List->visualRect(List->model()->index(Index, 0)).center(); }

    void Click(int Index, Qt::KeyboardModifiers Modifiers = {}) {
        QTest::mouseClick(List->viewport(), Qt::LeftButton, Modifiers, At(Index));
    }

    // As the window system reports it: press, release, double-click, release.
    void DoubleClick(int Index) {
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, At(Index));
        QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, At(Index));
        QTest::mouseRelease(List->viewport(), Qt::LeftButton, {}, At(Index));
    }

    // F2 opens the in-place editor of the focused item.
    QLineEdit* OpenEditor() {
        // A closed editor waits for deferred deletion and would still be among the children
        // searched below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // editors closed before
        QTest::keyClick(List, Qt::Key_F2);
        for (QLineEdit* Editor : List->viewport()->findChildren<QLineEdit*>())
            if (Editor->isVisible())
                return Editor;
        // Null when no editor opened; callers assert on it before typing.
        return nullptr;
    }

    void ShowFolder(const std::vector<std::string>& Entries, const std::string& Sub = {}) {
        MakeEntries(Root, Entries);
        List->SetPath(Sub.empty() ? Root : Root + "/" + Sub);
    }

    testsupport::TScratchDir Dir;
    std::string Root;
    std::unique_ptr<QWidget> Host;
    TShellTreeView* Tree = nullptr;
    TShellListView* List = nullptr;
    std::vector<TSeen> Seen;
};

TEST_F(ShellControls, AsksForEveryVisibleEntryOnEveryFill) {
    MakeEntries(Root, {"b.txt", "A.tex", "noext", "sub/", ".hidden", ".hiddendir/"});
    struct TAsked {
        std::string Path, Name;
        bool IsFolder;
    };
    std::vector<TAsked> Asked;
    List->OnAddFolder = [&](TObject* Sender, TShellFolder* Folder, bool& CanAdd) {
        EXPECT_EQ(Sender, List);
        EXPECT_TRUE(CanAdd);
        Asked.push_back({Folder->PathName(), Folder->DisplayName(), Folder->IsFolder()});
        CanAdd = false; // must not leak into the next entry
    };
    for (int Fill = 0; Fill < 3; ++Fill) {
        Asked.clear();
        if (Fill == 0)
            List->SetPath(Root);
        else if (Fill == 1)
            List->Refresh();
        else
            List->SetPath(Root + "/"); // the folder part of a path keeps its separator
        ASSERT_EQ(Asked.size(), 4u) << "fill " << Fill;
        std::sort(Asked.begin(), Asked.end(), [](const TAsked& A, const TAsked& B) { return A.Name < B.Name; });
        const std::vector<std::string> Expected{"A.tex", "b.txt", "noext", "sub"};
        for (size_t Index = 0; Index < Asked.size(); ++Index) {
            EXPECT_EQ(Asked[Index].Name, Expected[Index]);
            EXPECT_EQ(Asked[Index].Path, Root + "/" + Expected[Index]);
            EXPECT_EQ(Asked[Index].IsFolder, Expected[Index] == "sub");
        }
        EXPECT_EQ(List->ItemCount(), 0);
    }
}

TEST_F(ShellControls, SortsFoldersFirstThenByNameIgnoringCase) {
    ShowFolder({"b", "a.txt", "A.txt", "Zdir/", "adir/", "10", "2", "_x"});
    // "10" comes before "2" because names are compared character by character, not as numbers.
    // "_x" before "A.txt" fits a comparison in lower case: the underscore has code 95, "a" has 97
    // and "A" has 65. Names equal apart from case fall back to a fixed order, upper case first.
    EXPECT_EQ(Captions(*List), (QStringList{"adir", "Zdir", "10", "2", "_x", "A.txt", "a.txt", "b"}));
    for (int Index = 0; Index < List->ItemCount(); ++Index) {
        // Item and Folder with the same index must speak of the same entry.
        EXPECT_EQ(List->Folder(Index)->PathName(), Root + "/" + List->Item(Index)->Caption());
        EXPECT_EQ(List->Folder(Index)->IsFolder(), Index < 2);
        EXPECT_EQ(List->Item(Index)->Index(), Index);
    }
    // Reading out of range gives null, unlike SetItemIndex, which throws.
    EXPECT_EQ(List->Item(List->ItemCount()), nullptr);
    EXPECT_EQ(List->Folder(-1), nullptr);
}

// Every item is as wide as the widest caption of the folder shown with room to spare, whatever the list
// measured before: after a refresh that adds a longer name, a rename, a filter that leaves only short
// names, and a larger font.
TEST_F(ShellControls, ItemsAreAsWideAsTheWidestCaptionShown) {
    const auto ItemWidth = [&] { return List->visualRect(List->model()->index(0, 0)).width(); };
    const auto Fits = [&](const QString& Widest) {
        const QFontMetrics Metrics(List->font());
        int Most = 0;
        for (int I = 0; I < List->ItemCount(); ++I)
            Most = std::max(Most, Metrics.horizontalAdvance(QString::fromStdString(List->Item(I)->Caption())));
        EXPECT_EQ(Most, Metrics.horizontalAdvance(Widest));
        // The icon and the text's margins besides the text itself.
        EXPECT_GT(ItemWidth(), Most + List->iconSize().width());
        return ItemWidth();
    };
    ShowFolder({"a.tex", "bb.tex"});
    const int Short = Fits("bb.tex");
    MakeEntries(Root, {"a much longer name than the others.tex"});
    List->Refresh();
    const int Long = Fits("a much longer name than the others.tex");
    EXPECT_GT(Long, Short);
    ASSERT_EQ(
        std::rename((Root + "/bb.tex").c_str(), (Root + "/an even longer name than the longest one was.tex").c_str()),
        0);
    List->Refresh();
    EXPECT_GT(Fits("an even longer name than the longest one was.tex"), Long);
    List->OnAddFolder = [](TObject*, TShellFolder* Entry, bool& CanAdd) { CanAdd = Entry->DisplayName().size() < 8; };
    List->Refresh();
    EXPECT_EQ(Fits("a.tex"), Short - (QFontMetrics(List->font()).horizontalAdvance("bb.tex") -
                                      QFontMetrics(List->font()).horizontalAdvance("a.tex")));
    QFont Larger = List->font();
    Larger.setPixelSize(Larger.pixelSize() > 0 ? Larger.pixelSize() * 2 : 24);
    List->setFont(Larger);
    List->Refresh();
    EXPECT_GT(Fits("a.tex"), Short);
}

TEST_F(ShellControls, HandlerDecidesAnewOnEveryRefresh) {
    std::string Suffix = ".tex";
    List->OnAddFolder = [&](TObject*, TShellFolder* Folder, bool& CanAdd) {
        if (!Folder->IsFolder() && !Folder->DisplayName().ends_with(Suffix))
            CanAdd = false;
    };
    ShowFolder({"a.tex", "b.tga", "c.tex", "dir.tga/", "e"});
    EXPECT_EQ(Captions(*List), (QStringList{"dir.tga", "a.tex", "c.tex"}));
    Suffix = ".tga";
    List->Refresh();
    EXPECT_EQ(Captions(*List), (QStringList{"dir.tga", "b.tga"}));
    // New entries on disk show up at the next refresh, not before.
    MakeEntries(Root, {"f.tga"});
    EXPECT_EQ(List->ItemCount(), 2);
    List->Refresh();
    EXPECT_EQ(Captions(*List), (QStringList{"dir.tga", "b.tga", "f.tga"}));
}

TEST_F(ShellControls, ErrorInFilterDuringProgramFillReachesCallerAndKeepsList) {
    ShowFolder({"a", "b", "sub/", "sub/x"});
    List->OnAddFolder = [](TObject*, TShellFolder*, bool&) { throw std::runtime_error("filter failed"); };
    EXPECT_THROW(List->SetPath(Root + "/sub"), std::runtime_error);
    // The path and the entries are replaced only once the filter has gone through, so a failed
    // fill leaves the list as it was before the call.
    EXPECT_EQ(List->Path(), Root);
    EXPECT_EQ(Captions(*List), (QStringList{"sub", "a", "b"}));
    // A refresh keeps the old entries in the same way.
    EXPECT_THROW(List->Refresh(), std::runtime_error);
    EXPECT_EQ(List->ItemCount(), 3);
}

TEST_F(ShellControls, ClicksRaiseChangeOncePerItemWithTheSelectionComplete) {
    ShowFolder({"f0", "f1", "f2", "f3", "f4"});
    Record();

    Click(1);
    // Gaining selection and focus in one click makes a single report, not two.
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(1, true, true, 1, 1)}));

    Seen.clear();
    Click(3, Qt::ControlModifier);
    // Item 1 loses the focus, item 3 gains focus and selection: each raised once, the first selected in
    // list order stays item 1.
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(1, true, false, 2, 1), State(3, true, true, 2, 1)}));
    EXPECT_EQ(List->SelCount(), 2);
    EXPECT_EQ(List->Selected(), List->Item(1));
    EXPECT_EQ(List->ItemIndex(), 1);
    EXPECT_EQ(List->ItemFocused(), List->Item(3));

    Seen.clear();
    Click(0);
    // Items that let go come first, as the system's list reports it.
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(1, false, false, 1, 0), State(3, false, false, 1, 0),
                                        State(0, true, true, 1, 0)}));

    Seen.clear();
    // The range runs from item 0, clicked before, to item 4. All five report: 0 loses the focus, 1
    // to 3 become selected and 4 gains both.
    Click(4, Qt::ShiftModifier);
    EXPECT_EQ(List->SelCount(), 5);
    ASSERT_EQ(Seen.size(), 5u);
    for (const TSeen& Each : Seen)
        EXPECT_EQ(Each.SelCount, 5) << Each; // never a selection half made

    Seen.clear();
    Click(2, Qt::ControlModifier); // Ctrl+click on a selected item deselects it
    EXPECT_FALSE(List->Item(2)->Selected());
    EXPECT_EQ(List->SelCount(), 4);
    // The deselected item still takes the focus. It comes last, after item 4, which only loses the
    // focus.
    EXPECT_EQ(Seen.back(), State(2, false, true, 4, 0));

    // A click on the item that is already the whole selection changes nothing and raises nothing.
    Click(1);
    // The click above may still change something; only the one after this line is under test.
    Seen.clear();
    Click(1);
    EXPECT_TRUE(Seen.empty());
}

TEST_F(ShellControls, KeyboardMovesSelectionAndRaisesChange) {
    ShowFolder({"f0", "f1", "f2"});
    // Done before Record, so this click leaves no snapshots.
    Click(0);
    Record();
    QTest::keyClick(List, Qt::Key_Down);
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(0, false, false, 1, 1), State(1, true, true, 1, 1)}));
    Seen.clear();
    QTest::keyClick(List, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(List->SelCount(), 3);
    // Item 1 was already selected and focused, so only its two neighbours report.
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(0, true, false, 3, 0), State(2, true, false, 3, 0)}));
}

// Each change the program makes raises OnChange before the call returns, and nothing when the state is
// already as asked.
TEST_F(ShellControls, ProgramChangesRaiseBeforeReturning) {
    ShowFolder({"f0", "f1", "f2", "f3"});
    Record();
    struct TStep {
        const char* What;
        std::function<void()> Change;
        std::vector<TSeen> Expected;
    };
    // The rows form one script, each starting from the state the row before left. After 2 and then
    // 0 are selected, index -1 drops only item 0 and leaves item 2, so its report shows a count of
    // 1 and a first selected item of 2. An empty list means the call must not raise anything.
    const std::vector<TStep> Steps{
        {"select 2", [&] { List->Item(2)->SetSelected(true); }, {State(2, true, false, 1, 2)}},
        {"select 2 again", [&] { List->Item(2)->SetSelected(true); }, {}},
        {"focus 2", [&] { List->Item(2)->SetFocused(true); }, {State(2, true, true, 1, 2)}},
        {"select 0", [&] { List->Item(0)->SetSelected(true); }, {State(0, true, false, 2, 0)}},
        {"item index -1 drops the first selected only",
         [&] { List->SetItemIndex(-1); },
         {State(0, false, false, 1, 2)}},
        {"item index 1 makes 1 the selection and focus",
         [&] { List->SetItemIndex(1); },
         {State(2, false, false, 1, 1), State(1, true, true, 1, 1)}},
        {"unfocus 1", [&] { List->Item(1)->SetFocused(false); }, {State(1, true, false, 1, 1)}},
        {"item index -1 again", [&] { List->SetItemIndex(-1); }, {State(1, false, false, 0, -1)}},
        {"item index -1 with nothing selected", [&] { List->SetItemIndex(-1); }, {}},
    };
    for (const TStep& Step : Steps) {
        Seen.clear();
        Step.Change();
        EXPECT_EQ(Seen, Step.Expected) << Step.What;
    }
    EXPECT_EQ(List->ItemIndex(), -1);
    EXPECT_EQ(List->Selected(), nullptr);
    EXPECT_EQ(List->ItemFocused(), nullptr);
    // With four items, 4 is one past the end. Of the negative values tried, -1 is accepted as
    // "none" and -2 is refused.
    EXPECT_THROW(List->SetItemIndex(4), std::out_of_range);
    EXPECT_THROW(List->SetItemIndex(-2), std::out_of_range);
}

TEST_F(ShellControls, ErrorInHandlerOfProgramChangeReachesCaller) {
    ShowFolder({"f0", "f1"});
    List->OnChange = [](TObject*, TListItem*, TItemChange) { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(List->Item(1)->SetSelected(true), std::runtime_error);
    // The change is made before it is reported and is not taken back when the handler throws.
    EXPECT_TRUE(List->Item(1)->Selected());
    // The failed report is not repeated by the next change.
    Record();
    List->Item(0)->SetSelected(true);
    // Only item 0 reports, with a count of 2 because item 1 is still selected.
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(0, true, false, 2, 0)}));
}

// A handler that drops the first selected item when it "fails to read" it: each drop raises the change
// again, nested, and the next selected item is tried, as the preview does for unreadable files.
TEST_F(ShellControls, HandlerMayChangeTheSelectionWhileItRuns) {
    ShowFolder({"bad1", "bad2", "good"});
    QStringList Tried;
    int Depth = 0, Deepest = 0;
    List->OnChange = [&](TObject*, TListItem* Item, TItemChange Change) {
        Seen.push_back(Observe(Item, Change));
        if (Change != ctState || !Item || !Item->Focused() || List->SelCount() == 0)
            return;
        ++Depth;
        Deepest = std::max(Deepest, Depth);
        Tried << QString::fromStdString(List->Selected()->Caption());
        if (List->Selected()->Caption().starts_with("bad"))
            List->SetItemIndex(-1);
        --Depth;
    };
    List->Item(0)->SetSelected(true);
    List->Item(1)->SetSelected(true);
    List->Item(2)->SetSelected(true);
    Seen.clear();
    List->Item(0)->SetFocused(true);
    EXPECT_EQ(Tried, (QStringList{"bad1", "bad2"}));
    EXPECT_EQ(Deepest, 2);
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(0, true, true, 3, 0), State(0, false, true, 2, 1),
                                        State(1, false, false, 1, 2)}));
    EXPECT_EQ(List->Selected(), List->Item(2));

    // The same through a user's click: the click on bad1 drops it again at once.
    Seen.clear();
    Tried.clear();
    Click(0);
    EXPECT_EQ(Tried, (QStringList{"bad1"}));
    EXPECT_EQ(List->SelCount(), 0);
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(2, false, false, 1, 0), State(0, true, true, 1, 0),
                                        State(0, false, true, 0, -1)}));
}

TEST_F(ShellControls, HandlerMayRefillTheListWhileItRuns) {
    ShowFolder({"f0", "f1", "f2", "sub/", "sub/inner"});
    // The folder "sub" sorts first, so index 3 is "f2". The click makes it the focus and the start
    // of the later range, before any handler is set.
    Click(3);
    int Calls = 0;
    List->OnChange = [&](TObject*, TListItem* Item, TItemChange Change) {
        Seen.push_back(Observe(Item, Change));
        // Only the first call refills; the refill raises a report itself, and that one must not
        // start another.
        if (++Calls == 1)
            List->SetPath(Root + "/sub");
    };
    // Raises for item 3 first (it lets go of the focus), then for 1 and 2; the first refills the list.
    Click(1, Qt::ShiftModifier);
    EXPECT_EQ(List->Path(), Root + "/sub");
    EXPECT_EQ(Captions(*List), QStringList{"inner"});
    EXPECT_EQ(List->SelCount(), 0);
    // The second report is the refill dropping the selection, which has no item to name. The
    // reports still due for items 1 and 2 are not delivered, as those entries are no longer shown.
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(3, true, false, 3, 1), State(-1, false, false, 0, -1)}));
    // An item pointer held across the refill stays usable.
    TListItem* Held = List->Item(0);
    List->SetPath(Root);
    // The held item now answers for the first position of the new content: "inner" before, "sub"
    // after.
    EXPECT_EQ(Held->Caption(), "sub");
}

TEST_F(ShellControls, RefreshThatDropsTheSelectionRaisesChangeWithoutItem) {
    ShowFolder({"f0", "f1"});
    Record();
    List->Refresh();
    EXPECT_TRUE(Seen.empty()) << "nothing was selected";
    Click(1);
    Seen.clear();
    List->Refresh();
    // The same files are listed again, but the selection is not carried over. Its loss is told
    // once for the whole list, without an item.
    EXPECT_EQ(Seen, (std::vector<TSeen>{State(-1, false, false, 0, -1)}));
    EXPECT_EQ(List->ItemFocused(), nullptr);
}

TEST_F(ShellControls, ErrorInHandlerOfUserClickReachesTheErrorBox) {
    ShowFolder({"f0", "f1"});
    List->OnChange = [](TObject*, TListItem*, TItemChange) { throw std::runtime_error("Broken handler"); };
    QString Shown;
    // Set up before the click, because the box opens while the click is being handled and would
    // otherwise wait for an answer.
    testsupport::AnswerNextModal([&](QWidget* Modal) {
        Shown = testsupport::ModalText(Modal);
        // Pressing a button answers a message box. Another kind of window is simply closed, so the
        // test fails on its text instead of hanging.
        if (auto* Box = qobject_cast<QMessageBox*>(Modal); Box && !Box->buttons().isEmpty())
            Box->buttons().first()->click();
        else
            Modal->close();
    });
    Click(1);
    EXPECT_EQ(Shown, "Broken handler");
    // As with a change made by the program, the selection stands although the handler threw.
    EXPECT_TRUE(List->Item(1)->Selected());
    Record();
    Click(0);
    // Item 1 letting go and item 0 taking over: the list goes on reporting normally after the
    // error.
    EXPECT_EQ(Seen.size(), 2u);
}

TEST_F(ShellControls, FindCaptionMatchesWholeCaptionsWithoutWrapping) {
    ShowFolder({"a.tex", "b.tex", "a.tex.bak", "B.TEX", "dir/"});
    ASSERT_EQ(Captions(*List), (QStringList{"dir", "a.tex", "a.tex.bak", "B.TEX", "b.tex"}));
    struct TCase {
        int Start;
        std::string Caption;
        int Expected;
    };
    const TCase Cases[] = {
        {0, "a.tex", 1},  {1, "a.tex", 1}, {2, "a.tex", -1}, {0, "a.te", -1},  {0, "b.tex", 4}, {0, "B.TEX", 3},
        {4, "B.TEX", -1}, {0, "dir", 0},   {1, "dir", -1},   {-3, "a.tex", 1}, {0, "", -1},     {99, "dir", -1},
    };
    for (const TCase& Case : Cases) {
        TListItem* Found = List->FindCaption(Case.Start, Case.Caption);
        EXPECT_EQ(Found ? Found->Index() : -1, Case.Expected) << Case.Start << " " << Case.Caption;
    }
}

TEST_F(ShellControls, RenameByTypingRenamesTheFileOnDisk) {
    ShowFolder({"a.txt", "b.txt"});
    Record();
    Click(0);
    Seen.clear();
    QLineEdit* Editor = OpenEditor();
    ASSERT_NE(Editor, nullptr);
    Editor->selectAll();
    QTest::keyClicks(Editor, "c.txt");
    QTest::keyClick(Editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor hands its text over once the key is through
    EXPECT_EQ(List->Item(0)->Caption(), "c.txt");
    EXPECT_EQ(List->Folder(0)->PathName(), Root + "/c.txt");
    EXPECT_EQ(Contents(Root + "/c.txt"), "a.txt");
    EXPECT_FALSE(std::filesystem::exists(Root + "/a.txt"));
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(Seen.front(), (TSeen{0, ctText, true, true, 1, 0}));
}

// Names that cannot be taken leave the entry, its caption and every file on disk as they were.
TEST_F(ShellControls, RefusedRenameKeepsTheOldCaption) {
    ShowFolder({"a.txt", "b.txt", "sub/"});
    Record();
    const QString Refused[] = {"b.txt", "sub", "x/y", "../a.txt", "", ".", ".."};
    for (const QString& Name : Refused) {
        List->SetItemIndex(1); // a.txt
        List->setFocus();
        Seen.clear();
        QLineEdit* Editor = OpenEditor();
        ASSERT_NE(Editor, nullptr) << Name.toStdString();
        Editor->selectAll();
        if (Name.isEmpty())
            QTest::keyClick(Editor, Qt::Key_Delete);
        else
            QTest::keyClicks(Editor, Name);
        QTest::keyClick(Editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor hands its text over once the key is through
        EXPECT_EQ(List->Item(1)->Caption(), "a.txt") << Name.toStdString();
        EXPECT_EQ(Contents(Root + "/a.txt"), "a.txt") << Name.toStdString();
        EXPECT_EQ(Contents(Root + "/b.txt"), "b.txt") << Name.toStdString();
        EXPECT_TRUE(std::filesystem::is_directory(Root + "/sub"));
        for (const TSeen& Each : Seen)
            EXPECT_NE(Each.Change, ctText) << Name.toStdString();
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root), {}), 3);
}

TEST_F(ShellControls, TreePathFillsListBeforeReturningAndRefusesNonFolders) {
    MakeEntries(Root, {"one/", "one/two/", "one/two/x.tex", "file.tex"});
    Tree->SetPath(Root + "/one/two/");
    EXPECT_EQ(Tree->Path(), Root + "/one/two");
    EXPECT_EQ(List->Path(), Root + "/one/two");
    EXPECT_EQ(Captions(*List), QStringList{"x.tex"});
    EXPECT_EQ(Tree->NodePath(Tree->currentIndex()), Root + "/one/two");
    EXPECT_TRUE(Tree->isExpanded(Tree->currentIndex().parent()));

    // A hidden folder asked for by path is taken all the same, by the tree as by the list.
    MakeEntries(Root, {".hid/", ".hid/h.tex"});
    Tree->SetPath(Root + "/.hid");
    EXPECT_EQ(Captions(*List), QStringList{"h.tex"});
    EXPECT_EQ(Tree->Path(), Root + "/.hid");
    EXPECT_EQ(Tree->NodePath(Tree->currentIndex()), Root + "/.hid");
    Tree->SetPath(Root + "/one/two");

    const std::string Invalid[] = {Root + "/missing", Root + "/file.tex", Root + "/one/two/x.tex/"};
    for (const std::string& Path : Invalid) {
        EXPECT_THROW(Tree->SetPath(Path), EInvalidPath) << Path;
        EXPECT_THROW(List->SetPath(Path), EInvalidPath) << Path;
        EXPECT_EQ(List->Path(), Root + "/one/two");
        EXPECT_EQ(Tree->Path(), Root + "/one/two");
        EXPECT_EQ(List->ItemCount(), 1);
    }
}

TEST_F(ShellControls, TreeFollowsTheListAndTheListFollowsTheTree) {
    MakeEntries(Root, {"left/", "left/l.txt", "right/", "right/r.txt"});
    List->SetPath(Root + "/left");
    EXPECT_EQ(Tree->Path(), Root + "/left");
    EXPECT_EQ(Tree->NodePath(Tree->currentIndex()), Root + "/left");

    // A click on a node of the tree shows that folder in the list.
    Tree->SetPath(Root);
    const QModelIndex Right = Tree->FindNode(Root + "/right");
    ASSERT_TRUE(Right.isValid());
    Tree->scrollTo(Right);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualRect(Right).center());
    EXPECT_EQ(List->Path(), Root + "/right");
    EXPECT_EQ(Captions(*List), QStringList{"r.txt"});

    // A right click selects the node it hits.
    Tree->SetPath(Root);
    const QModelIndex Left = Tree->FindNode(Root + "/left");
    ASSERT_TRUE(Left.isValid());
    Tree->scrollTo(Left);
    QTest::mouseClick(Tree->viewport(), Qt::RightButton, {}, Tree->visualRect(Left).center());
    EXPECT_EQ(List->Path(), Root + "/left");
    EXPECT_EQ(Tree->Path(), Root + "/left");
}

TEST_F(ShellControls, DoubleClickEntersFoldersAndOpensFiles) {
    ShowFolder({"sub/", "sub/inner.txt", "doc.txt"});
    QStringList Opened;
    SetShellExecuteHookForTesting([&](const QString& Verb, const QString& File) {
        Opened << Verb + " " + File;
        return true;
    });
    DoubleClick(1);
    EXPECT_EQ(Opened, QStringList{"open " + QString::fromStdString(Root) + "/doc.txt"});
    EXPECT_EQ(List->Path(), Root);

    DoubleClick(0);
    EXPECT_EQ(List->Path(), Root + "/sub");
    EXPECT_EQ(Tree->Path(), Root + "/sub");
    EXPECT_EQ(Captions(*List), QStringList{"inner.txt"});
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(ShellControls, DragOverAsksTheHandlerAndDropChangesNothing) {
    ShowFolder({"in.txt"});
    testsupport::TScratchDir Other;
    MakeEntries(Other.Path(), {"out.txt"});
    struct TAsked {
        TDragState State;
        int X, Y;
    };
    std::vector<TAsked> Asked;
    bool Answer = true;
    List->OnDragOver = [&](TObject* Sender, TObject*, int X, int Y, TDragState DragState, bool& Accept) {
        EXPECT_EQ(Sender, List);
        EXPECT_TRUE(Accept);
        Asked.push_back({DragState, X, Y});
        Accept = Answer;
    };
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Other.Path("out.txt")))});
    const QPoint Where = At(0);
    for (bool Accepting : {true, false}) {
        Answer = Accepting;
        Asked.clear();
        QDragEnterEvent Enter(Where, Qt::MoveAction | Qt::CopyAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(List->viewport(), &Enter);
        EXPECT_EQ(Enter.isAccepted(), Accepting);
        QDragMoveEvent Move(Where + QPoint(3, 1), Qt::MoveAction | Qt::CopyAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(List->viewport(), &Move);
        EXPECT_EQ(Move.isAccepted(), Accepting);
        ASSERT_EQ(Asked.size(), 2u);
        EXPECT_EQ(Asked[0].State, dsDragEnter);
        EXPECT_EQ(Asked[1].State, dsDragMove);
        EXPECT_EQ(QPoint(Asked[1].X, Asked[1].Y), Where + QPoint(3, 1));
    }
    QDropEvent Drop(Where, Qt::MoveAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(List->viewport(), &Drop);
    EXPECT_EQ(Drop.dropAction(), Qt::IgnoreAction) << "a source must never delete what it dragged here";
    EXPECT_EQ(Contents(Other.Path("out.txt")), "out.txt");
    List->Refresh();
    EXPECT_EQ(Captions(*List), QStringList{"in.txt"});
}

// Pressing on an entry and moving the mouse starts a drag by itself, carrying the selected entries. (The
// offscreen platform ends a drag at once, so what the drag carried is read from the drag object it leaves.)
TEST_F(ShellControls, DraggingAnEntryStartsADragOfTheSelection) {
    ShowFolder({"a.txt", "b.txt", "c.txt"});
    Click(0);
    Click(2, Qt::ControlModifier);
    QTest::mousePress(List->viewport(), Qt::LeftButton, {}, At(2));
    for (int Step = 1; Step <= 2; ++Step)
        QTest::mouseMove(List->viewport(), At(2) + QPoint(Step * (QApplication::startDragDistance() + 5), 0));
    QTest::mouseRelease(List->viewport(), Qt::LeftButton, {}, At(2));
    const QList<QDrag*> Drags = List->findChildren<QDrag*>();
    ASSERT_EQ(Drags.size(), 1);
    EXPECT_EQ(Drags.front()->mimeData()->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(Root + "/a.txt")),
                           QUrl::fromLocalFile(QString::fromStdString(Root + "/c.txt"))}));
    EXPECT_EQ(List->SelCount(), 2);
    EXPECT_EQ(Captions(*List), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

TEST(ShellControlsStart, ShowsTheHomeFolderAtStartWithHandlersAssignedAfterConstruction) {
    testsupport::TScratchDir Home;
    MakeEntries(Home.Path(), {"keep.tex", "drop.txt", "dir/"});
    const QByteArray OldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(Home.Path()));
    {
        QWidget Host;
        auto* Tree = new TShellTreeView(&Host);
        auto* List = new TShellListView(&Host);
        List->SetShellTreeView(Tree);
        int Asked = 0;
        List->OnAddFolder = [&](TObject*, TShellFolder* Folder, bool& CanAdd) {
            ++Asked;
            CanAdd = Folder->IsFolder() || Folder->DisplayName().ends_with(".tex");
        };
        Host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Host));
        EXPECT_EQ(Asked, 3);
        EXPECT_EQ(Captions(*List), (QStringList{"dir", "keep.tex"}));
        EXPECT_EQ(List->Path(), Home.Path());
        EXPECT_EQ(Tree->Path(), Home.Path());
        EXPECT_EQ(Tree->indentation(), 19);
        EXPECT_FALSE(Tree->rootIsDecorated());
    }
    qputenv("HOME", OldHome);
}

// A Latin-1 name and one that is no UTF-8 at all, as archives made elsewhere unpack them.
const std::string Latin1 = "caf\xE9.tex";
const std::string Broken = "x\xC3(\xFF.tex";
const std::string Latin1Folder = "d\xE9";

TEST_F(ShellControls, NamesAreTheBytesTheSystemGave) {
    MakeEntries(Root, {Latin1, Broken, Latin1Folder + "/", Latin1Folder + "/inner"});
    std::vector<std::string> Asked;
    List->OnAddFolder = [&](TObject*, TShellFolder* Folder, bool&) {
        Asked.push_back(Folder->DisplayName());
        EXPECT_EQ(Folder->PathName(), Root + "/" + Folder->DisplayName());
    };
    List->SetPath(Root);
    List->OnAddFolder = nullptr;
    std::sort(Asked.begin(), Asked.end());
    EXPECT_EQ(Asked, (std::vector<std::string>{Latin1, Latin1Folder, Broken}));
    EXPECT_EQ(Names(*List), (std::vector<std::string>{Latin1Folder, Latin1, Broken}));
    EXPECT_EQ(List->Folder(1)->PathName(), Root + "/" + Latin1);
    // The screen shows them decoded; the search goes by the bytes, not by what the screen shows.
    EXPECT_EQ(List->model()->index(1, 0).data().toString(), DisplayText(Latin1));
    EXPECT_EQ(List->FindCaption(0, Latin1), List->Item(1));
    EXPECT_EQ(List->FindCaption(0, NativeName(DisplayText(Latin1))), nullptr);

    Tree->SetPath(Root + "/" + Latin1Folder);
    EXPECT_EQ(List->Path(), Root + "/" + Latin1Folder);
    EXPECT_EQ(Tree->NodePath(Tree->currentIndex()), Root + "/" + Latin1Folder);
    EXPECT_EQ(Tree->currentIndex().data().toString(), DisplayText(Latin1Folder));
    EXPECT_EQ(Captions(*List), QStringList{"inner"});

    // Entering the folder by a double click goes by its bytes too.
    List->SetPath(Root);
    DoubleClick(0);
    EXPECT_EQ(List->Path(), Root + "/" + Latin1Folder);
    EXPECT_EQ(Tree->Path(), Root + "/" + Latin1Folder);
}

// The editor shows the decoded caption; handing it back untouched must not rename the file to it.
TEST_F(ShellControls, RenameKeepsANameThatIsNotTextWhenNothingWasTyped) {
    ShowFolder({Latin1});
    Click(0);
    Record();
    QLineEdit* Editor = OpenEditor();
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->text(), DisplayText(Latin1));
    QTest::keyClick(Editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Names(*List), std::vector<std::string>{Latin1});
    EXPECT_EQ(Contents(Root + "/" + Latin1), Latin1);
    for (const TSeen& Each : Seen)
        EXPECT_NE(Each.Change, ctText);

    // A typed name is text, and the file takes it.
    Editor = OpenEditor();
    ASSERT_NE(Editor, nullptr);
    Editor->selectAll();
    QTest::keyClicks(Editor, "plain.tex");
    QTest::keyClick(Editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Contents(Root + "/plain.tex"), Latin1);
    EXPECT_EQ(List->Folder(0)->PathName(), Root + "/plain.tex");
}

// Opening a file and dragging one hand it on as a file URL, which carries bytes that are not UTF-8.
TEST_F(ShellControls, AFileThatIsNotTextLeavesAsAFileUrlOfItsBytes) {
    ShowFolder({Latin1});
    QStringList Opened;
    SetShellExecuteHookForTesting([&](const QString& Verb, const QString& File) {
        Opened << Verb + " " + File;
        return true;
    });
    DoubleClick(0);
    const QString Url = QUrl::fromLocalFile(QString::fromStdString(Root)).toString(QUrl::FullyEncoded) + "/caf%E9.tex";
    EXPECT_EQ(Opened, QStringList{"open " + Url});

    std::unique_ptr<QMimeData> Data(List->model()->mimeData({List->model()->index(0, 0)}));
    ASSERT_EQ(Data->urls().size(), 1);
    EXPECT_EQ(Data->urls().front().toEncoded(), Url.toLatin1());
}

// Neither control opens an entry: named pipes whose reading would wait for ever are listed, selected and
// browsed, and nothing opens them, nor the files beside them (no icon or content type is worked out from
// what a file holds: an extension-less file is where a content sniffer would look).
TEST_F(ShellControls, EntriesWhoseReadingBlocksAreListedAndBrowsedWithoutBeingOpened) {
    MakeEntries(Root, {"sub/", "sub/deeper/", "plain.tex", "data", "sub/notes"});
    const std::vector<std::string> Pipes = {Root + "/pipe", Root + "/pipe.tex", Root + "/sub/pipe.tga",
                                            Root + "/" + Latin1};
    testsupport::TFifoWatch Watch(Pipes);
    ASSERT_TRUE(Watch.Made());
    testsupport::TOpenWatch Files(Root), SubFiles(Root + "/sub");
    ASSERT_TRUE(Files.Watching() && SubFiles.Watching());

    List->SetPath(Root);
    EXPECT_EQ(Captions(*List), (QStringList{"sub", DisplayText(Latin1), "data", "pipe", "pipe.tex", "plain.tex"}));
    for (int Index = 0; Index < List->ItemCount(); ++Index)
        Click(Index);
    Click(0, Qt::ShiftModifier);
    DoubleClick(0);
    EXPECT_EQ(Captions(*List), (QStringList{"deeper", "notes", "pipe.tga"}));
    Tree->SetPath(Root);
    Tree->expand(Tree->FindNode(Root + "/sub"));
    EXPECT_TRUE(Tree->FindNode(Root + "/sub/deeper").isValid());
    List->Refresh();
    Host->repaint(); // icons and captions are drawn
    // Qt's own file-system model works out content types on a thread of its own: time for any such
    // worker to do what it would (none should exist).
    QTest::qWait(200);
    EXPECT_EQ(Watch.Opened(), std::set<std::string>{});
    EXPECT_EQ(Files.Opened(), std::set<std::string>{});
    EXPECT_EQ(SubFiles.Opened(), std::set<std::string>{});
}

// The tree holds folders only, in the list's order, and reads a folder when it is opened or reached.
TEST_F(ShellControls, TheTreeHoldsFoldersOnlyAndReadsThemWhenReached) {
    MakeEntries(Root, {"b/", "A/", "c.txt", ".hid/", "b/inner/", "A/x/", "A/x/y/"});
    ASSERT_EQ(symlink((Root + "/b").c_str(), (Root + "/link").c_str()), 0);
    testsupport::TFifoWatch Watch({Root + "/pipe"});
    Tree->SetPath(Root);
    const QModelIndex Node = Tree->FindNode(Root);
    ASSERT_TRUE(Node.isValid());
    QStringList Children;
    for (int Row = 0; Row < Tree->model()->rowCount(Node); ++Row)
        Children << Tree->model()->index(Row, 0, Node).data().toString();
    EXPECT_EQ(Children, (QStringList{"A", "b", "link"})) << "a link to a folder is a folder";
    // Only what was opened or reached has been read.
    EXPECT_TRUE(Tree->FindNode(Root + "/A").isValid());
    EXPECT_FALSE(Tree->FindNode(Root + "/A/x").isValid());
    EXPECT_TRUE(Tree->model()->hasChildren(Tree->FindNode(Root + "/A")));
    Tree->expand(Tree->FindNode(Root + "/A"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Tree->FindNode(Root + "/A/x").isValid());
    EXPECT_FALSE(Tree->FindNode(Root + "/A/x/y").isValid());
    // A folder with no subfolders shows so once it has been read.
    Tree->SetPath(Root + "/b/inner");
    EXPECT_FALSE(Tree->model()->hasChildren(Tree->currentIndex()));
    EXPECT_EQ(Watch.Opened(), std::set<std::string>{});
}

// At start the tree leaves the home folder for the list to read and hand over; with no list showing, it
// reads the folder itself once it is up.
TEST(ShellControlsStart, TheTreeOpensTheHomeFolderWithOrWithoutTheListShowing) {
    testsupport::TScratchDir Home;
    MakeEntries(Home.Path(), {"one/", "two/", "file.tex"});
    const QByteArray OldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(Home.Path()));
    for (const bool ListShown : {true, false}) {
        QWidget Host;
        auto* Tree = new TShellTreeView(&Host);
        auto* List = new TShellListView(&Host);
        List->SetShellTreeView(Tree);
        List->setVisible(ListShown);
        Host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
        QCoreApplication::processEvents();
        const QModelIndex Node = Tree->FindNode(Home.Path());
        ASSERT_TRUE(Node.isValid()) << ListShown;
        EXPECT_TRUE(Tree->isExpanded(Node));
        EXPECT_EQ(Tree->model()->rowCount(Node), 2) << ListShown;
    }
    qputenv("HOME", OldHome);
}

bool ShowsCurrentNode(TShellTreeView& Tree) {
    const QRect Node = Tree.visualRect(Tree.currentIndex());
    return Tree.currentIndex().isValid() && !Node.isEmpty() && Tree.viewport()->rect().contains(Node);
}

// The selected folder is brought into view: at start, before the tree has its size, and whenever the list
// moves to another folder.
TEST(ShellControlsStart, TheTreeScrollsTheSelectedFolderIntoView) {
    testsupport::TScratchDir Scratch;
    std::vector<std::string> Many;
    for (int I = 0; I < 200; ++I)
        Many.push_back("f" + std::to_string(1000 + I) + "/");
    MakeEntries(Scratch.Path(), Many);
    const QByteArray OldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(Scratch.Path("f1150")));
    {
        QWidget Host;
        Host.resize(500, 300);
        auto* Tree = new TShellTreeView(&Host);
        Tree->setGeometry(0, 0, 150, 300);
        auto* List = new TShellListView(&Host);
        List->setGeometry(150, 0, 350, 300);
        List->SetShellTreeView(Tree);
        Host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
        EXPECT_EQ(Tree->NodePath(Tree->currentIndex()), Scratch.Path("f1150"));
        EXPECT_TRUE(ShowsCurrentNode(*Tree)) << "at start";

        for (const char* Far : {"f1010", "f1199", "f1100"}) {
            List->SetPath(Scratch.Path(Far));
            EXPECT_TRUE(ShowsCurrentNode(*Tree)) << Far;
        }
        // A tree laid out anew after it was told its folder (as the window's layout settles) keeps it in
        // view: scrolled down to, the folder is on the last row, which a smaller tree would leave out.
        List->SetPath(Scratch.Path("f1020"));
        List->SetPath(Scratch.Path("f1190"));
        Tree->resize(150, 100);
        EXPECT_TRUE(ShowsCurrentNode(*Tree)) << "after the tree was made smaller";
        // Once the user scrolls, a resize leaves the view where the user put it.
        QTest::keyClick(Tree, Qt::Key_Home);
        const int Top = Tree->verticalScrollBar()->value();
        Tree->resize(150, 280);
        EXPECT_EQ(Tree->verticalScrollBar()->value(), Top);
    }
    qputenv("HOME", OldHome);
}

} // namespace
