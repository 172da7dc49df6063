// ReadTexHeader then CountTexMaps on one stream, as LoadTex and LoadTexParams use them: the fields are
// the file's little-endian words (0 where the file is short) and the count follows from the size alone.
#include "FuzzSupport.h"
#include "MyTex.h"
#include "TexReference.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(uint64_t{64} << 20);
    const fuzz::TBytes File{Data, Size};
    const std::string Path = fuzz::WriteInput("in.tex", Data, Size);

    platform::TFileStream Stream(Path, platform::fmOpenRead);
    STexHeader Header;
    Header.MapsCount = 200; // the header reader leaves it alone, the counter sets it
    ReadTexHeader(Stream, Header);
    FUZZ_CHECK(Header.Width == File.U16(0));
    FUZZ_CHECK(Header.Height == File.U16(2));
    FUZZ_CHECK(Header.Format == File.U16(4));
    FUZZ_CHECK(Header.MipmapFlags == File.U16(6));
    FUZZ_CHECK(Header.Unknown == File.U16(8));
    FUZZ_CHECK(Header.FlagBits == File.U32(10));
    FUZZ_CHECK(Header.MapsCount == 200);
    const int64_t Behind = Stream.Position();
    FUZZ_CHECK(Behind == static_cast<int64_t>(std::min<std::size_t>(Size, 14)));

    CountTexMaps(Stream, Header);
    FUZZ_CHECK(Header.MapsCount ==
               fuzz::CountMaps(static_cast<uint64_t>(Behind), Size, Header.Width, Header.Height, Header.Format));
    FUZZ_CHECK(Header.MapsCount <= 17);
    FUZZ_CHECK(Stream.Position() == static_cast<int64_t>(Size));
    return 0;
}
