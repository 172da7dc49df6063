// Helpers shared by the format tests: records made by code, a message recorder, buffer views.
#pragma once

#include "MyFileFormats.h"
#include "PixelKernels.h"
#include "TexFixtures.h"

#include "FileStream.h"
#include "Memory.h"
#include "Messages.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace formattest {

using testsupport::TBytes;

// Records every message shown while it lives.
class TMessageRecorder {
public:
    TMessageRecorder() {
        FPrevious = platform::SetShowMessageHandler([this](const std::string& Msg) { Messages.push_back(Msg); });
    }
    ~TMessageRecorder() { platform::SetShowMessageHandler(FPrevious); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;
    std::vector<std::string> Messages;

private:
    platform::TShowMessageHandler FPrevious;
};

// Lowers the image memory limit for one scope.
class TMemoryLimit {
public:
    explicit TMemoryLimit(uint64_t Bytes) { platform::SetImageMemoryLimitForTesting(Bytes); }
    ~TMemoryLimit() { platform::SetImageMemoryLimitForTesting(0); }
    TMemoryLimit(const TMemoryLimit&) = delete;
    TMemoryLimit& operator=(const TMemoryLimit&) = delete;
};

// Runs the pixel kernels' plain C++ paths (or, with false, the fastest ones) for one scope.
class TPlainKernels {
public:
    explicit TPlainKernels(bool Plain) { pixels::UsePlainKernelsForTesting(Plain); }
    ~TPlainKernels() { pixels::UsePlainKernelsForTesting(false); }
    TPlainKernels(const TPlainKernels&) = delete;
    TPlainKernels& operator=(const TPlainKernels&) = delete;
};

// Makes every created file store at most Bytes bytes for one scope.
class TWriteFault {
public:
    explicit TWriteFault(int64_t Bytes) { platform::TFileStream::FailWritesAfterForTesting(Bytes); }
    ~TWriteFault() { platform::TFileStream::FailWritesAfterForTesting(-1); }
    TWriteFault(const TWriteFault&) = delete;
    TWriteFault& operator=(const TWriteFault&) = delete;
};

template <class T> TBytes BytesOf(const TDynArray<T>& A) {
    TBytes Out(A.Length() * sizeof(T));
    if (!Out.empty())
        std::memcpy(Out.data(), A.Data(), Out.size());
    return Out;
}

// A sized record of the given layout, its pixel bytes from Fill(byte index).
inline SCommonFormat MakeImage(uint16_t Width, uint16_t Height, bool IsPalette, bool HasAlpha,
                               const std::function<uint8_t(uint64_t)>& Fill = {}) {
    SCommonFormat Image;
    InitCommonFormat(Image);
    Image.Width = Width;
    Image.Height = Height;
    Image.IsPalette = IsPalette;
    Image.HasAlpha = HasAlpha;
    AllocCommonFormat(Image);
    if (Fill) {
        uint8_t* P = IsPalette  ? Image.Indices.Data()
                     : HasAlpha ? reinterpret_cast<uint8_t*>(Image.RGBA.Data())
                                : reinterpret_cast<uint8_t*>(Image.RGB.Data());
        const uint64_t N = IsPalette  ? Image.Indices.Length()
                           : HasAlpha ? Image.RGBA.Length() * 4
                                      : Image.RGB.Length() * 3;
        for (uint64_t I = 0; I < N; ++I)
            P[I] = Fill(I);
        if (IsPalette)
            for (int E = 0; E < 256; ++E)
                Image.Palette[E] = SPaletteEntry{uint8_t(E), uint8_t(255 - E), uint8_t(E * 7), uint8_t(E * 3 + 1)};
    }
    return Image;
}

// Pseudo-random bytes, the same on every run.
class TRandomBytes {
public:
    explicit TRandomBytes(uint64_t Seed) : FState(Seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint8_t operator()(uint64_t = 0) {
        FState ^= FState << 13;
        FState ^= FState >> 7;
        FState ^= FState << 17;
        return static_cast<uint8_t>(FState >> 24);
    }

private:
    uint64_t FState;
};

// The whole observable state of a record, for "untouched" checks.
struct TRecordSnapshot {
    uint16_t Width, Height;
    bool HasAlpha, IsPalette;
    TBytes Palette, Indices, RGB, RGBA;
    uint16_t TexFormat, MipmapFlags, Unknown;
    uint32_t FlagBits;
    uint8_t MapsCount;
    bool operator==(const TRecordSnapshot&) const = default;
};
inline TRecordSnapshot Snapshot(const SCommonFormat& I) {
    return {I.Width,        I.Height,        I.HasAlpha,  I.IsPalette,   BytesOf(I.Palette), BytesOf(I.Indices),
            BytesOf(I.RGB), BytesOf(I.RGBA), I.TexFormat, I.MipmapFlags, I.Unknown,          I.FlagBits,
            I.MapsCount};
}

// A record that already holds a picture and TEX values, to show what a failed read leaves behind.
inline SCommonFormat MakeHeldImage() {
    SCommonFormat Image = MakeImage(3, 2, false, true, [](uint64_t I) { return uint8_t(I * 9 + 1); });
    Image.TexFormat = 18;
    Image.MipmapFlags = 3;
    Image.Unknown = 0x1234;
    Image.FlagBits = 0xCAFEF00D;
    Image.MapsCount = 2;
    return Image;
}

} // namespace formattest
