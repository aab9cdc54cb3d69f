// skiffa-core: the application core without its interface. One row of the
// command table per subcommand; each takes the arguments after its name and
// answers the process's exit status.
#include "ConverterApplication/core/support/SkiffaCore.h"
#include "ConverterApplication/tools/commands/LumoCatalogueCommand.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"
#include "ConverterApplication/tools/commands/LumoClipCommand.h"
#include "ConverterApplication/tools/commands/LumoMetadataCommand.h"
#include "ConverterApplication/tools/commands/LumoImportCommand.h"
#include "ConverterApplication/tools/commands/SettingsCommands.h"
#include "ConverterApplication/tools/commands/LumoSourcesCommand.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/tools/commands/LumoDuplicateCommand.h"

#include "Foundation/RunLoop.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Turns a command line into one call of a function from the Commands table and its result into the
// exit status. main() first takes off a leading --home, answers help and --version itself, then
// finds the row by name, clears abandoned import files, runs the command and removes the scratch
// folder. Most rows only pass the standard streams on to a command class; the workers command is
// written out here and drives several sources' workers through notifications and the main run
// loop. The same table supplies the help text and the usage line shown after a Usage status.
constexpr char const* Program = "skiffa-core";

// The command classes answer plain ints that main() compares with these, so a 2 from any of them
// must mean wrong arguments: it makes main() print that command's usage line.
enum Status { Succeeded = 0, Failed = 1, Usage = 2 };

// Serves both the table's row and --version, for which main() passes an empty span.
int version(std::span<char*> args)
{
    if (!args.empty())
        return Usage;
    std::printf("%s %s\n", Program, SkiffaCore::version().c_str());
    return Succeeded;
}

// The table's functions take the arguments alone, so the streams are bound here; unlike the other
// commands, this one is given standard input too.
int catalogue(std::span<char*> args)
{
    return LumoCatalogueCommand::run(args, stdin, stdout, stderr);
}

// A number argument within bounds.
bool parseCount(char const* text, int low, int high, int& value)
{
    std::string_view const digits(text);
    // from_chars takes no leading space or plus sign, and the test of end refuses trailing text,
    // so "12x" fails although 12 was read. A number out of bounds has already been written to
    // value when false is returned, so callers must not use it then.
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value >= low && value <= high;
}

// A stand-in for real work: it takes a little while, so that the sources'
// items visibly interleave, and the chosen one fails.
class DemoItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(DemoItem, LumoWorkItem)
public:
    explicit DemoItem(bool fails) : fails_(fails) {}
    void perform() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fails_)
            Foundation::throwString("This item fails on purpose");
    }

private:
    bool fails_;
};

// Numbers for threads in the order they are first seen; the main thread is 0.
int threadNumber()
{
    static std::mutex mutex;
    static std::map<std::thread::id, int> numbers;
    // Notifications may be printed from several workers' threads at once, and the map is shared by
    // them all.
    std::lock_guard<std::mutex> lock(mutex);
    if (Foundation::RunLoop::isMainThread())
        return 0;
    // The size is taken before the insertion, so the first thread seen gets 0 + 1 = 1 and the next
    // 2; a thread already in the map keeps its number, as try_emplace then changes nothing.
    return numbers.try_emplace(std::this_thread::get_id(), int(numbers.size()) + 1).first->second;
}

