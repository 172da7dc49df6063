// Writes the seed corpus of the fuzz targets: fuzz_make_corpus <folder> fills <folder>/<target>/ with
// small inputs, each named for what it holds. The folders under tests/fuzz/corpus came from here (plus
// any reproducer kept by hand).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using TBytes = std::vector<uint8_t>;

// Set once by main before the seed functions run. PutOne builds each path from it, so a seed
// written earlier would land relative to the working directory.
std::filesystem::path Root;

// Replaces a file of the same name and leaves others in the folder alone, so a renamed seed leaves
// its old file behind. A folder that cannot be created ends the program through the exception
// create_directories throws.
void PutOne(const std::string& Target, const std::string& Name, const TBytes& Bytes) {
    const auto Dir = Root / Target;
    std::filesystem::create_directories(Dir);
    std::ofstream Out(Dir / Name, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// The window's JPEG preview starts from the decoder's seeds.
void Put(const std::string& Target, const std::string& Name, const TBytes& Bytes) {
    PutOne(Target, Name, Bytes);
    if (Target == "jpeg")
        PutOne("preview_jpeg", Name, Bytes);
}

// Appends the low 16 bits of V, low byte first: 0x1234 goes out as 34 12. Higher bits are dropped.
void U16(TBytes& B, unsigned V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}

// Rest is taken by value, so the caller's bytes stay unchanged and one file can be stored under
// several first bytes.
TBytes Prefixed(uint8_t First, TBytes Rest) {
    Rest.insert(Rest.begin(), First);
    return Rest;
}

// A TEX file: header, palette for codes 1 and 14, then Maps maps of patterned pixels.
TBytes Tex(unsigned W, unsigned H, unsigned Format, unsigned Maps, unsigned Flags = 0) {
    TBytes B;
    U16(B, W);
    U16(B, H);
    U16(B, Format);
    U16(B, Flags);
    U16(B, 0xBEEF);
    // These two words sit at offset 10 as 78 56 34 12, which the header reader takes as one 32-bit
    // field, 0x12345678. They complete the 14-byte header.
    U16(B, 0x5678);
    U16(B, 0x1234);
    const bool Palette = Format == 1 || Format == 14;
    if (Palette)
        for (unsigned I = 0; I < 1024; ++I)
            B.push_back(static_cast<uint8_t>(I * 7 + 3));
    // Other codes get one byte per pixel, the same rule as TexCountBytesPerPixel, so the map
    // counts agree. N starts at 0 for the full-size map: Tex(4, 4, 17, 3) appends 48 + 12 + 3
    // bytes, 77 with the header. A map with a side shifted down to 0 appends nothing.
    const unsigned Bpp = Format == 18 ? 4 : Format == 17 ? 3 : 1;
    for (unsigned N = 0; N < Maps; ++N)
        for (unsigned I = 0; I < (W >> N) * (H >> N) * Bpp; ++I)
            B.push_back(static_cast<uint8_t>(I * 37 + N * 11 + 1));
    return B;
}

// Fields stand in file order, and the defaults describe a 1 x 1 uncompressed 24-bit picture. The
// two-byte fields are plain unsigned here and are narrowed when U16 writes them.
struct TTgaHead {
    uint8_t IDLength = 0, MapType = 0, ImageType = 2;
    unsigned MapStart = 0, MapLength = 0;
    uint8_t EntrySize = 0;
    unsigned X = 0, Y = 0, W = 1, H = 1;
    uint8_t Depth = 24, Descriptor = 0;
};

// Writes field by field, since the struct's own layout is wider than the file's. The result is 18
// bytes: 3 + 2 + 2 + 1 + 4 * 2 + 2.
TBytes TgaHeader(const TTgaHead& T) {
    TBytes B{T.IDLength, T.MapType, T.ImageType};
    U16(B, T.MapStart);
    U16(B, T.MapLength);
    B.push_back(T.EntrySize);
    U16(B, T.X);
    U16(B, T.Y);
    U16(B, T.W);
    U16(B, T.H);
    B.push_back(T.Depth);
    B.push_back(T.Descriptor);
    return B;
}

// A TGA file with the given header and Bytes of patterned data behind it.
TBytes Tga(const TTgaHead& T, std::size_t Bytes) {
    // Bytes is independent of the header, which is how seeds get too little data or some left
    // over. TgaData gives the exact amount.
    TBytes B = TgaHeader(T);
    for (std::size_t I = 0; I < Bytes; ++I)
        B.push_back(static_cast<uint8_t>(I * 29 + 5));
    return B;
}

// With alpha, the descriptor's low bits announce 8 alpha bits to go with the 32-bit depth. Callers
// change single fields afterwards to build the contradictory headers.
TTgaHead TrueColor(unsigned W, unsigned H, bool Alpha) {
    TTgaHead T;
    T.W = W;
    T.H = H;
    T.Depth = Alpha ? 32 : 24;
    T.Descriptor = Alpha ? 8 : 0;
    return T;
}

TTgaHead ColorMapped(unsigned W, unsigned H, uint8_t EntrySize) {
    TTgaHead T;
    T.MapType = 1;
    T.ImageType = 1;
    T.MapLength = 256;
    T.EntrySize = EntrySize;
    T.W = W;
    T.H = H;
    T.Depth = 8;
    return T;
}

// The palette is taken as 256 entries whatever MapLength says, and indices as one byte each: 3 x 3
// with 32-bit entries gives 1024 + 9 = 1033. Image types other than 1 count Depth / 8 bytes per
// pixel.
std::size_t TgaData(const TTgaHead& T) {
    const std::size_t Pixels = std::size_t{T.W} * T.H;
    return T.ImageType == 1 ? 256 * (T.EntrySize / 8u) + Pixels : Pixels * (T.Depth / 8u);
}

// Compresses a patterned picture in memory with libjpeg. Components is 1 for grey or 3 for RGB,
// and a Restart of 0 leaves restart markers out. The standard error manager ends the program on a
// fatal error, so there is no failure result to handle.
TBytes Jpeg(unsigned W, unsigned H, int Components, bool Progressive, int Restart) {
    jpeg_compress_struct C{};
    jpeg_error_mgr Err{};
    // Must come before jpeg_create_compress, which already reports its errors through this
    // manager.
    C.err = jpeg_std_error(&Err);
    jpeg_create_compress(&C);
    unsigned char* Out = nullptr;
    unsigned long OutSize = 0;
    // With Out null the library allocates the buffer itself and enlarges it as needed. Ownership
    // passes to this function.
    jpeg_mem_dest(&C, &Out, &OutSize);
    C.image_width = W;
    C.image_height = H;
    C.input_components = Components;
    C.in_color_space = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space set already, and resets the other parameters, so quality, progression
    // and restart interval have to follow it.
    jpeg_set_defaults(&C);
    jpeg_set_quality(&C, 80, TRUE);
    if (Progressive)
        jpeg_simple_progression(&C);
    C.restart_interval = static_cast<unsigned>(Restart);
    jpeg_start_compress(&C, TRUE);
    std::vector<uint8_t> Row(W * static_cast<unsigned>(Components));
    // jpeg_write_scanlines advances next_scanline, which ends the loop. All H rows must be written
    // before jpeg_finish_compress accepts the picture.
    while (C.next_scanline < H) {
        for (std::size_t I = 0; I < Row.size(); ++I)
            Row[I] = static_cast<uint8_t>(I * 13 + C.next_scanline * 31);
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&C, Rows, 1);
    }
    jpeg_finish_compress(&C);
    // Out and OutSize are final only after jpeg_finish_compress has flushed the last bytes.
    TBytes B(Out, Out + OutSize);
    jpeg_destroy_compress(&C);
    // jpeg_destroy_compress does not release the memory destination's buffer.
    std::free(Out);
    return B;
}

void TexSeeds() {
    // The first byte of a load_tex input picks the map number: low two bits the class, the rest the step.
    const TBytes Rgb443 = Tex(4, 4, 17, 3);
    Put("load_tex", "rgb_4x4_three_maps_map0", Prefixed(0x00, Rgb443));
    Put("load_tex", "rgb_4x4_three_maps_map1", Prefixed(0x01, Rgb443));
    // 0x06 is class 2 with step 1, and 0x1B further down is class 3 with step 6.
    Put("load_tex", "rgb_4x4_three_maps_within", Prefixed(0x06, Rgb443));
    Put("load_tex", "rgb_4x4_three_maps_beyond", Prefixed(0x1B, Rgb443));
    // One byte behind the third map makes 78 bytes, so CountMaps goes on to a fourth map, finds
    // its side 4 >> 3 = 0 and stops at a count of 4.
    TBytes Extra = Rgb443;
    Extra.push_back(9);
    Put("load_tex", "rgb_4x4_one_byte_over_beyond", Prefixed(0x03, Extra));
    // At 75 bytes the third map starts at offset 74 and has one of its three bytes. It still
    // counts, because the counter only asks whether a map begins inside the file.
    TBytes Short = Rgb443;
    Short.resize(Short.size() - 2);
    Put("load_tex", "rgb_4x4_last_map_short_within", Prefixed(0x0A, Short));
    // Maps of 45 and 6 bytes end at offset 65, and the extra byte starts a third one. Its width is
    // 3 >> 2 = 0, so the count ends at 3.
    TBytes Odd = Tex(3, 5, 17, 2);
    Odd.push_back(1);
    Put("load_tex", "rgb_3x5_zero_width_third_map", Prefixed(0x03, Odd));
    Put("load_tex", "palette_8x8_two_maps_within", Prefixed(0x06, Tex(8, 8, 1, 2, 3)));
    Put("load_tex", "palette_alpha_4x4_one_map", Prefixed(0x01, Tex(4, 4, 14, 1, 1)));
    Put("load_tex", "palette_header_only", Prefixed(0x01, Tex(64, 64, 1, 0)));
    Put("load_tex", "rgba_header_only", Prefixed(0x00, Tex(16, 16, 18, 0)));
    Put("load_tex", "rgba_3x2_two_maps_beyond", Prefixed(0xFF, Tex(3, 2, 18, 2)));
    // The first map alone would need 65535 * 65535 * 4 bytes, about 17 GB. Asking Tex for no maps
    // keeps that product from being computed, and the resize supplies 86 bytes behind the header.
    TBytes Huge = Tex(65535, 65535, 18, 0);
    Huge.resize(100, 0x42);
    Put("load_tex", "rgba_65535_square_in_100_bytes", Prefixed(0x02, Huge));
    Put("load_tex", "six_bytes", Prefixed(0x01, TBytes{4, 0, 4, 0, 17, 0}));
    Put("load_tex", "unsupported_format_5", Prefixed(0x02, Tex(4, 2, 5, 2)));

    // The tex_header target reads its whole input as the file, so these seeds carry no selector
    // byte.
    Put("tex_header", "rgb_4x4_three_maps", Rgb443);
    Put("tex_header", "rgb_3x5_one_byte_over", Odd);
    Put("tex_header", "palette_header_only", Tex(64, 64, 1, 0));
    Put("tex_header", "rgba_65535_square_in_100_bytes", Huge);
    Put("tex_header", "unsupported_format_5", Tex(4, 2, 5, 2));
    // Ends in the middle of the fifth word. The reader stops at offset 9, the end of the file, and
    // no map is counted.
    Put("tex_header", "nine_bytes", TBytes{1, 0, 1, 0, 18, 0, 15, 0, 7});
}

void TgaSeeds() {
    // The 2 x 2 picture: red, green over blue, white.
    TBytes Rgb = TgaHeader(TrueColor(2, 2, false));
    // Pixels are blue, green, red with the bottom row first: blue, white, then red, green.
    for (uint8_t V : {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00})
        Rgb.push_back(V);
    Put("load_tga", "rgb_2x2", Rgb);
    Put("load_tga", "rgba_3x2", Tga(TrueColor(3, 2, true), 24));
    // The picture needs 5 * 4 * 4 = 80 bytes, so the data stop in the middle of the eighth pixel.
    Put("load_tga", "rgba_5x4_truncated", Tga(TrueColor(5, 4, true), 30));
    Put("load_tga", "palette24_1x2", Tga(ColorMapped(1, 2, 24), TgaData(ColorMapped(1, 2, 24))));
    Put("load_tga", "palette32_3x3", Tga(ColorMapped(3, 3, 32), TgaData(ColorMapped(3, 3, 32))));
    TTgaHead PalDesc8 = ColorMapped(2, 1, 24);
    PalDesc8.Descriptor = 8;
    Put("load_tga", "palette24_descriptor8", Tga(PalDesc8, TgaData(PalDesc8)));
    TTgaHead Id = TrueColor(1, 1, false);
    Id.IDLength = 1;
    Put("load_tga", "refused_id_field", Tga(Id, 4));
    TTgaHead Top = TrueColor(1, 1, true);
    // 40 is 32 + 8: the top-row-first bit together with 8 alpha bits.
    Top.Descriptor = 40;
    Put("load_tga", "refused_top_row_first", Tga(Top, 4));
    TTgaHead Rle = TrueColor(2, 2, false);
    Rle.ImageType = 10;
    Put("load_tga", "unsupported_rle", Tga(Rle, 8));
    TTgaHead Map255 = ColorMapped(1, 1, 24);
    Map255.MapLength = 255;
    // 255 entries of 3 bytes plus one index. TgaData would count 256 entries, so the size is given
    // directly.
    Put("load_tga", "unsupported_map_255", Tga(Map255, 766));
    TTgaHead Mixed = TrueColor(2, 1, false);
    Mixed.Descriptor = 8;
    Put("load_tga", "depth24_descriptor8", Tga(Mixed, 6));
    TTgaHead Wide = TrueColor(0, 3, false);
    Put("load_tga", "zero_width", Tga(Wide, 3));
    TTgaHead EntryNoise = TrueColor(1, 2, false);
    EntryNoise.EntrySize = 16;
    Put("load_tga", "truecolor_entry_size_ignored", Tga(EntryNoise, 6 + 26)); // a footer's worth behind
    Put("load_tga", "short_header", TBytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0});

    Put("roundtrip_tga", "rgb_5x3", Tga(TrueColor(5, 3, false), 45));
    Put("roundtrip_tga", "rgba_2x3", Tga(TrueColor(2, 3, true), 24));
    Put("roundtrip_tga", "palette24_3x2", Tga(ColorMapped(3, 2, 24), TgaData(ColorMapped(3, 2, 24))));
    Put("roundtrip_tga", "palette32_2x2", Tga(ColorMapped(2, 2, 32), TgaData(ColorMapped(2, 2, 32))));
}

