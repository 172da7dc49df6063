// Telling whether anything opened a file: a code path that only lists folders must never do so.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// The entries of one folder that were opened (files, pipes, anything but folders) since the watch began,
// as the kernel reports them.
class TOpenWatch {
public:
    explicit TOpenWatch(const std::string& Folder) : FHandle(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        FWatching = FHandle >= 0 && inotify_add_watch(FHandle, Folder.c_str(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~TOpenWatch() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TOpenWatch(const TOpenWatch&) = delete;
    TOpenWatch& operator=(const TOpenWatch&) = delete;

    bool Watching() const { return FWatching; }
    std::set<std::string> Opened() {
        alignas(inotify_event) char Buffer[8192];
        ssize_t Length;
        while ((Length = ::read(FHandle, Buffer, sizeof Buffer)) > 0) {
            for (char* At = Buffer; At < Buffer + Length;) {
                const auto* Event = reinterpret_cast<const inotify_event*>(At);
                if (Event->len > 0 && !(Event->mask & IN_ISDIR))
                    FOpened.insert(Event->name);
                At += sizeof(inotify_event) + Event->len;
            }
        }
        return FOpened;
    }

private:
    int FHandle;
    bool FWatching = false;
    std::set<std::string> FOpened;
};

// Named pipes that tell whether anything opened them for reading: a reader's open() waits for a writer,
// and so stands for a file whose reading blocks (/proc/kmsg, a stalled network share). A thread keeps
// trying to open each pipe for writing without waiting, which succeeds only while a reader has it open;
// it then notes the pipe and lets the reader go (it sees the end of the file at once), so a test that
// reads one fails instead of hanging.

class TFifoWatch {
public:
    explicit TFifoWatch(std::vector<std::string> Paths) : FPaths(std::move(Paths)) {
        for (const std::string& Path : FPaths)
            FMade = mkfifo(Path.c_str(), 0644) == 0 && FMade;
        FThread = std::thread([this] { Watch(); });
    }
    ~TFifoWatch() {
        FStop = true;
        FThread.join();
    }
    TFifoWatch(const TFifoWatch&) = delete;
    TFifoWatch& operator=(const TFifoWatch&) = delete;

    bool Made() const { return FMade; }
    // The pipes that something opened for reading so far.
    std::set<std::string> Opened() const {
        const std::lock_guard<std::mutex> Lock(FMutex);
        return FOpened;
    }

private:
    void Watch() {
        while (!FStop) {
            for (const std::string& Path : FPaths) {
                const int Handle = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (Handle >= 0) {
                    {
                        const std::lock_guard<std::mutex> Lock(FMutex);
                        FOpened.insert(Path);
                    }
                    ::close(Handle);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::vector<std::string> FPaths;
    bool FMade = true;
    std::atomic<bool> FStop{false};
    mutable std::mutex FMutex;
    std::set<std::string> FOpened;
    std::thread FThread;
};

} // namespace testsupport
