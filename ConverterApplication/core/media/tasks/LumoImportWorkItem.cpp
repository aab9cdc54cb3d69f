/*
 * Work items that turn a clip, or a selected range of it, into a movie file in an import folder,
 * either through a converter in this process or through an external tool. The import directory and
 * file name must be set first, since every path is derived from them. The output goes to a
 * placeholder name beside the final one, noted in LumoImportPlaceholders before anything is
 * written. While a converter runs it calls back into the item before and after frames, and there
 * cancelling, speed, timecode text and progress are handled. The clip's full resolution status
 * follows the work: 1 while running, 2 when done, 3 after a failure, 0 after a cancel. Failures
 * leave perform as exceptions.
 */
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"

#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"
#include "ConverterLibrary/MovieFormats.h"
#include "Foundation/Bundle.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/RunLoop.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The first "%d" of a text filled with the number.
std::string importTextWithNumber(std::string text, long long number)
{
    // Replaced by hand rather than used as a printf format, so other percent signs in a localized
    // text do no harm. A text without "%d" comes back unchanged.
    if (std::size_t const at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

// Used for messages only: a clip without a path gives an empty name instead of an error.
std::string importClipFileName(LumoMediaObject const& clip)
{
    std::optional<std::string> const path = clip.pathNoValidate();
    return path ? fs::path(*path).filename().string() : std::string();
}

// A file name below the import folder: no leading "/", no empty, "." or
// ".." component, so that the joined path never leaves the folder.
void checkImportFileName(std::string const& name)
{
    bool valid = !name.empty() && name.front() != '/';
    // The "<=" lets the loop see the empty component after a trailing slash. "a/b" checks "a" at 0
    // and "b" at 2, then stops at 4; "a/" checks "a", then the empty rest at 2, and is refused.
    for (std::size_t start = 0; valid && start <= name.size();) {
        std::size_t const end = std::min(name.find('/', start), name.size());
        std::string_view const component(name.data() + start, end - start);
        valid = !component.empty() && component != "." && component != "..";
        start = end + 1;
    }
    if (!valid)
        Foundation::throwString("Invalid import file name '" + name + "'");
}

std::string importFolderJoined(std::string folder, std::string const& name)
{
    // Trailing slashes go, but a folder that is only "/" keeps its one: "/A//" and "x.mov" give
    // "/A/x.mov", "/" and "x.mov" give "/x.mov".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder == "/" ? folder + name : folder + "/" + name;
}

void removeImportFile(std::string const& path)
{
    // The error is dropped because this runs while cleaning up, where the file may not exist and a
    // throw would hide the reason for the failure.
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The edit rate of a user metadata dictionary as a number; 0 without one.
double importEditRate(std::optional<Foundation::Dictionary> const& metadata)
{
    if (!metadata)
        return 0;
    std::int64_t const numerator = PaldMXFUserMetadataAccessors::editRateNumerator(*metadata).integerValue();
    std::int64_t const denominator = PaldMXFUserMetadataAccessors::editRateDenominator(*metadata).integerValue();
    // 30000 over 1001 gives about 29.97. A missing, zero or negative denominator gives 0, which
    // later makes the clip handles 0 frames.
    return denominator > 0 ? double(numerator) / double(denominator) : 0;
}

} // namespace

// --- the base item ---------------------------------------------------------------------------

LumoImportWorkItem::LumoImportWorkItem(std::shared_ptr<LumoMediaObject> clip) : LumoWorkItem(std::move(clip)) {}

LumoImportWorkItem::~LumoImportWorkItem() = default;

void LumoImportWorkItem::setConverter(std::shared_ptr<LumoConverter> converter)
{
    // The converter receives plain pointers to this item, so it must not convert once the item is
    // gone. Passing null only drops the item's share of the converter.
    converter_ = std::move(converter);
    if (converter_) {
        converter_->setDelegate(this);
        converter_->setTimecodeGenerator(this);
    }
}

void LumoImportWorkItem::checkWritePermissions(std::string const& path)
{
    // The folder is tested, not the file: creating, renaming and removing an entry need write
    // access to the folder, and the file itself need not exist yet. A bare file name is tested
    // against the current folder.
    std::string const folder = fs::path(path).parent_path().string();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        Foundation::throwString("You have no write access to '" + folder + "'");
}

std::string LumoImportWorkItem::absoluteImportedFilePath() const
{
    if (!importDirectory_ || !importedFilePath_)
        Foundation::throwString("-absoluteImportedFilePath called before import path was set");
    // Checked each time a path is built, which covers the placeholder as well, since it is derived
    // from this path.
    checkImportFileName(*importedFilePath_);
    return importFolderJoined(*importDirectory_, *importedFilePath_);
}

std::string LumoImportWorkItem::importedFilePlaceholderPath() const
{
    // Tested here as well as in absoluteImportedFilePath, so that the message names the method
    // that was called.
    if (!importDirectory_ || !importedFilePath_)
        Foundation::throwString("-importedFilePlaceholderPath called before import path was set");
    return placeholderOf(absoluteImportedFilePath());
}

std::string LumoImportWorkItem::placeholderOf(std::string const& absolute) const
{
    fs::path const path(absolute);
    // The item's identifier keeps two items that aim at the same file apart. For item 7,
    // "/A/clip.mov" becomes "/A/", the prefix, then "7-clip.mov".
    std::string const name =
        LumoDefaults::inProgressFilenamePrefix() + std::to_string(workItemID()) + "-" + path.filename().string();
    return (path.parent_path() / name).string();
}

std::string LumoImportWorkItem::timecodeStatus() const
{
    // The text changes during a conversion while other threads may ask for the description, so it
    // is copied under the lock.
    std::lock_guard<std::mutex> lock(statusMutex_);
    return timecodeStatus_;
}

void LumoImportWorkItem::setTimecodeStatus(std::string status)
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    timecodeStatus_ = std::move(status);
}

std::optional<std::string> LumoImportWorkItem::workItemDescription() const
{
    // With the bounds "A" and "B" and the status "01:00:05:00 (x2.0)" the text is "A - B:
    // 01:00:05:00 (x2.0)". Without a status the colon is left out too.
    std::string text = selection_ ? selection_->displayIn() + " - " + selection_->displayOut() : "Importing clip";
    if (std::string const status = timecodeStatus(); !status.empty())
        text += ": " + status;
    return text;
}

void LumoImportWorkItem::createTimer(float editRate)
{
    // A clock set on the item replaces the timer's own, so that elapsed time can be controlled
    // from outside.
    timer_ = timerClock_ ? std::make_unique<MXFConversionTimer>(editRate, timerClock_)
                         : std::make_unique<MXFConversionTimer>(editRate);
}

// Called by the converter before a frame. This is where a running conversion notices that its item
// was cancelled; perform then takes the -128 as a cancel, not as a failure.
bool LumoImportWorkItem::willProcessFrame(std::uint64_t frame, std::uint64_t,
                                          std::shared_ptr<PaldMXFTimecode> const& timecode)
{
    if (LumoWorkItem::cancelled()) {
        // The converter then closes and removes its movie and answers -128.
        if (converter_)
            converter_->cancel();
        return false;
    }
    // Only the low 32 bits of the frame number are kept and read as signed, so 4294967295 reaches
    // the timer as -1. Without a timer the speed is 0.
    float const speed = timer_ ? timer_->frameTick(std::int64_t(std::int32_t(std::uint32_t(frame)))) : 0.0f;
    if (timecode) {
        char text[64];
        // A speed of 0 means there is nothing measured to show, so the factor is left out:
        // "01:00:05:12" rather than "01:00:05:12 (x1.5)".
        if (speed == 0)
            std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", timecode->hours(), timecode->minutes(),
                          timecode->seconds(), timecode->frame());
        else
            std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d (x%.1f)", timecode->hours(), timecode->minutes(),
                          timecode->seconds(), timecode->frame(), double(speed));
        setTimecodeStatus(text);
    }
    return true;
}

