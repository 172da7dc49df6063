// File streams in the manner of the class library the program was designed against: a stream is opened
// for one operation and closed at its end; failing to open raises EFOpenError, failing to create raises
// EFCreateError.
//
// A created file is written to a temporary file beside the target and only put in place by Commit(),
// when every write went through, so a full disk never leaves a short file in place of a good one. The
// temporary has no name at all where the file system allows it, so a run that is killed leaves nothing
// behind; elsewhere it is a hidden name that no listing or extension test takes for an output.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

class EFileStreamError : public std::runtime_error {
public:
    EFileStreamError(const std::string& Message, std::string AFileName)
        : std::runtime_error(Message), FileName(std::move(AFileName)) {}
    std::string FileName;
};

class EFOpenError : public EFileStreamError {
public:
    explicit EFOpenError(const std::string& AFileName);
};

class EFCreateError : public EFileStreamError {
public:
    explicit EFCreateError(const std::string& AFileName);
};

enum TFileMode { fmOpenRead, fmCreate };
enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TFileStream {
public:
    // fmOpenRead opens an existing file; fmCreate prepares a new file (or one that replaces an existing
    // file) and refuses a read-only target, a folder, or a folder that cannot take a new file.
    TFileStream(const std::string& FileName, TFileMode Mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Both return the number of bytes moved. A short read means the file has no more. A failed or short
    // write is remembered, makes Commit() fail, and every later write stores nothing.
    int64_t Read(void* Buffer, int64_t Count);
    int64_t Write(const void* Buffer, int64_t Count);
    int64_t Seek(int64_t Offset, TSeekOrigin Origin);
    int64_t Position() const { return FPosition; }
    int64_t Size() const;

    const std::string& FileName() const { return FFileName; }
    bool WriteFailed() const { return FWriteFailed; }

    // Created files only, before the first write: whether the file system has room for a file of Bytes
    // bytes. When it has not, the stream counts as failed and takes no byte.
    bool ExpectSize(int64_t Bytes);

    // Created files only: puts the written file in place of the target. False (and the target untouched)
    // when a write failed or putting it in place did; the temporary file is gone either way. A stream
    // destroyed without Commit() leaves no trace. A file that replaces another is on the disk before it
    // takes the other's place, so a crash leaves either the old file or the new one, never an empty one.
    bool Commit();

    // Fault injection for tests: every created stream stores at most Bytes bytes in all from now on, the
    // rest of its writes failing as on a full disk; a negative value turns it off.
    static void FailWritesAfterForTesting(int64_t Bytes);
    // Fault injection for tests: opening FileName for reading fails as a file without read rights does,
    // also for a user whom permissions do not stop; an empty name lifts every refusal.
    static void RefuseOpenForTesting(const std::string& FileName);
    // For tests: created streams use named temporaries (true), as on file systems without unnamed ones.
    static void UseNamedTemporariesForTesting(bool Named);
    // How many times Write() has been called on any stream so far; for tests of how soon a writer gives up.
    static int64_t WriteCallsForTesting();

private:
    void CreateTemporary(const std::string& Folder, unsigned Mode);
    bool LinkInPlace();

    std::string FFileName;
    std::string FTargetName; // FFileName with links resolved: what Commit() replaces
    std::string FTempName;   // a named temporary; empty while the file has no name
    TFileMode FMode;
    int FHandle = -1;
    int64_t FPosition = 0;
    bool FWriteFailed = false;
    bool FReplaces = false; // the target existed when the stream was made
};

// True only for an existing file; a folder does not count.
bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Name);

} // namespace platform
