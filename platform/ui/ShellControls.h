// The folder tree and the file list over the file system, linked to each other.
//
// Linux has no shell desktop: the user's home folder stands for it. The tree's top node is the file system's
// root, so every folder is reached from it, and the home folder is selected and opened at start; the list
// shows the home folder until it is given another path.
//
// The list fills itself whenever its folder changes and whenever it is refreshed, raising OnAddFolder once
// for every entry (CanAdd true on entry; the entry is kept only if it is still true). Entries are sorted
// folders first, then by name. OnChange is raised for every change of an item's selection or focus, also
// at once when the program itself changes them (see Events.h for how errors travel).
//
// Paths and names are the bytes the system gave (see FileNames.h); the screen shows them decoded. Neither
// control opens or reads a file: they list folders and tell folders from files, nothing more, so a folder
// of named pipes, device files or files whose reading blocks (/proc) is browsed like any other.
#pragma once

#include "Events.h"

#include <QListView>
#include <QString>
#include <QTreeView>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TShellTreeView;
class TShellListView;
class ListModel;
class FolderModel;

// One entry of a folder.
class TShellFolder {
public:
    TShellFolder(std::string PathName, std::string DisplayName, bool IsFolder)
        : FPathName(std::move(PathName)), FDisplayName(std::move(DisplayName)), FIsFolder(IsFolder) {}
    const std::string& PathName() const { return FPathName; }       // the full path
    const std::string& DisplayName() const { return FDisplayName; } // the name in its folder: the caption
    bool IsFolder() const { return FIsFolder; }
    // The caption as the screen shows it.
    const QString& DisplayText() const;

private:
    std::string FPathName;
    std::string FDisplayName;
    bool FIsFolder;
    mutable std::optional<QString> FDisplayText;
};

class TListItem {
public:
    int Index() const { return FIndex; }
    std::string Caption() const;
    bool Selected() const;
    void SetSelected(bool Selected);
    bool Focused() const;
    void SetFocused(bool Focused);

private:
    friend class TShellListView;
    TListItem(TShellListView* Owner, int Index) : FOwner(Owner), FIndex(Index) {}
    TShellListView* FOwner;
    int FIndex;
};

enum TItemChange { ctText, ctImage, ctState };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using TAddFolderEvent = std::function<void(TObject* Sender, TShellFolder* AFolder, bool& CanAdd)>;
using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;

class EInvalidPath : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TShellListView : public QListView {
public:
    explicit TShellListView(QWidget* Parent);
    ~TShellListView() override;

    void SetShellTreeView(TShellTreeView* Tree);
    // The folder shown; setting it refills the list and moves the linked tree along.
    const std::string& Path() const { return FPath; }
    void SetPath(const std::string& Folder);
    // Rebuilds the entries of the folder shown, asking OnAddFolder anew for each.
    void Refresh();

    int ItemCount() const;
    TListItem* Item(int Index);
    TShellFolder* Folder(int Index);
    int SelCount() const;
    // The first selected item in list order, or null.
    TListItem* Selected();
    TListItem* ItemFocused();
    int ItemIndex() const;
    // -1 deselects the first selected item (the others stay selected); another index selects that item.
    void SetItemIndex(int Index);
    // Whole-caption search from StartIndex on, without wrapping past the last item.
    TListItem* FindCaption(int StartIndex, const std::string& Caption);

    TAddFolderEvent OnAddFolder;
    TLVChangeEvent OnChange;
    TDragOverEvent OnDragOver;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;

private:
    friend class TListItem;
    friend class ListModel;
    friend class TShellTreeView;
    struct TItemState {
        bool Selected = false;
        bool Focused = false;
    };

    bool event(QEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;

    void Fill();
    void FillFrom(const std::string& Folder);
    void SelectionChangedByUser();
    void AfterInput();
    void RaiseChange(int Index, TItemChange Change);
    void SyncStates();
    template <typename F> void ChangeByProgram(F&& Change);
    bool RenameItem(int Index, const QString& NewText);
    void ItemDoubleClicked(const QModelIndex& Index);
    bool RaiseDragOver(QDropEvent* Event, TDragState State);
    bool IsRowSelected(int Index) const;
    void ForgetSelection() const { FSelectionKnown = false; }
    void CheckIndex(int Index) const;

    std::string FPath;
    TShellTreeView* FTree = nullptr;
    ListModel* FModel = nullptr;
    std::vector<std::unique_ptr<TShellFolder>> FFolders;
    // Items are kept by index and never freed before the list itself, so a TListItem* that a handler holds
    // stays safe to use after a refill (it then names whatever entry has that index now).
    std::vector<std::unique_ptr<TListItem>> FItems;
    // The states last reported through OnChange, one per entry.
    std::vector<TItemState> FStates;
    // Which rows are selected, worked out from the selection's ranges once per change: asking the ranges
    // for every row costs a walk over all of them, and a selection made item by item has one per item.
    mutable std::vector<char> FSelectedRows;
    mutable bool FSelectionKnown = false;
    int FInputDepth = 0;
    bool FUserChangePending = false;
    bool FFilled = false;
};

class TShellTreeView : public QTreeView {
public:
    explicit TShellTreeView(QWidget* Parent);
    ~TShellTreeView() override;

    void SetShellListView(TShellListView* List);
    // Selects and shows the node of Folder; raises EInvalidPath for a path that is no folder.
    void SetPath(const std::string& Folder);
    const std::string& Path() const { return FPath; }

    // The folder a node stands for; the node of a folder if the tree has reached it (an invalid index if
    // not). Nodes are made as the user opens folders or a path leads through them.
    std::string NodePath(const QModelIndex& Node) const;
    QModelIndex FindNode(const std::string& Folder) const;

private:
    friend class TShellListView;
    // The list moved into another folder, whose subfolders it may pass on as it has just read them.
    void FollowList(const std::string& Folder, const std::vector<std::string>* Subfolders = nullptr);
    void NodeChangedByUser(const QModelIndex& Current);
    void ScrollToCurrent();
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

    TShellListView* FList = nullptr;
    FolderModel* FModel = nullptr;
    std::string FPath;
    bool FFollowing = false;
    // The selected node is kept in view while the tree is laid out (it has no size of its own before it is
    // first shown), until the user moves the view or the selection.
    bool FKeepCurrentInView = false;
};

} // namespace platform
