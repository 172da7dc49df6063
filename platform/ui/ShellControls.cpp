#include "ShellControls.h"

#include "Shell.h"

#include <QAbstractListModel>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace platform {

namespace {

// Paths as both controls keep them: absolute, no "." or "..", no trailing separator (except "/" itself).
// A relative path counts from the current folder, an empty one is the current folder.
QString NormalFolder(const QString& Folder) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(Folder));
}

void CheckFolder(const QString& Original, const QString& Folder) {
    if (!QFileInfo(Folder).isDir())
        throw EInvalidPath(QStringLiteral("Error setting path: \"%1\"").arg(Original).toStdString());
}

QString JoinPath(const QString& Folder, const QString& Name) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

bool IsAcceptableName(const QString& Name) {
    return !Name.isEmpty() && !Name.contains(QLatin1Char('/')) && !Name.contains(QChar(0)) &&
           Name != QLatin1String(".") && Name != QLatin1String("..");
}

} // namespace

// The list's entries as Qt's view sees them. Icons are looked up only when a row is drawn, so that filling
// a large folder costs no icon lookups.
class ListModel : public QAbstractListModel {
public:
    explicit ListModel(TShellListView* Owner) : QAbstractListModel(Owner), FOwner(Owner) {}

    int rowCount(const QModelIndex& Parent) const override {
        return Parent.isValid() ? 0 : static_cast<int>(FOwner->FFolders.size());
    }

    QVariant data(const QModelIndex& Index, int Role) const override {
        const int Row = Index.row();
        if (!Index.isValid() || Row < 0 || Row >= rowCount({}))
            return {};
        const TShellFolder& Entry = *FOwner->FFolders[static_cast<size_t>(Row)];
        switch (Role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return Entry.DisplayName();
        case Qt::DecorationRole: {
            if (FIcons.size() != FOwner->FFolders.size())
                FIcons.assign(FOwner->FFolders.size(), std::nullopt);
            auto& Icon = FIcons[static_cast<size_t>(Row)];
            if (!Icon)
                Icon = FIconProvider.icon(QFileInfo(Entry.PathName()));
            return *Icon;
        }
        case Qt::SizeHintRole:
            return UniformSize();
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override {
        if (!Index.isValid() || Role != Qt::EditRole)
            return false;
        return FOwner->RenameItem(Index.row(), Value.toString());
    }

    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        if (!Index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    }

    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }

    QMimeData* mimeData(const QModelIndexList& Indexes) const override {
        QList<QUrl> Urls;
        for (const QModelIndex& Index : Indexes)
            if (Index.isValid() && Index.row() < rowCount({}))
                Urls.append(QUrl::fromLocalFile(FOwner->FFolders[static_cast<size_t>(Index.row())]->PathName()));
        auto* Data = new QMimeData();
        Data->setUrls(Urls);
        return Data;
    }

    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }

    void BeginReset() { beginResetModel(); }
    void EndReset() {
        FIcons.clear();
        FUniformSize = QSize();
        endResetModel();
    }

    // Every column of the list is as wide as its widest caption, so no caption is cut short; one size
    // for all items keeps the layout of a large folder cheap.
    QSize UniformSize() const {
        if (FUniformSize.isValid())
            return FUniformSize;
        const QFontMetrics Metrics(FOwner->font());
        int Widest = 0;
        for (const auto& Entry : FOwner->FFolders)
            Widest = std::max(Widest, Metrics.horizontalAdvance(Entry->DisplayName()));
        const int Icon = FOwner->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, FOwner);
        // Room for the margins the style puts around the icon and the text.
        FUniformSize = QSize(Icon + Widest + 3 * Metrics.averageCharWidth() + 12, std::max(Icon, Metrics.height()) + 4);
        return FUniformSize;
    }
    void EntryChanged(int Row) {
        if (static_cast<size_t>(Row) < FIcons.size())
            FIcons[static_cast<size_t>(Row)].reset();
        const QModelIndex Changed = index(Row);
        emit dataChanged(Changed, Changed);
    }

