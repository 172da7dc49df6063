#include "FileStream.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<int64_t> WriteBudget{-1};
std::atomic<int64_t> WriteCalls{0};
std::atomic<bool> NamedTemporaries{false};

// A named temporary older than this whose writer holds no lock on it was left by a run that ended
// before it could put the file in place.
constexpr int StaleSeconds = 60;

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

// The hidden name a temporary of Target takes in Folder, without its last six characters: a dot (so no
// listing shows it), as much of the target's name as the file system's name limit leaves room for, and
// ".~", after which six random characters follow. Such a name never ends in the target's extension.
std::string TemporaryPrefix(const std::string& Folder, const std::string& Target) {
    long Limit = pathconf(Folder.c_str(), _PC_NAME_MAX);
    if (Limit <= 0 || Limit > 4096)
        Limit = 255;
    const std::size_t Room = std::size_t(Limit) > 9 ? std::size_t(Limit) - 9 : 0;
    return "." + BaseNameOf(Target).substr(0, Room) + ".~";
}

std::string RandomSuffix() {
    static std::atomic<uint64_t> Counter{0};
    uint64_t X = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (uint64_t(getpid()) << 32) ^
                 (Counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static const char Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string Out(6, 'x');
    for (char& C : Out) {
        X ^= X >> 33;
        X *= 0xFF51AFD7ED558CCDull;
        X ^= X >> 33;
        C = Chars[X % 62];
    }
    return Out;
}

bool IsTemporaryOf(const std::string& Name, const std::string& Prefix) {
    return Name.size() == Prefix.size() + 6 && Name.compare(0, Prefix.size(), Prefix) == 0;
}

// Temporaries of the same target that a killed run left: old, ours, and locked by nobody (a live writer
// holds the lock on its own from creation to the end).
void RemoveStaleTemporaries(const std::string& Folder, const std::string& Prefix, const std::string& Own) {
    DIR* D = opendir(Folder.c_str());
    if (!D)
        return;
    const time_t Now = time(nullptr);
    while (const dirent* E = readdir(D)) {
        const std::string Name = E->d_name;
        if (Name == Own || !IsTemporaryOf(Name, Prefix))
            continue;
        const int Fd = openat(dirfd(D), Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0)
            continue;
        struct stat St {};
        if (fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == geteuid() && Now - St.st_mtime >= StaleSeconds &&
            flock(Fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(D), Name.c_str(), 0);
        close(Fd);
    }
    closedir(D);
}

// Unnamed files are given their name through /proc; without it, or on file systems that have no unnamed
// files, the temporary is named.
bool UnnamedTemporariesUsable() {
    static const bool Usable = access("/proc/self/fd", X_OK) == 0;
    return Usable && !NamedTemporaries.load();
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
        if (FHandle >= 0 && (fstat(FHandle, &St) != 0 || !S_ISREG(St.st_mode))) {
            ::close(FHandle);
            FHandle = -1;
        }
        if (FHandle < 0)
            throw EFOpenError(FileName);
        fcntl(FHandle, F_SETFL, fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
        return;
    }

    if (FileName.empty())
        throw EFCreateError(FileName);
    // Writing through a link replaces the file it points to, not the link.
    FTargetName = FileName;
    if (char* Resolved = realpath(FileName.c_str(), nullptr)) {
        FTargetName = Resolved;
        std::free(Resolved);
    }
    // A read-only file is refused by its mode bits, not by access() alone: the program may run as root,
    // which access() lets write anything, while a read-only file is meant to stay as it is. A new file
    // takes the usual mode less the umask, which the system applies itself.
    unsigned FileMode = 0666;
    struct stat St {};
    if (stat(FTargetName.c_str(), &St) == 0) {
        if (S_ISDIR(St.st_mode) || (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            access(FTargetName.c_str(), W_OK) != 0)
            throw EFCreateError(FileName);
        FileMode = St.st_mode & 07777;
        FReplaces = true;
    }
    CreateTemporary(DirectoryOf(FTargetName), FileMode);
}

void TFileStream::CreateTemporary(const std::string& Folder, unsigned FileMode) {
    if (UnnamedTemporariesUsable()) {
        FHandle = ::open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, FileMode);
        if (FHandle < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw EFCreateError(FFileName);
    }
    if (FHandle < 0) {
        const std::string Prefix = TemporaryPrefix(Folder, FTargetName);
        for (int Attempt = 0; Attempt < 100 && FHandle < 0; ++Attempt) {
            const std::string Name = Folder + "/" + Prefix + RandomSuffix();
            FHandle = ::open(Name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, FileMode);
            if (FHandle >= 0)
                FTempName = Name;
            else if (errno != EEXIST)
                break;
        }
        if (FHandle < 0)
            throw EFCreateError(FFileName);
        flock(FHandle, LOCK_EX);
        RemoveStaleTemporaries(Folder, Prefix, BaseNameOf(FTempName));
    }
    // The replaced file's mode exactly, special bits included.
    if (FReplaces)
        fchmod(FHandle, FileMode);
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
    WriteCalls.fetch_add(1, std::memory_order_relaxed);
    if (Count <= 0)
        return 0;
    // After the first failure nothing more is tried: the file will not be put in place anyway.
    if (FMode != fmCreate || FHandle < 0 || FWriteFailed) {
        FWriteFailed = true;
        return 0;
    }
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

bool TFileStream::ExpectSize(int64_t Bytes) {
    if (FMode != fmCreate || FHandle < 0 || FWriteFailed)
        return false;
    struct statvfs Fs {};
    // A file system that tells nothing of its room (some network and user-space ones report no blocks at
    // all) is left to the writes themselves.
    if (Bytes <= 0 || fstatvfs(FHandle, &Fs) != 0 || Fs.f_blocks == 0)
        return true;
    const uint64_t Block = Fs.f_frsize ? Fs.f_frsize : Fs.f_bsize ? Fs.f_bsize : 1;
    const uint64_t Needed = (uint64_t(Bytes) + Block - 1) / Block;
    if (Needed > uint64_t(Fs.f_bavail)) {
        FWriteFailed = true;
        return false;
    }
    return true;
}

// An unnamed temporary takes the target's name at once when there is none; otherwise it takes a hidden
// name first and is renamed over the target, which replaces it in one step.
bool TFileStream::LinkInPlace() {
    char Self[64];
    std::snprintf(Self, sizeof Self, "/proc/self/fd/%d", FHandle);
    if (!FReplaces) {
        if (linkat(AT_FDCWD, Self, AT_FDCWD, FTargetName.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    const std::string Folder = DirectoryOf(FTargetName);
    const std::string Prefix = TemporaryPrefix(Folder, FTargetName);
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Name = Folder + "/" + Prefix + RandomSuffix();
        if (linkat(AT_FDCWD, Self, AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(Name.c_str(), FTargetName.c_str()) == 0)
            return true;
        ::unlink(Name.c_str());
        return false;
    }
    return false;
}

bool TFileStream::Commit() {
    if (FMode != fmCreate || FHandle < 0)
        return false;
    bool Ok = !FWriteFailed;
    struct stat St {};
    const bool Replacing = FReplaces || lstat(FTargetName.c_str(), &St) == 0;
    if (Ok && Replacing && fdatasync(FHandle) != 0)
        Ok = false;
    if (FTempName.empty()) {
        if (Ok)
            Ok = LinkInPlace();
        if (::close(FHandle) != 0)
            Ok = false;
        FHandle = -1;
        return Ok;
    }
    // A named temporary is closed first: some file systems only report a failed write at the close.
    if (::close(FHandle) != 0)
        Ok = false;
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

void TFileStream::FailWritesAfterForTesting(int64_t Bytes) {
    WriteBudget.store(Bytes < 0 ? -1 : Bytes);
}

void TFileStream::UseNamedTemporariesForTesting(bool Named) {
    NamedTemporaries.store(Named);
}

int64_t TFileStream::WriteCallsForTesting() {
    return WriteCalls.load();
}

bool FileExists(const std::string& FileName) {
    struct stat St {};
    return !FileName.empty() && stat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool DirectoryExists(const std::string& Name) {
    struct stat St {};
    return !Name.empty() && stat(Name.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

} // namespace platform
