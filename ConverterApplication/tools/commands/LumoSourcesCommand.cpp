#include "ConverterApplication/tools/commands/LumoSourcesCommand.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <any>
#include <chrono>
#include <map>
#include <mutex>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace LumoSourcesCommand {

namespace {

using Sources = std::vector<std::shared_ptr<MXFFileSource>>;

void openCatalogue()
{
    std::optional<std::string> const location = LumoDefaults::sharedDefaults().persistentDatabaseLocation();
    if (!location)
        Foundation::throwString("no catalogue location");
    LumoDatabase::setDatabaseLocation(*location);
}

std::string absolute(char const* path)
{
    std::error_code failure;
    std::filesystem::path const normal = std::filesystem::weakly_canonical(std::filesystem::absolute(path), failure);
    std::string text = failure ? std::filesystem::absolute(path).lexically_normal().string() : normal.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// A field of a line: a name may hold a newline or a tab, which would end
// the line or the field, so control characters are written escaped ("\n",
// "\t", "\r", "\xHH") and so is the backslash.
std::string field(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (char const c : text) {
        unsigned char const byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else
            out += c;
    }
    return out;
}

std::string cell(std::optional<Foundation::Value> const& value)
{
    if (!value || value->isNull())
        return std::string();
    if (value->is<std::int64_t>())
        return std::to_string(value->as<std::int64_t>());
    if (value->is<bool>())
        return value->as<bool>() ? "YES" : "NO";
    if (value->is<Foundation::Date>())
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                  value->as<Foundation::Date>().time_since_epoch())
                                  .count());
    if (value->is<std::string>())
        return value->as<std::string>();
    return std::string();
}

// With `work`, what the clip's background work found follows: duration,
// start timecode, cached thumbnail and cached proxy (each empty when none).
void printClip(MXFFileSource& source, LumoMediaObject& clip, std::FILE* out, bool work)
{
    std::optional<std::string> umid = clip.umidString();
    if ((!umid || umid->empty()) && source.isAvailable()) {
        LumoMetadataPackage const package = clip.fetchClipMetadata();
        if (package.mxfMetadata)
            umid = PaldMXFUserMetadataAccessors::umidString(*package.mxfMetadata);
    }
    LumoClipDisplayMetadata& shown = clip.displayMetadata();
    std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\t%s", field(source.displayName()).c_str(),
                 field(clip.relativePath().value_or("")).c_str(), field(clip.displayName()).c_str(),
                 cell(shown.valueForKey("MXFClipDisplaySize")).c_str(),
                 cell(shown.valueForKey("MXFFileModificationDate")).c_str(),
                 cell(shown.valueForKey("MXFFileLockedState")).c_str(), field(umid.value_or("")).c_str());
    if (work)
        std::fprintf(out, "\t%s\t%s\t%s\t%s", field(clip.displayDuration().value_or("")).c_str(),
                     field(clip.displayStartTimecode().value_or("")).c_str(),
                     field(clip.cachedProxyThumbnailPath().value_or("")).c_str(),
                     field(clip.cachedProxyMoviePath().value_or("")).c_str());
    std::fprintf(out, "\n");
}

VolumeShower& volumeShower()
{
    static VolumeShower shower;
    return shower;
}

// Shows the folder as the volume of `--mounted-as TYPE` at the front of the
// arguments, which are then dropped: 0, 1 when that fails (printed), 2 for
// no folder after the type.
int showMounted(std::span<char*>& args, char const* fallback, std::FILE* err)
{
    char const* type = fallback;
    if (!args.empty() && std::string_view(args[0]) == "--mounted-as") {
        if (args.size() < 3)
            return 2;
        type = args[1];
        args = args.subspan(2);
    }
    if (type == nullptr || args.empty())
        return 0;
    if (std::string_view(type) != "glimmer" && std::string_view(type) != "udf") {
        std::fprintf(err, "skiffa-core: %s: not a volume type (glimmer, udf)\n", type);
        return 1;
    }
    if (!volumeShower() || !volumeShower()(absolute(args[0]), type)) {
        std::fprintf(err, "skiffa-core: %s cannot be shown as a %s volume in this build\n", args[0], type);
        return 1;
    }
    return 0;
}

