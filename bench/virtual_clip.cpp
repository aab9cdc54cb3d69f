// Reading a disc clip as its synthesized interleaved MXF file through the
// clip reader, beside a plain read of the clip's separate files.
//
//   virtual_clip make <disc folder> <HD .m2v> <D-10 .m2v> [D-10 frames]
//       makes the disc folder (once), one a volume mounts: C0001, MPEG HD
//       1920x1080 25p with eight 24-bit channels (every picture of its
//       source); C0002, D-10 50 625 with four 24-bit channels (1500 frames
//       unless told, its source over again when it has fewer).
//   virtual_clip files <disc folder> <clip id>
//       prints the clip's separate files (video, audio, rtmeta), one a line.
//   virtual_clip read <disc folder> <clip id> <read size> <segments 32|2> [runs [copy|view]]
//       sequential reads of the whole file into one buffer (copy), or as
//       views of the same sizes (view: ClipReader::View), best of `runs`
//       (3); prints the file size, the best time and rate and the peak
//       resident size of the process. Either way the consumer takes one
//       octet of every 4 KiB of what it got, so that a view's pages are
//       reached as a reader of the bytes reaches them.
//   virtual_clip floor <read size> <runs> <offset> <file>...
//       the floor of a copying read: the files read whole with plain reads
//       of <read size> into one buffer <offset> bytes past a page, the
//       consumer taking the same octets; prints the bytes and the best time
//       of `runs`, as read does.
//   virtual_clip size <disc folder> <clip id>
//       the size a listing gives (GetFileSize_static) and its time; a
//       listing is no part of a read, so it has a process of its own.
//   virtual_clip pieces <disc folder> <clip id> reader|stream [runs]
//       the whole file in 64 KiB pieces, as the toolkit reads it: through the
//       clip reader directly, or through the stream the library's objects
//       give for <disc>/Clip/<clip id>.MXF (its volume mounted first, outside
//       the time); best of `runs` (3), without the data-item mode. (Through
//       the virtual-clip data handler: zentvalve_read.)
//
// Its processes are timed whole, so it links the disc library alone.
#include "ZentSDK/API/ZentStreamFactory.h"
#include "ZentSDK/Reader/ClipReader.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/InterleavedFileSynthesizer.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/Volume/VolumeMetadataCache.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A clip's documents as its reader takes them.
struct ClipDocuments {
    std::wstring root;
    std::wstring clipId;
    std::shared_ptr<ZENTCORE::VolumeMetadataCache> cache;
    std::shared_ptr<ZENTCORE::GDXML::IndexFileManager> index;
};

ClipDocuments clipDocuments(std::string const& disc, std::string const& clipId)
{
    ClipDocuments documents{util::widen(disc), util::widen(clipId), nullptr,
                            std::make_shared<ZENTCORE::GDXML::IndexFileManager>()};
    documents.cache = ZENTCORE::VolumeMetadataCache::create(documents.root);
    documents.cache->addMaterial(documents.clipId);
    documents.index->parse(*documents.cache->getIndexStream());
    return documents;
}

// The reader's whole file read in pieces of `chunk` bytes: the bytes read.
long long readWhole(ZENTCORE::ClipReader& reader, void* buffer, unsigned chunk)
{
    long long total = 0;
    unsigned got = 0;
    do {
        reader.Read(buffer, chunk, &got);
        total += got;
    } while (got != 0);
    return total;
}

// One octet of every 4 KiB of the bytes, summed: what any reader of them
// pays at least to reach them.
unsigned touch(unsigned char const* bytes, long long size)
{
    unsigned sum = 0;
    for (long long at = 0; at < size; at += 4096)
        sum += bytes[at];
    return sum;
}

volatile unsigned touched = 0;

// The same through views of `chunk` bytes.
long long viewWhole(ZENTCORE::ClipReader& reader, unsigned chunk)
{
    long long total = 0;
    unsigned got = 0;
    unsigned sum = 0;
    std::vector<ZENTCORE::ClipSpan> spans;
    do {
        reader.View(chunk, spans, &got);
        for (ZENTCORE::ClipSpan const& span : spans)
            sum += touch(span.bytes, span.size);
        total += got;
    } while (got != 0);
    touched = sum;
    return total;
}

