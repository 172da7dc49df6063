// JPEG pictures, decoded by libjpeg at full scale to 24-bit colour. A corrupt or truncated file raises
// EJPEGError; libjpeg's own handler, which ends the process, is never reached.
#pragma once

#include "Bitmap.h"

#include <stdexcept>
#include <string>

namespace platform {

class EJPEGError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TJPEGImage {
public:
    // Raises EFOpenError for a file that cannot be opened, EJPEGError for one that does not decode or
    // whose header already claims more than the image budget can hold (twice: the picture is drawn onto
    // a bitmap of its own size), EOutOfMemory when memory runs out all the same.
    void LoadFromFile(const std::string& FileName);
    // Decodes JPEG data held in memory (the file reader goes through here too).
    void LoadFromMemory(const uint8_t* Data, std::size_t Size);
    int Width() const { return FPixels.Width(); }
    int Height() const { return FPixels.Height(); }
    // Copies the picture at its own size with its top-left corner at (X, Y), clipped to Target.
    void Draw(TBitmap& Target, int X, int Y) const;

private:
    TBitmap FPixels;
};

} // namespace platform
