// Header fields as the files hold them: little-endian, one after the other, never a struct cast. A
// header goes through the (unbuffered) stream in one call.
#pragma once

#include "FileStream.h"

#include <cstddef>
#include <cstdint>

namespace little_endian {

template <class T> void Put(uint8_t*& At, T Field) {
    for (size_t I = 0; I < sizeof(T); ++I)
        *At++ = static_cast<uint8_t>(uint64_t(Field) >> (8 * I));
}

template <class T> void Get(const uint8_t*& At, T& Field) {
    uint64_t V = 0;
    for (size_t I = 0; I < sizeof(T); ++I)
        V |= uint64_t(*At++) << (8 * I);
    Field = static_cast<T>(V);
}

} // namespace little_endian

// Reads the fields in their order. Bytes the stream no longer supplies keep the fields' previous values.
template <class... T> void ReadFields(platform::TFileStream& Stream, T&... Fields) {
    uint8_t Bytes[(sizeof(T) + ...)];
    uint8_t* At = Bytes;
    (little_endian::Put(At, Fields), ...);
    Stream.Read(Bytes, sizeof Bytes);
    const uint8_t* From = Bytes;
    (little_endian::Get(From, Fields), ...);
}

template <class... T> void WriteFields(platform::TFileStream& Stream, const T&... Fields) {
    uint8_t Bytes[(sizeof(T) + ...)];
    uint8_t* At = Bytes;
    (little_endian::Put(At, Fields), ...);
    Stream.Write(Bytes, sizeof Bytes);
}