void LumoImportWorkItem::didProcessFrame(std::uint64_t frame, std::uint64_t of)
{
    // Whole percent, rounded down: frame 299 of 300 gives 99. A frame number past the total stays
    // at 100, and a total of 0 reports nothing, which also avoids dividing by it.
    if (of > 0)
        setProgress(float(std::min<std::uint64_t>(100, frame * 100 / of)));
}

std::shared_ptr<PaldMXFTimecode> LumoImportWorkItem::timecodeForFrame(std::uint64_t frame, LumoConverter&)
{
    // The builder is attempted once, at the first frame asked for. The flag is set before the
    // early returns, so a clip without metadata or with an unknown format is not examined again
    // for each frame; the null builder then answers for the rest.
    if (!timecodeBuilderMade_) {
        timecodeBuilderMade_ = true;
        std::optional<Foundation::Dictionary> const metadata = file() ? file()->metadata() : std::nullopt;
        if (!metadata)
            return nullptr;
        int const numerator = int(PaldMXFUserMetadataAccessors::editRateNumerator(*metadata).integerValue());
        int const denominator = int(PaldMXFUserMetadataAccessors::editRateDenominator(*metadata).integerValue());
        int const format = Pald::GetMovieFormatFromEditRate(numerator, denominator);
        if (format == Pald::MovieFormatUnknown)
            return nullptr;
        // Without this metadata the builder gets an empty change table, which the test below turns
        // into no answer.
        std::shared_ptr<PaldMXFNRTMetadata> const nrt = file()->nrtMetadata();
        timecodeBuilder_ = std::make_unique<LumoTimecodeTrackBuilder>(nrt ? nrt->ltcChanges() : PaldLtcChanges{},
                                                                      numerator, denominator);
        timecodeBuilder_->setMovieFormat(format);
        timecodeBuilder_->setTimeScale(Pald::GetTimescaleFromMovieFormat(format));
        timecodeBuilder_->setSampleDuration(Pald::GetSampleDurationFromMovieFormat(format));
    }
    // A builder without entries would count from 00:00:00:00; it answers
    // nothing, so that the converter keeps the essence's own timecodes.
    if (!timecodeBuilder_ || timecodeBuilder_->ltcChangeTableToTimecodes().empty())
        return nullptr;
    std::shared_ptr<LumoSMPTE12MTimecode> const timecode = timecodeBuilder_->timecodeForFrame(std::int64_t(frame));
    if (!timecode)
        return nullptr;
    return std::make_shared<PaldMXFTimecodeImpl>(timecode->hours(), timecode->minutes(), timecode->seconds(),
                                                 timecode->frames());
}

