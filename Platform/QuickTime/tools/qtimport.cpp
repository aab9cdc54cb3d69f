// qtimport: imports a file into a movie through the registered movie import
// components, as any movie player does with them, and writes the movie.
//
//   qtimport [--idle] [--components DIR...] IN OUT.mov
//
// Registers the components of the folders (without --components, those of
// the installation it belongs to: lib/skiffa/components), takes the first movie importer
// ('eat ') whose registration lists IN's extension and, when it can
// validate, finds IN valid; imports an alias reference to IN into a new
// movie. With --idle it hands the importer an idle manager, imports with
// idling allowed and then idles the importer while it asks for idles, at the
// time the idle manager was asked for (every 20 ms when it was asked
// nothing), until the import is complete. Prints each status, load state and
// movie-changed notification; writes the movie to OUT.mov at offset 0 (beside
// it first, then renamed over it); exits non-zero on any failure.
#include "QuickTime/QuickTime.h"
#include "tools/ImportClient.h"

#include "Foundation/InstallLayout.h"
#include "Foundation/Value.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace QuickTime;

namespace {

enum ExitCode { succeeded = 0, usage = 1, noImporter = 2, importFailed = 3, writeFailed = 4 };

struct Options {
    bool idle = false;
    std::vector<std::string> componentFolders;
    std::string input;
    std::string output;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    std::vector<std::string> positional;
    bool inFolders = false;
    bool namedFolders = false;
    for (int i = 1; i < argc; ++i) {
        std::string const argument = argv[i];
        if (argument == "--idle") {
            options.idle = true;
            inFolders = false;
        } else if (argument == "--components") {
            inFolders = true;
            namedFolders = true;
        } else if (argument.starts_with("--")) {
            return std::nullopt;
        } else if (inFolders) {
            options.componentFolders.push_back(argument);
        } else {
            positional.push_back(argument);
        }
    }
    // The last two words are the input and the output, even right after
    // the component folders.
    while (positional.size() < 2 && !options.componentFolders.empty()) {
        positional.insert(positional.begin(), options.componentFolders.back());
        options.componentFolders.pop_back();
    }
    if (positional.size() != 2 || (namedFolders && options.componentFolders.empty()))
        return std::nullopt;
    if (!namedFolders)
        options.componentFolders.push_back(Foundation::InstallLayout::componentsFolder());
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

// The importer's load state; kMovieLoadStateError, and `told` false, when
// it answers none (an importer that imports at once need not keep one).
long loadState(ComponentInstance importer, bool* told = nullptr)
{
    long state = kMovieLoadStateError;
    bool const answered = CallComponentCanDo(importer, kMovieImportGetLoadStateSelect) == 1 &&
                          MovieImportGetLoadState(importer, &state) == noErr;
    if (told != nullptr)
        *told = answered;
    return state;
}

using Clock = std::chrono::steady_clock;

std::int64_t microsecondsOf(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

// Idles the importer until it answers complete; the last status.
ComponentResult idleUntilComplete(ComponentInstance importer, IdleManager manager, long& flags, Clock::time_point start)
{
    constexpr auto unasked = std::chrono::milliseconds(20);
    Clock::time_point lastIdle = start;
    int count = 0;
    while ((flags & movieImportResultNeedIdles) && !(flags & movieImportResultComplete)) {
        // A time asked for after the last idle began is the next idle's;
        // one that has passed with an idle is spent.
        TimeRecord asked{};
        QTIdleManagerGetNextIdleTime(manager, &asked);
        Clock::time_point next = lastIdle + unasked;
        if (asked.scale != 0 && asked.value > microsecondsOf(lastIdle)) {
            if (asked.value == std::numeric_limits<std::int64_t>::max()) {
                // Asked never: wait for another request.
                std::this_thread::sleep_for(unasked);
                continue;
            }
            next = Clock::time_point(std::chrono::microseconds(asked.value));
        }
        std::this_thread::sleep_until(next);
        lastIdle = Clock::now();
        long idleFlags = 0;
        ComponentResult const status = MovieImportIdle(importer, 0, &idleFlags);
        std::printf("idle %d at %lld us: status %d, flags 0x%lx, load state %ld\n", ++count,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(lastIdle - start).count()),
                    static_cast<int>(status), idleFlags, loadState(importer));
        std::fflush(stdout);
        flags = idleFlags;
        if (status != noErr)
            return status;
    }
    return noErr;
}

bool writeMovie(Movie movie, std::string const& output)
{
    std::string const beside = output + ".part";
    int const file = ::open(beside.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        std::fprintf(stderr, "qtimport: cannot create %s\n", beside.c_str());
        return false;
    }
    OSErr const status = PutMovieIntoDataFork64(movie, file, 0, 0);
    bool const closed = ::close(file) == 0;
    std::error_code error;
    if (status == noErr && closed)
        std::filesystem::rename(beside, output, error);
    if (status != noErr || !closed || error) {
        std::fprintf(stderr, "qtimport: writing %s failed with status %d\n", output.c_str(), static_cast<int>(status));
        std::filesystem::remove(beside, error);
        return false;
    }
    std::printf("wrote %s\n", output.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Options> const options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: qtimport [--idle] [--components DIR...] IN OUT.mov\n");
        return usage;
    }
    for (std::string const& folder : options->componentFolders)
        RegisterComponentsInFolder(folder);
    ComponentInstance const importer = chooseImporter(options->input, stdout);
    if (importer == nullptr) {
        std::fprintf(stderr,
                     "qtimport: %s is not a file any registered movie importer reads (each importer that lists its "
                     "extension was asked above)\n",
                     options->input.c_str());
        return noImporter;
    }

    Movie const movie = NewMovie(0);
    AddMovieChangedObserver(movie, [](Movie) {
        std::printf("movie changed\n");
        std::fflush(stdout);
    });
    std::vector<std::uint8_t> const alias = NewAliasRecord(options->input);
    Handle const dataRef = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
    IdleManager const manager = options->idle ? QTIdleManagerOpen() : nullptr;
    Clock::time_point const start = Clock::now();
    long inFlags = 0;
    if (manager != nullptr) {
        std::printf("set idle manager: status %d\n", static_cast<int>(MovieImportSetIdleManager(importer, manager)));
        inFlags |= movieImportWithIdle;
    }
    long flags = 0;
    TimeValue added = 0;
    ComponentResult status = dataRef == nullptr ? ComponentResult{memFullErr}
                                                : MovieImportDataRef(importer, dataRef, AliasDataHandlerSubType, movie,
                                                                     nullptr, nullptr, 0, &added, inFlags, &flags);
    std::printf("import: status %d, flags 0x%lx, load state %ld\n", static_cast<int>(status), flags,
                loadState(importer));
    std::fflush(stdout);
    if (status == noErr && manager != nullptr)
        status = idleUntilComplete(importer, manager, flags, start);
    bool told = false;
    long const finalState = loadState(importer, &told);
    bool const imported = status == noErr && (flags & movieImportResultComplete) &&
                          !(told && finalState == kMovieLoadStateError);
    std::printf("%s: load state %ld, duration %ld of %ld\n", imported ? "complete" : "failed", finalState,
                static_cast<long>(GetMovieDuration(movie)), static_cast<long>(GetMovieTimeScale(movie)));
    bool const written = imported && writeMovie(movie, options->output);

    CloseComponent(importer);
    if (manager != nullptr)
        QTIdleManagerClose(manager);
    if (dataRef != nullptr)
        DisposeHandle(dataRef);
    DisposeMovie(movie);
    return !imported ? importFailed : !written ? writeFailed : succeeded;
}
