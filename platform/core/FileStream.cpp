/*
 * Reads regular files directly and writes new ones through a hidden temporary file that replaces
 * its target on success. The constructor settles target, permissions and temporary name; Write
 * records any shortfall in a flag, and Commit renames only if that flag is clear. A non-empty
 * temporary name marks a file not yet committed, which the destructor deletes. Two process-wide
 * test hooks can make opens and writes fail.
 */
#include "FileStream.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Bytes that created streams may still store, shared by all of them; -1 means no limit.
std::atomic<int64_t> WriteBudget{-1};

std::set<std::string>& RefusedOpens() {
    static std::set<std::string> Names;
    return Names;
}

std::string DirectoryOf(const std::string& FileName) {
    const auto Slash = FileName.find_last_of('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : FileName.substr(0, Slash);
}

std::string BaseNameOf(const std::string& FileName) {
    const auto Slash = FileName.find_last_of('/');
    return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

// Takes what the injected fault allows of a write of Count bytes.
int64_t AllowedBytes(int64_t Count) {
    // A failed exchange reloads Budget and the loop tries again, so concurrent writers never spend
    // the same bytes twice. With a budget of 10, two writes of 8 get 8 and then 2, and later ones
    // get 0.
    int64_t Budget = WriteBudget.load();
    while (Budget >= 0) {
        const int64_t Allowed = Count < Budget ? Count : Budget;
        if (WriteBudget.compare_exchange_weak(Budget, Budget - Allowed))
            return Allowed;
    }
    return Count;
}

} // namespace

EFOpenError::EFOpenError(const std::string& AFileName)
    : EFileStreamError("Cannot open file \"" + AFileName + "\"", AFileName) {}

EFCreateError::EFCreateError(const std::string& AFileName)
    : EFileStreamError("Cannot create file \"" + AFileName + "\"", AFileName) {}

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName), FMode(Mode) {
    if (Mode == fmOpenRead) {
        if (!RefusedOpens().empty() && RefusedOpens().count(FileName))
            throw EFOpenError(FileName);
        // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; only regular
        // files are read.
        FHandle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat St {};
        // Checks the open descriptor, not the name, so the file examined is the very one that will
        // be read.
        if (FHandle >= 0 && (fstat(FHandle, &St) != 0 || !S_ISREG(St.st_mode))) {
            ::close(FHandle);
            FHandle = -1;
        }
        if (FHandle < 0)
            throw EFOpenError(FileName);
        fcntl(FHandle, F_SETFL, fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
        return;
    }

    // A read-only file is refused by its mode bits, not by access(): the program may run as root, which
    // access() lets write anything, while a read-only file is meant to stay as it is.
    mode_t FinalMode = 0666;
    struct stat St {};
    if (FileName.empty())
        throw EFCreateError(FileName);
    // Writing through a link replaces the file it points to, not the link.
    FTargetName = FileName;
    if (char* Resolved = realpath(FileName.c_str(), nullptr)) {
        FTargetName = Resolved;
        std::free(Resolved);
    }
    if (stat(FTargetName.c_str(), &St) == 0) {
        if (S_ISDIR(St.st_mode) || (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            access(FTargetName.c_str(), W_OK) != 0)
            throw EFCreateError(FileName);
        // The replacement takes over the permission bits of the file it replaces.
        FinalMode = St.st_mode & 07777;
    } else {
        // umask() reveals the current mask only by setting another, so it is put back at once. A
        // mask of 022 turns 0666 into 0644.
        const mode_t Mask = umask(0);
        umask(Mask);
        FinalMode &= ~Mask;
    }

    // The same folder as the target keeps the rename within one file system. For /a/b.bmp the
    // pattern is /a/.b.bmp.XXXXXX, and mkostemp writes the chosen name back into Template.
    std::string Template = DirectoryOf(FTargetName) + "/." + BaseNameOf(FTargetName) + ".XXXXXX";
    FHandle = mkostemp(Template.data(), O_CLOEXEC);
    if (FHandle < 0)
        throw EFCreateError(FileName);
    FTempName = Template;
    // mkostemp creates the file with mode 0600, whatever the target had.
    fchmod(FHandle, FinalMode);
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FTempName.empty())
        ::unlink(FTempName.c_str());
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    if (FMode != fmOpenRead || Count <= 0)
        return 0;
    auto* Out = static_cast<char*>(Buffer);
    int64_t Done = 0;
    while (Done < Count) {
        const int64_t Chunk = Count - Done < INT_MAX ? Count - Done : INT_MAX;
        const ssize_t N = ::read(FHandle, Out + Done, static_cast<size_t>(Chunk));
        // An interrupted call moved nothing and is repeated; end of file and real errors both end
        // the loop with the bytes gathered so far.
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            break;
        Done += N;
    }
    FPosition += Done;
    return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    if (FMode != fmCreate || FHandle < 0) {
        FWriteFailed = true;
        return 0;
    }
    // Under an injected limit only the allowed part reaches the file; the missing rest then sets
    // the failure flag below, just as a full disk would.
    const int64_t Allowed = AllowedBytes(Count);
    const auto* In = static_cast<const char*>(Buffer);
    int64_t Done = 0;
    while (Done < Allowed) {
        const int64_t Chunk = Allowed - Done < INT_MAX ? Allowed - Done : INT_MAX;
        const ssize_t N = ::write(FHandle, In + Done, static_cast<size_t>(Chunk));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            break;
        Done += N;
    }
    if (Done < Count)
        FWriteFailed = true;
    FPosition += Done;
    return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    const int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t P = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
    // A failed seek leaves the position as it was and returns it.
    if (P >= 0)
        FPosition = P;
    return FPosition;
}

int64_t TFileStream::Size() const {
    struct stat St {};
    if (fstat(FHandle, &St) != 0)
        return 0;
    return St.st_size;
}

bool TFileStream::Commit() {
    if (FMode != fmCreate || FTempName.empty())
        return false;
    bool Ok = !FWriteFailed;
    // Closing can report a write error that was held back until now, so it comes before the rename
    // and counts as a failure.
    if (::close(FHandle) != 0)
        Ok = false;
    // Keeps the destructor from closing the descriptor a second time.
    FHandle = -1;
    if (Ok && ::rename(FTempName.c_str(), FTargetName.c_str()) == 0) {
        FTempName.clear();
        return true;
    }
    ::unlink(FTempName.c_str());
    FTempName.clear();
    return false;
}

void TFileStream::RefuseOpenForTesting(const std::string& FileName) {
    if (FileName.empty())
        RefusedOpens().clear();
    else
        RefusedOpens().insert(FileName);
}

void TFileStream::FailWritesAfterForTesting(int64_t Bytes) { WriteBudget.store(Bytes < 0 ? -1 : Bytes); }

bool FileExists(const std::string& FileName) {
    struct stat St {};
    return !FileName.empty() && stat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool DirectoryExists(const std::string& Name) {
    struct stat St {};
    return !Name.empty() && stat(Name.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

} // namespace platform
