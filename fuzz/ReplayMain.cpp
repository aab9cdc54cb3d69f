// Replays kept inputs through a fuzz target's entry point without libFuzzer,
// so that the ordinary test build (and its sanitizers) runs every input that
// ever gave a finding. Arguments are files or folders (every regular file in
// them, in name order); a folder that does not exist counts as empty.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

void replay(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> const bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::exit(2);
    }
    // A copy of exactly the input's size, as libFuzzer hands it over, so
    // that a read past the end is caught.
    std::vector<std::uint8_t> const input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        fs::path const path(argv[i]);
        if (fs::is_directory(path)) {
            for (fs::directory_entry const& entry : fs::directory_iterator(path))
                if (entry.is_regular_file() && entry.path().filename() != "README")
                    files.push_back(entry.path());
        } else if (fs::exists(path)) {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    for (fs::path const& file : files) {
        std::fprintf(stderr, "replaying %s\n", file.c_str());
        replay(file);
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