// A disc's own line before its clips.
void printSource(MXFFileSource& source, std::FILE* out)
{
    if (source.discType() == 2)
        return;
    // The title the disc shows: its international form, else the ASCII one.
    std::string title = cell(source.displayMetadata().valueForKey("SourceInternationalTitle"));
    if (title.empty())
        title = cell(source.displayMetadata().valueForKey("SourceAsciiTitle"));
    std::fprintf(out, "source\t%s\t%s\t%s\t%s\t%s\n", field(source.displayName()).c_str(),
                 field(source.displayType().value_or("")).c_str(), source.isOnline() ? "online" : "offline",
                 source.isWritable() ? "writable" : "read-only", field(title).c_str());
}

// A clip list's subclips, one a line after it: "subclip", the name,
// in, out and duration.
void printSubclips(LumoMediaObject& list, std::FILE* out)
{
    std::shared_ptr<LumoClipProperties> const properties = list.properties();
    if (!properties)
        return;
    for (std::shared_ptr<LumoSubclip> const& point : properties->inOutPointsForDisplay())
        if (!point->wholeClipAsBool())
            std::fprintf(out, "subclip\t%s\t%s\t%s\t%s\n", field(list.displayNameForSubclip(*point)).c_str(),
                         field(point->displayIn()).c_str(), field(point->displayOut()).c_str(),
                         field(point->displayDuration()).c_str());
}

// The disc's own line first; with `work`, the source's title when its
// medium names one, and each clip list's subclips after it.
void printClips(MXFFileSource& source, std::FILE* out, bool work = false)
{
    printSource(source, out);
    if (work)
        if (std::optional<Foundation::Value> const title = source.displayMetadata().valueForKey("sourceDisplayTitle");
            title && !cell(title).empty())
            std::fprintf(out, "title\t%s\t%s\n", field(source.displayName()).c_str(), field(cell(title)).c_str());
    for (std::shared_ptr<LumoMediaObject> const& clip : source.files()) {
        printClip(source, *clip, out, work);
        // A take spanning cards: what it shows, and where it goes on when
        // this card does not end it.
        if (work && clip->isSpanned())
            std::fprintf(out, "take\t%s\t%s\n", field(clip->displayType().value_or("")).c_str(),
                         clip->isComplete() ? "" : field(clip->incompleteClipLocation()).c_str());
        if (work && clip->type() == 1)
            printSubclips(*clip, out);
    }
    // Every other file of the folder, with why it is no clip.
    std::vector<MXFFileSource::UnreadFile> const unread = source.unreadFiles();
    if (unread.empty())
        return;
    std::fprintf(out, "%s\n", MXFFileSource::unreadFilesSummary(unread.size()).c_str());
    for (MXFFileSource::UnreadFile const& file : unread)
        std::fprintf(out, "not a clip\t%s\t%s\n", file.name.c_str(), file.reason.c_str());
}

