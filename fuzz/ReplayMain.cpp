// Replays kept inputs through a fuzz target's entry point without libFuzzer,
// so that the ordinary test build (and its sanitizers) runs every input that
// ever gave a finding. Arguments are files or folders (every regular file in
// them, in name order); a folder that does not exist counts as empty. The
// inputs' temporary files go into a folder of the replay's own, removed when
// it ends: entry points made for libFuzzer, which never runs a target's exit
// handlers, leave theirs where they made them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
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

// The replay's folder, removed at exit: after the targets' own static scenes
// are destroyed (registered before any of them is made), since what they
// leave as they end (a scratch folder made for the process) lands in it.
char replayFolder[4096];

void removeReplayFolder()
{
    std::error_code ignored;
    fs::remove_all(replayFolder, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    char const* given = std::getenv("TMPDIR");
    std::string folder = std::string(given != nullptr && given[0] == '/' ? given : "/tmp") + "/skiffa-replay-XXXXXX";
    if (folder.size() >= sizeof replayFolder || ::mkdtemp(folder.data()) == nullptr) {
        std::perror("cannot make the replay's temporary folder");
        return 2;
    }
    folder.copy(replayFolder, folder.size());
    std::atexit(removeReplayFolder);
    ::setenv("TMPDIR", folder.c_str(), 1);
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
