#include "FileNames.h"

#include <QByteArray>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string::size_type LastSlash(const std::string& FileName) {
    return FileName.find_last_of('/');
}

std::string CurrentFolder() {
    std::vector<char> Buffer(4096);
    while (!getcwd(Buffer.data(), Buffer.size())) {
        if (errno != ERANGE)
            return "/";
        Buffer.resize(Buffer.size() * 2);
    }
    return Buffer.data();
}

} // namespace

std::string ExtractFileExt(const std::string& FileName) {
    const auto Dot = FileName.find_last_of('.');
    const auto Slash = LastSlash(FileName);
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
        return {};
    return FileName.substr(Dot);
}

std::string ExtractFilePath(const std::string& FileName) {
    const auto Slash = LastSlash(FileName);
    return Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
}

std::string ExtractFileName(const std::string& FileName) {
    const auto Slash = LastSlash(FileName);
    return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

std::string ExtractFileDir(const std::string& FileName) {
    const auto Slash = LastSlash(FileName);
    if (Slash == std::string::npos)
        return {};
    return Slash == 0 ? std::string("/") : FileName.substr(0, Slash);
}

std::string UpperCase(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

std::string CutLastFour(const std::string& FileName) {
    return FileName.substr(0, FileName.size() < 4 ? 0 : FileName.size() - 4);
}

std::string ExpandFileName(const std::string& FileName) {
    const std::string Whole = !FileName.empty() && FileName[0] == '/' ? FileName : CurrentFolder() + "/" + FileName;
    std::vector<std::string> Parts;
    std::string::size_type From = 0;
    while (From <= Whole.size()) {
        auto To = Whole.find('/', From);
        if (To == std::string::npos)
            To = Whole.size();
        const std::string Part = Whole.substr(From, To - From);
        if (Part == "..") {
            if (!Parts.empty())
                Parts.pop_back();
        } else if (!Part.empty() && Part != ".") {
            Parts.push_back(Part);
        }
        From = To + 1;
    }
    std::string Result;
    for (const std::string& Part : Parts)
        Result += "/" + Part;
    return Result.empty() ? std::string("/") : Result;
}

std::string NativeName(const QString& Text) {
    return Text.toStdString();
}

QString DisplayText(const std::string& FileName) {
    return QString::fromStdString(FileName);
}

bool IsTextName(const std::string& FileName) {
    return NativeName(DisplayText(FileName)) == FileName;
}

} // namespace platform