// While the sources' work runs: a line "progress <source> <relative path>
// <percent>" per whole percent of a clip's preview, and the clips' movies
// grow with their proxies as the application's do.
std::vector<Foundation::NotificationCenter::Observation> followPreviews(std::FILE* out)
{
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    std::vector<Foundation::NotificationCenter::Observation> observations;
    observations.push_back(center.addObserver(
        kLumoConversionWorkerWorkItemProgress, nullptr, [out](Foundation::Notification const& note) {
            auto const* item = std::any_cast<std::shared_ptr<LumoWorkItem>>(&note.payload);
            if (item == nullptr || !(*item)->file() || !(*item)->isKindOf(&LumoPreviewWorkItem::itemClass))
                return;
            std::shared_ptr<LumoMediaObject> const clip = (*item)->file();
            MXFFileSource* const source = clip->source();
            std::string line = "progress\t" + field(source ? source->displayName() : std::string()) + "\t" +
                               field(clip->relativePath().value_or("")) + "\t";
            line += std::to_string(int((*item)->progress()));
            Foundation::performOnMain([out, line] { std::fprintf(out, "%s\n", line.c_str()); }, false);
        }));
    // Without the application's services: the movie work alone. The
    // observers hold the category for as long as they observe.
    auto const movies = std::make_shared<LumoNotificationsCategory>(nullptr);
    observations.push_back(center.addObserver(
        kLumoConversionWorkerWorkItemSampleReference, nullptr,
        [movies](Foundation::Notification const& note) { movies->proxyWorkItemSampleReference(note); }));
    observations.push_back(center.addObserver(
        kLumoConversionWorkerWorkItemsFinished, nullptr,
        [movies](Foundation::Notification const& note) { movies->workItemsFinished(note); }));
    return observations;
}

// With --timings: "timing <relative path> <ms>" on standard error for each
// clip-information item, from its start to its end, as the worker told them.
void timeClipInformation(std::FILE* err, std::vector<Foundation::NotificationCenter::Observation>& observations)
{
    using Clock = std::chrono::steady_clock;
    auto const started = std::make_shared<std::map<LumoWorkItem const*, Clock::time_point>>();
    auto const lock = std::make_shared<std::mutex>();
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    observations.push_back(center.addObserver(
        kLumoConversionWorkerWorkItemStarted, nullptr, [started, lock](Foundation::Notification const& note) {
            std::lock_guard const held(*lock);
            (*started)[static_cast<LumoWorkItem const*>(note.object)] = Clock::now();
        }));
    observations.push_back(center.addObserver(
        kLumoConversionWorkerWorkItemsFinished, nullptr, [started, lock, err](Foundation::Notification const& note) {
            auto const* items = std::any_cast<LumoWorkItems>(&note.payload);
            if (items == nullptr)
                return;
            Clock::time_point const now = Clock::now();
            std::lock_guard const held(*lock);
            for (std::shared_ptr<LumoWorkItem> const& item : *items) {
                auto const found = started->find(item.get());
                if (found == started->end() || !item->file() || !item->isKindOf(&LumoClipInfoWorkItem::itemClass))
                    continue;
                double const ms = std::chrono::duration<double, std::milli>(now - found->second).count();
                std::fprintf(err, "timing\t%s\t%.2f\n", field(item->file()->relativePath().value_or("")).c_str(), ms);
                started->erase(found);
            }
        }));
}

// The failures of the sources' work while the command waits for it: each
// printed once on standard error with its reason, as it happens. Nobody
// answers them here, so no worker waits for an answer (the workers go on).
class WorkFailures {
public:
    explicit WorkFailures(std::FILE* err)
        : err_(err),
          observation_(Foundation::NotificationCenter::defaultCenter().addObserver(
              kLumoConversionWorkerWorkItemFailed, nullptr,
              [this](Foundation::Notification const& note) { told(note); }))
    {
    }
    int count() const
    {
        std::lock_guard const held(lock_);
        return int(told_.size());
    }

private:
    void told(Foundation::Notification const& note)
    {
        auto const* item = std::any_cast<std::shared_ptr<LumoWorkItem>>(&note.payload);
        if (item == nullptr || !*item)
            return;
        std::lock_guard const held(lock_);
        if (!told_.insert((*item)->workItemID()).second)
            return;
        std::string where;
        if (std::shared_ptr<LumoMediaObject> const clip = (*item)->file()) {
            MXFFileSource* const source = clip->source();
            where = (source ? source->displayName() + ": " : std::string()) + clip->relativePath().value_or("");
        } else if (MXFSource* const owner = (*item)->owner()) {
            where = owner->displayName();
        }
        std::optional<Foundation::Exception> const failure = (*item)->exception();
        std::string const reason = failure ? failure->reason() : std::string();
        std::fprintf(err_, "skiffa-core: %s: %s\n", field(where).c_str(), field(reason).c_str());
        std::fflush(err_);
    }

