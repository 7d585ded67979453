// The main of a fuzz target in the ordinary build: runs every file of the
// folders (or the files) named on the command line through the target's
// LLVMFuzzerTestOneInput, in name order, and reports how many ran. A missing
// folder counts as empty; a run that finds no input at all fails, so that a
// lost corpus cannot pass unnoticed. A fault in the target shows as a crash
// or an abort of this program.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsOf(const fs::path &arg)
{
    std::vector<fs::path> out;
    std::error_code ec;
    if (fs::is_regular_file(arg, ec)) {
        out.push_back(arg);
    } else if (fs::is_directory(arg, ec)) {
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(arg))
            if (entry.is_regular_file())
                out.push_back(entry.path());
        std::sort(out.begin(), out.end());
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    size_t total = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path &file : inputsOf(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "running %s (%zu bytes)\n", file.c_str(), bytes.size());
            // A copy of exactly the input's size, so that a read past its end
            // is a read past an allocation (as under libFuzzer).
            std::vector<uint8_t> input(bytes.begin(), bytes.end());
            LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
            ++total;
        }
    }
    std::fprintf(stderr, "%zu inputs run\n", total);
    return total > 0 ? 0 : 1;
}
