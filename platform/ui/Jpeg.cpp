// JPEG decoding through libjpeg (interface 62): always at full scale into 24-bit blue, green, red rows.
// Colour and grey-scale pictures are read; CMYK and YCCK pictures are refused, since their colours need
// a conversion libjpeg does not offer. A file that ends before its picture does is refused too, rather
// than shown with a grey remainder.
#include "Jpeg.h"

#include "FileStream.h"
#include "Memory.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {

namespace {

enum TDecodeResult { drOk, drJpegError, drAllocationFailed, drUnsupportedColours, drTooLarge };

// Everything the C-style decoder reaches on the C++ side, through plain calls that never throw.
struct TDecodeJob {
    const uint8_t* Data;
    std::size_t Size;
    TBitmap* Target;
    std::exception_ptr AllocationError;
    int MessageCode;
    char Message[JMSG_LENGTH_MAX];
};

struct TErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

void ErrorExit(j_common_ptr Info) {
    auto* Err = reinterpret_cast<TErrorManager*>(Info->err);
    std::longjmp(Err->Jump, 1);
}

// Warnings are silent; the one that says the data stopped early ends the decoding as an error.
void EmitMessage(j_common_ptr Info, int Level) {
    if (Level < 0) {
        Info->err->num_warnings++;
        if (Info->err->msg_code == JWRN_JPEG_EOF)
            ErrorExit(Info);
    }
}

void OutputMessage(j_common_ptr) {}

// The picture is decoded into one bitmap and then drawn onto another of the same size: both must fit the
// image budget, or the picture is not decoded at all.
bool FitsTwice(JDIMENSION Width, JDIMENSION Height) {
    try {
        const uint64_t Bytes = ImageBytes((uint64_t(Width) * 3 + 3) & ~uint64_t(3), Height);
        return ImageMemoryFits(2 * Bytes);
    } catch (...) {
        return false;
    }
}

// What the decoder may take for itself beside the two bitmaps (the whole picture's coefficients for a
// progressive one): libjpeg stops with its own error when it would need more.
long DecoderMemory(JDIMENSION Width, JDIMENSION Height) {
    const uint64_t Bytes = (uint64_t(Width) * 3 + 3) / 4 * 4 * Height;
    const uint64_t Left = ImageMemoryLeft();
    const uint64_t Room = Left > Bytes ? Left - Bytes : 0;
    return long(std::min<uint64_t>(Room, uint64_t(LONG_MAX)));
}

bool AllocateTarget(TDecodeJob* Job, JDIMENSION Width, JDIMENSION Height) {
    try {
        Job->Target->SetPixelFormat(pf24bit);
        Job->Target->SetSize(int(Width), int(Height));
        return true;
    } catch (...) {
        Job->AllocationError = std::current_exception();
        return false;
    }
}

uint8_t* TargetRow(TDecodeJob* Job, JDIMENSION Y) {
    return Job->Target->ScanLine(int(Y));
}

// Owns no C++ objects: libjpeg leaves it by longjmp on any error.
TDecodeResult DecodeJpeg(TDecodeJob* Job) {
    jpeg_decompress_struct Info;
    TErrorManager Err;
    std::memset(&Info, 0, sizeof Info);
    Info.err = jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = ErrorExit;
    Err.Pub.emit_message = EmitMessage;
    Err.Pub.output_message = OutputMessage;
    if (setjmp(Err.Jump)) {
        Job->MessageCode = Err.Pub.msg_code;
        Err.Pub.format_message(reinterpret_cast<j_common_ptr>(&Info), Job->Message);
        jpeg_destroy_decompress(&Info);
        return drJpegError;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Job->Data, static_cast<unsigned long>(Job->Size));
    jpeg_read_header(&Info, TRUE);
    if (Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK) {
        Job->MessageCode = -1;
        jpeg_destroy_decompress(&Info);
        return drUnsupportedColours;
    }
    Info.out_color_space = JCS_EXT_BGR;
    Info.scale_num = 1;
    Info.scale_denom = 1;
    jpeg_calc_output_dimensions(&Info);
    if (!FitsTwice(Info.output_width, Info.output_height)) {
        jpeg_destroy_decompress(&Info);
        return drTooLarge;
    }
    if (!AllocateTarget(Job, Info.output_width, Info.output_height)) {
        jpeg_destroy_decompress(&Info);
        return drAllocationFailed;
    }
    Info.mem->max_memory_to_use = DecoderMemory(Info.output_width, Info.output_height);
    jpeg_start_decompress(&Info);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = TargetRow(Job, Info.output_scanline);
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return drOk;
}

} // namespace

void TJPEGImage::LoadFromFile(const std::string& FileName) {
    TDynArray<uint8_t> Data;
    {
        TFileStream Stream(FileName, fmOpenRead);
        const int64_t Size = Stream.Size();
        Data.SetLength(uint64_t(std::max<int64_t>(Size, 0)));
        const int64_t Read = Size > 0 ? Stream.Read(Data.Data(), Size) : 0;
        Data.SetLength(uint64_t(std::max<int64_t>(Read, 0)));
    }
    LoadFromMemory(Data.Data(), std::size_t(Data.Length()));
}

void TJPEGImage::LoadFromMemory(const uint8_t* Data, std::size_t Size) {
    static const uint8_t Nothing = 0;
    TBitmap Decoded;
    TDecodeJob Job{Data ? Data : &Nothing, Data ? Size : 0, &Decoded, nullptr, 0, {}};
    switch (DecodeJpeg(&Job)) {
    case drOk:
        FPixels = std::move(Decoded);
        return;
    case drAllocationFailed:
        std::rethrow_exception(Job.AllocationError);
    case drUnsupportedColours:
        throw EJPEGError("JPEG error: CMYK pictures are not supported");
    case drTooLarge:
        throw EJPEGError("JPEG error: the picture is too large for the memory available");
    case drJpegError:
        break;
    }
    throw EJPEGError("JPEG error #" + std::to_string(Job.MessageCode) + ": " + Job.Message);
}

void TJPEGImage::Draw(TBitmap& Target, int X, int Y) const {
    const int X0 = std::max(X, 0), Y0 = std::max(Y, 0);
    const int X1 = std::min(X + Width(), Target.Width()), Y1 = std::min(Y + Height(), Target.Height());
    if (X0 >= X1 || Y0 >= Y1)
        return;
    for (int Row = Y0; Row < Y1; ++Row)
        std::memcpy(Target.ScanLine(Row) + std::size_t(X0) * 3, FPixels.ScanLine(Row - Y) + std::size_t(X0 - X) * 3,
                    std::size_t(X1 - X0) * 3);
}

} // namespace platform