DiscClipSpec hdSpec(std::string const& source)
{
    DiscClipSpec spec;
    spec.clipId = L"C0001";
    spec.source = source;
    spec.audioCodecs = std::vector<std::wstring>(8, L"LPCM24");
    return spec;
}

DiscClipSpec d10Spec(std::string const& source, unsigned frames)
{
    DiscClipSpec spec;
    spec.clipId = L"C0002";
    spec.videoCodec = L"Mivo50";
    spec.fps = L"50i";
    spec.source = source;
    spec.frames = frames;
    spec.audioCodecs = std::vector<std::wstring>(4, L"LPCM24");
    spec.seed = 2;
    return spec;
}

int make(std::string const& disc, std::string const& hd, std::string const& d10, unsigned d10Frames)
{
    if (std::filesystem::exists(disc))
        return 0;
    std::string const aside = disc + ".part";
    std::filesystem::remove_all(aside);
    // A whole disc folder, which a volume mounts.
    DiscVolumeSpec spec;
    for (DiscClipSpec const& clip : {hdSpec(hd), d10Spec(d10, d10Frames)}) {
        DiscVolumeClip entry;
        entry.id = clip.clipId;
        entry.essence = clip;
        spec.clips.push_back(entry);
    }
    makeDiscVolume(spec, aside);
    std::filesystem::rename(aside, disc);
    return 0;
}

int files(std::string const& disc, std::string const& clipId)
{
    std::string const folder = disc + "/MIDUN/CLPR/" + clipId + "/";
    std::printf("%s\n", (folder + clipId + "V01.MXF").c_str());
    for (int channel = 1; channel <= 8; ++channel) {
        char name[16];
        std::snprintf(name, sizeof name, "A%02d.MXF", channel);
        if (std::filesystem::exists(folder + clipId + name))
            std::printf("%s\n", (folder + clipId + name).c_str());
    }
    std::printf("%s\n", (folder + clipId + "R01.BIM").c_str());
    return 0;
}