private:
    TShellListView* FOwner;
    QFileIconProvider FIconProvider;
    mutable std::vector<std::optional<QIcon>> FIcons;
    mutable QSize FUniformSize;
};

// ---- TListItem

QString TListItem::Caption() const {
    TShellFolder* Entry = FOwner->Folder(FIndex);
    return Entry ? Entry->DisplayName() : QString();
}

bool TListItem::Selected() const {
    return FOwner->IsRowSelected(FIndex);
}

void TListItem::SetSelected(bool Selected) {
    if (FIndex >= FOwner->ItemCount() || Selected == this->Selected())
        return;
    FOwner->ChangeByProgram([&] {
        FOwner->selectionModel()->select(FOwner->FModel->index(FIndex),
                                         Selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    });
}

bool TListItem::Focused() const {
    return FIndex < FOwner->ItemCount() && FOwner->selectionModel()->currentIndex().row() == FIndex;
}

void TListItem::SetFocused(bool Focused) {
    if (FIndex >= FOwner->ItemCount() || Focused == this->Focused())
        return;
    FOwner->ChangeByProgram([&] {
        FOwner->selectionModel()->setCurrentIndex(Focused ? FOwner->FModel->index(FIndex) : QModelIndex(),
                                                  QItemSelectionModel::NoUpdate);
    });
}

// ---- TShellListView

TShellListView::TShellListView(QWidget* Parent) : QListView(Parent) {
    // Made here, not in the initialiser list: adding the model as a child sends this view an event, and
    // the event handler reads members that are only initialised after FModel.
    FModel = new ListModel(this);
    setModel(FModel);
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);

    // The selection stays as visible without the focus as with it.
    QPalette Colours = palette();
    Colours.setColor(QPalette::Inactive, QPalette::Highlight, Colours.color(QPalette::Active, QPalette::Highlight));
    Colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     Colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(Colours);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection&, const QItemSelection&) {
                ForgetSelection();
                SelectionChangedByUser();
            });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { SelectionChangedByUser(); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& Index) { ItemDoubleClicked(Index); });

    // The desktop: the list waits for its first showing (or an explicit path or refresh) before it reads
    // the folder, so that the handlers assigned after construction see the first fill.
    FPath = NormalFolder(QDir::homePath());
}

TShellListView::~TShellListView() {
    // Nothing may reach the handlers while Qt tears the view down.
    selectionModel()->blockSignals(true);
    if (FTree && FTree->FList == this)
        FTree->FList = nullptr;
    OnChange = nullptr;
    OnAddFolder = nullptr;
    OnDragOver = nullptr;
}

void TShellListView::SetShellTreeView(TShellTreeView* Tree) {
    if (FTree == Tree)
        return;
    TShellTreeView* Old = FTree;
    FTree = Tree;
    if (Old && Old->FList == this)
        Old->FList = nullptr;
    if (Tree) {
        Tree->SetShellListView(this);
        Tree->FollowList(FPath);
    }
}

void TShellListView::SetPath(const QString& Folder) {
    const QString Normal = NormalFolder(Folder);
    CheckFolder(Folder, Normal);
    FillFrom(Normal);
}

void TShellListView::Refresh() {
    FillFrom(FPath);
}

void TShellListView::Fill() {
    FillFrom(FPath);
}

