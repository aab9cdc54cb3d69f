/*
 * Runs a single import from command-line arguments and reports it on two streams. The arguments
 * become a request, which is checked in full before the source is opened; the clip then gets a
 * work item, which is configured, run to its end and handed to the completion actions. The
 * selection must be set before the destination is chosen, because the file name can contain its
 * timecodes. Progress lines and the final paths go to the output stream, failures to the error
 * stream.
 */
#include "ConverterApplication/shell/LumoImportCommand.h"

#include "ConverterApplication/clips/LumoMediaObject.h"
#include "ConverterApplication/shell/LumoImportActionsCategory.h"
#include "ConverterApplication/shell/LumoImportConfigCategory.h"
#include "ConverterApplication/sources/LumoSourcesCommand.h"
#include "ConverterApplication/sources/MXFFileSource.h"
#include "ConverterApplication/tasks/LumoConversionWorker.h"
#include "ConverterApplication/tasks/LumoImportWorkItem.h"
#include "ConverterApplication/tasks/LumoWorkItemCommand.h"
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

// The source and clip point into the argument array, so the request must not outlive it. A format
// of 0 or an empty folder stands for an option that was not given.
struct ImportRequest {
    char const* source = nullptr;
    char const* clip = nullptr;
    int format = 0;
    std::string folder;
    std::optional<std::uint64_t> in, out;
    float handles = 0;
    // Kept apart from 0: without a value the defaults choose the channels, while a given 0 is
    // passed on as it is.
    std::optional<std::uint32_t> audio;
    std::optional<std::string> project;
    bool xmeml = false;
};

// A whole number of the text, decimal or with "0x" or "0b".
template <typename Number>
bool importNumber(std::string_view text, Number& value)
{
    int base = 10;
    // "0x1F" loses its prefix and is read as 31, "0b101" as 5. A bare "0x" is too short for this
    // branch; read as decimal it stops at the "x" and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'b')) {
        base = text[1] == 'x' ? 16 : 2;
        text.remove_prefix(2);
    }
    // The whole text has to be used up, so "12a" fails, and so does a number too large for the
    // type.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// On false the request may be partly filled and is not to be used. An option given twice keeps its
// last value.
bool parseImportRequest(std::span<char*> args, ImportRequest& request)
{
    if (args.size() < 2)
        return false;
    request.source = args[0];
    request.clip = args[1];
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string_view const option = args[i];
        // The one option without a value, so it is handled before the next argument is taken as
        // one.
        if (option == "--xmeml") {
            request.xmeml = true;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        // Taken whatever it looks like, even when it starts with "--"; the loop then goes on
        // behind it.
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
            // The conversion accepts "inf" and "nan", hence the test for a finite number; the
            // range is 0 to 3600 seconds.
            auto const [end, error] = std::from_chars(value.data(), value.data() + value.size(), request.handles);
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
        } else {
            return false;
        }
    }
    // Both ends of a selection or neither, in order.
    if (request.in.has_value() != request.out.has_value() || (request.in && *request.in > *request.out))
        return false;
    // The format and the folder have no default, so both must have been given.
    return request.format != 0 && !request.folder.empty();
}

int runImport(ImportRequest const& request, MXFFileSource& source, LumoMediaObject& clip, std::FILE* out,
              std::FILE* err)
{
    // Completed first, because the importer, the display timecodes and the file name are all taken
    // from the clip.
    if (clip.hasIncompleteMetadata())
        clip.mergeMetadataPackage(clip.fetchClipMetadata());
    // Null both when the source makes no importer and when it makes one of another kind.
    auto const item = std::dynamic_pointer_cast<LumoImportWorkItem>(source.createImporterForClip(clip, request.format));
    if (!item) {
        std::fprintf(err, "skiffa-core: %s cannot be imported in format %d\n", request.clip, request.format);
        return 1;
    }
    // Testing one end is enough: the parser refuses a request with just one of them.
    if (request.in) {
        std::shared_ptr<LumoSubclip> const selection = LumoSubclip::subclipWithDictionary(LumoProperties{
            {LumoSubclipKeys::kMarkFrameInKey, Foundation::Value(std::int64_t(*request.in))},
            {LumoSubclipKeys::kMarkFrameOutKey, Foundation::Value(std::int64_t(*request.out))}});
        // The display texts are what the file name is built from when the defaults ask for
        // timecodes in it.
        selection->setDisplayIn(clip.displayTimecodeForFrame(std::int64_t(*request.in)));
        selection->setDisplayOut(clip.displayTimecodeForFrame(std::int64_t(*request.out)));
        item->setSelection(selection);
    }
    item->setClipHandlesInSeconds(request.handles);
    item->setProjectName(request.project);
    item->setAudioBitmap(request.audio.value_or(LumoImportConfigCategory().importAudioBitmapForWorkItem(*item)));
    // The folder is made when it is not there yet.
    std::error_code ignored;
    // Errors here and in making the folder are dropped, as choosing the location raises when the
    // folder is not a directory.
    std::string const folder = std::filesystem::absolute(request.folder, ignored).lexically_normal().string();
    std::filesystem::create_directories(folder, ignored);
    // Called for its effect on the item, which keeps the path; with unique names it also creates
    // the placeholder.
    LumoImportConfigCategory().importLocationForWorkItem(*item, folder);

    // Printed on the worker's thread as the progress changes, with the
    // timecode and speed when they changed.
    std::mutex printing;
    std::string shownStatus;
    // Listens to this item alone. The callback refers to the mutex and the status text, so both
    // are declared before the observation and outlive it.
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoConversionWorkerWorkItemProgress, item.get(), [&](Foundation::Notification const&) {
            std::lock_guard<std::mutex> const lock(printing);
            if (std::string const status = item->timecodeStatus(); status != shownStatus) {
                shownStatus = status;
                std::fprintf(out, "timecode %s\n", status.c_str());
            }
            std::fprintf(out, "progress %d\n", int(item->progress()));
            // Flushed at once, so that a program reading through a pipe sees each step as it
            // happens.
            std::fflush(out);
        });
    bool const interrupted = LumoWorkItemCommand::runUntilFinished(source, item, true);
    auto settings = LumoImportActionsCategory::CompletionSettings::fromDefaults();
    // The option alone decides about the XML document here; the other settings stay as the
    // defaults have them.
    settings.createFinalCutProXML = request.xmeml;
    // Also needed after a failure or cancel, when it removes the placeholder and answers an empty
    // path.
    std::string const moved = LumoImportActionsCategory::runImportCompletionActionsForWorkItem(*item, settings);
    // Asked before the cancel, so that an item with both reports the reason for its failure.
    if (std::optional<Foundation::Exception> const failure = item->exception()) {
        std::fprintf(err, "skiffa-core: %s\n", failure->what());
        return 1;
    }
    if (interrupted || item->cancelled()) {
        std::fprintf(err, "skiffa-core: import cancelled\n");
        return 1;
    }
    std::fprintf(out, "%s\n", moved.c_str());
    if (request.xmeml)
        std::fprintf(out, "%s\n", std::filesystem::path(moved).replace_extension("xml").c_str());
    return 0;
}

} // namespace

// Answers 2 for arguments that cannot be used, before any source is touched.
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
