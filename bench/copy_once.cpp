// The floor of a whole-process conversion: a process that reads its input file and writes as many bytes
// to a new output file, with nothing else to start. Linked statically, the least a process can pay; the
// bytes held in memory of the kind the program's image buffers get (huge pages from 1 MiB on).
//   copy_once in out
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int In = open(argv[1], O_RDONLY);
    struct stat St {};
    if (In < 0 || fstat(In, &St) != 0)
        return 1;
    const auto Bytes = static_cast<size_t>(St.st_size);
    constexpr size_t Granule = size_t{2} << 20;
    const size_t Length = (Bytes + Granule - 1) & ~(Granule - 1);
    void* Block = mmap(nullptr, Length ? Length : Granule, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Block == MAP_FAILED)
        return 1;
    madvise(Block, Length, MADV_HUGEPAGE);
    auto* Buffer = static_cast<char*>(Block);
    size_t Got = 0;
    while (Got < Bytes) {
        const ssize_t R = read(In, Buffer + Got, Bytes - Got);
        if (R <= 0)
            return 1;
        Got += size_t(R);
    }
    close(In);
    const int Out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (Out < 0)
        return 1;
    size_t Put = 0;
    while (Put < Bytes) {
        const ssize_t W = write(Out, Buffer + Put, Bytes - Put);
        if (W <= 0)
            return 1;
        Put += size_t(W);
    }
    return close(Out) == 0 ? 0 : 1;
}
