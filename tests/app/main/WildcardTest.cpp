// The file-list filter's match: the same results as trying every split of the name by plain recursion,
// without its cost.
#include "MainWindow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::size_t CharLength(const char* S) {
    const auto Lead = static_cast<unsigned char>(*S);
    const std::size_t Expected = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    std::size_t Length = 1;
    while (Length < Expected && (static_cast<unsigned char>(S[Length]) & 0xC0) == 0x80)
        ++Length;
    return Length;
}

// The match as the steps define it: backtracking by recursion, remembering nothing.
bool Reference(const char* Name, const char* Mask) {
    if (Mask[0] == '*' && Mask[1] == '\0')
        return true;
    if (*Name == '\0')
        return *Mask == '\0';
    if (*Mask == '*')
        return Reference(Name, Mask + 1) || Reference(Name + CharLength(Name), Mask);
    if (*Mask == '?')
        return Reference(Name + CharLength(Name), Mask + 1);
    return *Mask == *Name && Reference(Name + 1, Mask + 1);
}

struct TMatchCase {
    const char* Name;
    const char* Mask;
    bool Fits;
};
inline void PrintTo(const TMatchCase& C, std::ostream* Out) {
    *Out << "name '" << C.Name << "' pattern '" << C.Mask << "'";
}

class WildcardCases : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(WildcardCases, MatchesAsTheStepsSay) {
    const TMatchCase& C = GetParam();
    EXPECT_EQ(WildcardMatch(C.Name, C.Mask), C.Fits) << '"' << C.Name << "\" against \"" << C.Mask << '"';
    EXPECT_EQ(Reference(C.Name, C.Mask), C.Fits) << "the reference itself disagrees";
    EXPECT_EQ(FileNameFitsFilter(C.Name, C.Mask), C.Fits);
}

INSTANTIATE_TEST_SUITE_P(
    Filter, WildcardCases,
    ::testing::Values(
        // The initial filter needs a dot somewhere; "*" takes anything, also nothing.
        TMatchCase{"a.tex", "*.*", true}, TMatchCase{"noext", "*.*", false}, TMatchCase{".hidden", "*.*", true},
        TMatchCase{"a.", "*.*", true}, TMatchCase{"noext", "*", true}, TMatchCase{"", "*", true},
        // Case counts, and the whole name must be covered.
        TMatchCase{"a.tex", "*.tex", true}, TMatchCase{"a.TEX", "*.tex", false}, TMatchCase{"a.tex", "tex", false},
        TMatchCase{"a.tex", "a.te", false}, TMatchCase{"a.te", "a.tex", false},
        // "?" is exactly one character.
        TMatchCase{"abc", "a?c", true}, TMatchCase{"ac", "a?c", false}, TMatchCase{"abbc", "a?c", false},
        TMatchCase{"a", "?", true}, TMatchCase{"", "?", false},
        // "*" stands for any run, also an empty one.
        TMatchCase{"ac", "a*c", true}, TMatchCase{"abc", "a*c", true}, TMatchCase{"abbc", "a*c", true},
        TMatchCase{"abcb", "a*c", false}, TMatchCase{"xaybzc", "*a*b*c", true}, TMatchCase{"abcac", "*a*c", true},
        // Once the name is used up, only nothing or exactly one "*" may be left.
        TMatchCase{"abc", "abc*", true}, TMatchCase{"abc", "abc**", false}, TMatchCase{"abcd", "abc**", true},
        TMatchCase{"", "**", false}, TMatchCase{"a", "**", true}, TMatchCase{"abc", "a**c", true},
        TMatchCase{"ab", "a*?", true}, TMatchCase{"a", "a*?", false},
        // The empty pattern fits only the empty name.
        TMatchCase{"", "", true}, TMatchCase{"a", "", false},
        // A character of several bytes is one character for "?" and "*".
        TMatchCase{"a\xC3\xA9"
                   "c",
                   "a?c", true},
        TMatchCase{"\xE6\x97\xA5\xE6\x9C\xAC.tex", "??.tex", true}, TMatchCase{"\xE6\x97\xA5.tex", "??.tex", false},
        TMatchCase{"x\xE2\x82\xAC", "x*\xE2\x82\xAC", true}, TMatchCase{"\xC3\xA9t\xC3\xA9", "*t?", true}));

