// Runs a fuzz target once over every file of the folders (or files) named on the command line, so the
// seed corpus and every kept reproducer run as an ordinary test in every build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> Files;
    for (int I = 1; I < argc; ++I) {
        const std::filesystem::path Arg = argv[I];
        if (std::filesystem::is_directory(Arg)) {
            for (const auto& Entry : std::filesystem::directory_iterator(Arg))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
        } else {
            Files.push_back(Arg);
        }
    }
    std::sort(Files.begin(), Files.end());
    if (Files.empty()) {
        std::fprintf(stderr, "no corpus files given\n");
        return 1;
    }
    for (const auto& File : Files) {
        std::ifstream In(File, std::ios::binary);
        if (!In) {
            std::fprintf(stderr, "cannot read %s\n", File.c_str());
            return 1;
        }
        const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "%s (%zu bytes)\n", File.c_str(), Bytes.size());
        // A zero-length input gets a valid pointer, as libFuzzer gives one.
        static const uint8_t Empty = 0;
        LLVMFuzzerTestOneInput(Bytes.empty() ? &Empty : reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("%zu inputs ran\n", Files.size());
    return 0;
}
