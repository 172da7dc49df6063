// The desktop's side of the classes root. File managers on this desktop know nothing of registry keys;
// they read MIME packages, desktop entries, KDE service menus and GNOME Files scripts, all under the
// user's data folder. PublishShellVerbs writes those from the shell verbs of the classes root:
//
//   <ext>\shell\open\command      -> applications/quarnel.desktop, the handler of the extension's type
//   <ext>\shell\<verb>\command    -> kio/servicemenus/quarnel-<verb>-<ext>.desktop and
//                                    nautilus/scripts/<caption>, the caption being <ext>\shell\<verb>
//
// .tex gets a MIME type of its own, image/x-quarnel-texture, for the open command and the Convert menu to
// be bound to. On this desktop *.tex is LaTeX's, and no rule of the MIME database can hand textures to
// that type without also taking LaTeX files or files of other names, so the type claims no file.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

inline constexpr const char* TexTextureMimeType = "image/x-quarnel-texture";

// The words of a classes-root command. Blanks separate words; a double quote opens a stretch, up to the
// next one, in which blanks belong to the word, and quotes are not part of it. A command that starts with
// a quote keeps its program up to the last quote that is followed by a blank: a path on this system may
// itself hold double quotes, which that quoting cannot escape.
QStringList SplitShellCommand(const QString& Command);

// A desktop entry's Exec value for the words, with the word "%1" as the field code FieldCode ("%f"):
// each word quoted by the entry's own rules, then the whole escaped as a string value of the file.
QString DesktopExecValue(const QStringList& Words, const QString& FieldCode);

// The words as a POSIX shell command, with the word "%1" as FileWord (e.g. "\"$1\"").
QString ShellCommandLine(const QStringList& Words, const QString& FileWord);

// Writes the desktop's files for the classes root's shell verbs and refreshes the MIME and application
// databases when their tools are installed. Files of other names are left alone.
void PublishShellVerbs();

} // namespace platform
