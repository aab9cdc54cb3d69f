/*
 * Turns command-line arguments into one import request, runs it through the application's own
 * import code and answers with an exit status. The parser checks the whole request before any
 * source is touched; LumoSourcesCommand then finds the source and clip, and runImport does the
 * rest. It builds a package, has LumoImportCategory make the work items, waits for them while
 * progress is printed, and runs the completion actions on each. Two small classes answer in place
 * of the browser and its alert windows. The progress handlers use runImport's local variables, so
 * the worker is stopped before they are removed.
 */
#include "ConverterApplication/tools/commands/LumoImportCommand.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/actions/LumoImportActionsCategory.h"
#include "ConverterApplication/core/actions/LumoImportCategory.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/tools/commands/LumoSourcesCommand.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterApplication/tools/commands/LumoWorkItemCommand.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/NotificationCenter.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace LumoImportCommand {

namespace {

// Filled by parseImportRequest and only read afterwards. The source and clip pointers refer to the
// argument strings themselves, so those must outlive the request. A format of 0 and an empty
// folder mean "not given", and both are refused at the end of parsing.
struct ImportRequest {
    char const* source = nullptr;
    char const* clip = nullptr;
    int format = 0;
    std::string folder;
    std::optional<std::uint64_t> in, out;
    float handles = 0;
    std::optional<std::uint32_t> audio;
    std::optional<std::string> project;
    bool xmeml = false;
    // Alert answers in order: LumoAlertDefaultReturn, ...Alternate..., ...Other...
    std::vector<int> answers;
};

// A whole number of the text, decimal or with "0x" or "0b".
template <typename Number>
bool importNumber(std::string_view text, Number& value)
{
    // The prefix has to be removed by hand, because from_chars does not accept one. "0x1F" is read
    // as "1F" in base 16 and gives 31. A bare "0x" is too short to count as prefixed, so it is
    // read as decimal, stops at the "x" and is refused.
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'b')) {
        base = text[1] == 'x' ? 16 : 2;
        text.remove_prefix(2);
    }
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The number must use up the whole text, so "12a" is refused, and so is a value too large for
    // the type, which from_chars reports as an error.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Answers false for anything it does not understand, and the caller turns that into the usage
// status. The source and clip come first, then options in any order; a repeated option replaces
// its earlier value, except --answers, which adds to the list.
bool parseImportRequest(std::span<char*> args, ImportRequest& request)
{
    if (args.size() < 2)
        return false;
    request.source = args[0];
    request.clip = args[1];
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string_view const option = args[i];
        if (option == "--xmeml") {
            request.xmeml = true;
            continue;
        }
        // Each option from here on takes a value, so --xmeml, which has none, is dealt with before
        // this test.
        if (i + 1 >= args.size())
            return false;
        std::string_view const value = args[++i];
        std::uint64_t frame = 0;
        if (option == "--format") {
            if (!importNumber(value, request.format) || request.format < 1 || request.format > 3)
                return false;
        } else if (option == "--to") {
            request.folder = std::string(value);
        } else if (option == "--in" || option == "--out") {
            if (!importNumber(value, frame))
                return false;
            (option == "--in" ? request.in : request.out) = frame;
        } else if (option == "--handles") {
            auto const [end, error] = std::from_chars(value.data(), value.data() + value.size(), request.handles);
            // from_chars also reads "inf" and "nan". A NaN would pass both range comparisons,
            // since each is false for it, so finiteness is tested separately.
            if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(request.handles) ||
                request.handles < 0 || request.handles > 3600)
                return false;
        } else if (option == "--audio") {
            std::uint32_t bitmap = 0;
            if (!importNumber(value, bitmap))
                return false;
            request.audio = bitmap;
        } else if (option == "--project") {
            request.project = std::string(value);
        } else if (option == "--answers") {
            // The bound includes value.size() so that an empty last word is still looked at and
            // refused, as in "default," or an empty value. For "default,other" the words are at 0
            // to 7 and 8 to 13; start then becomes 14, past the size of 13, and the loop ends.
            for (std::size_t start = 0; start <= value.size();) {
                std::size_t const end = std::min(value.find(',', start), value.size());
                std::string_view const word = value.substr(start, end - start);
                if (word == "default")
                    request.answers.push_back(LumoAlertDefaultReturn);
                else if (word == "alternate")
                    request.answers.push_back(LumoAlertAlternateReturn);
                else if (word == "other")
                    request.answers.push_back(LumoAlertOtherReturn);
                else
                    return false;
                start = end + 1;
            }
        } else {
            return false;
        }
    }
    // Both ends of a selection or neither, in order.
    if (request.in.has_value() != request.out.has_value() || (request.in && *request.in > *request.out))
        return false;
    return request.format != 0 && !request.folder.empty();
}