void RoundTripTexSeeds() {
    // First byte: bit 0 the reader (1 TEX), bits 1 to 6 the maps to write (mod 19), bit 7 derive the code.
    auto Sel = [](bool FromTex, unsigned Maps, bool Derive) {
        // Sel(false, 5, true) gives 0x8A. Maps should stay at 18 or below, as the target takes it
        // mod 19, and from 64 on it would spill into bit 7.
        return static_cast<uint8_t>((FromTex ? 1 : 0) | (Maps << 1) | (Derive ? 0x80 : 0));
    };
    Put("roundtrip_tex", "tga_rgb_5x3_two_maps", Prefixed(Sel(false, 2, false), Tga(TrueColor(5, 3, false), 45)));
    Put("roundtrip_tex", "tga_rgba_8x8_five_maps", Prefixed(Sel(false, 5, true), Tga(TrueColor(8, 8, true), 256)));
    Put("roundtrip_tex", "tga_palette_4x4_three_maps",
        Prefixed(Sel(false, 3, false), Tga(ColorMapped(4, 4, 32), TgaData(ColorMapped(4, 4, 32)))));
    // The source holds one map while three are to be written, and the third of an 8 x 2 picture
    // has height 2 >> 2 = 0.
    Put("roundtrip_tex", "tex_rgb_8x2_three_maps", Prefixed(Sel(true, 3, false), Tex(8, 2, 17, 1)));
    Put("roundtrip_tex", "tex_palette_alpha_16x16_no_maps", Prefixed(Sel(true, 0, false), Tex(16, 16, 14, 1)));
    Put("roundtrip_tex", "tex_rgba_1x1_one_map", Prefixed(Sel(true, 1, true), Tex(1, 1, 18, 1)));
}

