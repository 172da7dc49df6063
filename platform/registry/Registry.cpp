/*
 * An open key is held as a path and a flag; the keys themselves are loaded from the store's file
 * whenever a call needs them, and a change is saved at once. OpenKey has to succeed before
 * WriteString, which throws otherwise. A change under the classes root sets a flag that outlives
 * CloseKey and SetRootKey, so the destructor publishes the shell verbs once for all changes the
 * object made.
 */
#include "Registry.h"

#include "DesktopShell.h"
#include "RegistryStore.h"

#include <atomic>

namespace platform {
namespace {

// Value writes still let through; -1 means no limit.
std::atomic<int> WritesAllowed{-1};

bool TakeWrite() {
    int Left = WritesAllowed.load();
    while (Left >= 0) {
        if (Left == 0)
            return false;
        // A failed exchange reloads Left, so the loop tests the new count again. With 2 set, two
        // calls take it to 1 and 0 and the third is refused; going below 0 would lift the limit.
        if (WritesAllowed.compare_exchange_weak(Left, Left - 1))
            return true;
    }
    return true;
}

} // namespace

QString RootKeyName(HKEY Root) {
    switch (Root) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    }
    return QStringLiteral("HKEY_%1").arg(static_cast<uint32_t>(Root), 8, 16, QLatin1Char('0'));
}

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() {
    CloseKey();
    if (!FClassesChanged)
        return;
    // Releasing the object must not fail: the desktop files are a courtesy on top of the keys, which are
    // already stored.
    try {
        PublishShellVerbs();
    } catch (...) {
    }
}

void TRegistry::SetRootKey(HKEY Root) {
    CloseKey();
    FRootKey = Root;
}

QString TRegistry::FullPath(const QString& Path) const {
    return Path.isEmpty() ? RootKeyName(FRootKey) : RootKeyName(FRootKey) + u'\\' + Path;
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate) {
    QString Path = Key;
    const bool Relative = !Path.startsWith(u'\\');
    if (!Relative)
        Path.remove(0, 1);
    // With "Software" open, "Tools" becomes "Software\Tools", while "\Tools" is taken from the
    // root.
    if (Relative && FKeyOpen && !FCurrentPath.isEmpty())
        Path = Path.isEmpty() ? FCurrentPath : FCurrentPath + u'\\' + Path;
    if (!ValidKeyPath(Path))
        return false;

    const QString FileName = RegistryFileName();
    TRegistryStore Store;
    if (FileName.isEmpty() || !Store.Load(FileName))
        return false;
    if (!Path.isEmpty() && !Store.FindKey(FullPath(Path))) {
        if (!CanCreate)
            return false;
        Store.AddKey(FullPath(Path));
        if (!Store.Save(FileName))
            return false;
        if (FRootKey == HKEY_CLASSES_ROOT)
            FClassesChanged = true;
    }
    // Reached once nothing can fail any more, so a failed call leaves the previous key open.
    CloseKey();
    FCurrentPath = Path;
    FKeyOpen = true;
    return true;
}

void TRegistry::CloseKey() {
    FCurrentPath.clear();
    FKeyOpen = false;
}

void TRegistry::WriteString(const QString& Name, const QString& Value) {
    const auto Fail = [&Name]() { return ERegistryException("Failed to set data for '" + Name.toStdString() + "'"); };
    if (!FKeyOpen || !TakeWrite())
        throw Fail();
    const QString FileName = RegistryFileName();
    TRegistryStore Store;
    if (FileName.isEmpty() || !Store.Load(FileName))
        throw Fail();
    // The key was open, so it counts as there even if the file lost it meanwhile.
    Store.AddKey(FullPath(FCurrentPath)).SetValue(Name, Value);
    if (!Store.Save(FileName))
        throw Fail();
    if (FRootKey == HKEY_CLASSES_ROOT)
        FClassesChanged = true;
}

void TRegistry::FailWritesAfterForTesting(int Count) {
    WritesAllowed.store(Count < 0 ? -1 : Count);
}

} // namespace platform