int workers(std::span<char*> args)
{
    // A fail of 0 means that no item fails, since the items are counted from 1.
    int sources = 2, items = 3, fail = 0;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        std::string_view const option = args[i];
        int* const value = option == "--sources" ? &sources : option == "--items" ? &items : option == "--fail" ? &fail : nullptr;
        int const high = option == "--sources" ? 64 : 10000;
        // The order of the tests matters: an unknown option leaves no value to write to, and an
        // option at the end has no argument to read. Only --fail may be 0.
        if (value == nullptr || i + 1 >= args.size() || !parseCount(args[i + 1], option == "--fail" ? 0 : 1, high, *value))
            return Usage;
    }
    std::vector<std::unique_ptr<MXFSource>> made;
    for (int s = 0; s < sources; ++s)
        made.push_back(std::make_unique<MXFSource>());

    // Every notification is printed on the main thread, as the application
    // hands them there; a failure is answered by going on.
    LumoConversionWorker::FailureAnswer const answering;
    // Changed only in the blocks handed to the main thread and read by the run loop's condition
    // there, so it needs no lock.
    int finished = 0;
    auto const print = [&](Foundation::Notification const& note) {
        std::string ids;
        MXFSource* source = nullptr;
        std::shared_ptr<LumoConversionWorker> worker;
        auto const add = [&](std::shared_ptr<LumoWorkItem> const& item) {
            // Appended in two steps: g++ 12 warns falsely (-Wrestrict) on a
            // literal put before a temporary string.
            if (!ids.empty())
                ids += ',';
            ids += std::to_string(item->workItemID());
            source = item->owner();
            worker = item->worker();
        };
        // The pointer form of any_cast gives null for another type, so of the three payload shapes
        // only the one that is held adds its items. With several items, source and worker end up
        // as the last one's.
        if (auto const* item = std::any_cast<std::shared_ptr<LumoWorkItem>>(&note.payload))
            add(*item);
        if (auto const* list = std::any_cast<LumoWorkItems>(&note.payload))
            for (auto const& item : *list)
                add(item);
        if (auto const* added = std::any_cast<LumoWorkItemsAddedInfo>(&note.payload))
            for (auto const& item : added->workitems)
                add(item);
        // This form of any_cast throws on a wrong type, so it is tried only for the notification
        // that carries the finished list.
        int const count = note.name == kLumoConversionWorkerWorkItemsFinished
                              ? int(std::any_cast<LumoWorkItems>(note.payload).size())
                              : 0;
        bool const failed = note.name == kLumoConversionWorkerWorkItemFailed;
        char line[256];
        // A list of ids too long for the line is cut at 255 characters; the count is taken from
        // the payload and does not suffer. The thread number is asked for here, before the
        // hand-over, as on the main thread it would be 0 for every line.
        std::snprintf(line, sizeof line, "%s source=%d item=%s worker=%d thread=%d", note.name.c_str(),
                      source ? source->transientSourceID() : 0, ids.c_str(), worker ? worker->workerID() : 0,
                      threadNumber());
        // The block can run after this function has returned, so it holds a copy of the text and a
        // share of the worker. The source is a bare pointer, which made keeps valid.
        Foundation::performOnMain(
            [&finished, text = std::string(line), count, failed, worker, source] {
                std::printf("%s\n", text.c_str());
                finished += count;
                // Printing the failure before the worker is let go on keeps the two lines in that
                // order.
                if (failed && worker) {
                    std::printf("clearSuspended source=%d worker=%d\n", source ? source->transientSourceID() : 0,
                                worker->workerID());
                    worker->clearSuspended();
                }
            },
            false);
    };
    // The observers are in place before the first item is scheduled, so that its notifications are
    // printed too.
    std::vector<Foundation::NotificationCenter::Observation> observations;
    for (char const* name : {kLumoConversionWorkerWorkItemsAdded, kLumoConversionWorkerWorkItemStarted,
                             kLumoConversionWorkerWorkItemFailed, kLumoConversionWorkerWorkItemsFinished})
        observations.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(name, nullptr, print));

    // Each source gets its first item before any gets its second. The item numbered fail is made
    // to fail on every source, so --fail 2 with two sources gives two failures, and a number above
    // items gives none.
    for (int i = 1; i <= items; ++i)
        for (auto const& source : made)
            source->worker()->scheduleWorkItem(std::make_shared<DemoItem>(i == fail));
    // The main loop has to run here, since the printing and counting blocks wait for it. With 2
    // sources of 3 items it ends at 6, failed items included, so these must be reported finished
    // as well; otherwise it ends after ten minutes with Failed.
    bool const done = Foundation::RunLoop::main().runUntil(
        Foundation::RunLoop::main().now() + std::chrono::minutes(10), [&] { return finished == sources * items; });
    observations.clear();
    for (auto const& source : made) {
        std::shared_ptr<LumoConversionWorker> const worker = source->worker();
        // Done after a run out of time as well. The sources in made go only once every worker has
        // been waited for.
        worker->stop();
        worker->waitUntilStopped();
    }
    return done ? Succeeded : Failed;
}

int meta(std::span<char*> args)
{
    return LumoMetadataCommand::run(args, stdout, stderr);
}

int clip(std::span<char*> args)
{
    return LumoClipCommand::run(args, stdout, stderr);
}

// The folder-source subcommands, on the standard streams.
template <int (*Run)(std::span<char*>, std::FILE*, std::FILE*)>
int onStandardStreams(std::span<char*> args)
{
    // Run is a template argument, so each command becomes a plain function of its own whose
    // address fits the table.
    return Run(args, stdout, stderr);
}

struct Command {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    int (*run)(std::span<char*> args);
};

