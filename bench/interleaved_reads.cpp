// What sequential copying reads of an interleaved file cost when its bytes
// come from separate files and nothing else is done: the floor of the clip
// reader's copying reads for the same access pattern, without its layout,
// plans or made bytes.
//
//   interleaved_reads <read size> <edit units> <passes> <video> <rtmeta> <audio>...
//
// The interleaved file is laid out as edit units of equal shares of the
// separate files (each file's first 4 KiB left out, as a header would be):
// 128 made bytes, the real-time metadata, 20 made bytes, the picture, and
// for each sound file 20 made bytes and its sound. It is read whole in
// pieces of <read size> into one buffer on a page; for each piece the
// pictures are read straight into their places with one vector read, and
// the real-time metadata and the sound are copied from mappings of their
// files, as the clip reader copies them. The made bytes are left as they
// are. The consumer takes one octet of every 4 KiB, as virtual_clip's
// does. Prints the file's size and the best time of the passes (the
// mappings made and unmapped inside the time), as virtual_clip read does.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Piece {
    std::size_t file;
    long long offset;
    long long size;
    // Where it lies in the interleaved file.
    long long at;
};

struct File {
    int fd = -1;
    long long size = 0;
};

constexpr long long Header = 4096;

unsigned volatile touched = 0;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: interleaved_reads <read size> <edit units> <passes> <video> <rtmeta> <audio>...\n");
        return 2;
    }
    long long const request = std::atoll(argv[1]);
    long long const units = std::atoll(argv[2]);
    int const passes = std::atoi(argv[3]);
    if (request <= 0 || units <= 0 || passes <= 0) {
        std::fprintf(stderr, "the read size, edit units and passes are counts above 0\n");
        return 2;
    }
    std::vector<File> files;
    for (int i = 4; i < argc; ++i) {
        File file;
        file.fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || status.st_size <= Header) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        file.size = status.st_size;
        files.push_back(file);
    }

    // Video 0, real-time metadata 1, sound 2 and on.
    std::vector<long long> share(files.size());
    std::vector<long long> next(files.size(), Header);
    for (std::size_t f = 0; f < files.size(); ++f)
        share[f] = (files[f].size - Header) / units;
    std::vector<Piece> layout;
    long long end = 0;
    auto const place = [&](std::size_t file) {
        end += file == 1 ? 128 : 20;
        layout.push_back({file, next[file], share[file], end});
        end += share[file];
        next[file] += share[file];
    };
    for (long long unit = 0; unit < units; ++unit) {
        place(1);
        place(0);
        for (std::size_t f = 2; f < files.size(); ++f)
            place(f);
    }

    auto const release = [](unsigned char* bytes) { std::free(bytes); };
    std::unique_ptr<unsigned char, decltype(release)> const buffer(
        static_cast<unsigned char*>(std::aligned_alloc(4096, (request + 4095) / 4096 * 4096)), release);
    if (!buffer) {
        std::fprintf(stderr, "no memory for reads of %lld bytes\n", request);
        return 1;
    }
    std::vector<unsigned char*> maps(files.size(), nullptr);
    std::vector<iovec> vectors;
    double best = 1e9;
    for (int pass = 0; pass < passes; ++pass) {
        auto const start = std::chrono::steady_clock::now();
        for (std::size_t f = 1; f < files.size(); ++f) {
            void* const at = ::mmap(nullptr, static_cast<std::size_t>(files[f].size), PROT_READ, MAP_SHARED, files[f].fd, 0);
            if (at == MAP_FAILED) {
                std::fprintf(stderr, "cannot map %s\n", argv[4 + f]);
                return 1;
            }
            maps[f] = static_cast<unsigned char*>(at);
        }
        std::size_t first = 0;
        unsigned sum = 0;
        for (long long from = 0; from < end; from += request) {
            long long const to = std::min(end, from + request);
            while (first < layout.size() && layout[first].at + layout[first].size <= from)
                ++first;
            vectors.clear();
            long long videoFrom = -1;
            long long videoBytes = 0;
            for (std::size_t k = first; k < layout.size() && layout[k].at < to; ++k) {
                Piece const& piece = layout[k];
                long long const lo = std::max(from, piece.at);
                long long const hi = std::min(to, piece.at + piece.size);
                if (hi <= lo)
                    continue;
                long long const offset = piece.offset + (lo - piece.at);
                unsigned char* const destination = buffer.get() + (lo - from);
                auto const size = static_cast<std::size_t>(hi - lo);
                if (piece.file == 0) {
                    if (videoFrom < 0)
                        videoFrom = offset;
                    vectors.push_back({destination, size});
                    videoBytes += hi - lo;
                } else {
                    std::memcpy(destination, maps[piece.file] + offset, size);
                }
            }
            // The pictures are contiguous in their file: one read takes them all, or the file is short.
            if (!vectors.empty() &&
                ::preadv(files[0].fd, vectors.data(), static_cast<int>(vectors.size()), videoFrom) != videoBytes) {
                std::fprintf(stderr, "cannot read the pictures at %lld\n", videoFrom);
                return 1;
            }
            for (long long at = 0; at < to - from; at += 4096)
                sum += buffer.get()[at];
        }
        for (std::size_t f = 1; f < files.size(); ++f)
            ::munmap(maps[f], static_cast<std::size_t>(files[f].size));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        touched = sum;
    }
    std::printf("size %lld time %.4f rate %.0f\n", end, best, end / 1e6 / best);
    return 0;
}
