// The file-list filter against the plain recursion it is defined by, on short names and patterns drawn
// from "*", "?", ".", two letters, one upper-case letter and three non-ASCII characters. Names reach the
// match as UTF-8, so "?" stands for one character of it (one to three bytes here) and everything else is
// compared byte for byte. Long texts through FileNameFitsFilter only need to stay inside its copies.
#include "FuzzSupport.h"
#include "MainWindow.h"

#include <algorithm>

namespace {

std::size_t CharLength(const char* S) {
    const auto Lead = static_cast<unsigned char>(*S);
    return Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1; // the names here are valid UTF-8
}

bool PlainMatch(const char* Name, const char* Mask) {
    if (Mask[0] == '*' && Mask[1] == '\0')
        return true;
    if (*Name == '\0')
        return *Mask == '\0';
    if (*Mask == '*')
        return PlainMatch(Name, Mask + 1) || PlainMatch(Name + CharLength(Name), Mask);
    if (*Mask == '?')
        return PlainMatch(Name + CharLength(Name), Mask + 1);
    return *Mask == *Name && PlainMatch(Name + 1, Mask + 1);
}

const char* Letter(uint8_t B) {
    static const char* const Ascii[] = {"*", "?", ".", "a", "b", "A"};
    static const char* const Wide[] = {"\xC3\xA9", "\xC3\xA8", "\xE2\x82\xAC"}; // e acute, e grave, euro
    return B < 0x80 ? Ascii[B % 6] : Wide[B % 3];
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
    FUZZ_CHECK(FileNameFitsFilter(Name, Mask) == Expected);

    if (Head & 0x80) {
        // Texts beyond the 255 bytes of the filter's copies: what they give is open.
        std::string Long;
        for (int I = 0; I < 100 + Head; ++I)
            Long += Letter(static_cast<uint8_t>(Head + I));
        (void)FileNameFitsFilter(Long, Mask);
        (void)FileNameFitsFilter(Name, Long);
        // Bytes that are no UTF-8, as names unpacked from elsewhere hold them.
        (void)FileNameFitsFilter(std::string(Rest.Data, Rest.Data + Rest.Size), Mask);
    }
    return 0;
}
