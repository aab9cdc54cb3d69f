// The index of a full disc: how long INDEX.XML takes to read, how much memory
// its tree holds, and how fast the queries that open a clip are answered,
// from one thread and from several sharing the manager read-only (as the
// clip readers of a volume do).
//
//   index_queries [clips [threads]]
//
// The index has `clips` HD clips (video, eight audio channels, a sub-stream,
// two metas, real-time metadata) and one edit list for every ten clips.
#include "ZentSDK/XML/IndexFileManager.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ZENTCORE::GDXML;

namespace {

// The number is padded to at least four digits: 7 gives C0007, while 10000 takes five. Any int
// fits in the 16 characters.
std::string id(char kind, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%04d", kind, number);
    return text;
}

// A fixed prefix of 12 digits, then number and part as 16 hexadecimal digits each, 44 characters
// in all. The part keeps the pieces of one clip distinct: 0 is the clip, 1 its video, 2 to 9 its
// audio and 10 its sub-stream. Edit lists use 99, so edit list 1 never shares a UMID with clip 1.
std::string umid(int number, int part)
{
    char text[64];
    std::snprintf(text, sizeof text, "0D2313000000%016X%016X", number, part);
    return text;
}

// Builds the whole document in memory, so reading it later involves no disk. Clips and edit lists
// are numbered from 1.
std::string index(int clips)
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"urn:schemas-glimmerDisc:index:ver.1.30\" "
           "midunId=\"A1B2C3D4E5F60718293A4B5C6D7E8F90\">\n\t<clipTable path=\"/CLPR/\">\n";
    for (int c = 1; c <= clips; ++c) {
        std::string const clip = id('C', c);
        out << "\t\t<clip clipId=\"" << clip << "\" umid=\"" << umid(c, 0) << "\" file=\"" << clip
            << "C01.SMI\" fps=\"59.94i\" dur=\"18000\" ch=\"8\" aspectRatio=\"16:9\" playable=\"true\">\n"
            << "\t\t\t<video umid=\"" << umid(c, 1) << "\" file=\"" << clip
            << "V01.MXF\" type=\"MPEG2HD50_1920_1080_422P@HL\" header=\"65536\" clipBegin=\"0\"/>\n";
        // Channel a takes UMID part 1 + a, hence parts 2 to 9, leaving 1 to the video above and 10
        // to the sub-stream below.
        for (int a = 1; a <= 8; ++a)
            out << "\t\t\t<audio umid=\"" << umid(c, 1 + a) << "\" file=\"" << clip << "A0" << a
                << ".MXF\" type=\"LPCM24\" header=\"32768\" trackDst=\"CH" << a << "\"/>\n";
        out << "\t\t\t<subStream umid=\"" << umid(c, 10) << "\" file=\"" << clip
            << "S01.MXF\" type=\"GD-SubStream\" header=\"8192\" clipBegin=\"0\"/>\n"
            << "\t\t\t<meta file=\"" << clip << "M01.XML\" type=\"GD-Meta\"/>\n"
            << "\t\t\t<meta file=\"" << clip << "I01.PPN\" type=\"GD-PP\"/>\n"
            << "\t\t\t<rtmeta file=\"" << clip << "R01.BIM\" type=\"s436m_anc1024\" header=\"1024\"/>\n"
            << "\t\t</clip>\n";
    }
    out << "\t</clipTable>\n\t<editlistTable path=\"/EDTR/\">\n";
    // Whole division: 1,000 clips give 100 edit lists, and fewer than ten leave the table empty.
    for (int e = 1; e <= clips / 10; ++e) {
        std::string const editlist = id('E', e);
        out << "\t\t<editlist editlistId=\"" << editlist << "\" umid=\"" << umid(e, 99) << "\" file=\"" << editlist
            << "E01.SMI\" fps=\"59.94i\" dur=\"900\" ch=\"8\" aspectRatio=\"16:9\" "
               "videoCodec=\"MPEG2HD50_1920_1080_422P@HL\">\n"
            << "\t\t\t<playlist file=\"" << editlist << "P01.SMI\"/>\n"
            << "\t\t</editlist>\n";
    }
    out << "\t</editlistTable>\n</indexFile>\n";
    return out.str();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What opening one clip asks of the index; returns the number of queries.
long askAsAClipOpens(IndexFileManager const& manager, std::wstring const& clip, std::uint64_t& sink)
{
    // For a clip of this index the count comes to 48: ten for the clip, its channel number and its
    // video, four for each of eight audio channels, four for the sub-stream and two for the
    // real-time metadata.
    long queries = 0;
    // Adding each answer to the sink makes the result matter, so the optimiser cannot drop the
    // calls being timed.
    auto count = [&](std::uint64_t value) {
        sink += value;
        ++queries;
    };
    count(manager.getClipUmid(clip)[31]);
    count(manager.getClipFps(clip).getValue());
    count(manager.getClipDur(clip));
    count(manager.getClipCh(clip));
    count(manager.getClipAspectRatio(clip).getValue());
    // Asked once and used as the loop's bound below. Audio is addressed from 0 here, although the
    // file names count from A01.
    unsigned int const channels = manager.getNumberOfAudio(clip);
    count(channels);
    count(manager.getVideoUmid(clip)[31]);
    count(manager.getVideoType(clip).getValue());
    count(static_cast<std::uint64_t>(manager.getVideoHeader(clip)));
    count(manager.getVideoClipBegin(clip));
    for (unsigned int n = 0; n < channels; ++n) {
        count(manager.getAudioUmid(clip, n)[31]);
        count(manager.getAudioType(clip, n).getValue());
        count(static_cast<std::uint64_t>(manager.getAudioHeader(clip, n)));
        count(manager.getAudioTrackDst(clip, n).getValue());
    }
    // The sub-stream is asked about only where the clip has one. The test itself is not counted as
    // a query.
    if (manager.testSubStream(clip)) {
        count(manager.getSubStreamUmid(clip)[31]);
        count(manager.getSubStreamType(clip).getValue());
        count(static_cast<std::uint64_t>(manager.getSubStreamHeader(clip)));
        count(manager.getSubStreamClipBegin(clip));
    }
    count(static_cast<std::uint64_t>(manager.getRtmetaHeader(clip)));
    count(manager.getRtmetaS436MDataSize(clip));
    return queries;
}

} // namespace

