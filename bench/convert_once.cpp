// Converts one file and exits, as a whole process to measure time and peak memory from outside:
//   convert_once in.tga out.tga | in.tga out.tex [maps] | in.tex out.tga
// Exit status 0 on success.
#include "Messages.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool EndsWith(const std::string& S, const char* Tail) {
    const std::string T = Tail;
    return S.size() >= T.size() && S.compare(S.size() - T.size(), T.size(), T) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s in.(tga|tex) out.(tga|tex) [maps]\n", argv[0]);
        return 2;
    }
    const std::string In = argv[1], Out = argv[2];
    platform::SetShowMessageHandler([](const std::string&) {});
    SCommonFormat Image;
    InitCommonFormat(Image);
    const bool Read = EndsWith(In, ".tex") ? LoadTex(In, Image, 1) == teOk : LoadTGA(In, Image);
    if (!Read)
        return 1;
    bool Written = false;
    if (EndsWith(Out, ".tex")) {
        Image.MapsCount = static_cast<uint8_t>(argc > 3 ? std::atoi(argv[3]) : 1);
        Written = SaveTex(Out, Image) == teOk;
    } else {
        PaletteToTrueColor(Image);
        Written = SaveTGA(Out, Image);
    }
    FreeCommonFormat(Image);
    return Written ? 0 : 1;
}
