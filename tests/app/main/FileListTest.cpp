// The file list as the user drives it: the filter typed into its edit, the refresh button, and dragging
// entries over the list.
#include "MainWindowTestSupport.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace maintest {
namespace {

class FileListTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        for (const char* Name : {"a.tex", "a.TEX", "abc", "ac", "abbc", "abcd", "x.tg", "x.tga"})
            Write(Name, {1, 2, 3});
        MakeFolder("sub");
        MakeFolder("dir.tex");
        Open();
        // Counts the entries the filter is asked about, around the window's own handler.
        const platform::TAddFolderEvent Own = Form->slvList->OnAddFolder;
        Form->slvList->OnAddFolder = [this, Own](platform::TObject* Sender, platform::TShellFolder* Folder,
                                                 bool& CanAdd) {
            ++Asked;
            Own(Sender, Folder, CanAdd);
        };
    }

    // Replaces the filter text as a user does: select all, delete, type.
    void TypeFilter(const QString& Text) {
        QTest::keyClick(Form->edtFilter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Form->edtFilter, Qt::Key_Delete);
        QTest::keyClicks(Form->edtFilter, Text);
    }

    static constexpr int Entries = 10;
    int Asked = 0;
};

struct TFilterCase {
    const char* Filter;
    QStringList Listed; // sorted
};

TEST_F(FileListTest, TheFilterDecidesWhichFilesAreListedAndFoldersAlwaysAre) {
    const TFilterCase Cases[] = {
        {"*.*", {"a.TEX", "a.tex", "dir.tex", "sub", "x.tg", "x.tga"}},
        {"*", {"a.TEX", "a.tex", "abbc", "abc", "abcd", "ac", "dir.tex", "sub", "x.tg", "x.tga"}},
        {"", {"dir.tex", "sub"}},
        {"*.tex", {"a.tex", "dir.tex", "sub"}},
        {"tex", {"dir.tex", "sub"}},
        {"a?c", {"abc", "dir.tex", "sub"}},
        {"a*c", {"abbc", "abc", "ac", "dir.tex", "sub"}},
        {"abc*", {"abc", "abcd", "dir.tex", "sub"}},
        {"abc**", {"abcd", "dir.tex", "sub"}},
    };
    EXPECT_EQ(Captions(), Cases[0].Listed) << "as the window opens";
    for (const TFilterCase& C : Cases) {
        TypeFilter(QString::fromLatin1(C.Filter));
        EXPECT_EQ(Captions(), C.Listed) << "filter \"" << C.Filter << '"';
    }
}

// Each keystroke lists the folder anew, exactly once.
TEST_F(FileListTest, EachKeystrokeRelistsTheFolderOnce) {
    TypeFilter("*.tg");
    EXPECT_EQ(Captions(), QStringList({"dir.tex", "sub", "x.tg"}));
    Asked = 0;
    QTest::keyClick(Form->edtFilter, Qt::Key_A);
    EXPECT_EQ(Form->edtFilter->Text(), "*.tga");
    EXPECT_EQ(Captions(), QStringList({"dir.tex", "sub", "x.tga"}));
    EXPECT_EQ(Asked, Entries);
    QTest::keyClick(Form->edtFilter, Qt::Key_Backspace);
    EXPECT_EQ(Captions(), QStringList({"dir.tex", "sub", "x.tg"}));
    EXPECT_EQ(Asked, 2 * Entries);
}

TEST_F(FileListTest, RefreshListsWhatIsNowInTheFolder) {
    Write("new.tex", {0});
    std::filesystem::remove(PathOf("x.tg"));
    EXPECT_EQ(Row("new.tex"), -1);
    Asked = 0;
    QTest::mouseClick(Form->btnRefresh, Qt::LeftButton);
    EXPECT_EQ(Asked, Entries);
    EXPECT_GE(Row("new.tex"), 0);
    EXPECT_EQ(Row("x.tg"), -1);
    // The access key presses it too (the button shows itself pressed for a moment first).
    Write("newer.tex", {0});
    QTest::keyClick(Form->btnRegisterExt, Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(Row("newer.tex") >= 0);
    // Tabbed to from the filter, Return presses it; in the filter itself Return presses nothing.
    Write("newest.tex", {0});
    Form->edtFilter->setFocus();
    QTest::keyClick(Form->edtFilter, Qt::Key_Return);
    EXPECT_EQ(Row("newest.tex"), -1);
    QTest::keyClick(Form->edtFilter, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Form->btnRefresh);
    QTest::keyClick(Form->btnRefresh, Qt::Key_Return);
    EXPECT_GE(Row("newest.tex"), 0);
}

// A drag over the list is accepted from anywhere; the drop changes nothing.
TEST_F(FileListTest, DragsOverTheListAreAcceptedAndDropsChangeNothing) {
    const QStringList Before = Captions();
    const auto EntriesBefore = Dir.Entries();
    auto* Data = new QMimeData();
    Data->setUrls({QUrl::fromLocalFile(QPathOf("a.tex")), QUrl::fromLocalFile(QPathOf("sub"))});
    QWidget* Viewport = Form->slvList->viewport();
    const QPoint At = Form->slvList->visualRect(Form->slvList->model()->index(Row("sub"), 0)).center();
    const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;

    QDragEnterEvent Enter(At, Actions, Data, Qt::LeftButton, {});
    QApplication::sendEvent(Viewport, &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    for (const QPoint& Over : {At, QPoint(1, 1), QPoint(Viewport->width() - 2, Viewport->height() - 2)}) {
        QDragMoveEvent Move(Over, Actions, Data, Qt::LeftButton, {});
        QApplication::sendEvent(Viewport, &Move);
        EXPECT_TRUE(Move.isAccepted()) << Over.x() << "," << Over.y();
    }
    QDropEvent Drop(QPointF(At), Qt::MoveAction, Data, Qt::LeftButton, {});
    QApplication::sendEvent(Viewport, &Drop);
    EXPECT_NE(Drop.dropAction(), Qt::MoveAction);
    delete Data;

    EXPECT_EQ(Captions(), Before);
    EXPECT_EQ(Dir.Entries(), EntriesBefore);
    EXPECT_TRUE(Boxes.Texts.empty());
}

} // namespace
} // namespace maintest