    std::FILE* const err_;
    mutable std::mutex lock_;
    std::set<std::int32_t> told_;
    Foundation::NotificationCenter::Observation const observation_;
};

// Runs the main run loop until no source has work queued or running and no
// save is pending, so that what the workers read and the edits they made
// are in the catalogue before the command ends. Answers how many items
// failed meanwhile (each printed once); a worker a failure suspended goes on.
int settle(std::vector<MXFFileSource*> const& sources, std::FILE* err)
{
    WorkFailures const failures(err);
    auto const idle = [&] {
        bool idle = true;
        for (MXFFileSource* source : sources) {
            if (source->countWorkItems() > 0) {
                idle = false;
                if (std::shared_ptr<LumoConversionWorker> const worker = source->worker(); worker->suspended())
                    worker->clearSuspended();
            }
            if (source->hasPendingTimer())
                idle = false;
        }
        return idle;
    };
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    // A worker that finishes tells the loop nothing: it is asked again
    // every few milliseconds.
    while (!loop.runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20), idle)) {
    }
    // What the workers' last notifications handed to this thread runs now,
    // while the sources and their clips are still there.
    loop.runPending();
    return failures.count();
}

// The sources listed in the library while the command runs, as the
// browser lists its own: a take spanning cards finds its parts on the others.
struct LibraryListing {
    void list(Sources const& sources) const
    {
        LumoLibrary::sharedLibrary().setSources(LumoLibrary::Sources(sources.begin(), sources.end()));
    }
    ~LibraryListing() { LumoLibrary::sharedLibrary().setSources({}); }
};

// The catalogue's folder sources, each located at its stored path (rebuilt
// from the catalogue when the folder is gone).
Sources restoredSources()
{
    LumoSourceList list;
    // Listing changes nothing: a moved folder is not looked for.
    LumoPersistentSourcesCategory::restorePersistentSources(list, nullptr, [](std::size_t) { return false; });
    for (std::shared_ptr<MXFFileSource> const& source : list.sources)
        source->setIsOnline(source->isAvailable());
    return list.sources;
}

// The listed source whose folder is the path; null when none.
std::shared_ptr<MXFFileSource> restoredSource(std::string const& path)
{
    for (std::shared_ptr<MXFFileSource> const& source : restoredSources())
        if (source->pathNoValidate() == path)
            return source;
    return nullptr;
}

std::shared_ptr<LumoMediaObject> clipAt(MXFFileSource& source, std::string const& relative)
{
    for (std::shared_ptr<LumoMediaObject> const& clip : source.files())
        if (clip->relativePath() == relative)
            return clip;
    return nullptr;
}

// A relative path, or a clip file's name without its extension.
std::shared_ptr<LumoMediaObject> clipNamed(MXFFileSource& source, std::string const& name)
{
    std::shared_ptr<LumoMediaObject> clip = clipAt(source, name);
    for (std::shared_ptr<LumoMediaObject> const& other : source.files())
        if (!clip && std::filesystem::path(other->relativePath().value_or("")).stem() == name)
            clip = other;
    return clip;
}

// Runs the action with the catalogue open; failures are printed.
int guarded(std::FILE* err, auto&& action)
{
    try {
        openCatalogue();
        return action();
    } catch (std::exception const& failure) {
        std::fprintf(err, "skiffa-core: %s\n", failure.what());
        return 1;
    }
}

// Runs the action on the listed source of the folder, with the catalogue
// open; failures are printed.
int withSource(char const* folder, std::FILE* err, auto&& action)
{
    return guarded(err, [&] {
        std::shared_ptr<MXFFileSource> const source = restoredSource(absolute(folder));
        if (!source) {
            std::fprintf(err, "skiffa-core: %s: no such source\n", folder);
            return 1;
        }
        return action(*source);
    });
}