// The importers perform reads from, here those of the clip itself.
// LumoMPEG4ProxyConversionWorkItem answers a single one for the proxy instead.
std::vector<std::shared_ptr<PaldMXF>> LumoImportWorkItem::clipImporters()
{
    return file() ? file()->mediaImporters() : std::vector<std::shared_ptr<PaldMXF>>{};
}

void LumoImportWorkItem::setEditedNonRealtime()
{
    std::shared_ptr<LumoMediaObject> const clip = file();
    if (!clip || !converter_)
        return;
    std::optional<std::string> text;
    // The call has to wait for the main thread, because the block writes the local text by
    // reference and the text is read right after. The main thread must therefore not be waiting
    // for this item. perform calls this after its read lock on the clip has ended, so the lock is
    // not held during the wait.
    Foundation::performOnMain(
        [&] {
            if (std::shared_ptr<PaldMXFNRTMetadata> const edited = clip->nrtMetadataWithEdits())
                text = edited->XMLString();
        },
        true);
    // Without edited metadata the converter's XML is left as it was.
    if (text)
        converter_->setXmlDataString(std::move(text));
}

// --- full resolution and MPEG-4 proxy -----------------------------------------------------------

LumoFullResConversionWorkItem::~LumoFullResConversionWorkItem()
{
    // Removes what a failed or cancelled conversion left behind. An item that never began to write
    // does not own the placeholder, so it leaves any file of that name alone. The path methods can
    // throw, and an exception leaving a destructor would end the process, hence the catch.
    if (success() || !ownsPlaceholder())
        return;
    try {
        removeImportFile(importedFilePlaceholderPath());
    } catch (std::exception const&) {
        // Unset or refused paths: there is no placeholder of this item.
    }
}