// Every name and pattern of a small alphabet, in many random draws: both must agree on each.
TEST(Wildcard, AgreesWithTheRecursionOnRandomNamesAndPatterns) {
    const std::vector<std::string> NameAlphabet = {"a", "b", ".", "\xC3\xA9"};
    const std::vector<std::string> MaskAlphabet = {"a", "b", ".", "\xC3\xA9", "*", "*", "?"};
    std::mt19937 Random(20260);
    int Fits = 0, Tried = 0;
    for (int Round = 0; Round < 200000; ++Round) {
        std::string Name, Mask;
        const int NameLength = int(Random() % 8), MaskLength = int(Random() % 8);
        for (int I = 0; I < NameLength; ++I)
            Name += NameAlphabet[Random() % NameAlphabet.size()];
        for (int I = 0; I < MaskLength; ++I)
            Mask += MaskAlphabet[Random() % MaskAlphabet.size()];
        const bool Expected = Reference(Name.c_str(), Mask.c_str());
        ASSERT_EQ(WildcardMatch(Name.c_str(), Mask.c_str()), Expected) << '"' << Name << "\" against \"" << Mask << '"';
        Fits += Expected;
        ++Tried;
    }
    // Both outcomes must be well represented, or the draw proves little.
    EXPECT_GT(Fits, Tried / 20);
    EXPECT_LT(Fits, Tried - Tried / 20);
}

// Patterns whose recursion would branch at every asterisk still get their answer.
TEST(Wildcard, ManyAsterisksAreAnsweredAtOnce) {
    const std::string Name(200, 'a');
    std::string Mask;
    for (int I = 0; I < 60; ++I)
        Mask += "*a";
    EXPECT_FALSE(WildcardMatch(Name.c_str(), (Mask + "b").c_str()));
    EXPECT_TRUE(WildcardMatch(Name.c_str(), (Mask + "*").c_str()));
    EXPECT_TRUE(WildcardMatch((Name + "b").c_str(), (Mask + "*b").c_str()));
    EXPECT_TRUE(WildcardMatch(Name.c_str(), (Mask + "**").c_str()));
    // Sixty letters for sixty "a"s leave nothing for the closing "**".
    EXPECT_FALSE(WildcardMatch(std::string(60, 'a').c_str(), (Mask + "**").c_str()));
}

// Texts beyond 255 bytes are cut to 255 bytes, never inside a character; a cut pattern matches what the
// cut name allows. Bytes that are no UTF-8 count one by one, so a name of them keeps its 255 bytes.
TEST(Wildcard, LongTextsAreCutTo255Bytes) {
    const std::string A255(255, 'a');
    const std::string A254(254, 'a');
    struct TCutCase {
        std::string Name, Mask;
        bool Fits;
    } Cases[] = {
        {A255 + "b", A255, true},       // the name loses its "b"
        {A255, A255 + "b", true},       // the pattern loses its "b"
        {A255 + "b", A255 + "b", true}, // both lose it
        {A255, A254 + "?", true},
        {A254 + "\xC3\xA9", A254 + "?", false}, // "é" would be split: dropped
        {A254 + "\xC3\xA9", A254 + "*", true},
        {std::string(300, 'x'), "*", true},
        {std::string(300, 'x'), "x*x", true},
        // Continuation bytes with no lead, and Latin-1 "é": single characters that the cut does not drop.
        {std::string(300, '\xA9'), std::string(254, '?') + "?", true},
        {std::string(300, '\xA9'), std::string(254, '?'), false},
        {A254 + "\xE9", A254 + "?", true},
        {A254 + "\xE9" + "b", A254 + "\xE9", true},
    };
    for (const TCutCase& C : Cases)
        EXPECT_EQ(FileNameFitsFilter(C.Name, C.Mask), C.Fits) << C.Name.size() << " bytes against " << C.Mask;
}

// Names that are no UTF-8 are matched on their bytes: "?" and "*" take an invalid byte as one character.
TEST(Wildcard, NamesThatAreNotUtf8MatchByteForByte) {
    EXPECT_TRUE(FileNameFitsFilter("caf\xE9.tex", "*.tex"));
    EXPECT_TRUE(FileNameFitsFilter("caf\xE9.tex", "caf?.tex"));
    EXPECT_FALSE(FileNameFitsFilter("caf\xE9.tex", "caf??.tex"));
    EXPECT_TRUE(FileNameFitsFilter("x\xC3(\xFF.tga", "x???.tga")) << "a lead byte without its continuation is one";
    EXPECT_FALSE(FileNameFitsFilter("caf\xE9.tex", "caf\xC3\xA9.tex")) << "the UTF-8 \"é\" is other bytes";
}

} // namespace