void TShellListView::FillFrom(const QString& Folder) {
    // Entries are collected aside: a handler that fails leaves the list as it was.
    std::vector<std::unique_ptr<TShellFolder>> Entries;
    {
        QDirIterator It(Folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        const TAddFolderEvent Filter = OnAddFolder;
        while (It.hasNext()) {
            It.next();
            const QFileInfo Info = It.fileInfo();
            const QString Name = Info.fileName();
            auto Entry = std::make_unique<TShellFolder>(JoinPath(Folder, Name), Name, Info.isDir());
            bool CanAdd = true;
            if (Filter)
                Filter(this, Entry.get(), CanAdd);
            if (CanAdd)
                Entries.push_back(std::move(Entry));
        }
    }
    std::sort(Entries.begin(), Entries.end(), [](const auto& A, const auto& B) {
        if (A->IsFolder() != B->IsFolder())
            return A->IsFolder();
        const int ByName = A->DisplayName().compare(B->DisplayName(), Qt::CaseInsensitive);
        return ByName != 0 ? ByName < 0 : A->DisplayName() < B->DisplayName();
    });

    const bool HadState = std::any_of(FStates.begin(), FStates.end(),
                                      [](const TItemState& Each) { return Each.Selected || Each.Focused; });
    {
        const QSignalBlocker Blocker(selectionModel());
        FModel->BeginReset();
        FFolders = std::move(Entries);
        FModel->EndReset();
        selectionModel()->clear();
    }
    ForgetSelection();
    FStates.assign(FFolders.size(), TItemState{});
    while (FItems.size() < FFolders.size())
        FItems.push_back(std::unique_ptr<TListItem>(new TListItem(this, static_cast<int>(FItems.size()))));
    FPath = Folder;
    FFilled = true;
    FUserChangePending = false;
    viewport()->update();

    if (FTree)
        FTree->FollowList(FPath);
    // The entries that held the selection or the focus are gone; no single item names that.
    if (HadState)
        RaiseChange(-1, ctState);
}

int TShellListView::ItemCount() const {
    return static_cast<int>(FFolders.size());
}

TListItem* TShellListView::Item(int Index) {
    if (Index < 0 || Index >= ItemCount())
        return nullptr;
    return FItems[static_cast<size_t>(Index)].get();
}

TShellFolder* TShellListView::Folder(int Index) {
    if (Index < 0 || Index >= ItemCount())
        return nullptr;
    return FFolders[static_cast<size_t>(Index)].get();
}

bool TShellListView::IsRowSelected(int Index) const {
    if (Index < 0 || Index >= ItemCount())
        return false;
    if (!FSelectionKnown) {
        FSelectedRows.assign(FFolders.size(), 0);
        for (const QItemSelectionRange& Range : selectionModel()->selection())
            for (int Row = std::max(Range.top(), 0); Row <= Range.bottom() && Row < ItemCount(); ++Row)
                FSelectedRows[static_cast<size_t>(Row)] = 1;
        FSelectionKnown = true;
    }
    return FSelectedRows[static_cast<size_t>(Index)] != 0;
}

// The selection model keeps its ranges apart (no two overlap), so counting and finding the first selected
// item take one look per range rather than one per item: handlers ask for both on every change.
int TShellListView::SelCount() const {
    int Count = 0;
    for (const QItemSelectionRange& Range : selectionModel()->selection())
        Count += Range.height();
    return Count;
}

TListItem* TShellListView::Selected() {
    return Item(ItemIndex());
}

TListItem* TShellListView::ItemFocused() {
    return Item(selectionModel()->currentIndex().row());
}

int TShellListView::ItemIndex() const {
    int First = -1;
    for (const QItemSelectionRange& Range : selectionModel()->selection())
        if (First < 0 || Range.top() < First)
            First = Range.top();
    return First;
}

void TShellListView::CheckIndex(int Index) const {
    if (Index < -1 || Index >= ItemCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

void TShellListView::SetItemIndex(int Index) {
    CheckIndex(Index);
    if (Index < 0) {
        if (TListItem* First = Selected())
            First->SetSelected(false);
        return;
    }
    ChangeByProgram(
        [&] { selectionModel()->setCurrentIndex(FModel->index(Index), QItemSelectionModel::ClearAndSelect); });
}

TListItem* TShellListView::FindCaption(int StartIndex, const QString& Caption) {
    for (int Index = std::max(StartIndex, 0); Index < ItemCount(); ++Index)
        if (FFolders[static_cast<size_t>(Index)]->DisplayName() == Caption)
            return Item(Index);
    return nullptr;
}

// A change the program makes: Qt's signals stay quiet while Qt's state changes, and the handlers then run
// from here, so that their errors go to the caller.
template <typename F> void TShellListView::ChangeByProgram(F&& Change) {
    {
        const QSignalBlocker Blocker(selectionModel());
        Change();
    }
    ForgetSelection();
    viewport()->update();
    SyncStates();
}

// Raises OnChange for each entry whose state differs from what was last reported. The states are read
// anew at every step, so a handler that changes the selection itself (and so runs this again, nested)
// leaves nothing to report twice. Entries that only let go of the selection or the focus come first, as
// the system's list reports a click: the last change then names the entry the user went to.
void TShellListView::SyncStates() {
    for (const bool OnlyLosses : {true, false}) {
        for (size_t Index = 0; Index < FStates.size(); ++Index) {
            const int Row = static_cast<int>(Index);
            const TItemState Now{IsRowSelected(Row), selectionModel()->currentIndex().row() == Row};
            const TItemState Was = FStates[Index];
            if (Now.Selected == Was.Selected && Now.Focused == Was.Focused)
                continue;
            const bool Gained = (Now.Selected && !Was.Selected) || (Now.Focused && !Was.Focused);
            if (OnlyLosses && Gained)
                continue;
            FStates[Index] = Now;
            RaiseChange(Row, ctState);
        }
    }
}

void TShellListView::RaiseChange(int Index, TItemChange Change) {
    const TLVChangeEvent Handler = OnChange;
    if (Handler)
        Handler(this, Item(Index), Change);
}

// Qt reports a click as several steps (the focus moves, then the selection); the handlers see the
// outcome once the input event is over, so they never find the selection half made.
void TShellListView::SelectionChangedByUser() {
    FUserChangePending = true;
    if (FInputDepth == 0)
        AfterInput();
}

void TShellListView::AfterInput() {
    if (!FUserChangePending)
        return;
    FUserChangePending = false;
    Dispatch([this] { SyncStates(); });
}

bool TShellListView::event(QEvent* Event) {
    ++FInputDepth;
    const bool Result = QListView::event(Event);
    --FInputDepth;
    if (FInputDepth == 0)
        AfterInput();
    return Result;
}

bool TShellListView::viewportEvent(QEvent* Event) {
    ++FInputDepth;
    const bool Result = QListView::viewportEvent(Event);
    --FInputDepth;
    if (FInputDepth == 0)
        AfterInput();
    return Result;
}

void TShellListView::showEvent(QShowEvent* Event) {
    QListView::showEvent(Event);
    if (!FFilled)
        Dispatch([this] { Fill(); });
}

bool TShellListView::RenameItem(int Index, const QString& NewName) {
    TShellFolder* Entry = Folder(Index);
    if (!Entry || NewName == Entry->DisplayName())
        return false;
    if (!IsAcceptableName(NewName))
        return false;
    const QString Parent = QFileInfo(Entry->PathName()).path();
    const QString NewPath = JoinPath(Parent, NewName);
    // Never over another entry: a rename must not destroy a file.
    if (QFileInfo::exists(NewPath) || QFileInfo(NewPath).isSymLink())
        return false;
    if (!QDir().rename(Entry->PathName(), NewPath))
        return false;
    FFolders[static_cast<size_t>(Index)] = std::make_unique<TShellFolder>(NewPath, NewName, Entry->IsFolder());
    FModel->EntryChanged(Index);
    Dispatch([this, Index] { RaiseChange(Index, ctText); });
    return true;
}

void TShellListView::ItemDoubleClicked(const QModelIndex& Index) {
    TShellFolder* Entry = Folder(Index.row());
    if (!Entry)
        return;
    const QString Path = Entry->PathName();
    if (Entry->IsFolder())
        Dispatch([this, Path] { SetPath(Path); });
    else
        Dispatch([Path] { ShellExecute(nullptr, QStringLiteral("open"), Path, QString(), QString(), SW_SHOWNORMAL); });
}

bool TShellListView::RaiseDragOver(QDropEvent* Event, TDragState DragState) {
    const TDragOverEvent Handler = OnDragOver;
    if (!Handler)
        return false;
    bool Accept = true;
    const QPoint At = Event->position().toPoint();
    Dispatch([&] { Handler(this, Event->source(), At.x(), At.y(), DragState, Accept); });
    return Accept;
}

void TShellListView::dragEnterEvent(QDragEnterEvent* Event) {
    if (RaiseDragOver(Event, dsDragEnter))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TShellListView::dragMoveEvent(QDragMoveEvent* Event) {
    if (RaiseDragOver(Event, dsDragMove))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TShellListView::dragLeaveEvent(QDragLeaveEvent* Event) {
    const TDragOverEvent Handler = OnDragOver;
    if (Handler) {
        bool Accept = true;
        const QPoint At = mapFromGlobal(QCursor::pos());
        Dispatch([&] { Handler(this, nullptr, At.x(), At.y(), dsDragLeave, Accept); });
    }
    Event->accept();
}

// A drop changes nothing, and tells the source so: it must never take a drop for a move and delete files.
void TShellListView::dropEvent(QDropEvent* Event) {
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
}

void TShellListView::startDrag(Qt::DropActions Actions) {
    AfterInput(); // the press that started the drag has changed the selection
    QModelIndexList Indexes = selectionModel()->selectedIndexes();
    if (Indexes.isEmpty())
        return;
    auto* Drag = new QDrag(this);
    Drag->setMimeData(FModel->mimeData(Indexes));
    Drag->exec(Actions, Qt::CopyAction);
    Drag->deleteLater(); // otherwise one drag object per drag would pile up under the list
}

// ---- TShellTreeView

// The tree's one top node is the file system's root; the desktop, the user's home folder, is selected and
// opened at start. Every folder is reached from the root, and the home folder is where one starts.
TShellTreeView::TShellTreeView(QWidget* Parent) : QTreeView(Parent), FModel(new QFileSystemModel(this)) {
    FModel->setOption(QFileSystemModel::DontWatchForChanges, true);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FModel->setReadOnly(true);
    FModel->setRootPath(QDir::rootPath());
    setModel(FModel);
    for (int Column = 1; Column < FModel->columnCount(); ++Column)
        hideColumn(Column);
    setHeaderHidden(true);
    setIndentation(19);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current, const QModelIndex&) { NodeChangedByUser(Current); });
    FollowList(QDir::homePath());
}

TShellTreeView::~TShellTreeView() {
    selectionModel()->blockSignals(true);
    if (FList && FList->FTree == this)
        FList->FTree = nullptr;
}

void TShellTreeView::SetShellListView(TShellListView* List) {
    if (FList == List)
        return;
    TShellListView* Old = FList;
    FList = List;
    if (Old && Old->FTree == this)
        Old->FTree = nullptr;
    if (List)
        List->SetShellTreeView(this);
}

void TShellTreeView::SetPath(const QString& Folder) {
    const QString Normal = NormalFolder(Folder);
    CheckFolder(Folder, Normal);
    if (FList)
        FList->FillFrom(Normal); // the list moves the tree along
    else
        FollowList(Normal);
}

QString TShellTreeView::Path() const {
    return FPath;
}

void TShellTreeView::FollowList(const QString& Folder) {
    FPath = Folder;
    const bool WasFollowing = FFollowing;
    FFollowing = true;
    // index() builds the nodes down to the folder at once, without waiting for the model's loader.
    const QModelIndex Node = FModel->index(Folder);
    if (Node.isValid()) {
        for (QModelIndex Up = Node.parent(); Up.isValid(); Up = Up.parent())
            expand(Up);
        setCurrentIndex(Node);
        expand(Node);
        scrollTo(Node);
    } else {
        // A folder the model cannot place: no node stands for it.
        selectionModel()->clear();
    }
    FFollowing = WasFollowing;
}

void TShellTreeView::NodeChangedByUser(const QModelIndex& Current) {
    if (FFollowing || !Current.isValid())
        return;
    const QString Folder = FModel->filePath(Current);
    FPath = Folder;
    if (FList)
        Dispatch([this, Folder] { FList->SetPath(Folder); });
}

void TShellTreeView::mousePressEvent(QMouseEvent* Event) {
    // A right click selects the node it hits, as a left click does.
    if (Event->button() == Qt::RightButton) {
        const QModelIndex Node = indexAt(Event->position().toPoint());
        if (Node.isValid())
            setCurrentIndex(Node);
        Event->accept();
        return;
    }
    QTreeView::mousePressEvent(Event);
}

} // namespace platform