std::shared_ptr<LumoFullResConversionWorkItem> LumoFullResConversionWorkItem::workItemWithFile(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoFullResConversionWorkItem>(std::move(clip));
}

void LumoFullResConversionWorkItem::perform()
{
    // These cases end quietly: no exception, no success and no change to the clip's status.
    std::shared_ptr<LumoMediaObject> const clip = file();
    if (cancelled() || !clip || clip->source() == nullptr || !clip->source()->isAvailable() || !importedFilePath() ||
        importFormat() == 0)
        return;
    std::string const fileName = importClipFileName(*clip);
    // Only format 1 depends on this test; other formats go on without it.
    if (importFormat() == 1 && !clip->isSupported())
        Foundation::throwString(
            lumoLocalized("<not localized - There is no codec in the system capable of handling the file '%@'>",
                          fileName));

    // Declared before release, which refers to the list: locals are destroyed in reverse order, so
    // the list still exists when release closes the streams.
    std::vector<std::shared_ptr<PaldMXF>> importers;
    std::shared_ptr<LumoConverter> converter;
    // Whatever happens, the files are closed and the converter let go when
    // the conversion ends.
    struct Release {
        LumoImportWorkItem& item;
        std::vector<std::shared_ptr<PaldMXF>>& importers;
        ~Release()
        {
            item.setConverter(nullptr);
            for (std::shared_ptr<PaldMXF> const& importer : importers)
                if (importer && importer->stream())
                    importer->stream()->close();
        }
    } const release{*this, importers};
    {
        // The read lock covers only collecting the importers and making the converter. The
        // conversion itself can take long and runs without it, so that changes to the clip need
        // not wait for its end.
        LumoLockScope const lock(*clip, LumoLockScope::reading);
        importers = clipImporters();
        if (!importers.empty())
            converter = clip->converterWithImporters(importers);
    }
    if (!converter)
        Foundation::throwString(lumoLocalized("<not localized - The file '%@' is currently unsupported>", fileName));
    setConverter(converter);

    // A converter is made only from a non-empty list, so front() exists here.
    std::optional<Foundation::Dictionary> const& metadata = importers.front()->userMetadata();
    double const editRate = importEditRate(metadata);
    if (std::shared_ptr<LumoSubclip> const& range = selection()) {
        std::uint64_t start = range->frameInAsLongLong();
        std::uint64_t end = range->frameOutAsLongLong();
        if (clipHandlesInSeconds() > 0) {
            // The rate is rounded before multiplying: 2 seconds at 29.97 are 2 times 30, so 60
            // frames. A selection of 100 to 200 then becomes 40 to 260.
            auto const handles = std::uint32_t(std::lround(std::round(editRate) * double(clipHandlesInSeconds())));
            setClipHandlesInFrames(handles);
            // The numbers are unsigned, so a handle longer than the lead-in must stop at 0: 30
            // minus 60 would wrap to a huge frame number.
            start = start > handles ? start - handles : 0;
            end += handles;
        }
        // A clip may be spread over several importers, so their durations are added, with negative
        // ones counted as 0.
        std::int64_t total = 0;
        for (std::shared_ptr<PaldMXF> const& importer : importers)
            if (importer->userMetadata())
                total += std::max<std::int64_t>(
                    0, PaldMXFUserMetadataAccessors::duration(*importer->userMetadata()).integerValue());
        // The end is the last frame included, so 150 and 100 frames limit an end of 260 to 249. A
        // total of 0 means the length is unknown, and the end stays as selected.
        if (total > 0)
            end = std::min(end, std::uint64_t(total - 1));
        converter->setSelection(start, end);
    }

    // The channels the movie gets: those of the bitmap that the clip has.
    int const channels = std::clamp(clip->channelCount(), 0, 32);
    // Four channels give the mask 0xF, so a bitmap of 0x3F counts as 4 channels. 32 is handled
    // apart because shifting a 32-bit value by 32 is undefined. The mask only affects the count;
    // the converter gets the bitmap unchanged.
    std::uint32_t const present = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
    setAudioChannelCount(std::popcount(audioBitmap() & present));
    converter->setAudioImportBitmap(audioBitmap());

    // The item's own owner comes first and the clip's source stands in without one. Empty
    // identifiers and names are not passed on.
    if (MXFSource* const source = owner() ? owner() : clip->source()) {
        if (std::optional<std::string> const id = source->deviceMediaId(); id && !id->empty())
            converter->setSourceMediaId(*id);
        if (!source->displayName().empty())
            converter->setSourceMediaName(source->displayName());
    }
    setEditedNonRealtime();

    createTimer(float(editRate));
    std::string const absolute = absoluteImportedFilePath();
    std::string const placeholder = importedFilePlaceholderPath();
    // Paths and access are checked before the status becomes 1, so a refused name or folder throws
    // without touching the clip's status.
    checkWritePermissions(absolute);
    clip->setFullResConversionStatus(1);

    int result = 0;
    try {
        // Noted first: a process killed while it writes leaves nothing the
        // next one does not remove.
        LumoImportPlaceholders::note(placeholder);
        // The converter may write under another name than it was given, so both names are noted.
        if (std::string const movie = LumoConverter::makeDotMovPath(placeholder); movie != placeholder)
            LumoImportPlaceholders::note(movie);
        // Set before the conversion starts, so that the destructor removes the placeholder even
        // when convertToFile throws.
        setOwnsPlaceholder(true);
        result = converter->convertToFile(placeholder);
        // The converter writes the ".mov" form of the path.
        std::string const written = LumoConverter::makeDotMovPath(placeholder);
        // Either sign is enough. A cancel that arrives after the last frame can come with a result
        // of 0, and the finished movie is then removed all the same.
        bool const stopped = cancelled() || result == -128;
        if (stopped)
            clip->setFullResConversionStatus(0);
        if (result != 0 || stopped) {
            removeImportFile(written);
            removeImportFile(placeholder);
        } else if (written != placeholder) {
            std::error_code failure;
            // Brings the movie back to the placeholder name, the one importedFilePlaceholderPath
            // answers and the destructor looks for.
            fs::rename(written, placeholder, failure);
            if (failure) {
                removeImportFile(written);
                Foundation::throwString("Couldn't move '" + written + "' to '" + placeholder +
                                        "': " + failure.message());
            }
        }
        if (!stopped && result != 0) {
            // An exception the converter kept tells more than its number, so it goes first.
            if (std::optional<Foundation::Exception> const& raised = converter->exception())
                throw *raised;
            Foundation::throwString(
                importTextWithNumber(lumoLocalized("<not localized - Import failed with error %d>"), result));
        }
        if (stopped)
            return;
    } catch (...) {
        // Covers everything thrown since the placeholder was noted. The exception goes on
        // unchanged, so perform's caller still gets the reason.
        clip->setFullResConversionStatus(3);
        throw;
    }
    // From here on the destructor leaves the file in place.
    setSuccess(true);
    clip->setFullResConversionStatus(2);
}

