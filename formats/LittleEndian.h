// Header fields as the files hold them: little-endian, one field at a time, never a struct cast.
#pragma once

#include "FileStream.h"

#include <cstddef>
#include <cstdint>

// Reads one field. Bytes the stream no longer supplies keep the field's previous value.
template <class T> void ReadField(platform::TFileStream& Stream, T& Field) {
    uint8_t Bytes[sizeof(T)];
    for (size_t I = 0; I < sizeof(T); ++I)
        Bytes[I] = static_cast<uint8_t>(uint64_t(Field) >> (8 * I));
    Stream.Read(Bytes, sizeof(T));
    uint64_t V = 0;
    for (size_t I = 0; I < sizeof(T); ++I)
        V |= uint64_t(Bytes[I]) << (8 * I);
    Field = static_cast<T>(V);
}

template <class T> void WriteField(platform::TFileStream& Stream, T Field) {
    uint8_t Bytes[sizeof(T)];
    for (size_t I = 0; I < sizeof(T); ++I)
        Bytes[I] = static_cast<uint8_t>(uint64_t(Field) >> (8 * I));
    Stream.Write(Bytes, sizeof(T));
}
