// Truevision TGA, the small subset the program reads and writes: uncompressed, no image ID, origin at the
// bottom left; colour-mapped with exactly 256 entries (read with 24- or 32-bit entries, written with 24)
// or true colour of 24 bits (descriptor 0) or 32 bits (descriptor 8). Run-length encoding, grey scale,
// 15/16-bit pixels, other colour-map lengths and the version 2 extension area are refused or ignored.
#pragma once

#include "FileStream.h"
#include "MyFileFormats.h"

#include <cstdint>
#include <string>

struct STGAHeader {
    uint8_t IDLength = 0;
    uint8_t ColorMapType = 0;
    uint8_t ImageType = 0;
    uint16_t ColorMapStart = 0;
    uint16_t ColorMapLength = 0;
    uint8_t ColorMapEntrySize = 0;
    uint16_t XOrigin = 0;
    uint16_t YOrigin = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PixelDepth = 0;
    uint8_t ImageDescriptor = 0;
};

void ReadTGAHeader(platform::TFileStream& Stream, STGAHeader& Header);
void WriteTGAHeader(platform::TFileStream& Stream, const STGAHeader& Header);
void MakeTGAHeaderTrueColor(STGAHeader& Header, uint16_t Width, uint16_t Height, bool HasAlpha);
void MakeTGAHeaderPalette(STGAHeader& Header, uint16_t Width, uint16_t Height);

bool ReadTGA(platform::TFileStream& Stream, SCommonFormat& Image);
bool WriteTGA(platform::TFileStream& Stream, SCommonFormat& Image);

bool LoadTGA(const std::string& FileName, SCommonFormat& Image);
// Writes through a temporary file renamed over the target: false when the file cannot be created or
// a write failed, and then an existing target is left as it was.
bool SaveTGA(const std::string& FileName, SCommonFormat& Image);