void JpegSeeds() {
    Put("jpeg", "rgb_8x8_baseline", Jpeg(8, 8, 3, false, 0));
    Put("jpeg", "grey_5x3", Jpeg(5, 3, 1, false, 0));
    Put("jpeg", "rgb_17x9_progressive", Jpeg(17, 9, 3, true, 0));
    Put("jpeg", "rgb_16x16_restarts", Jpeg(16, 16, 3, false, 1));
    TBytes Cut = Jpeg(24, 24, 3, false, 0);
    Cut.resize(Cut.size() / 2);
    Put("jpeg", "rgb_24x24_truncated", Cut);
    Put("jpeg", "not_a_jpeg", TBytes{'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N'});
}

void WildcardSeeds() {
    // First byte: the name's length (mod 11), its top bit adding texts past 255 characters; then the name, then up to
    // 10 pattern bytes. Bytes below 128 map onto "*?.abA" by their value mod 6: 0 '*', 1 '?', 2 '.', 3 'a', 4 'b', 5
    // 'A'. Bytes from 128 on stand for e acute, e grave or the euro sign (UTF-8), by their value mod 3.
    auto Text = [](const std::string& Name, const std::string& Mask, bool High = false) {
        // Characters outside the alphabet keep their byte value. 0xE9 is 233, and 233 mod 3 = 2
        // picks the euro sign. A stray ASCII letter would turn into another one: 'c' is 99, which
        // maps to 'a'.
        auto Code = [](char C) -> uint8_t {
            const std::string Alphabet = "*?.abA";
            const auto P = Alphabet.find(C);
            return P == std::string::npos ? static_cast<uint8_t>(C) : static_cast<uint8_t>(P);
        };
        uint8_t Head = static_cast<uint8_t>(Name.size());
        // Steps of 11 set the top bit without changing the length mod 11: for "ab", 2 climbs to
        // 134, and 134 mod 11 is still 2. Names must not exceed 10 characters, or the split
        // between name and pattern moves.
        while (High && Head < 0x80)
            Head = static_cast<uint8_t>(Head + 11);
        TBytes B{Head};
        for (char C : Name + Mask)
            B.push_back(Code(C));
        return B;
    };
    Put("wildcard", "star_dot_star", Text("ab.a", "*.*"));
    Put("wildcard", "question_mark", Text("aba", "a?a"));
    // Expected not to match: once the name is used up, only an empty rest or a single final
    // asterisk fits, and "**" is neither.
    Put("wildcard", "double_star_needs_a_char", Text("aba", "aba**"));
    Put("wildcard", "case_counts", Text("a.A", "*.a"));
    Put("wildcard", "many_stars", Text("aaaaaaaaab", "*a*a*a*a*b"));
    Put("wildcard", "long_texts", Text("ab", "*b", true));
    Put("wildcard", "high_bytes", Text(std::string("a\xE9"), std::string("?\xE9")));
}

} // namespace

