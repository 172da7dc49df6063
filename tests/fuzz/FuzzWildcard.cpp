// The file-list filter against the plain recursion it is defined by, on short names and patterns drawn
// mostly from "*", "?", ".", two letters and one upper-case letter (bytes above 127 are kept as they are:
// the match is byte for byte). Long texts through FileNameFitsFilter only need to stay inside its copies.
#include "FuzzSupport.h"
#include "MainWindow.h"

#include <QString>
#include <algorithm>

namespace {

bool PlainMatch(const char* Name, const char* Mask) {
    if (Mask[0] == '*' && Mask[1] == '\0')
        return true;
    if (*Name == '\0')
        return *Mask == '\0';
    if (*Mask == '*')
        return PlainMatch(Name, Mask + 1) || PlainMatch(Name + 1, Mask);
    if (*Mask == '?')
        return PlainMatch(Name + 1, Mask + 1);
    return *Mask == *Name && PlainMatch(Name + 1, Mask + 1);
}

char Letter(uint8_t B) {
    static const char Alphabet[] = {'*', '?', '.', 'a', 'b', 'A'};
    return B < 0x80 ? Alphabet[B % sizeof(Alphabet)] : static_cast<char>(B);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    if (Size == 0)
        return 0;
    const uint8_t Head = Data[0];
    const fuzz::TBytes Rest{Data + 1, Size - 1};

    // Short texts: plain recursion takes exponential time with many asterisks.
    const std::size_t NameLength = std::min<std::size_t>(Head % 11, Rest.Size);
    const std::size_t MaskLength = std::min<std::size_t>(10, Rest.Size - NameLength);
    std::string Name, Mask;
    for (std::size_t I = 0; I < NameLength; ++I)
        Name += Letter(Rest.Data[I]);
    for (std::size_t I = 0; I < MaskLength; ++I)
        Mask += Letter(Rest.Data[NameLength + I]);

    const bool Expected = PlainMatch(Name.c_str(), Mask.c_str());
    FUZZ_CHECK(WildcardMatch(Name.c_str(), Mask.c_str()) == Expected);
    bool Ascii = true;
    for (char C : Name + Mask)
        Ascii = Ascii && static_cast<unsigned char>(C) < 0x80;
    if (Ascii)
        FUZZ_CHECK(FileNameFitsFilter(QString::fromLatin1(Name), QString::fromLatin1(Mask)) == Expected);

    if (Head & 0x80) {
        // Texts beyond the 255 characters of the filter's copies: what they give is open.
        const QString Long = QString(200 + Head, QChar::fromLatin1(Letter(Head)));
        (void)FileNameFitsFilter(Long, QString::fromLatin1(Mask));
        (void)FileNameFitsFilter(QString::fromLatin1(Name), Long + QLatin1String("*"));
    }
    return 0;
}
