// The folder tree and the file list over temporary folders, driven by real mouse and key events.
#include "ShellControls.h"
#include "ModalHelpers.h"
#include "Shell.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>
#include <algorithm>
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

// Entries named with a trailing "/" become folders, the others files holding their own name.
void MakeEntries(const QString& Root, const QStringList& Entries) {
    // Entries are made in the order given, so a folder has to stand before the files inside it, as
    // in "sub/", "sub/x".
    for (const QString& Entry : Entries) {
        const QString Path = Root + "/" + Entry;
        if (Entry.endsWith('/')) {
            ASSERT_TRUE(QDir().mkpath(Path)) << Path.toStdString();
        } else {
            QFile File(Path);
            ASSERT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
            // The content records the name a file was created under, which lets a test tell a
            // renamed file from a new one. The file is closed when File goes out of scope.
            File.write(Entry.toUtf8());
        }
    }
}

QByteArray Contents(const QString& Path) {
    QFile File(Path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

QStringList Captions(TShellListView& List) {
    QStringList Result;
    for (int Index = 0; Index < List.ItemCount(); ++Index)
        Result << List.Item(Index)->Caption();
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
        ASSERT_TRUE(Dir.isValid());
        // Cleaned once here, since the tests compare paths as plain strings.
        Root = QDir::cleanPath(Dir.path());
        Host = std::make_unique<QWidget>();
        Host->resize(760, 420);
        // Host owns both controls as their parent widget; the raw pointers are valid only until
        // Host is reset.
        Tree = new TShellTreeView(Host.get());
        Tree->setGeometry(0, 0, 240, 420);
        List = new TShellListView(Host.get());
        List->setGeometry(240, 0, 520, 420);
        Tree->SetShellListView(List);
        List->SetPath(Root); // not the real home folder
        Host->show();
        // Mouse positions are computed from the items' laid-out rectangles, so the window has to
        // be up before a test clicks.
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

    void ShowFolder(const QStringList& Entries, const QString& Sub = {}) {
        MakeEntries(Root, Entries);
        // The entries must be on disk first, because the list reads the folder during this call
        // and does not pick up later additions by itself.
        List->SetPath(Sub.isEmpty() ? Root : Root + "/" + Sub);
    }

    // Declared before Host, so it is destroyed after it even if Host is still set by then.
    QTemporaryDir Dir;
    QString Root;
    std::unique_ptr<QWidget> Host;
    TShellTreeView* Tree = nullptr;
    TShellListView* List = nullptr;
    std::vector<TSeen> Seen;
};

TEST_F(ShellControls, AsksForEveryVisibleEntryOnEveryFill) {
    MakeEntries(Root, {"b.txt", "A.tex", "noext", "sub/", ".hidden", ".hiddendir/"});
    struct TAsked {
        QString Path, Name;
        bool IsFolder;
    };
    std::vector<TAsked> Asked;
    List->OnAddFolder = [&](TObject* Sender, TShellFolder* Folder, bool& CanAdd) {
        EXPECT_EQ(Sender, List);
        EXPECT_TRUE(CanAdd);
        Asked.push_back({Folder->PathName(), Folder->DisplayName(), Folder->IsFolder()});
        CanAdd = false; // must not leak into the next entry
    };
    // Fills by path, by refresh and by the same path with a trailing separator. All three must ask
    // about the same entries again, although the handler refused every one of them the time
    // before.
    for (int Fill = 0; Fill < 3; ++Fill) {
        Asked.clear();
        if (Fill == 0)
            List->SetPath(Root);
        else if (Fill == 1)
            List->Refresh();
        else
            List->SetPath(Root + "/"); // the folder part of a path keeps its separator
        // Six entries were made; the two whose names start with a dot are not offered to the
        // handler.
        ASSERT_EQ(Asked.size(), 4u) << "fill " << Fill;
        // Sorted because this test makes no claim about the order of asking.
        std::sort(Asked.begin(), Asked.end(), [](const TAsked& A, const TAsked& B) { return A.Name < B.Name; });
        const QStringList Names{"A.tex", "b.txt", "noext", "sub"};
        for (size_t Index = 0; Index < Asked.size(); ++Index) {
            EXPECT_EQ(Asked[Index].Name, Names[static_cast<int>(Index)]);
            // In the third round this also shows that the trailing separator does not lead to a
            // doubled slash.
            EXPECT_EQ(Asked[Index].Path, Root + "/" + Names[static_cast<int>(Index)]);
            EXPECT_EQ(Asked[Index].IsFolder, Names[static_cast<int>(Index)] == "sub");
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

TEST_F(ShellControls, HandlerDecidesAnewOnEveryRefresh) {
    // Captured by reference, so changing it later changes what the installed handler lets through.
    QString Suffix = ".tex";
    List->OnAddFolder = [&](TObject*, TShellFolder* Folder, bool& CanAdd) {
        // The handler only ever clears CanAdd and relies on it coming in as true. Folders pass
        // whatever their name, so "dir.tga" stays under both suffixes.
        if (!Folder->IsFolder() && !Folder->DisplayName().endsWith(Suffix))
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
    // Depth counts the handler calls running inside one another, and Deepest keeps the largest
    // value seen.
    int Depth = 0, Deepest = 0;
    List->OnChange = [&](TObject*, TListItem* Item, TItemChange Change) {
        Seen.push_back(Observe(Item, Change));
        // Ends the nesting: a report for an item without focus, or with nothing left selected,
        // drops nothing further.
        if (Change != ctState || !Item || !Item->Focused() || List->SelCount() == 0)
            return;
        ++Depth;
        Deepest = std::max(Deepest, Depth);
        Tried << List->Selected()->Caption();
        if (List->Selected()->Caption().startsWith("bad"))
            List->SetItemIndex(-1);
        --Depth;
    };
    // Selecting without focusing keeps the handler at its early return, so all three items can be
    // selected without a drop.
    List->Item(0)->SetSelected(true);
    List->Item(1)->SetSelected(true);
    List->Item(2)->SetSelected(true);
    Seen.clear();
    List->Item(0)->SetFocused(true);
    // Focusing item 0 tries "bad1" and drops it. That nested report still concerns the focused
    // item 0, so "bad2" is tried and dropped too. The report for item 1, which has no focus, ends
    // the chain before "good" is tried.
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
    // Item 2 reports first but has no focus, so nothing is tried. Item 0 then reports, is tried
    // and dropped, and the nested report finds a count of 0 and stops.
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
    // Fixes the positions the table below counts on: "dir" is 0 and "b.tex" is 4.
    ASSERT_EQ(Captions(*List), (QStringList{"dir", "a.tex", "a.tex.bak", "B.TEX", "b.tex"}));
    struct TCase {
        int Start;
        QString Caption;
        int Expected;
    };
    // The start is included, so "a.tex" is found from 1 but not from 2. Case matters: "b.tex" is 4
    // and "B.TEX" is 3. A negative start searches from the beginning, while a start past the end
    // or an empty caption finds nothing.
    const TCase Cases[] = {
        {0, "a.tex", 1},  {1, "a.tex", 1}, {2, "a.tex", -1}, {0, "a.te", -1},  {0, "b.tex", 4}, {0, "B.TEX", 3},
        {4, "B.TEX", -1}, {0, "dir", 0},   {1, "dir", -1},   {-3, "a.tex", 1}, {0, "", -1},     {99, "dir", -1},
    };
    for (const TCase& Case : Cases) {
        TListItem* Found = List->FindCaption(Case.Start, Case.Caption);
        EXPECT_EQ(Found ? Found->Index() : -1, Case.Expected) << Case.Start << " " << Case.Caption.toStdString();
    }
}

TEST_F(ShellControls, RenameByTypingRenamesTheFileOnDisk) {
    ShowFolder({"a.txt", "b.txt"});
    Record();
    Click(0);
    Seen.clear();
    QLineEdit* Editor = OpenEditor();
    ASSERT_NE(Editor, nullptr);
    // Makes the typing replace the whole name, whatever part the editor selected when it opened.
    Editor->selectAll();
    QTest::keyClicks(Editor, "c.txt");
    QTest::keyClick(Editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor hands its text over once the key is through
    EXPECT_EQ(List->Item(0)->Caption(), "c.txt");
    EXPECT_EQ(List->Folder(0)->PathName(), Root + "/c.txt");
    // The content is still the old name, so the file itself was renamed and not written anew.
    EXPECT_EQ(Contents(Root + "/c.txt"), "a.txt");
    EXPECT_FALSE(QFile::exists(Root + "/a.txt"));
    ASSERT_FALSE(Seen.empty());
    // Only the first report is pinned down; the item keeps its position, selection and focus.
    EXPECT_EQ(Seen.front(), (TSeen{0, ctText, true, true, 1, 0}));
}

// Names that cannot be taken leave the entry, its caption and every file on disk as they were.
TEST_F(ShellControls, RefusedRenameKeepsTheOldCaption) {
    ShowFolder({"a.txt", "b.txt", "sub/"});
    Record();
    // Names already taken by a file and by a folder, names with a separator, an empty one and the
    // two dot names.
    const QString Refused[] = {"b.txt", "sub", "x/y", "../a.txt", "", ".", ".."};
    for (const QString& Name : Refused) {
        List->SetItemIndex(1); // a.txt
        List->setFocus();
        Seen.clear();
        QLineEdit* Editor = OpenEditor();
        ASSERT_NE(Editor, nullptr) << Name.toStdString();
        Editor->selectAll();
        // Typing an empty string would send no key at all, so the selected text is deleted
        // instead.
        if (Name.isEmpty())
            QTest::keyClick(Editor, Qt::Key_Delete);
        else
            QTest::keyClicks(Editor, Name);
        QTest::keyClick(Editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor hands its text over once the key is through
        EXPECT_EQ(List->Item(1)->Caption(), "a.txt") << Name.toStdString();
        EXPECT_EQ(Contents(Root + "/a.txt"), "a.txt") << Name.toStdString();
        EXPECT_EQ(Contents(Root + "/b.txt"), "b.txt") << Name.toStdString();
        EXPECT_TRUE(QFileInfo(Root + "/sub").isDir());
        for (const TSeen& Each : Seen)
            EXPECT_NE(Each.Change, ctText) << Name.toStdString();
    }
    // Counts what is in the folder, so neither a stray entry nor a lost one goes unnoticed.
    EXPECT_EQ(QDir(Root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(ShellControls, TreePathFillsListBeforeReturningAndRefusesNonFolders) {
    MakeEntries(Root, {"one/", "one/two/", "one/two/x.tex", "file.tex"});
    Tree->SetPath(Root + "/one/two/");
    // The trailing slash is dropped from the reported path.
    EXPECT_EQ(Tree->Path(), Root + "/one/two");
    EXPECT_EQ(List->Path(), Root + "/one/two");
    EXPECT_EQ(Captions(*List), QStringList{"x.tex"});
    auto* Model = qobject_cast<const QFileSystemModel*>(Tree->model());
    ASSERT_NE(Model, nullptr);
    // Asks the model for the node the tree really shows as current, and not just for the path it
    // reports.
    EXPECT_EQ(Model->filePath(Tree->currentIndex()), Root + "/one/two");
    EXPECT_TRUE(Tree->isExpanded(Tree->currentIndex().parent()));

    // A hidden folder asked for by path is taken all the same, by the tree as by the list.
    MakeEntries(Root, {".hid/", ".hid/h.tex"});
    Tree->SetPath(Root + "/.hid");
    EXPECT_EQ(Captions(*List), QStringList{"h.tex"});
    EXPECT_EQ(Tree->Path(), Root + "/.hid");
    EXPECT_EQ(Model->filePath(Tree->currentIndex()), Root + "/.hid");
    // Leaves a folder with one known file on show, so the refused paths below have a definite
    // state to preserve.
    Tree->SetPath(Root + "/one/two");

    // A missing entry, a file, and a file with a trailing slash, which must not let it pass for a
    // folder.
    const QString Invalid[] = {Root + "/missing", Root + "/file.tex", Root + "/one/two/x.tex/"};
    for (const QString& Path : Invalid) {
        EXPECT_THROW(Tree->SetPath(Path), EInvalidPath) << Path.toStdString();
        EXPECT_THROW(List->SetPath(Path), EInvalidPath) << Path.toStdString();
        EXPECT_EQ(List->Path(), Root + "/one/two");
        EXPECT_EQ(Tree->Path(), Root + "/one/two");
        EXPECT_EQ(List->ItemCount(), 1);
    }
}

TEST_F(ShellControls, TreeFollowsTheListAndTheListFollowsTheTree) {
    MakeEntries(Root, {"left/", "left/l.txt", "right/", "right/r.txt"});
    List->SetPath(Root + "/left");
    EXPECT_EQ(Tree->Path(), Root + "/left");
    auto* Model = qobject_cast<const QFileSystemModel*>(Tree->model());
    EXPECT_EQ(Model->filePath(Tree->currentIndex()), Root + "/left");

    // A click on a node of the tree shows that folder in the list (the tree loads the node lazily).
    Tree->SetPath(Root);
    QModelIndex Right;
    // QFileSystemModel reads folders in the background, so the node has no valid index or visible
    // rectangle at first. The index is looked up again on each try.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Right = Model->index(Root + "/right");
        return Right.isValid() && !Tree->visualRect(Right).isEmpty();
    }));
    Tree->scrollTo(Right);
    // The rectangle is asked for after scrolling, since scrolling moves it.
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualRect(Right).center());
    EXPECT_EQ(List->Path(), Root + "/right");
    EXPECT_EQ(Captions(*List), QStringList{"r.txt"});

    // A right click selects the node it hits.
    Tree->SetPath(Root);
    // Going back to the root first took the list away from "right", so a change caused by the
    // right click can be seen.
    QModelIndex Left;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Left = Model->index(Root + "/left");
        return Left.isValid() && !Tree->visualRect(Left).isEmpty();
    }));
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
    // The file goes first, because entering the folder replaces the entries and index 1 would no
    // longer be "doc.txt".
    DoubleClick(1);
    EXPECT_EQ(Opened, QStringList{"open " + Root + "/doc.txt"});
    EXPECT_EQ(List->Path(), Root);

    DoubleClick(0);
    EXPECT_EQ(List->Path(), Root + "/sub");
    EXPECT_EQ(Tree->Path(), Root + "/sub");
    EXPECT_EQ(Captions(*List), QStringList{"inner.txt"});
    // Entering the folder did not go through the hook; the one call is still that for the file.
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(ShellControls, DragOverAsksTheHandlerAndDropChangesNothing) {
    ShowFolder({"in.txt"});
    // A second folder as the source, so a file copied or moved by the drop would show up in the
    // list's own folder.
    QTemporaryDir Other;
    MakeEntries(Other.path(), {"out.txt"});
    struct TAsked {
        TDragState State;
        int X, Y;
    };
    std::vector<TAsked> Asked;
    bool Answer = true;
    List->OnDragOver = [&](TObject* Sender, TObject*, int X, int Y, TDragState DragState, bool& Accept) {
        EXPECT_EQ(Sender, List);
        // Accept comes in as true each time, even after the handler refused the event before.
        EXPECT_TRUE(Accept);
        Asked.push_back({DragState, X, Y});
        Accept = Answer;
    };
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Other.path() + "/out.txt")});
    const QPoint Where = At(0);
    for (bool Accepting : {true, false}) {
        Answer = Accepting;
        Asked.clear();
        QDragEnterEvent Enter(Where, Qt::MoveAction | Qt::CopyAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(List->viewport(), &Enter);
        EXPECT_EQ(Enter.isAccepted(), Accepting);
        // The shifted position shows that the handler gets the coordinates of this event in the
        // viewport, not those of the entering one.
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
    EXPECT_EQ(Contents(Other.path() + "/out.txt"), "out.txt");
    // Reads the disk again, so a file that had arrived in the folder would appear.
    List->Refresh();
    EXPECT_EQ(Captions(*List), QStringList{"in.txt"});
}

// Pressing on an entry and moving the mouse starts a drag by itself, carrying the selected entries. (The
// offscreen platform ends a drag at once, so what the drag carried is read from the drag object it leaves.)
TEST_F(ShellControls, DraggingAnEntryStartsADragOfTheSelection) {
    ShowFolder({"a.txt", "b.txt", "c.txt"});
    Click(0);
    // Selects the first and the last entry with a gap between them, so the drag can be checked for
    // carrying neither too much nor too little.
    Click(2, Qt::ControlModifier);
    QTest::mousePress(List->viewport(), Qt::LeftButton, {}, At(2));
    // Qt's item view takes the first move as the beginning of a drag and starts it on a later one,
    // so two are sent. Each goes past the start distance: with a distance of 10 they land 15 and
    // 30 pixels from the press.
    for (int Step = 1; Step <= 2; ++Step)
        QTest::mouseMove(List->viewport(), At(2) + QPoint(Step * (QApplication::startDragDistance() + 5), 0));
    QTest::mouseRelease(List->viewport(), Qt::LeftButton, {}, At(2));
    const QList<QDrag*> Drags = List->findChildren<QDrag*>();
    ASSERT_EQ(Drags.size(), 1);
    // Both selected files in list order, without "b.txt" between them.
    EXPECT_EQ(Drags.front()->mimeData()->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(Root + "/a.txt"), QUrl::fromLocalFile(Root + "/c.txt")}));
    EXPECT_EQ(List->SelCount(), 2);
    EXPECT_EQ(Captions(*List), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

TEST(ShellControlsStart, ShowsTheHomeFolderAtStartWithHandlersAssignedAfterConstruction) {
    QTemporaryDir Home;
    MakeEntries(Home.path(), {"keep.tex", "drop.txt", "dir/"});
    const QByteArray OldHome = qgetenv("HOME");
    // Set before the controls are built, so that the real home folder is not the one they show.
    qputenv("HOME", Home.path().toUtf8());
    {
        // The inner block destroys the window and its controls before the variable is put back and
        // the temporary home is removed.
        QWidget Host;
        auto* Tree = new TShellTreeView(&Host);
        auto* List = new TShellListView(&Host);
        // Links the pair from the list's side, where the fixture links it from the tree's.
        List->SetShellTreeView(Tree);
        int Asked = 0;
        List->OnAddFolder = [&](TObject*, TShellFolder* Folder, bool& CanAdd) {
            ++Asked;
            CanAdd = Folder->IsFolder() || Folder->DisplayName().endsWith(".tex");
        };
        Host.show();
        // Not a fatal assertion: that would leave the test before the home variable is restored.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Host));
        // Three entries asked about once each: the home folder is filled a single time, after the
        // handler was assigned. A second fill would make it 6.
        EXPECT_EQ(Asked, 3);
        EXPECT_EQ(Captions(*List), (QStringList{"dir", "keep.tex"}));
        EXPECT_EQ(List->Path(), QDir::cleanPath(Home.path()));
        EXPECT_EQ(Tree->Path(), QDir::cleanPath(Home.path()));
        EXPECT_EQ(Tree->indentation(), 19);
        EXPECT_FALSE(Tree->rootIsDecorated());
    }
    qputenv("HOME", OldHome);
}

} // namespace