std::shared_ptr<LumoMPEG4ProxyConversionWorkItem> LumoMPEG4ProxyConversionWorkItem::workItemWithFile(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoMPEG4ProxyConversionWorkItem>(std::move(clip));
}

std::string LumoMPEG4ProxyConversionWorkItem::importFilePath() const
{
    std::shared_ptr<LumoMediaObject> const& clip = file();
    std::optional<std::string> path;
    // A clip that is itself a proxy is read directly; for another one its source derives the
    // proxy's path from the clip's.
    if (clip && clip->isProxy())
        path = clip->pathNoValidate();
    else if (clip && clip->source() != nullptr)
        path = clip->source()->proxyPathFromClipPath(clip->pathNoValidate());
    if (!path || path->empty())
        Foundation::throwString("Attempted to import a clip which has no path");
    return *path;
}

std::vector<std::shared_ptr<PaldMXF>> LumoMPEG4ProxyConversionWorkItem::clipImporters()
{
    // Throws without a clip or a path, so file() is not null below. An empty list means that no
    // importer could be made for the path.
    std::string const path = importFilePath();
    std::shared_ptr<PaldMXF> importer = file()->source() ? file()->source()->createMediaImporter(path) : nullptr;
    if (!importer)
        return {};
    return {std::move(importer)};
}