int withClip(char const* folder, char const* relative, std::FILE* err, auto&& action)
{
    return withSource(folder, err, [&](MXFFileSource& source) {
        std::shared_ptr<LumoMediaObject> const clip = clipAt(source, relative);
        if (!clip) {
            std::fprintf(err, "skiffa-core: %s: no such clip in %s\n", relative, folder);
            return 1;
        }
        return action(source, *clip);
    });
}

// The name given, or the refusal.
int answer(std::optional<std::string> const& given, char const* asked, std::FILE* out, std::FILE* err)
{
    if (!given) {
        std::fprintf(err, "skiffa-core: \"%s\" was refused\n", asked);
        return 1;
    }
    std::fprintf(out, "%s\n", given->c_str());
    return 0;
}

} // namespace

int add(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (int const shown = showMounted(args, nullptr, err); shown != 0)
        return shown;
    bool const timings = !args.empty() && std::string_view(args.front()) == "--timings";
    if (timings)
        args = args.subspan(1);
    if (args.empty())
        return 2;
    return guarded(err, [&] {
        int status = 0;
        LumoSourceList list;
        std::vector<Foundation::NotificationCenter::Observation> observations = followPreviews(out);
        if (timings)
            timeClipInformation(err, observations);
        LibraryListing const listing;
        // Every folder is added first and their work waited for together:
        // each source's saves wait a quarter of a second after its last
        // edit, which folder after folder added up to most of the command.
        std::vector<Sources> addedByArgument;
        std::vector<MXFFileSource*> waited;
        for (char* argument : args) {
            Sources const added = LumoSourcesCategory::addSourcesForPath(list, absolute(argument), nullptr);
            listing.list(list.sources);
            if (added.empty()) {
                std::fprintf(err, "skiffa-core: %s: not a folder of clips\n", field(argument).c_str());
                status = 1;
            }
            for (std::shared_ptr<MXFFileSource> const& source : added)
                waited.push_back(source.get());
            addedByArgument.push_back(added);
        }
        if (settle(waited, err) > 0)
            status = 1;
        for (Sources const& added : addedByArgument)
            for (std::shared_ptr<MXFFileSource> const& source : added)
                printClips(*source, out, true);
        return status;
    });
}

int list(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (!args.empty())
        return 2;
    return guarded(err, [&] {
        for (std::shared_ptr<MXFFileSource> const& source : restoredSources()) {
            std::fprintf(out, "%s\t%s\n", field(source->displayName()).c_str(),
                         field(source->sourceDescription()).c_str());
            printClips(*source, out);
        }
        return 0;
    });
}

int sync(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 1)
        return 2;
    return withSource(args[0], err, [&](MXFFileSource& source) {
        source.synchronise();
        int const failed = settle({&source}, err);
        printClips(source, out);
        return failed > 0 ? 1 : 0;
    });
}

int select(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 2)
        return 2;
    return withSource(args[0], err, [&](MXFFileSource& source) {
        std::shared_ptr<LumoMediaObject> const clip = clipNamed(source, args[1]);
        if (!clip) {
            std::fprintf(err, "skiffa-core: %s: no such clip in %s\n", args[1], args[0]);
            return 1;
        }
        source.populateCacheForClip(*clip);
        int const failed = settle({&source}, err);
        printClip(source, *clip, out, true);
        return failed > 0 ? 1 : 0;
    });
}

int renameClip(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 3)
        return 2;
    return withClip(args[0], args[1], err, [&](MXFFileSource& source, LumoMediaObject& clip) {
        std::optional<std::string> const given = source.renameClip(clip, args[2]);
        return answer(given, args[2], out, err);
    });
}

int deleteClip(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 2)
        return 2;
    return withClip(args[0], args[1], err, [&](MXFFileSource& source, LumoMediaObject& clip) {
        if (!source.canDeleteClip(clip)) {
            std::fprintf(err, "skiffa-core: %s cannot be deleted\n", args[1]);
            return 1;
        }
        source.deleteClip(clip);
        printClips(source, out);
        return 0;
    });
}