// The browser as the command stands for it: the clip selected in its
// source.
struct ImportToolServices : LumoAppDelegateServices {
    Clips clips;
    Sources sources;
    std::FILE* err = nullptr;
    Clips currentlySelectedFiles() override { return clips; }
    Clips arrangedFiles() override { return clips; }
    Sources arrangedSources() override { return sources; }
    Entries allCheckedWholeSubclips() override { return {}; }
    Entries allCheckedSubclips() override { return {}; }
    bool inOutSortOrder() override { return true; }
    // No project name is offered here; runImport sets the one from --project on the items
    // directly.
    std::optional<std::string> finalCutProProjectName() override { return std::nullopt; }
    std::uint64_t currentModifierFlags() override { return 0; }
    void switchToPreferencesTab(int index) override { std::fprintf(err, "preferences tab %d\n", index); }
    void updateTaskManagerWindow() override {}
};

// Alerts printed on standard error and answered from the list given, then
// with the default button.
struct ImportToolAlerts : LumoAlertPresenter {
    // Answers are used up in order across all alerts of the request, with next as the position of
    // the first unused one. Extra answers are simply left over.
    std::vector<int> answers;
    std::size_t next = 0;
    std::FILE* err = nullptr;
    int runModal(LumoAlertLayout const& layout) override
    {
        int const answer = next < answers.size() ? answers[next++] : LumoAlertDefaultReturn;
        // The label is looked up only for the printed line; the caller gets the answer code.
        std::string const& button = answer == LumoAlertDefaultReturn     ? layout.defaultButton
                                    : answer == LumoAlertAlternateReturn ? layout.alternateButton
                                                                         : layout.otherButton;
        std::fprintf(err, "alert: %s: %s [%s]\n", layout.messageText.c_str(), layout.informativeText.c_str(),
                     button.c_str());
        return answer;
    }
};

