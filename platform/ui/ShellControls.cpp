#include "ShellControls.h"

#include "FileNames.h"
#include "FileStream.h"
#include "Shell.h"

#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {

// The desktop's stand-in, as the environment names it (its bytes, whatever they are).
std::string HomeFolder() {
    const char* Home = std::getenv("HOME");
    return Home && *Home ? std::string(Home) : std::string("/");
}

void CheckFolder(const std::string& Original, const std::string& Folder) {
    if (!DirectoryExists(Folder))
        throw EInvalidPath("Error setting path: \"" + NativeName(DisplayText(Original)) + "\"");
}

std::string JoinPath(const std::string& Folder, const std::string& Name) {
    return !Folder.empty() && Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

bool IsAcceptableName(const std::string& Name) {
    return !Name.empty() && Name.find('/') == std::string::npos && Name.find('\0') == std::string::npos &&
           Name != "." && Name != "..";
}

struct TFolderEntry {
    std::string Name;
    bool IsFolder;
};

// The entries of a folder that are not hidden, without "." and ".."; none when the folder cannot be read.
// Only the folder is read: the kind of an entry comes with it, and an entry of unknown kind or a link is
// looked up with stat(), which reads no file either.
std::vector<TFolderEntry> ReadFolder(const std::string& Folder, bool FoldersOnly) {
    std::vector<TFolderEntry> Entries;
    DIR* Dir = opendir(Folder.c_str());
    if (!Dir)
        return Entries;
    const int Handle = dirfd(Dir);
    while (const dirent* Entry = readdir(Dir)) {
        if (Entry->d_name[0] == '.')
            continue;
        bool IsFolder = Entry->d_type == DT_DIR;
        if (Entry->d_type == DT_UNKNOWN || Entry->d_type == DT_LNK) {
            struct stat St {};
            IsFolder = fstatat(Handle, Entry->d_name, &St, 0) == 0 && S_ISDIR(St.st_mode);
        }
        if (IsFolder || !FoldersOnly)
            Entries.push_back({Entry->d_name, IsFolder});
    }
    closedir(Dir);
    return Entries;
}

// By the name on screen regardless of letter case, then by the bytes, so the order is total.
bool NameBefore(const QString& AText, const std::string& A, const QString& BText, const std::string& B) {
    const int ByText = AText.compare(BText, Qt::CaseInsensitive);
    return ByText != 0 ? ByText < 0 : A < B;
}

// A file URL for a path of any bytes: percent-encoded bytes that are not UTF-8 stay as they are.
QUrl FileUrl(const std::string& Path) {
    if (IsTextName(Path))
        return QUrl::fromLocalFile(DisplayText(Path));
    return QUrl(QStringLiteral("file://") + QString::fromLatin1(QByteArray::fromStdString(Path).toPercentEncoding("/")),
                QUrl::StrictMode);
}

} // namespace

const QString& TShellFolder::DisplayText() const {
    if (!FDisplayText)
        FDisplayText = platform::DisplayText(FDisplayName);
    return *FDisplayText;
}

// The list's entries as Qt's view sees them. Icons say only whether an entry is a folder or a file: finding
// a finer one (a content type) would mean reading the file.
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
            return Entry.DisplayText();
        case Qt::DecorationRole:
            return Entry.IsFolder() ? Icon(FFolderIcon, QStyle::SP_DirIcon) : Icon(FFileIcon, QStyle::SP_FileIcon);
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
                Urls.append(FileUrl(FOwner->FFolders[static_cast<size_t>(Index.row())]->PathName()));
        auto* Data = new QMimeData();
        Data->setUrls(Urls);
        return Data;
    }

    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }

    void BeginReset() { beginResetModel(); }
    void EndReset() {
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
            Widest = std::max(Widest, CaptionWidth(Metrics, Entry->DisplayText()));
        const int IconSize = FOwner->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, FOwner);
        // Room for the margins the style puts around the icon and the text.
        FUniformSize =
            QSize(IconSize + Widest + 3 * Metrics.averageCharWidth() + 12, std::max(IconSize, Metrics.height()) + 4);
        return FUniformSize;
    }
    void EntryChanged(int Row) {
        FUniformSize = QSize();
        const QModelIndex Changed = index(Row);
        emit dataChanged(Changed, Changed);
    }

