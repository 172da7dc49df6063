// JPEG decoding from memory: any input either decodes to a picture of at least one pixel or raises the
// decoder's own error (or out of memory); libjpeg's default handler, which ends the process, is never
// reached, and drawing the picture clipped into a small bitmap stays inside it.
#include "FuzzSupport.h"
#include "Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(uint64_t{64} << 20);
    platform::TJPEGImage Jpeg;
    try {
        Jpeg.LoadFromMemory(Data, Size);
    } catch (const platform::EJPEGError&) {
        return 0;
    } catch (const platform::EOutOfMemory&) {
        return 0;
    }
    FUZZ_CHECK(Jpeg.Width() > 0 && Jpeg.Height() > 0);
    platform::TBitmap Target;
    Target.SetPixelFormat(platform::pf24bit);
    Target.SetSize(7, 5);
    Jpeg.Draw(Target, -3, 2);
    Jpeg.Draw(Target, 6, -1);
    FUZZ_CHECK(Target.Width() == 7 && Target.Height() == 5);
    return 0;
}
