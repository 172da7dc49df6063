// TEX textures: a 14-byte little-endian header (width, height, format code, level-of-detail flags, an
// uninterpreted word, a 32-bit flag word), a 1024-byte palette for formats 1 and 14, then maps 1, 2, ...
// each half the size of the one before, remainders dropped. The number of maps follows from the file's
// size alone. Short files are not refused: what they lack reads 0.
#pragma once

#include "FileStream.h"
#include "MyFileFormats.h"

#include <cstdint>
#include <string>

constexpr uint16_t tfP = 1;     // palette of 256 colours
constexpr uint16_t tfPA = 14;   // palette of 256 colours with alpha
constexpr uint16_t tfRGB = 17;  // 24-bit
constexpr uint16_t tfRGBA = 18; // 32-bit

constexpr uint16_t mfLow = 1;
constexpr uint16_t mfMedium = 2;
constexpr uint16_t mfHigh = 4;
constexpr uint16_t mfVeryHigh = 8;

constexpr uint16_t teOk = 0;
constexpr uint16_t teFileError = 1;
constexpr uint16_t teUnsupportedFormat = 2;

struct STexHeader {
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint16_t Format = 0;
    uint16_t MipmapFlags = 0;
    uint16_t Unknown = 0;
    uint32_t FlagBits = 0;
    uint8_t MapsCount = 0; // counted from the file's size, never stored in it
};

void ReadTexHeader(platform::TFileStream& Stream, STexHeader& Header);
void WriteTexHeader(platform::TFileStream& Stream, const STexHeader& Header);
// Counts from the stream's position (just behind the header); leaves the stream at its end.
void CountTexMaps(platform::TFileStream& Stream, STexHeader& Header);

uint16_t LoadTex(const std::string& FileName, SCommonFormat& Image, uint8_t MapNumber);
uint16_t SaveTex(const std::string& FileName, SCommonFormat& Image);
// Copies MipmapFlags, MapsCount, Unknown and FlagBits of an existing TEX file; a file that exists but
// cannot be opened raises platform::EFOpenError.
void LoadTexParams(const std::string& FileName, SCommonFormat& Image);

std::string TexFormatToText(uint16_t Format);
std::string MipmapFlagsToText(uint16_t Flags);