// Runs with the catalogue already open and the source's earlier work finished, as withAddedClip
// arranges. Answers 0 only when every item was imported, else 1.
int runImport(ImportRequest const& request, MXFFileSource& source, LumoMediaObject& clip, std::FILE* out,
              std::FILE* err)
{
    if (clip.hasIncompleteMetadata())
        clip.mergeMetadataPackage(clip.fetchClipMetadata());
    LumoImportPackage package{clip.shared_from_this(), request.format, nullptr};
    // Testing one end is enough, because the parser refuses a request with only one of them.
    // Without a selection the package keeps its null one.
    if (request.in) {
        package.selection = LumoSubclip::subclipWithDictionary(LumoProperties{
            {LumoSubclipKeys::kMarkFrameInKey, Foundation::Value(std::int64_t(*request.in))},
            {LumoSubclipKeys::kMarkFrameOutKey, Foundation::Value(std::int64_t(*request.out))}});
        package.selection->setDisplayIn(clip.displayTimecodeForFrame(std::int64_t(*request.in)));
        package.selection->setDisplayOut(clip.displayTimecodeForFrame(std::int64_t(*request.out)));
    }
    // The folder is made when it is not there yet.
    LumoImportCategory::RequestOptions options;
    std::error_code ignored;
    // Normalising keeps a trailing slash, so "movies/" would still end in one; the loop below
    // strips it but leaves a lone "/" as it is. The error code keeps these calls from throwing for
    // a file system error, and a folder that cannot be made is not reported at this point.
    options.baseFolder = std::filesystem::absolute(request.folder, ignored).lexically_normal().string();
    while (options.baseFolder->size() > 1 && options.baseFolder->back() == '/')
        options.baseFolder->pop_back();
    std::filesystem::create_directories(*options.baseFolder, ignored);
    options.handleSeconds = request.handles;
    options.audioBitmap = request.audio;

    // The presenter is set for the whole process, so the guard object below clears it on every way
    // out of this function, including the early return and an exception.
    auto const alerts = std::make_shared<ImportToolAlerts>();
    alerts->answers = request.answers;
    alerts->err = err;
    LumoAlertUtilities::setPresenter(alerts);
    struct RestorePresenter {
        ~RestorePresenter() { LumoAlertUtilities::setPresenter(nullptr); }
    } const restore;
    // The source pointer put in here has a deleter that does nothing, since the source is owned
    // elsewhere and must not be destroyed along with the services.
    ImportToolServices services;
    services.clips = {clip.shared_from_this()};
    // Held by the command for the whole request.
    services.sources = {std::shared_ptr<MXFSource>(&source, [](MXFSource*) {})};
    services.err = err;
    LumoImportCategory category(services);

    // Ctrl-C is taken before the worker's thread starts again.
    source.stopWorkerAndWait();
    LumoWorkItemCommand::InterruptCanceller canceller;
    LumoWorkItemCommand::FinishedItems finished;
    std::vector<std::shared_ptr<LumoImportWorkItem>> items;
    // An exception is shown through the alert presenter set above, so it too is printed and uses
    // up an answer. The items then stay empty and the command ends with 1, just as when the import
    // made none.
    try {
        items = category.importPackages({package}, options);
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Import Error>"), failure.what());
    }
    if (items.empty())
        return 1;
    for (std::shared_ptr<LumoImportWorkItem> const& item : items)
        if (request.project)
            item->setProjectName(request.project); // read by the completion only
    LumoWorkItemCommand::Items const waited(items.begin(), items.end());
    canceller.setItems(waited);

    // Printed on the worker's thread as the progress changes, with the
    // timecode and speed when they changed.
    std::mutex printing;
    std::string shownStatus;
    // Declared after the mutex and the status text that the handlers refer to, so that on an early
    // exit the observations are destroyed before them.
    std::vector<Foundation::NotificationCenter::Observation> observations;
    for (std::shared_ptr<LumoImportWorkItem> const& item : items)
        observations.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
            kLumoConversionWorkerWorkItemProgress, item.get(), [&, item](Foundation::Notification const&) {
                // All items share one lock and one last shown timecode, which keeps the lines of
                // one notification together. Only the timecode is compared with what was shown
                // before; a progress line is printed for each notification.
                std::lock_guard<std::mutex> const lock(printing);
                if (std::string const status = item->timecodeStatus(); status != shownStatus) {
                    shownStatus = status;
                    std::fprintf(out, "timecode %s\n", status.c_str());
                }
                std::fprintf(out, "progress %d\n", int(item->progress()));
                std::fflush(out);
            }));
    finished.waitFor(waited);
    // The order matters: once the worker has stopped, no progress handler of its thread can still
    // be running when the observations are dropped, and the results below are printed without the
    // lock.
    source.stopWorkerAndWait();
    observations.clear();

    // The user's stored settings are the starting point, but the flag decides about the XML both
    // ways: without --xmeml none is asked for, whatever the defaults say.
    auto settings = LumoImportActionsCategory::CompletionSettings::fromDefaults();
    settings.createFinalCutProXML = request.xmeml;
    // The command prints where the movies went; it opens and sends nothing.
    settings.sendFilesToFinalCutPro = settings.openOutputFile = false;
    int status = 0;
    for (std::shared_ptr<LumoImportWorkItem> const& item : items) {
        // Completion runs for every item, failed and cancelled ones too, before the outcome is
        // looked at. A failure is tested before cancellation, so an item with an exception prints
        // its reason even after Ctrl-C. One unsuccessful item makes the whole status 1.
        std::string const moved = LumoImportActionsCategory(nullptr, settings).runImportCompletionActionsForWorkItem(*item);
        if (std::optional<Foundation::Exception> const failure = item->exception()) {
            std::fprintf(err, "skiffa-core: %s\n", failure->what());
            status = 1;
        } else if (canceller.interrupted() || item->cancelled()) {
            std::fprintf(err, "skiffa-core: import cancelled\n");
            status = 1;
        } else {
            // The XML path differs from the movie's only in its extension: "/out/A.mov" is
            // followed by "/out/A.xml".
            std::fprintf(out, "%s\n", moved.c_str());
            if (request.xmeml)
                std::fprintf(out, "%s\n", std::filesystem::path(moved).replace_extension("xml").c_str());
        }
    }
    return status;
}

} // namespace

// A usage error answers 2 before the catalogue is opened. Otherwise withAddedClip synchronises a
// listed source or adds the folder, waits for its work and looks the clip up by relative path or
// by file name without extension. It also prints exceptions that escape runImport, and turns a 0
// into 1 when some of the source's own work failed.
int import(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    ImportRequest request;
    if (!parseImportRequest(args, request))
        return 2;
    return LumoSourcesCommand::withAddedClip(request.source, request.clip, err,
                                             [&](MXFFileSource& source, LumoMediaObject& clip) {
                                                 return runImport(request, source, clip, out, err);
                                             });
}

} // namespace LumoImportCommand