int renameSource(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 2)
        return 2;
    return withSource(args[0], err, [&](MXFFileSource& source) {
        std::optional<std::string> const given = source.canRenameSource() ? source.renameSource(args[1]) : std::nullopt;
        return answer(given, args[1], out, err);
    });
}

int withAddedClip(char const* folder, char const* name, std::FILE* err,
                  std::function<int(MXFFileSource&, LumoMediaObject&)> const& action)
{
    return guarded(err, [&] {
        std::string const path = absolute(folder);
        Sources const restored = restoredSources();
        std::shared_ptr<MXFFileSource> source;
        for (std::shared_ptr<MXFFileSource> const& listed : restored)
            if (listed->pathNoValidate() == path)
                source = listed;
        LibraryListing const listing;
        listing.list(restored);
        LumoSourceList list;
        if (source) {
            source->synchronise();
        } else {
            Sources const added = LumoSourcesCategory::addSourcesForPath(list, path, nullptr);
            source = added.empty() ? nullptr : added.front();
        }
        if (!source) {
            std::fprintf(err, "skiffa-core: %s: not a folder of clips\n", folder);
            return 1;
        }
        // What failed is printed; the clip is still acted on when it is there.
        int const failed = settle({source.get()}, err);
        std::shared_ptr<LumoMediaObject> const clip = clipNamed(*source, name);
        if (!clip) {
            std::fprintf(err, "skiffa-core: %s: no such clip in %s\n", name, folder);
            return 1;
        }
        int const status = action(*source, *clip);
        return status == 0 && failed > 0 ? 1 : status;
    });
}

std::optional<int> withListedFile(std::string const& file, std::FILE* err,
                                  std::function<int(MXFFileSource&, LumoMediaObject&)> const& action)
{
    openCatalogue();
    std::string const path = absolute(file.c_str());
    for (std::shared_ptr<MXFFileSource> const& source : restoredSources()) {
        std::string const root = source->pathNoValidate().value_or("");
        if (root.empty() || !path.starts_with(root + "/"))
            continue;
        std::shared_ptr<LumoMediaObject> const clip = clipAt(*source, path.substr(root.size()));
        if (!clip)
            continue;
        LibraryListing const listing;
        listing.list({source});
        int const failed = settle({source.get()}, err);
        int const status = action(*source, *clip);
        return status == 0 && failed > 0 ? 1 : status;
    }
    return std::nullopt;
}

void setVolumeShower(VolumeShower shower)
{
    volumeShower() = std::move(shower);
}

int saveSource(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() < 2)
        return 2;
    if (int const shown = showMounted(args, "glimmer", err); shown != 0)
        return shown;
    if (args.size() < 2)
        return 2;
    return guarded(err, [&] {
        LumoSourceList list;
        Sources const added = LumoSourcesCategory::addSourcesForPath(list, absolute(args[0]), nullptr);
        if (added.size() != 1) {
            std::fprintf(err, "skiffa-core: %s: not a source\n", args[0]);
            return 1;
        }
        MXFFileSource& source = *added.front();
        if (settle({&source}, err) > 0)
            return 1;
        for (char* pair : args.subspan(1)) {
            std::string_view const text(pair);
            std::size_t const equals = text.find('=');
            if (equals == std::string_view::npos || equals == 0) {
                std::fprintf(err, "skiffa-core: %s: not KEY=VALUE\n", pair);
                return 2;
            }
            source.displayMetadata().setValue(Foundation::Value(std::string(text.substr(equals + 1))),
                                              std::string(text.substr(0, equals)));
        }
        // The edits reach the catalogue first, as the browser's do.
        source.displayMetadata().saveChangesToDatabase(false);
        if (!source.canSaveChanges()) {
            std::fprintf(err, "skiffa-core: %s: its changes cannot be saved\n", args[0]);
            return 1;
        }
        source.saveChangesToDisc(std::nullopt);
        int const failed = settle({&source}, err);
        printClips(source, out);
        return failed > 0 ? 1 : 0;
    });
}

} // namespace LumoSourcesCommand