// A record for the rendering target: layout flags, sides, the bitmaps' previous sides, the pixels kept by
// short buffers, then palette and pixel bytes.
TBytes Render(uint8_t Flags, uint8_t W, uint8_t H, uint8_t OldW, uint8_t OldH, unsigned Keep, uint8_t Budget) {
    TBytes B{Flags, W, H, OldW, OldH};
    U16(B, Keep);
    B.push_back(Budget);
    const bool Palette = Flags & 1;
    // The palette bit wins over bit 1: flags 3 at 3 x 7 give 1024 + 21 bytes. Data are written in
    // full even where Keep is not 0.
    const unsigned Bytes = (Palette ? 1024 : 0) + unsigned(W) * H * (Palette ? 1 : (Flags & 2) ? 4 : 3);
    for (unsigned I = 0; I < Bytes; ++I)
        B.push_back(static_cast<uint8_t>(I * 29 + 5));
    return B;
}

void RenderSeeds() {
    Put("render", "rgb_5x3_into_larger", Render(0, 5, 3, 9, 9, 0, 0));
    Put("render", "rgba_4x4_into_smaller", Render(2, 4, 4, 2, 1, 0, 0));
    Put("render", "palette_6x2_no_alpha", Render(1, 6, 2, 3, 5, 0, 0));
    Put("render", "palette_alpha_3x7", Render(3, 3, 7, 0, 0, 0, 0));
    Put("render", "rgba_short_buffer", Render(6, 7, 5, 4, 4, 11, 0));
    Put("render", "palette_short_no_palette", Render(5, 4, 4, 4, 4, 3, 1));
    Put("render", "zero_width", Render(2, 0, 9, 5, 5, 0, 0));
    Put("render", "tight_budget", Render(11, 40, 40, 10, 10, 0, 2));
}