private:
    // Measuring a caption costs a text layout, and a refresh (every keystroke in the filter) measures the
    // whole folder again: the widths are kept by caption for the font they were measured in. A cache
    // grown well past the folder shown, as after many folders, starts afresh.
    int CaptionWidth(const QFontMetrics& Metrics, const QString& Caption) const {
        if (FWidthsFont != FOwner->font() || FWidths.size() > 2 * qsizetype(FOwner->FFolders.size()) + 4096) {
            FWidths.clear();
            FWidthsFont = FOwner->font();
        }
        const auto Known = FWidths.constFind(Caption);
        if (Known != FWidths.constEnd())
            return *Known;
        const int Width = Metrics.horizontalAdvance(Caption);
        FWidths.insert(Caption, Width);
        return Width;
    }

    const QIcon& Icon(std::optional<QIcon>& Cached, QStyle::StandardPixmap Kind) const {
        if (!Cached)
            Cached = FOwner->style()->standardIcon(Kind, nullptr, FOwner);
        return *Cached;
    }

    TShellListView* FOwner;
    mutable std::optional<QIcon> FFolderIcon;
    mutable std::optional<QIcon> FFileIcon;
    mutable QSize FUniformSize;
    mutable QHash<QString, int> FWidths;
    mutable QFont FWidthsFont;
};

namespace {

// The names of an absolute path's folders, top first ("/a//b/" gives a and b).
std::vector<std::string> PathParts(const std::string& Folder) {
    std::vector<std::string> Parts;
    std::string::size_type From = 1;
    while (From < Folder.size()) {
        auto To = Folder.find('/', From);
        if (To == std::string::npos)
            To = Folder.size();
        if (To > From)
            Parts.push_back(Folder.substr(From, To - From));
        From = To + 1;
    }
    return Parts;
}

// When a folder's entries last changed; reading it again finds nothing new while this stays.
timespec ChangeStamp(const std::string& Folder) {
    struct stat St {};
    return stat(Folder.c_str(), &St) == 0 ? St.st_mtim : timespec{};
}

bool SameTime(const timespec& A, const timespec& B) {
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

std::vector<std::string> SubfolderNames(const std::string& Folder) {
    std::vector<std::string> Names;
    for (TFolderEntry& Entry : ReadFolder(Folder, true))
        Names.push_back(std::move(Entry.Name));
    return Names;
}

} // namespace

// The tree's folders, read as they are reached: a node's subfolders are listed when the node is opened or
// a path leads through it. Nothing refreshes the tree, but a folder the list moves into brings in the
// subfolders made since it was read (none is taken away).
class FolderModel : public QAbstractItemModel {
public:
    struct TNode {
        std::string Path;
        std::string Name;
        QString Text;
        TNode* Parent = nullptr;
        int Row = 0;
        bool Loaded = false;
        timespec Stamp{};
        std::vector<std::unique_ptr<TNode>> Children;
    };

    explicit FolderModel(QWidget* Owner) : QAbstractItemModel(Owner), FOwner(Owner) {
        FTop.Loaded = true;
        auto Root = std::make_unique<TNode>();
        Root->Path = "/";
        Root->Name = "/";
        Root->Text = QStringLiteral("/");
        Root->Parent = &FTop;
        FTop.Children.push_back(std::move(Root));
    }

    QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override {
        const TNode* Up = NodeOf(Parent);
        if (Column != 0 || Row < 0 || Row >= static_cast<int>(Up->Children.size()))
            return {};
        return createIndex(Row, 0, Up->Children[static_cast<size_t>(Row)].get());
    }

    QModelIndex parent(const QModelIndex& Child) const override {
        if (!Child.isValid())
            return {};
        TNode* Up = NodeOf(Child)->Parent;
        return Up == &FTop ? QModelIndex() : createIndex(Up->Row, 0, Up);
    }