int main(int argc, char** argv)
{
    int const clips = argc > 1 ? std::atoi(argv[1]) : 1000;
    int const threads = argc > 2 ? std::atoi(argv[2]) : 4;
    std::string const document = index(clips);

    // Starts far above any real time, so the first run replaces it.
    double best = 1e9;
    std::size_t heap = 0;
    // Lives outside the loop because the tree read by the fifth run is the one that the queries
    // and the writing back below use.
    IndexFileManager manager;
    for (int run = 0; run < 5; ++run) {
        manager.clearRoot();
        std::size_t const before = mallinfo2().uordblks;
        std::istringstream in(document);
        // The stream has already taken its copy of the document, so only the parse is timed.
        auto const start = std::chrono::steady_clock::now();
        manager.parse(in);
        // The shortest run is kept, since other load on the machine can only add time.
        best = std::min(best, secondsSince(start));
        heap = mallinfo2().uordblks - before;
    }
    std::printf("index of %d clips and %d edit lists, %zu KiB: read in %.1f ms (best of 5), tree %zu KiB\n", clips,
                clips / 10, document.size() / 1024, best * 1000, heap / 1024);

    std::vector<std::wstring> const ids = manager.getClipIds();
    // Through a const reference only const methods can be called, so the workers cannot reach the
    // manager's changing ones by mistake.
    IndexFileManager const& shared = manager;
    // Asks about every clip, rounds times over, and returns the number of queries. The caller
    // supplies the sink, so threads running this together add to separate totals.
    auto const run = [&](int rounds, std::uint64_t& sink) {
        long queries = 0;
        for (int round = 0; round < rounds; ++round)
            for (std::wstring const& clip : ids)
                queries += askAsAClipOpens(shared, clip, sink);
        return queries;
    };
    int const rounds = 20;
    std::uint64_t sink = 0;
    auto start = std::chrono::steady_clock::now();
    long const queries = run(rounds, sink);
    double const one = secondsSince(start);
    // With 1,000 clips the 20 rounds make 20,000 openings and 960,000 queries. Dividing by the
    // queries gives the time of one, and dividing by the openings the time of a clip.
    std::printf("one thread: %ld queries in %.1f ms, %.0f ns a query, %.1f us a clip opened\n", queries, one * 1000,
                one * 1e9 / static_cast<double>(queries), one * 1e6 / (rounds * static_cast<double>(ids.size())));

    // Wall time depends on the cores free; the CPU time each thread spends on
    // a query shows whether the threads slow one another down.
    std::vector<std::thread> workers;
    // Both lists get their full length before any worker starts. Each worker writes only its own
    // slot, so no lock is needed and nothing moves in memory meanwhile.
    std::vector<std::uint64_t> sinks(static_cast<std::size_t>(threads));
    std::vector<double> cpu(static_cast<std::size_t>(threads));
    start = std::chrono::steady_clock::now();
    // The index t is captured by value, because the loop changes it while earlier workers may
    // still be starting.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            run(rounds, sinks[static_cast<std::size_t>(t)]);
            timespec used{};
            // This clock counts the calling thread's own CPU time, so it has to be read inside the
            // worker, after its queries.
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            cpu[static_cast<std::size_t>(t)] = static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
        });
    // All workers must have ended before their CPU times are added up, and a std::thread destroyed
    // without being joined would end the program.
    for (std::thread& worker : workers)
        worker.join();
    double const many = secondsSince(start);
    double cpuTotal = 0;
    for (double seconds : cpu)
        cpuTotal += seconds;
    // Each thread does the full set of queries, so the total is queries times threads. The last
    // figure is the gain in throughput: if one thread takes 1 s and four together take 2 s, it is
    // 1 * 4 / 2 = 2.0x.
    std::printf("%d threads sharing the manager: %.0f ns of CPU a query in each thread, %.0f ns a query in all "
                "(%.1fx one thread)\n",
                threads, cpuTotal * 1e9 / (static_cast<double>(queries) * threads),
                many * 1e9 / (static_cast<double>(queries) * threads), one * threads / many);

    std::ostringstream out;
    start = std::chrono::steady_clock::now();
    manager.serialize(out, nullptr);
    // The choice at the end prints at most a blank, yet it makes the output depend on the sink, so
    // the answers of the single-thread run count as used.
    std::printf("written back in %.1f ms (%zu KiB)%s\n", secondsSince(start) * 1000, out.str().size() / 1024,
                sink == 0 ? " " : "");
    return 0;
}