std::shared_ptr<LumoCachedMPEG4ProxyConversionWorkItem> LumoCachedMPEG4ProxyConversionWorkItem::workItemWithFile(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoCachedMPEG4ProxyConversionWorkItem>(std::move(clip));
}

std::string LumoCachedMPEG4ProxyConversionWorkItem::importFilePath() const
{
    std::optional<std::string> const umid = file() ? file()->umidString() : std::nullopt;
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    // The cache is asked only with a non-empty identifier. A missing identifier, a missing cache
    // and a missing entry all end in the same error.
    std::optional<std::string> const cached = umid && !umid->empty() && cache ? cache->cachedProxyForUMID(*umid)
                                                                           : std::nullopt;
    if (!cached)
        Foundation::throwString("Attempted to import a clip which has no path");
    return *cached;
}

void LumoCachedMPEG4ProxyConversionWorkItem::perform()
{
    Foundation::throwString("-[LumoCachedMPEG4ProxyConversionWorkItem perform] is not implemented");
}

// --- offline real-time ------------------------------------------------------------------------

std::shared_ptr<LumoOfflineRTImportWorkItem> LumoOfflineRTImportWorkItem::workItemWithFile(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoOfflineRTImportWorkItem>(std::move(clip));
}

std::string LumoOfflineRTImportWorkItem::pathToImportTool() const
{
    // Answers the path whether or not a tool is there; perform tests that.
    return (fs::path(Foundation::Bundle::main().bundlePath()) / "SharedSupport" / "offlinert").string();
}