    int rowCount(const QModelIndex& Parent) const override {
        return Parent.column() > 0 ? 0 : static_cast<int>(NodeOf(Parent)->Children.size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }

    // A folder not yet read may have subfolders: it shows that it can be opened until it is read.
    bool hasChildren(const QModelIndex& Parent) const override {
        const TNode* Node = NodeOf(Parent);
        return !Node->Loaded || !Node->Children.empty();
    }
    bool canFetchMore(const QModelIndex& Parent) const override {
        const TNode* Node = NodeOf(Parent);
        return !Node->Loaded && Node != FAwaited;
    }
    void fetchMore(const QModelIndex& Parent) override { Load(Parent); }

    QVariant data(const QModelIndex& Index, int Role) const override {
        if (!Index.isValid())
            return {};
        if (Role == Qt::DisplayRole)
            return NodeOf(Index)->Text;
        if (Role == Qt::DecorationRole) {
            if (!FFolderIcon)
                FFolderIcon = FOwner->style()->standardIcon(QStyle::SP_DirIcon, nullptr, FOwner);
            return *FFolderIcon;
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        return Index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    std::string PathOf(const QModelIndex& Index) const { return Index.isValid() ? NodeOf(Index)->Path : std::string(); }

    // The node of an absolute folder without "." or ".." parts, read with every folder on the way; a node
    // missing on the way (a hidden folder, or one made after its parent was read) is placed as the path
    // names it. Subfolders, when given, are the folder's own as the list has just read them; otherwise the
    // folder is read again only if it changed since, and one never read is left for the view to open, or
    // with Await for the list to hand over (the view does not read it meanwhile).
    QModelIndex Reach(const std::string& Folder, const std::vector<std::string>* Subfolders, bool Await) {
        QModelIndex At = index(0, 0, {});
        for (const std::string& Name : PathParts(Folder)) {
            Load(At);
            TNode* Up = NodeOf(At);
            const auto Found = std::find_if(Up->Children.begin(), Up->Children.end(),
                                            [&](const auto& Child) { return Child->Name == Name; });
            At = Found != Up->Children.end() ? index((*Found)->Row, 0, At) : Insert(At, Name);
        }
        TNode* Node = NodeOf(At);
        FAwaited = nullptr;
        if (Subfolders)
            Take(At, *Subfolders);
        else if (Node->Loaded && !SameTime(Node->Stamp, ChangeStamp(Node->Path)))
            Take(At, SubfolderNames(Node->Path));
        else if (!Node->Loaded && Await)
            FAwaited = Node;
        return At;
    }

    // The list did not hand the awaited folder over: it is read here.
    void StopAwaiting() {
        if (TNode* Node = std::exchange(FAwaited, nullptr))
            Load(createIndex(Node->Row, 0, Node));
    }

    // The node already made for Folder, or an invalid index.
    QModelIndex Find(const std::string& Folder) const {
        if (Folder.empty() || Folder[0] != '/')
            return {};
        QModelIndex At = index(0, 0, {});
        for (const std::string& Name : PathParts(Folder)) {
            if (!At.isValid())
                break;
            const TNode* Up = NodeOf(At);
            const auto Found = std::find_if(Up->Children.begin(), Up->Children.end(),
                                            [&](const auto& Child) { return Child->Name == Name; });
            At = Found != Up->Children.end() ? index((*Found)->Row, 0, At) : QModelIndex();
        }
        return At;
    }

private:
    TNode* NodeOf(const QModelIndex& Index) const {
        return Index.isValid() ? static_cast<TNode*>(Index.internalPointer()) : const_cast<TNode*>(&FTop);
    }

    std::unique_ptr<TNode> MakeNode(TNode* Up, const std::string& Name) const {
        auto Node = std::make_unique<TNode>();
        Node->Path = JoinPath(Up->Path, Name);
        Node->Name = Name;
        Node->Text = DisplayText(Name);
        Node->Parent = Up;
        return Node;
    }

    static bool Before(const std::unique_ptr<TNode>& A, const std::unique_ptr<TNode>& B) {
        return NameBefore(A->Text, A->Name, B->Text, B->Name);
    }

    void Load(const QModelIndex& Index) {
        if (!NodeOf(Index)->Loaded)
            Take(Index, SubfolderNames(NodeOf(Index)->Path));
    }

    // Gives the node the subfolders among Names that it lacks: all of them the first time.
    void Take(const QModelIndex& Index, const std::vector<std::string>& Names) {
        TNode* Node = NodeOf(Index);
        Node->Stamp = ChangeStamp(Node->Path);
        if (Node->Loaded) {
            std::unordered_set<std::string> Known;
            for (const auto& Child : Node->Children)
                Known.insert(Child->Name);
            for (const std::string& Name : Names)
                if (!Known.count(Name))
                    Insert(Index, Name);
            return;
        }
        Node->Loaded = true;
        std::vector<std::unique_ptr<TNode>> Children;
        for (const std::string& Name : Names)
            Children.push_back(MakeNode(Node, Name));
        std::sort(Children.begin(), Children.end(), Before);
        if (Children.empty()) {
            emit dataChanged(Index, Index); // it no longer shows that it can be opened
            return;
        }
        beginInsertRows(Index, 0, static_cast<int>(Children.size()) - 1);
        Node->Children = std::move(Children);
        for (size_t Row = 0; Row < Node->Children.size(); ++Row)
            Node->Children[Row]->Row = static_cast<int>(Row);
        endInsertRows();
    }

    QModelIndex Insert(const QModelIndex& Index, const std::string& Name) {
        TNode* Up = NodeOf(Index);
        auto Node = MakeNode(Up, Name);
        Node->Loaded = false;
        const auto Place = std::lower_bound(Up->Children.begin(), Up->Children.end(), Node, Before);
        const int Row = static_cast<int>(Place - Up->Children.begin());
        beginInsertRows(Index, Row, Row);
        Up->Children.insert(Place, std::move(Node));
        for (size_t Each = static_cast<size_t>(Row); Each < Up->Children.size(); ++Each)
            Up->Children[Each]->Row = static_cast<int>(Each);
        endInsertRows();
        return index(Row, 0, Index);
    }

    QWidget* FOwner;
    TNode FTop; // above the root: the model's invisible top
    TNode* FAwaited = nullptr;
    mutable std::optional<QIcon> FFolderIcon;
};

std::string TListItem::Caption() const {
    TShellFolder* Entry = FOwner->Folder(FIndex);
    return Entry ? Entry->DisplayName() : std::string();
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
    FPath = ExpandFileName(HomeFolder());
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

void TShellListView::SetPath(const std::string& Folder) {
    const std::string Normal = ExpandFileName(Folder);
    CheckFolder(Folder, Normal);
    FillFrom(Normal);
}

void TShellListView::Refresh() {
    FillFrom(FPath);
}

void TShellListView::Fill() {
    FillFrom(FPath);
}

void TShellListView::FillFrom(const std::string& Folder) {
    // Entries are collected aside: a handler that fails leaves the list as it was.
    std::vector<std::unique_ptr<TShellFolder>> Entries;
    std::vector<std::string> Subfolders; // for the tree, which then need not read the folder again
    {
        const TAddFolderEvent Filter = OnAddFolder;
        for (TFolderEntry& Each : ReadFolder(Folder, false)) {
            if (Each.IsFolder)
                Subfolders.push_back(Each.Name);
            const std::string Path = JoinPath(Folder, Each.Name);
            auto Entry = std::make_unique<TShellFolder>(Path, std::move(Each.Name), Each.IsFolder);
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
        return NameBefore(A->DisplayText(), A->DisplayName(), B->DisplayText(), B->DisplayName());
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
        FTree->FollowList(FPath, &Subfolders);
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

TListItem* TShellListView::FindCaption(int StartIndex, const std::string& Caption) {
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

bool TShellListView::RenameItem(int Index, const QString& NewText) {
    TShellFolder* Entry = Folder(Index);
    // The editor hands back the caption as it showed it when nothing was typed: a name that is not UTF-8
    // must not be renamed to its decoded look-alike.
    if (!Entry || NewText == Entry->DisplayText())
        return false;
    const std::string NewName = NativeName(NewText);
    if (!IsAcceptableName(NewName))
        return false;
    const std::string NewPath = ExtractFilePath(Entry->PathName()) + NewName;
    // Never over another entry: a rename must not destroy a file.
    struct stat St {};
    if (lstat(NewPath.c_str(), &St) == 0)
        return false;
    if (::rename(Entry->PathName().c_str(), NewPath.c_str()) != 0)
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
    const std::string Path = Entry->PathName();
    if (Entry->IsFolder()) {
        Dispatch([this, Path] { SetPath(Path); });
        return;
    }
    // A name that is no text goes as a file URL, which carries its bytes.
    const QString File = IsTextName(Path) ? DisplayText(Path) : FileUrl(Path).toString(QUrl::FullyEncoded);
    Dispatch([File] { ShellExecute(nullptr, QStringLiteral("open"), File, QString(), QString(), SW_SHOWNORMAL); });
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

// The tree's one top node is the file system's root; the desktop, the user's home folder, is selected and
// opened at start. Every folder is reached from the root, and the home folder is where one starts.
TShellTreeView::TShellTreeView(QWidget* Parent) : QTreeView(Parent) {
    FModel = new FolderModel(this);
    setModel(FModel);
    setHeaderHidden(true);
    setIndentation(19);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current, const QModelIndex&) { NodeChangedByUser(Current); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { FKeepCurrentInView = false; });
    FollowList(ExpandFileName(HomeFolder()));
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

void TShellTreeView::SetPath(const std::string& Folder) {
    const std::string Normal = ExpandFileName(Folder);
    CheckFolder(Folder, Normal);
    if (FList)
        FList->FillFrom(Normal); // the list moves the tree along
    else
        FollowList(Normal);
}

std::string TShellTreeView::NodePath(const QModelIndex& Node) const {
    return Node.model() == FModel ? FModel->PathOf(Node) : std::string();
}

QModelIndex TShellTreeView::FindNode(const std::string& Folder) const {
    return FModel->Find(Folder);
}

void TShellTreeView::FollowList(const std::string& Folder, const std::vector<std::string>* Subfolders) {
    FPath = Folder;
    const bool WasFollowing = FFollowing;
    FFollowing = true;
    if (DirectoryExists(Folder)) {
        const QModelIndex Node = FModel->Reach(Folder, Subfolders, FList && !FList->FFilled);
        for (QModelIndex Up = Node.parent(); Up.isValid(); Up = Up.parent())
            expand(Up);
        setCurrentIndex(Node);
        expand(Node);
        FKeepCurrentInView = true;
        if (isVisible())
            ScrollToCurrent();
    } else {
        // A folder that is not there: no node stands for it.
        selectionModel()->clear();
    }
    FFollowing = WasFollowing;
}

void TShellTreeView::ScrollToCurrent() {
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void TShellTreeView::NodeChangedByUser(const QModelIndex& Current) {
    if (FFollowing || !Current.isValid())
        return;
    const std::string Folder = FModel->PathOf(Current);
    FPath = Folder;
    FKeepCurrentInView = false;
    if (FList)
        Dispatch([this, Folder] { FList->SetPath(Folder); });
}

void TShellTreeView::mousePressEvent(QMouseEvent* Event) {
    FKeepCurrentInView = false;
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

void TShellTreeView::keyPressEvent(QKeyEvent* Event) {
    FKeepCurrentInView = false;
    QTreeView::keyPressEvent(Event);
}

void TShellTreeView::wheelEvent(QWheelEvent* Event) {
    FKeepCurrentInView = false;
    QTreeView::wheelEvent(Event);
}

// The window lays the tree out after it was told its folder (at start, and in open mode before it is
// first shown), so the selected node is brought into view again once the tree has its size.
void TShellTreeView::resizeEvent(QResizeEvent* Event) {
    QTreeView::resizeEvent(Event);
    if (FKeepCurrentInView && isVisible())
        ScrollToCurrent();
}

// The linked list fills itself in this same showing and hands the selected folder's subfolders over; until
// then the tree does not read that folder itself (and reads it then if the list did not), and the first
// scroll waits for it.
void TShellTreeView::showEvent(QShowEvent* Event) {
    QTreeView::showEvent(Event);
    QMetaObject::invokeMethod(
        this,
        [this] {
            FModel->StopAwaiting();
            if (FKeepCurrentInView)
                ScrollToCurrent();
        },
        Qt::QueuedConnection);
}

} // namespace platform
