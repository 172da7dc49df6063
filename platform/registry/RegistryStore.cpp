/*
 * Holds the keys as a flat list of full paths and turns it into text and back: Load passes the
 * file's text to Parse, Save writes what ToText gives. Lookups scan the list from the front,
 * ignoring letter case. AddKey and SetValue look before they append, so a name that differs just
 * in case reuses the existing entry and its spelling.
 */
#include "RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {
namespace {

const char* const Heading = "; Quarnel registry: keys and their string values\n";

bool SameName(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

QString Quoted(const QString& Text) {
    QString Out = QStringLiteral("\"");
    for (const QChar C : Text) {
        if (C == u'\\' || C == u'"')
            Out += u'\\';
        if (C == u'\n')
            Out += QStringLiteral("\\n");
        else if (C == u'\r')
            Out += QStringLiteral("\\r");
        else
            Out += C;
    }
    return Out + u'"';
}

// Reads a quoted string at Line[At]; At ends after the closing quote.
bool ReadQuoted(const QString& Line, qsizetype& At, QString& Out) {
    if (At >= Line.size() || Line[At] != u'"')
        return false;
    for (++At; At < Line.size(); ++At) {
        const QChar C = Line[At];
        if (C == u'"') {
            ++At;
            return true;
        }
        if (C != u'\\') {
            Out += C;
            continue;
        }
        // A backslash must be followed by one of the four escapes Quoted writes; at the line's end
        // or before another character the string is refused.
        if (++At >= Line.size())
            return false;
        const QChar E = Line[At];
        if (E == u'\\' || E == u'"')
            Out += E;
        else if (E == u'n')
            Out += u'\n';
        else if (E == u'r')
            Out += u'\r';
        else
            return false;
    }
    return false;
}

} // namespace

const TRegistryValue* TRegistryKey::FindValue(const QString& Name) const {
    for (const auto& V : Values)
        if (SameName(V.Name, Name))
            return &V;
    return nullptr;
}

void TRegistryKey::SetValue(const QString& Name, const QString& Data) {
    for (auto& V : Values) {
        if (SameName(V.Name, Name)) {
            V.Data = Data;
            return;
        }
    }
    Values.push_back({Name, Data});
}

// The pointer goes into the vector and stays good until a key is added or the list is replaced.
TRegistryKey* TRegistryStore::FindKey(const QString& Path) {
    for (auto& K : FKeys)
        if (SameName(K.Path, Path))
            return &K;
    return nullptr;
}

const TRegistryKey* TRegistryStore::FindKey(const QString& Path) const {
    return const_cast<TRegistryStore*>(this)->FindKey(Path);
}

TRegistryKey& TRegistryStore::AddKey(const QString& Path) {
    // The root (the first name) is always there and needs no key of its own.
    qsizetype Slash = Path.indexOf(u'\\', Path.indexOf(u'\\') + 1);
    // For HKEY_CLASSES_ROOT\.tex\shell the first backslash looked at is the one after .tex, so
    // HKEY_CLASSES_ROOT\.tex is added as the parent before the full path.
    while (Slash >= 0) {
        const QString Parent = Path.left(Slash);
        if (!FindKey(Parent))
            FKeys.push_back({Parent, {}});
        Slash = Path.indexOf(u'\\', Slash + 1);
    }
    if (TRegistryKey* Existing = FindKey(Path))
        return *Existing;
    FKeys.push_back({Path, {}});
    return FKeys.back();
}

QString TRegistryStore::ToText() const {
    QString Text = QString::fromLatin1(Heading);
    for (const auto& K : FKeys) {
        // The inner parentheses make a string first; without them the two leading characters would
        // be added as numbers.
        Text += u'\n' + (u'[' + K.Path + u']') + u'\n';
        for (const auto& V : K.Values)
            Text += (V.Name.isEmpty() ? QStringLiteral("@") : Quoted(V.Name)) + u'=' + Quoted(V.Data) + u'\n';
    }
    return Text;
}

bool TRegistryStore::Parse(const QString& Text) {
    // Filled aside and moved over at the end, so text refused halfway leaves the present keys as
    // they were.
    TRegistryStore Parsed;
    QString CurrentPath;
    for (const QString& Line : Text.split(u'\n')) {
        if (Line.isEmpty() || Line.startsWith(u';'))
            continue;
        if (Line.startsWith(u'[')) {
            CurrentPath = Line.mid(1, Line.size() - 2);
            if (!Line.endsWith(u']') || CurrentPath.isEmpty() || !ValidKeyPath(CurrentPath))
                return false;
            Parsed.AddKey(CurrentPath);
            continue;
        }
        qsizetype At = 0;
        QString Name;
        QString Data;
        if (Line.startsWith(u'@'))
            At = 1;
        else if (!ReadQuoted(Line, At, Name) || Name.isEmpty())
            return false;
        if (CurrentPath.isEmpty() || At >= Line.size() || Line[At] != u'=')
            return false;
        ++At;
        if (!ReadQuoted(Line, At, Data) || At != Line.size())
            return false;
        // FindKey cannot give null here: CurrentPath is not empty, so its heading has already
        // added the key.
        Parsed.FindKey(CurrentPath)->SetValue(Name, Data);
    }
    FKeys = std::move(Parsed.FKeys);
    return true;
}

bool TRegistryStore::Load(const QString& FileName) {
    QFileInfo Info(FileName);
    // A dangling link does not exist either, but it goes on to the open, which fails, so it is not
    // taken for an empty store.
    if (!Info.exists() && !Info.isSymLink()) {
        FKeys.clear();
        return true;
    }
    QFile File(FileName);
    if (Info.isDir() || !File.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Bytes = File.readAll();
    if (File.error() != QFile::NoError)
        return false;
    return Parse(QString::fromUtf8(Bytes));
}

bool TRegistryStore::Save(const QString& FileName) const {
    if (FileName.isEmpty() || !QDir().mkpath(QFileInfo(FileName).absolutePath()))
        return false;
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        return false;
    // Returning before commit leaves the existing file untouched; QSaveFile drops its temporary
    // file.
    const QByteArray Bytes = ToText().toUtf8();
    if (File.write(Bytes) != Bytes.size())
        return false;
    return File.commit();
}

bool ValidKeyPath(const QString& Path) {
    if (Path.isEmpty())
        return true;
    // A leading, trailing or doubled backslash yields an empty part: "\a" splits into an empty
    // part and "a", and is refused.
    for (const QString& Part : Path.split(u'\\'))
        if (Part.isEmpty())
            return false;
    for (const QChar C : Path)
        if (C < u' ')
            return false;
    return true;
}

QString RegistryFileName() {
    const QString Data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (Data.isEmpty())
        return {};
    return Data + QStringLiteral("/quarnel/registry.ini");
}

} // namespace platform
