// The registry's keys and string values as one small text file of the program's own, under the user's
// data folder. The layout reads like an exported registry:
//
//   [HKEY_CLASSES_ROOT\.tex\shell\open\command]
//   @="\"/opt/quarnel/quarnel\" \"%1\""
//   "Name"="a named value"
//
// "@" is a key's default (unnamed) value; inside quotes a backslash escapes '\', '"', and stands for a
// line break as \n or \r. Key paths and value names compare without regard to letter case, as the
// registry's do, and keep the spelling they were created with.
#pragma once

#include <QString>
#include <vector>

namespace platform {

struct TRegistryValue {
    QString Name; // empty for the default value
    QString Data;
};

struct TRegistryKey {
    QString Path; // from the root's name on, e.g. "HKEY_CLASSES_ROOT\.tex\shell"
    std::vector<TRegistryValue> Values;

    const TRegistryValue* FindValue(const QString& Name) const;
    void SetValue(const QString& Name, const QString& Data);
};

class TRegistryStore {
public:
    // A missing file is an empty store. False for a file that cannot be read or that is not in the
    // store's layout: such a file is never written over.
    bool Load(const QString& FileName);
    // Through a temporary file renamed over the target; creates the folder when it is missing.
    bool Save(const QString& FileName) const;

    // Keys in the order they were created; every key's parents below the root are keys of
    // their own.
    const std::vector<TRegistryKey>& Keys() const { return FKeys; }
    TRegistryKey* FindKey(const QString& Path);
    const TRegistryKey* FindKey(const QString& Path) const;
    // The key at Path, created with any missing parents when absent.
    TRegistryKey& AddKey(const QString& Path);

    // The store's text, and the parse of one; Parse gives false for text not in the layout.
    QString ToText() const;
    bool Parse(const QString& Text);

private:
    std::vector<TRegistryKey> FKeys;
};

// A key path below a root: parts separated by single backslashes, none empty, no control characters. The
// empty path is the root itself.
bool ValidKeyPath(const QString& Path);

// Where the program keeps its registry: quarnel/registry.ini in the user's data folder; empty when the
// system names no such folder.
QString RegistryFileName();

} // namespace platform
