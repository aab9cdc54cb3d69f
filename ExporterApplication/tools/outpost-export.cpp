// One export run from the shell:
//   outpost-export [--anamorphic yes|no] [--buffer-size N] [--standard-stream] [--log] IN.mov OUT.mxf
// prints "Starting", the progress percentages and "Complete", or the
// user's message; exits 0 or 1. OUT must not exist.
#include "Export/QTMXFExport.h"

#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Both callbacks that carry an id ignore it, because the tool makes just one run. The output stays
// line by line, so a script can read each percentage as it comes.
class PrintingDelegate : public QTMXFExportDelegate {
public:
    void exportDidStartWithID(long) override { std::printf("Starting\n"); }
    void exportDidProgressWithID(long, float percentage) override
    {
        // The percentage comes as a fraction: 0.5 prints "50%". The cast cuts downwards, so 0.999
        // still prints "99%", and reports that land on the same whole number as the last one print
        // nothing.
        int const percent = static_cast<int>(percentage * 100.0f);
        if (percent != last_) {
            std::printf("%d%%\n", percent);
            last_ = percent;
        }
    }
    void exportDidEndWithID(long) override { std::fflush(stdout); }

private:
    // No whole percentage of a fraction from 0 up equals -1, so a first report of 0 is printed
    // too.
    int last_ = -1;
};

int usage()
{
    std::fprintf(stderr, "usage: outpost-export [--anamorphic yes|no] [--buffer-size N] [--standard-stream] [--log] "
                         "IN.mov OUT.mxf\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int anamorphic = MovieSource::AnamorphicNotGiven;
    std::string in;
    std::string out;
    // Options are registered here while the arguments are read, so they are in place before the
    // run is constructed below.
    Foundation::UserDefaults& defaults = QTMXFExport::defaults();
    try {
        for (int i = 1; i < argc; ++i) {
            std::string const argument = argv[i];
            // Without a following value the option falls through to the branch for unknown dashes
            // and ends in the usage text.
            if (argument == "--anamorphic" && i + 1 < argc) {
                std::string const value = argv[++i];
                if (value != "yes" && value != "no")
                    return usage();
                anamorphic = value == "yes" ? MovieSource::AnamorphicYes : MovieSource::AnamorphicNo;
            } else if (argument == "--buffer-size" && i + 1 < argc) {
                char* end = nullptr;
                long long const size = std::strtoll(argv[++i], &end, 10);
                // strtoll stops at the first character it cannot use: "64k" leaves `end` at the
                // "k" and is refused. An empty value converts to 0 and fails the size test.
                if (end == nullptr || *end != '\0' || size <= 0)
                    return usage();
                defaults.registerDefaults({{"BufferSize", Foundation::Value(static_cast<std::int64_t>(size))}});
            } else if (argument == "--standard-stream") {
                defaults.registerDefaults({{"UseBoostStreams", Foundation::Value(false)}});
            } else if (argument == "--log") {
                defaults.registerDefaults({{"WriteLog", Foundation::Value(true)}});
            } else if (!argument.empty() && argument[0] == '-') {
                // A file whose name starts with a dash has to be given as "./-name.mov".
                return usage();
            } else if (in.empty()) {
                in = argument;
            } else if (out.empty()) {
                out = argument;
            } else {
                return usage();
            }
        }
        if (in.empty() || out.empty())
            return usage();
        PrintingDelegate delegate;
        QTMXFExport run;
        // A failure leaves this call as an exception, so "Complete" is printed only after a normal
        // return.
        run.exportMovie(in, 1, out, anamorphic, &delegate);
        std::printf("Complete\n");
        return 0;
    } catch (Foundation::Exception const& failure) {
        std::printf("%s\n", failure.reason().c_str());
    } catch (std::exception const& failure) {
        std::printf("%s\n", failure.what());
    }
    return 1;
}