// Runs the tool with the cached proxy as input and the placeholder as output, and follows its
// printed progress. All requirements are tested before the status becomes 1, so a refusal leaves
// the clip's status alone.
void LumoOfflineRTImportWorkItem::perform()
{
    std::shared_ptr<LumoMediaObject> const clip = file();
    if (cancelled() || !clip)
        return;
    std::optional<std::string> const umid = clip->umidString();
    if (!umid || umid->empty())
        Foundation::throwString("Attempted to import an OfflineRT version of a clip for which there is no umid");
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    std::optional<std::string> const proxy = cache ? cache->cachedProxyForUMID(*umid) : std::nullopt;
    if (!proxy)
        Foundation::throwString(
            "Attempted to import an OfflineRT version of a clip for which there is no cached proxy");
    if (selection())
        Foundation::throwString("Selections not currently supported by the OfflineRT importer");
    std::string const tool = pathToImportTool();
    std::error_code ignored;
    // Both tests are needed, since a folder can carry the execute permission too.
    if (!fs::is_regular_file(tool, ignored) || ::access(tool.c_str(), X_OK) != 0)
        Foundation::throwString("The OfflineRT import tool is not installed");

    std::string const placeholder = importedFilePlaceholderPath();
    clip->setFullResConversionStatus(1);
    LumoImportPlaceholders::note(placeholder);
    setOwnsPlaceholder(true);
    std::vector<std::string> arguments{tool, *proxy, placeholder};
    if (std::optional<Foundation::Dictionary> const metadata = clip->metadata()) {
        using namespace PaldMXFUserMetadataAccessors;
        if (aspectRatioNumerator(*metadata).integerValue() == 16 &&
            aspectRatioDenominator(*metadata).integerValue() == 9)
            arguments.emplace_back("-anamorphic");
        std::int64_t const numerator = editRateNumerator(*metadata).integerValue();
        // Matches 24000, 30000 and 60000 over 1001, that is about 23.98, 29.97 and 59.94 frames
        // per second. 25 over 1 gets no flag.
        if (editRateDenominator(*metadata).integerValue() == 1001 &&
            (numerator == 24000 || numerator == 30000 || numerator == 60000))
            arguments.emplace_back("-ntsc");
    }
    std::string reason;
    std::unique_ptr<Foundation::ChildProcess> child = Foundation::ChildProcess::launch(arguments, &reason);
    if (!child) {
        // The status was already set to 1, so it has to change before the throw or the clip would
        // seem to be converting still.
        clip->setFullResConversionStatus(3);
        throw Foundation::Exception(lumoLocalized("<not localized - Import Failed>"),
                                    "Couldn't start '" + tool + "': " + reason);
    }
    // Read in short waits, so that a cancel is seen while the tool is quiet.
    LumoOfflineRTProgressReader progress;
    bool terminated = false;
    for (;;) {
        if (cancelled()) {
            child->terminate();
            terminated = true;
            break;
        }
        // No value means the output has ended; an empty chunk only means that nothing came within
        // 100 ms.
        std::optional<std::string> const chunk = child->read(std::chrono::milliseconds(100));
        if (!chunk) {
            // The last line may lack its line end, and its value would otherwise be lost.
            if (std::optional<float> const last = progress.finish())
                setProgress(*last);
            break;
        }
        if (chunk->empty()) {
            // The tool ended while something it started keeps the pipe open.
            if (!child->isRunning())
                break;
            continue;
        }
        if (std::optional<float> const value = progress.addChunk(*chunk))
            setProgress(*value);
    }
    // 50 waits of 20 ms give the tool up to one second to end by itself. The child goes before the
    // status becomes 0.
    if (terminated) {
        // A tool that ignores the request is killed when its object goes.
        for (int wait = 0; wait < 50 && child->isRunning(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child.reset();
        clip->setFullResConversionStatus(0);
        return;
    }
    int const status = child->waitUntilExit();
    // Asked again because a cancel may have come while waiting for the exit. It is tested before
    // the exit status, so a cancelled item is not reported as failed.
    if (cancelled()) {
        clip->setFullResConversionStatus(0);
        return;
    }
    if (status != 0) {
        clip->setFullResConversionStatus(3);
        throw Foundation::Exception(
            lumoLocalized("<not localized - Import Failed>"),
            importTextWithNumber(lumoLocalized("<not localized - Import task completed with result code '%d'>"),
                                 status));
    }
    clip->setFullResConversionStatus(2);
}

std::optional<float> LumoOfflineRTProgressReader::addChunk(std::string const& chunk)
{
    // Chunks may break anywhere in a line, so the unfinished rest is kept for the next call. After
    // "prog", the chunk "ress: 12\nprogress: 15\nprogr" answers 15, the last valid value, and
    // keeps "progr".
    constexpr std::size_t LongestLine = 4096;
    std::optional<float> found;
    std::size_t start = 0;
    for (std::size_t end; (end = chunk.find('\n', start)) != std::string::npos; start = end + 1) {
        // While overlong_ is set this is the tail of a line already given up; its line end clears
        // the flag, and the next line is read normally.
        if (!overlong_) {
            partial_.append(chunk, start, end - start);
            if (partial_.size() <= LongestLine)
                if (std::optional<float> const value = lineProgress(partial_))
                    found = value;
        }
        partial_.clear();
        overlong_ = false;
    }
    if (!overlong_) {
        partial_.append(chunk, start, std::string::npos);
        // Bounds what is kept between calls to 4096 bytes, even if the tool never ends a line.
        if (partial_.size() > LongestLine) {
            partial_.clear();
            overlong_ = true;
        }
    }
    return found;
}

std::optional<float> LumoOfflineRTProgressReader::finish()
{
    // Reads a last line that has no line end, then clears the state so that the reader can start
    // afresh.
    std::optional<float> const value = overlong_ ? std::nullopt : lineProgress(partial_);
    partial_.clear();
    overlong_ = false;
    return value;
}

std::optional<float> LumoOfflineRTProgressReader::lineProgress(std::string const& line) const
{
    constexpr std::string_view Prefix = "progress:";
    if (!line.starts_with(Prefix))
        return std::nullopt;
    char const* first = line.data() + Prefix.size();
    char const* const last = line.data() + line.size();
    // from_chars does not skip leading blanks, so without this "progress: 42.5" would be refused.
    while (first != last && (*first == ' ' || *first == '\t'))
        ++first;
    float value = 0;
    auto const [end, error] = std::from_chars(first, last, value);
    // from_chars also accepts "inf" and "nan", hence the test for a finite value. Text after the
    // number is ignored: "progress: 42% done" gives 42.
    if (error != std::errc() || end == first || !std::isfinite(value))
        return std::nullopt;
    return value;
}
