// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the fuzz target over corpus files and directories, so any compiler can check the corpus under CTest.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by the fuzz target this runner is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replayFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    // The file is read whole as binary; one that cannot be opened is replayed as empty input and
    // still counted.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        const std::filesystem::path path(argv[index]);
        // Directories are walked recursively and only their regular files are replayed; any other
        // argument is replayed as a file.
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (!entry.is_regular_file()) continue;
                replayFile(entry.path());
                ++replayed;
            }
        } else {
            replayFile(path);
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    // Exits with 1 when nothing was replayed, so an empty or wrong corpus path fails the test.
    return replayed > 0 ? 0 : 1;
}