// An opening of the conversion dialog: flags, the image's sides, the boxes left from before, the
// destination's bytes, the two hexadecimal fields' texts, and the alpha file.
TBytes Dialog(uint8_t Flags, uint8_t W, uint8_t H, uint8_t Boxes, const TBytes& Destination, const TBytes& Alpha) {
    // The destination's length has to fit one byte, so callers pass headers without maps, 14 bytes
    // each. The alpha file has no length of its own and therefore comes last.
    TBytes B{Flags, W, H, Boxes, static_cast<uint8_t>(Destination.size())};
    B.insert(B.end(), Destination.begin(), Destination.end());
    for (uint8_t C : {1, 3, 5, 7, 2, 4, 6, 8, 10, 12, 14, 0})
        B.push_back(C);
    B.insert(B.end(), Alpha.begin(), Alpha.end());
    return B;
}

void DialogSeeds() {
    const TBytes Header = Tex(8, 8, 18, 0, 3);
    const TBytes Flags15 = Tex(4, 4, 17, 0, 15);
    const TBytes Flags19 = Tex(4, 4, 17, 0, 19);
    const TBytes Alpha8 = Tga(TrueColor(8, 8, false), 8 * 8 * 3);
    // Throughout this list, flag 4 is set where destination bytes are passed and flag 8 where an
    // alpha file is passed.
    Put("convert_dialog", "palette_copies_and_takes_alpha", Dialog(1 | 4 | 8 | 16, 8, 8, 0, Header, Alpha8));
    Put("convert_dialog", "alpha_of_another_size", Dialog(1 | 4 | 8 | 16, 8, 4, 0, Header, Alpha8));
    Put("convert_dialog", "alpha_with_alpha", Dialog(1 | 8 | 16, 8, 8, 1, {}, Tga(TrueColor(8, 8, true), 256)));
    Put("convert_dialog", "alpha_unreadable", Dialog(1 | 8, 8, 8, 1, {}, TBytes{1, 2, 3}));
    Put("convert_dialog", "flags_15_on_a_small_image", Dialog(4 | 16, 64, 64, 0, Flags15, {}));
    Put("convert_dialog", "flags_19_on_a_large_image", Dialog(4 | 16, 255, 255, 0, Flags19, {}));
    // Seven bytes are half a TEX header, breaking off inside the flags word.
    Put("convert_dialog", "short_destination", Dialog(4 | 16, 16, 16, 2, TBytes{3, 0, 3, 0, 9, 0, 1}, {}));
    Put("convert_dialog", "boxes_kept_from_before", Dialog(16, 64, 64, 7, {}, {}));
    Put("convert_dialog", "one_pixel_high", Dialog(4 | 16, 200, 1, 8, Header, {}));
    Put("convert_dialog", "cancelled", Dialog(1 | 4 | 8, 8, 8, 3, Header, Alpha8));
}

