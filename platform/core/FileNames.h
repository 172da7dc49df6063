// File names as the run-time library splits them, on the bytes the system gave.
//
// On Linux a file name is a string of bytes in no particular encoding: an archive made elsewhere unpacks
// Latin-1 names, and any byte but "/" and 0 may stand in one. Paths therefore travel as std::string from
// the system (argv, readdir) to the system (open, rename) untouched; only text for the screen is decoded,
// and text a user typed is encoded, at the edges.
#pragma once

#include <QString>
#include <string>

namespace platform {

// From the last "." of the file-name part on, the dot included; empty when that part has no dot.
std::string ExtractFileExt(const std::string& FileName);
// The folder part, up to and including the last "/"; empty for a bare name.
std::string ExtractFilePath(const std::string& FileName);
// The part after the last "/".
std::string ExtractFileName(const std::string& FileName);
// The folder part without its closing "/", except for the root itself; empty for a bare name.
std::string ExtractFileDir(const std::string& FileName);
// The ASCII letters a to z upper-cased; every other byte as it is.
std::string UpperCase(std::string Text);
// The name less its last four bytes, whatever they are (all of it when it is shorter).
std::string CutLastFour(const std::string& FileName);

// An absolute path without "." or ".." parts, doubled or closing "/" (except the root): a relative name
// counts from the current folder, an empty one is the current folder. Symbolic links are kept as they are.
std::string ExpandFileName(const std::string& FileName);

// The bytes of a name given as text (typed by the user, or handed back by Qt): UTF-8.
std::string NativeName(const QString& Text);
// A name as text for the screen: bytes that are not UTF-8 show as U+FFFD, so this is for display only
// and never goes back to the system.
QString DisplayText(const std::string& FileName);
// Whether the name survives the trip through text unchanged (it is valid UTF-8).
bool IsTextName(const std::string& FileName);

} // namespace platform
