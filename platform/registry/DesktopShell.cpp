#include "DesktopShell.h"

#include "RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>
#include <vector>

namespace platform {
namespace {

const QString MimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString ClassesRoot = QStringLiteral("HKEY_CLASSES_ROOT");
// Our scripts carry this line; a script of the same name without it is the user's and stays as it is.
const QString ScriptMark = QStringLiteral("# Written by Quarnel's shell registration.");

struct TShellVerb {
    QString Extension; // ".tex"
    QString Verb;
    QString Caption;
    QStringList Words;
    QString MimeType;
};

// The types the registration's extensions stand for on this desktop.
QString MimeTypeOfExtension(const QString& Extension) {
    if (Extension.compare(QLatin1String(".tex"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(TexTextureMimeType);
    if (Extension.compare(QLatin1String(".tga"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("image/x-tga");
    return {};
}

std::vector<TShellVerb> CollectVerbs(const TRegistryStore& Store) {
    std::vector<TShellVerb> Verbs;
    for (const auto& Key : Store.Keys()) {
        const QStringList Parts = Key.Path.split(u'\\');
        if (Parts.size() != 5 || Parts[0].compare(ClassesRoot, Qt::CaseInsensitive) != 0 ||
            !Parts[1].startsWith(u'.') || Parts[2].compare(QLatin1String("shell"), Qt::CaseInsensitive) != 0 ||
            Parts[4].compare(QLatin1String("command"), Qt::CaseInsensitive) != 0)
            continue;
        const TRegistryValue* Command = Key.FindValue(QString());
        const QString MimeType = MimeTypeOfExtension(Parts[1]);
        if (!Command || Command->Data.trimmed().isEmpty() || MimeType.isEmpty())
            continue;
        TShellVerb Verb{Parts[1], Parts[3], Parts[3], SplitShellCommand(Command->Data), MimeType};
        const TRegistryKey* VerbKey = Store.FindKey(Parts.mid(0, 4).join(u'\\'));
        if (const TRegistryValue* Caption = VerbKey ? VerbKey->FindValue(QString()) : nullptr)
            if (!Caption->Data.isEmpty())
                Verb.Caption = Caption->Data;
        Verbs.push_back(Verb);
    }
    return Verbs;
}

// A string value of a desktop file: backslashes and line breaks escaped.
QString KeyFileString(const QString& Text) {
    QString Out;
    for (const QChar C : Text) {
        if (C == u'\\')
            Out += QStringLiteral("\\\\");
        else if (C == u'\n')
            Out += QStringLiteral("\\n");
        else if (C == u'\t')
            Out += QStringLiteral("\\t");
        else if (C == u'\r')
            Out += QStringLiteral("\\r");
        else
            Out += C;
    }
    if (Out.startsWith(u' '))
        Out.replace(0, 1, QStringLiteral("\\s"));
    return Out;
}

// One word of an Exec line, before the file's string escaping.
QString ExecWord(const QString& Word) {
    static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString Text = Word;
    Text.replace(u'%', QStringLiteral("%%"));
    bool NeedsQuotes = Text.isEmpty();
    for (const QChar C : Text)
        NeedsQuotes = NeedsQuotes || Reserved.contains(C) || C < u' ';
    if (!NeedsQuotes)
        return Text;
    QString Quoted = QStringLiteral("\"");
    for (const QChar C : Text) {
        if (C == u'"' || C == u'`' || C == u'$' || C == u'\\')
            Quoted += u'\\';
        Quoted += C;
    }
    return Quoted + u'"';
}

QString ShellWord(const QString& Word) {
    QString Quoted = Word;
    Quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + Quoted + u'\'';
}

// A case pattern for names ending in Extension, in any letter case.
QString ShellSuffixPattern(const QString& Extension) {
    QString Pattern = QStringLiteral("*");
    for (const QChar C : Extension) {
        if (C.isLetter() && C.toLower() != C.toUpper())
            Pattern += u'[' + QString(C.toLower()) + QString(C.toUpper()) + u']';
        else if (C.isLetterOrNumber())
            Pattern += C;
        else
            Pattern += ShellWord(QString(C));
    }
    return Pattern;
}

// A name made of lower-case letters, digits and dashes, for the files named after a verb.
QString FileNamePart(const QString& Text) {
    QString Out;
    for (const QChar C : Text.toLower())
        Out += (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') ? C : u'-';
    return Out;
}

bool WriteFile(const QString& FileName, const QByteArray& Bytes, bool Executable) {
    if (!QDir().mkpath(QFileInfo(FileName).absolutePath()))
        return false;
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
        return false;
    QFileDevice::Permissions Permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (Executable)
        Permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return QFile::setPermissions(FileName, Permissions);
}

void RunIfInstalled(const QString& Tool, const QStringList& Arguments) {
    const QString Program = QStandardPaths::findExecutable(Tool);
    if (Program.isEmpty())
        return;
    QProcess Process;
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.setStandardErrorFile(QProcess::nullDevice());
    Process.start(Program, Arguments);
    if (Process.waitForStarted())
        Process.waitForFinished(60000);
}

// The type the open command and the Convert menu are bound to, with no glob and no magic: it claims no
// file, so every .tex stays LaTeX's. The desktop's readers tell two types of one name apart only when the
// content points to one of them, and a LaTeX file opening with a "%" comment reads as MATLAB, which points
// to neither, so it falls to the type ranked first, just as a texture does; a magic rule of ours would
// also be read for files of every other name.
QByteArray TexMimePackage() {
    QByteArray Bytes;
    QXmlStreamWriter Out(&Bytes);
    Out.setAutoFormatting(true);
    Out.setAutoFormattingIndent(2);
    Out.writeStartDocument();
    Out.writeDefaultNamespace(MimeNamespace);
    Out.writeStartElement(MimeNamespace, QStringLiteral("mime-info"));
    Out.writeStartElement(MimeNamespace, QStringLiteral("mime-type"));
    Out.writeAttribute(QStringLiteral("type"), QString::fromLatin1(TexTextureMimeType));
    Out.writeTextElement(MimeNamespace, QStringLiteral("comment"), QStringLiteral("TEX texture"));
    Out.writeEmptyElement(MimeNamespace, QStringLiteral("generic-icon"));
    Out.writeAttribute(QStringLiteral("name"), QStringLiteral("image-x-generic"));
    Out.writeEndElement();
    Out.writeEndElement();
    Out.writeEndDocument();
    return Bytes;
}

QByteArray DesktopEntry(const TShellVerb& Open, const QStringList& MimeTypes) {
    QString Text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quarnel\n"
                                  "Comment=Preview and convert TEX textures\n");
    Text += QStringLiteral("Exec=") + DesktopExecValue(Open.Words, QStringLiteral("%f")) + u'\n';
    Text += QStringLiteral("MimeType=") + MimeTypes.join(u';') + QStringLiteral(";\n");
    // The registration gives file types a handler; it adds nothing to the menus.
    Text += QStringLiteral("NoDisplay=true\nTerminal=false\n");
    return Text.toUtf8();
}

QByteArray ServiceMenu(const TShellVerb& Verb) {
    QString Text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Service\n"
                                  "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n");
    Text += QStringLiteral("MimeType=") + Verb.MimeType + QStringLiteral(";\n");
    Text += QStringLiteral("Actions=quarnel;\n\n[Desktop Action quarnel]\n");
    Text += QStringLiteral("Name=") + KeyFileString(Verb.Caption) + u'\n';
    Text += QStringLiteral("Exec=") + DesktopExecValue(Verb.Words, QStringLiteral("%f")) + u'\n';
    return Text.toUtf8();
}

// GNOME Files shows its scripts for every file, so the script itself keeps to the verb's extension, as
// the verb does on its home shell. Names arrive as arguments (relative to the folder the script runs in)
// or, without any, one a line in NAUTILUS_SCRIPT_SELECTED_FILE_PATHS; the program gets full paths.
QByteArray NautilusScript(const TShellVerb& Verb) {
    QString Caption = Verb.Caption;
    for (QChar& C : Caption)
        if (C < u' ')
            C = u' ';
    QString Text = QStringLiteral("#!/bin/sh\n") + ScriptMark + u'\n';
    Text += QStringLiteral("# \"") + Caption + QStringLiteral("\" for the selected ") + Verb.Extension +
            QStringLiteral(" files.\n");
    Text += QStringLiteral("run() {\n"
                           "    case $1 in\n"
                           "    /*) ;;\n"
                           "    *) set -- \"$PWD/$1\" ;;\n"
                           "    esac\n"
                           "    case $1 in\n    ");
    Text += ShellSuffixPattern(Verb.Extension) + QStringLiteral(") ") +
            ShellCommandLine(Verb.Words, QStringLiteral("\"$1\"")) + QStringLiteral(" ;;\n");
    Text += QStringLiteral("    esac\n"
                           "}\n"
                           "if [ $# -gt 0 ]; then\n"
                           "    for f in \"$@\"; do\n"
                           "        run \"$f\"\n"
                           "    done\n"
                           "else\n"
                           "    printf '%s\\n' \"$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\" | while IFS= read -r f; do\n"
                           "        if [ -n \"$f\" ]; then run \"$f\"; fi\n"
                           "    done\n"
                           "fi\n");
    return Text.toUtf8();
}

bool IsOurs(const QString& FileName) {
    QFile File(FileName);
    if (!File.exists())
        return true;
    if (!File.open(QIODevice::ReadOnly))
        return false;
    return File.read(4096).contains(ScriptMark.toUtf8());
}

} // namespace

QStringList SplitShellCommand(const QString& Command) {
    QStringList Words;
    qsizetype At = 0;
    if (Command.startsWith(u'"')) {
        qsizetype Close = -1;
        for (qsizetype I = 1; I + 1 < Command.size(); ++I)
            if (Command[I] == u'"' && Command[I + 1] == u' ')
                Close = I;
        if (Close < 0)
            Close = Command.lastIndexOf(u'"');
        if (Close <= 0)
            Close = Command.size();
        Words << Command.mid(1, Close - 1);
        At = Close + 1;
    }
    QString Word;
    bool InWord = false;
    bool InQuotes = false;
    for (; At < Command.size(); ++At) {
        const QChar C = Command[At];
        if (C == u'"') {
            InQuotes = !InQuotes;
            InWord = true;
        } else if (C <= u' ' && !InQuotes) {
            if (InWord)
                Words << Word;
            Word.clear();
            InWord = false;
        } else {
            Word += C;
            InWord = true;
        }
    }
    if (InWord)
        Words << Word;
    return Words;
}

QString DesktopExecValue(const QStringList& Words, const QString& FieldCode) {
    QStringList Parts;
    // GLib looks for the program before it turns %% back into %, so a program whose path holds a percent
    // sign is started through env, which GLib finds on the PATH.
    if (!Words.isEmpty() && Words.front().contains(u'%'))
        Parts << QStringLiteral("env");
    for (const QString& Word : Words)
        Parts << (Word == QLatin1String("%1") ? FieldCode : ExecWord(Word));
    return KeyFileString(Parts.join(u' '));
}

QString ShellCommandLine(const QStringList& Words, const QString& FileWord) {
    QStringList Parts;
    for (const QString& Word : Words)
        Parts << (Word == QLatin1String("%1") ? FileWord : ShellWord(Word));
    return Parts.join(u' ');
}

void PublishShellVerbs() {
    const QString DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    TRegistryStore Store;
    if (DataHome.isEmpty() || !Store.Load(RegistryFileName()))
        return;
    const std::vector<TShellVerb> Verbs = CollectVerbs(Store);

    bool TexType = false;
    const TShellVerb* Open = nullptr;
    QStringList OpenTypes;
    for (const auto& Verb : Verbs) {
        TexType = TexType || Verb.MimeType == QLatin1String(TexTextureMimeType);
        if (Verb.Verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0) {
            if (!Open)
                Open = &Verb;
            if (Verb.Words == Open->Words && !OpenTypes.contains(Verb.MimeType))
                OpenTypes << Verb.MimeType;
            continue;
        }
        const QString Name = FileNamePart(Verb.Verb) + u'-' + FileNamePart(Verb.Extension.mid(1));
        WriteFile(DataHome + QStringLiteral("/kio/servicemenus/quarnel-") + Name + QStringLiteral(".desktop"),
                  ServiceMenu(Verb), true);
        QString ScriptName = Verb.Caption;
        ScriptName.replace(u'/', u'-');
        const QString Script = DataHome + QStringLiteral("/nautilus/scripts/") + ScriptName;
        if (IsOurs(Script))
            WriteFile(Script, NautilusScript(Verb), true);
    }

    if (TexType) {
        const QString Mime = DataHome + QStringLiteral("/mime");
        // Written over the package of an earlier registration, whose rules took files that are not textures.
        if (WriteFile(Mime + QStringLiteral("/packages/quarnel.xml"), TexMimePackage(), false))
            RunIfInstalled(QStringLiteral("update-mime-database"), {Mime});
    }
    if (Open) {
        const QString Applications = DataHome + QStringLiteral("/applications");
        if (WriteFile(Applications + QStringLiteral("/quarnel.desktop"), DesktopEntry(*Open, OpenTypes), false))
            RunIfInstalled(QStringLiteral("update-desktop-database"), {Applications});
    }
}

} // namespace platform