// The rows are printed in this order by the help and searched by exact name, so a new command
// needs only a row here.
constexpr Command Commands[] = {
    {"version", "", "print the version of the application core", version},
    {"defaults", "[KEY [VALUE]]", "print the settings, one setting, or set one", SettingsCommands::defaults},
    {"cache", "store UMID FILE | list | purge [--limit BYTES]",
        "store a file as a cached proxy, list the proxies, purge them to the limit", SettingsCommands::cache},
    {"catalogue",
     "create|check|upgrade FILE | add-clip FILE --source S --umid U [--title T] | search FILE WORD... | delete FILE "
     "--media-id N",
     "make, check or upgrade a catalogue; add a clip, search clips by words, delete a clip's rows", catalogue},
    {"workers", "[--sources N] [--items N] [--fail N]",
     "run N dummy items on each of N sources' workers (the N-th of each failing) and print every notification",
     workers},
    {"meta", "FILE", "print the metadata and display properties of an MXF file, M01.XML or clip list", meta},
    {"clip", "FILE [--title TITLE] [--revert]",
     "edit or revert a clip's title in the catalogue, then print what a fresh clip reads back", clip},
    {"add", "[--timings] [--mounted-as glimmer|udf] PATH...",
     "add folders as sources (the first shown as a mounted disc or drive), synchronise them, wait for their clips' "
     "work and print the clips",
     onStandardStreams<LumoSourcesCommand::add>},
    {"list", "", "print the catalogue's folder sources and their clips (a folder that is gone rebuilt offline)",
     onStandardStreams<LumoSourcesCommand::list>},
    {"sync", "FOLDER", "synchronise a listed source with its folder and print its clips",
     onStandardStreams<LumoSourcesCommand::sync>},
    {"select", "SOURCE CLIP", "run a clip's background work first, as selecting it does, and print it",
     onStandardStreams<LumoSourcesCommand::select>},
    {"rename-clip", "FOLDER RELATIVE-PATH NAME", "rename a clip's file in its folder",
     onStandardStreams<LumoSourcesCommand::renameClip>},
    {"delete-clip", "FOLDER RELATIVE-PATH", "delete a clip's file and its rows",
     onStandardStreams<LumoSourcesCommand::deleteClip>},
    {"rename-source", "FOLDER NAME", "rename a source's folder", onStandardStreams<LumoSourcesCommand::renameSource>},
    {"duplicate", "SOURCE DEST", "copy a source's folder into DEST, printing the progress; Ctrl-C cancels",
     onStandardStreams<LumoDuplicateCommand::duplicate>},
    {"import", "SOURCE CLIP --format 1|2|3 --to DIR [--in N --out M] [--handles SECONDS] [--audio BITMAP] "
     "[--project NAME] [--xmeml] [--answers default,alternate,other,...]",
     "import a clip (or frames N to M of it) as a movie into DIR through the import request's checks (alerts on "
     "standard error, answered in order), printing timecode, speed and progress, then the movie's path (and its "
     "interchange document's); Ctrl-C cancels",
     onStandardStreams<LumoImportCommand::import>},
    {"save-source", "[--mounted-as glimmer|udf] SOURCE KEY=VALUE...",
     "edit a disc source's display metadata and write it back to the disc", onStandardStreams<LumoSourcesCommand::saveSource>},
};

void usage(std::FILE* to)
{
    std::fprintf(to, "usage: %s [--home DIR] COMMAND [ARGUMENTS]\n       %s --version\n\n"
        "  --home DIR  HOME and the XDG folders under DIR, not the user's own\n\ncommands:\n", Program, Program);
    // A string_view need not end in a null character, so each is printed with its length, which
    // printf wants as an int.
    for (Command const& command : Commands)
        std::fprintf(to, "  %-10.*s %.*s\n      %.*s\n", int(command.name.size()), command.name.data(),
            int(command.arguments.size()), command.arguments.data(), int(command.summary.size()),
            command.summary.data());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string_view(argv[1]) == "--home") {
        // The home is changed before any command or clean-up runs, so that none of them looks in
        // the user's own folders.
        if (argc < 3 || !SettingsCommands::useHome(argv[2])) {
            std::fprintf(stderr, "%s: --home needs a folder that can be made\n", Program);
            return Usage;
        }
        // The program name is moved up so that the rest can ignore the option: "skiffa-core --home
        // /tmp/h list" with argc 4 becomes "skiffa-core list" with argc 2.
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    // Also reached by --home DIR with no command after it, which leaves argc at 1.
    if (argc < 2) {
        usage(stderr);
        return Usage;
    }
    std::string_view const name = argv[1];
    if (name == "--help" || name == "help") {
        usage(stdout);
        return Succeeded;
    }
    // With anything after it, --version falls through to the table, where no row has that name,
    // and ends as an unknown command.
    if (name == "--version" && argc == 2)
        return version({});
    for (Command const& command : Commands) {
        if (command.name != name)
            continue;
        // The movies a killed import of this home left half written go
        // before any command looks at the import folders.
        if (command.name != "version")
            LumoImportPlaceholders::removeAbandoned();
        // argc is at least 2 here, so the count cannot go below zero; a command without arguments
        // gets an empty span.
        int const status = command.run(std::span<char*>(argv + 2, std::size_t(argc - 2)));
        // The key frames of an add were made in this process's own folder
        // under the temporary folder; it goes with the process.
        LumoDefaults::sharedDefaults().removeScratchDirectory();
        if (status == Usage)
            std::fprintf(stderr, "usage: %s %.*s %.*s\n", Program, int(command.name.size()), command.name.data(),
                int(command.arguments.size()), command.arguments.data());
        // Output to a file or pipe may still sit in the buffer, so a full disk can first show
        // here; the command then counts as failed even if it answered Succeeded.
        if (std::fflush(stdout) != 0) {
            std::perror(Program);
            return Failed;
        }
        return status;
    }
    std::fprintf(stderr, "%s: unknown command \"%s\"\n", Program, argv[1]);
    usage(stderr);
    return Usage;
}