int read(std::string const& disc, std::string const& clipIdText, unsigned chunk, unsigned segments, int runs,
         bool view)
{
    auto const [root, clipId, cache, index] = clipDocuments(disc, clipIdText);

    unsigned const flags = segments == 2 ? ZENTCORE::NS_ClipReader::FewCachedSegmentsFlag : 0;
    std::vector<unsigned char> buffer(chunk);
    double best = 1e9;
    long long total = 0;
    for (int run = 0; run < runs; ++run) {
        auto const start = Clock::now();
        auto const reader =
            ZENTCORE::ClipReader::create(nullptr, cache, index, root, clipId, flags, _ZENT_DATA_ITEM_MODE_ON);
        if (view) {
            total = viewWhole(*reader, chunk);
        } else {
            total = 0;
            unsigned got = 0;
            unsigned sum = 0;
            do {
                reader->Read(buffer.data(), chunk, &got);
                sum += touch(buffer.data(), got);
                total += got;
            } while (got != 0);
            touched = sum;
        }
        best = std::min(best, since(start));
        if (total != reader->GetFileSize()) {
            std::fprintf(stderr, "read %lld bytes of %lld\n", total, reader->GetFileSize());
            return 1;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("size %lld time %.3f rate %.0f resident %.1f\n", total, best, total / 1e6 / best,
                usage.ru_maxrss / 1024.0);
    return 0;
}

int plainReads(std::vector<std::string> const& paths, unsigned chunk, int runs, unsigned offset)
{
    std::unique_ptr<unsigned char, decltype(&std::free)> const memory(
        static_cast<unsigned char*>(std::aligned_alloc(4096, (chunk + offset + 4095) / 4096 * 4096)), &std::free);
    unsigned char* const buffer = memory.get() + offset;
    double best = 1e9;
    long long total = 0;
    for (int run = 0; run < runs; ++run) {
        auto const start = Clock::now();
        total = 0;
        unsigned sum = 0;
        for (std::string const& path : paths) {
            int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("cannot open " + path);
            for (ssize_t got; (got = ::read(fd, buffer, chunk)) > 0;) {
                sum += touch(buffer, got);
                total += got;
            }
            ::close(fd);
        }
        touched = sum;
        best = std::min(best, since(start));
    }
    std::printf("size %lld time %.3f rate %.0f\n", total, best, total / 1e6 / best);
    return 0;
}

int size(std::string const& disc, std::string const& clipIdText)
{
    auto const [root, clipId, cache, index] = clipDocuments(disc, clipIdText);
    auto const start = Clock::now();
    long long const listed =
        ZENTCORE::ClipReader::GetFileSize_static(cache, index, root, clipId, _ZENT_DATA_ITEM_MODE_ON);
    std::printf("size %lld sizing %.4f\n", listed, since(start));
    return listed > 0 ? 0 : 1;
}

int pieces(std::string const& disc, std::string const& clipIdText, std::string const& through, int runs)
{
    constexpr long long piece = 65536;
    std::vector<char> buffer(piece);
    double best = 1e9;
    long long total = 0;
    if (through == "stream") {
        for (int run = 0; run < runs; ++run) {
            auto const stream = ZentStreamFactory::streamWithVirtualClip(disc + "/Clip/" + clipIdText + ".MXF");
            if (!stream->exists())
                throw std::runtime_error("no such clip");
            auto const start = Clock::now();
            total = 0;
            for (long long got; (got = stream->read(buffer.data(), piece)) > 0;)
                total += got;
            best = std::min(best, since(start));
        }
    } else {
        auto const [root, clipId, cache, index] = clipDocuments(disc, clipIdText);
        for (int run = 0; run < runs; ++run) {
            auto const reader = ZENTCORE::ClipReader::create(nullptr, cache, index, root, clipId, 0, 0);
            auto const start = Clock::now();
            total = readWhole(*reader, buffer.data(), piece);
            best = std::min(best, since(start));
        }
    }
    std::printf("size %lld time %.3f rate %.0f\n", total, best, total / 1e6 / best);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> const args(argv + 1, argv + argc);
    try {
        if ((args.size() == 4 || args.size() == 5) && args[0] == "make")
            return make(args[1], args[2], args[3], args.size() == 5 ? static_cast<unsigned>(std::stoul(args[4])) : 1500);
        if (args.size() == 3 && args[0] == "files")
            return files(args[1], args[2]);
        if (args.size() >= 5 && args.size() <= 7 && args[0] == "read" &&
            (args.size() < 7 || args[6] == "copy" || args[6] == "view"))
            return read(args[1], args[2], static_cast<unsigned>(std::stoul(args[3])),
                        static_cast<unsigned>(std::stoul(args[4])), args.size() >= 6 ? std::stoi(args[5]) : 3,
                        args.size() == 7 && args[6] == "view");
        if (args.size() >= 5 && args[0] == "floor" && std::stoul(args[3]) < 4096)
            return plainReads(std::vector<std::string>(args.begin() + 4, args.end()),
                              static_cast<unsigned>(std::stoul(args[1])), std::stoi(args[2]),
                              static_cast<unsigned>(std::stoul(args[3])));
        if (args.size() == 3 && args[0] == "size")
            return size(args[1], args[2]);
        if ((args.size() == 4 || args.size() == 5) && args[0] == "pieces" &&
            (args[3] == "reader" || args[3] == "stream"))
            return pieces(args[1], args[2], args[3], args.size() == 5 ? std::stoi(args[4]) : 3);
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::fprintf(stderr, "usage: virtual_clip make <disc> <hd.m2v> <d10.m2v> [d10 frames] | files <disc> <clip id> |"
                         " read <disc> <clip id> <read size> <32|2> [runs [copy|view]] |"
                         " floor <read size> <runs> <offset> <file>... | size <disc> <clip id> |"
                         " pieces <disc> <clip id> reader|stream [runs]\n");
    return 2;
}