// A palette image for the alpha companion: sides, flags, indices kept, palette and index bytes.
TBytes Companion(uint8_t W, uint8_t H, uint8_t Flags, unsigned Keep) {
    // The palette and all W * H indices are written whatever Keep and Flags say: the 9 x 4 seed
    // carries 36 indices and a Keep of 17. With a zero side only the palette follows the five
    // leading bytes.
    TBytes B{W, H, Flags};
    U16(B, Keep);
    for (unsigned I = 0; I < 1024 + unsigned(W) * H; ++I)
        B.push_back(static_cast<uint8_t>(I * 53 + 9));
    return B;
}

void CompanionSeeds() {
    Put("alpha_companion", "palette_7x5", Companion(7, 5, 0, 0));
    Put("alpha_companion", "one_pixel", Companion(1, 1, 0, 0));
    Put("alpha_companion", "short_indices", Companion(9, 4, 1, 17));
    Put("alpha_companion", "no_palette", Companion(3, 3, 2, 0));
    Put("alpha_companion", "zero_height", Companion(6, 0, 0, 0));
    Put("alpha_companion", "tight_budget", Companion(16, 16, 4, 0));
}

// Without exactly one argument nothing is written and the exit code is 2. The seed functions write
// to separate target folders, so their order does not matter, as long as Root is set first.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    Root = argv[1];
    TexSeeds();
    TgaSeeds();
    RoundTripTexSeeds();
    JpegSeeds();
    WildcardSeeds();
    RenderSeeds();
    DialogSeeds();
    CompanionSeeds();
    return 0;
}
