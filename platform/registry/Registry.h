// Registry access in the manner of the class library: an access object with a root key, one open key at
// a time, and string values. The keys live in the program's own store (RegistryStore.h) under the user's
// data folder, since the desktop has no registry.
//
// The desktop does not read that store either, so when an access object that changed the classes root
// is released, the shell verbs the classes root holds are turned into the desktop's own files
// (DesktopShell.h).
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace platform {

enum HKEY : uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
};

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRootKey; }
    // Closes the open key, as a change of root does.
    void SetRootKey(HKEY Root);

    // Key is taken from the root when it starts with a backslash, otherwise from the open key. With
    // CanCreate, a missing key is created together with every missing key on its path. False when the
    // key does not exist (and may not be created) or the store cannot be read or written.
    bool OpenKey(const QString& Key, bool CanCreate);
    void CloseKey();
    // The open key's path below the root, without a leading backslash; empty when no key is open.
    QString CurrentPath() const { return FCurrentPath; }

    // Sets a string value of the open key; an empty Name is the key's default value. Raises
    // ERegistryException "Failed to set data for 'Name'" when no key is open or the store cannot be
    // written.
    void WriteString(const QString& Name, const QString& Value);

    // Fault injection for tests: from now on the first Count value writes go through and every later one
    // fails as on a full disk; a negative Count turns it off.
    static void FailWritesAfterForTesting(int Count);

private:
    QString FullPath(const QString& Path) const;

    HKEY FRootKey = HKEY_CURRENT_USER;
    QString FCurrentPath;
    bool FKeyOpen = false;
    bool FClassesChanged = false;
};

// The name of a root key as the store writes it.
QString RootKeyName(HKEY Root);

} // namespace platform
