/*
 * Carries out the browser's commands in short steps: read the current selection, drop what does
 * not qualify, ask the user where a change would be lost, then hand the work to services_ or to
 * the sources and clips themselves. The class holds just the services reference and the panel
 * presenter, so a command reads the selection anew and remembers nothing for the next one. Several
 * commands run inside actionsCatching, which turns a raised failure into an alert and skips the
 * steps after it. Slow work does not finish inside the command: removal goes on in a callback once
 * the sources are idle, and duplication is queued as a work item. The poster frame and window
 * placement sums are static functions of their arguments, with thin methods around them that fetch
 * the input and apply the result.
 */
#include "ConverterApplication/core/actions/LumoActionsCategory.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/support/SkiffaCore.h"
#include "ConverterApplication/core/actions/LumoLoggingCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoSourceWorkItems.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Foundation/Exception.h"
#include "Foundation/InstallLayout.h"
#include "Foundation/KeyedArchive.h"
#include "Foundation/Workspace.h"
#include "Platform/AppKit/PanelPresenter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

// Option in the modifier flags.
constexpr std::uint64_t actionsOptionKeyMask = 0x80000;

std::string actionsFailureText(std::exception const& failure)
{
    // The pointer form of dynamic_cast gives null for other exception types instead of raising, so
    // those fall through to what().
    if (auto const* named = dynamic_cast<Foundation::Exception const*>(&failure))
        return named->reason();
    return failure.what();
}

// Runs the action, showing what it raises under the title.
template <typename Action>
void actionsCatching(char const* title, Action&& action)
{
    // A return inside the action leaves only the action, not the method that called this. Only
    // failures derived from std::exception are caught; anything else thrown passes on to the
    // caller.
    try {
        action();
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized(title), actionsFailureText(failure));
    }
}

// A format whose "%1$@" and "%2$@" take the two arguments.
std::string actionsFormatTwo(char const* key, std::string const& first, std::string const& second)
{
    std::string text = lumoLocalized(key);
    // The markers are four characters long, which is the length replace() is given. A marker is
    // replaced at its first occurrence, and one the localized text lacks is skipped: "%1$@: %2$@"
    // with "A" and "B" becomes "A: B", while "%2$@" alone becomes "B".
    for (auto const& [marker, argument] : {std::pair<char const*, std::string const*>{"%1$@", &first},
                                           std::pair<char const*, std::string const*>{"%2$@", &second}})
        if (std::size_t const at = text.find(marker); at != std::string::npos)
            text.replace(at, 4, *argument);
    return text;
}

// Reverting cannot be undone: OK goes on.
bool actionsRevertConfirmed(std::string const& message)
{
    return LumoAlertUtilities::cancelAlertWithTitle(lumoLocalized("<not localized - Revert Changes>"), message) ==
           LumoAlertDefaultReturn;
}

MXFFileSource* actionsFileSource(std::shared_ptr<MXFSource> const& source)
{
    // Null both for an empty pointer and for a source that is not file based, so callers need a
    // single test. The result owns nothing: it is valid only while a shared pointer to the source
    // is held, as the callers' selection lists do.
    return dynamic_cast<MXFFileSource*>(source.get());
}

} // namespace

// --- sources ----------------------------------------------------------------------------------------

bool LumoActionsCategory::sourceIsBusy(MXFSource& source)
{
    // The services' answer wins even when it is false; the source's own count of work items is
    // used only when they give no answer.
    if (std::optional<bool> const answer = services_.sourceHasWork(source))
        return *answer;
    return source.countWorkItems() > 0;
}

void LumoActionsCategory::addSource()
{
    if (panels_ == nullptr || (services_.currentModifierFlags() & actionsOptionKeyMask))
        return;
    AppKit::PanelRequest request;
    request.kind = AppKit::PanelRequest::Kind::Open;
    request.allowsMultipleSelection = true;
    request.canChooseDirectories = true;
    request.allowedFileTypes = {"mxf"};
    request.shouldShowFilename = [](std::string const& path) {
        return LumoSourceFactory::sharedFactory().showFilenameInOpenPanel(path);
    };
    request.sheetWindow = services_.browserWindow();
    std::optional<std::vector<std::string>> const chosen = panels_->runModal(request);
    // No value means the panel was cancelled, and nothing has been touched up to here.
    if (!chosen)
        return;
    actionsCatching("<not localized - Error Adding Source>", [&] {
        // Adding comes before selecting, because the selection looks for clips at paths that must
        // be listed first. If adding raises, the selection is left out.
        services_.addFilesAndFoldersForPaths(*chosen);
        services_.selectClipsAtPaths(*chosen);
    });
}

void LumoActionsCategory::removeSelectedSources()
{
    // One pass sorts out the busy sources, one question covers them all, and the removal waits for
    // the whole selection, idle and busy alike. Null entries are skipped here and again in the
    // callback.
    actionsCatching("<not localized - Error Removing Source>", [&] {
        Sources const selected = services_.currentlySelectedSources();
        std::size_t ejectable = 0;
        Sources busy;
        for (std::shared_ptr<MXFSource> const& source : selected) {
            if (!source)
                continue;
            if (source->isEjectable())
                ++ejectable;
            if (sourceIsBusy(*source))
                busy.push_back(source);
        }
        if (!busy.empty()) {
            char const* const verb = ejectable == 0              ? "<not localized - remove>"
                                     : ejectable == busy.size() ? "<not localized - eject>"
                                                                 : "<not localized - eject or remove>";
            // A single busy source is named in the question; with two or more the text speaks of
            // the selection in general and takes just the verb.
            std::string const message =
                busy.size() == 1
                    ? actionsFormatTwo("<not localized - '%1$@' is currently busy. Do you want to cancel all current "
                                       "work items and then %2$@?>",
                                       busy.front()->displayName(), lumoLocalized(verb))
                    : lumoLocalized("<not localized - Some of the selected source are currently busy. Do you want "
                                    "to cancel all current work items and then %@?>",
                                    lumoLocalized(verb));
            // Any answer but the default one leaves here, before any work has been cancelled, so
            // declining keeps both the sources and their running work.
            if (LumoAlertUtilities::cancelAlertWithTitle(lumoLocalized("<not localized - Source Busy>"), message) !=
                LumoAlertDefaultReturn)
                return;
            // The false cancels without a second prompt, as in cancelWithoutPrompt(): the user has
            // just agreed to it.
            for (std::shared_ptr<MXFSource> const& source : busy)
                services_.cancelWorkOfSource(source, false);
        }
        // The callback has a catch of its own because the outer one covers it only while this call
        // is still running; a callback run later would otherwise raise past both. It also captures
        // this, so the object has to outlive the wait.
        services_.waitUntilSourcesIdle(selected, [this](Sources const& idle) {
            actionsCatching("<not localized - Error Removing Source>", [&] {
                for (std::shared_ptr<MXFSource> const& source : idle)
                    if (source && !services_.removeSourceFromList(source, true, false))
                        return;
            });
        });
    });
}

void LumoActionsCategory::ejectSelectedSources()
{
    actionsCatching("<not localized - Eject Failed>", [&] {
        services_.leaveFullScreenPlayback();
        Sources const selected = services_.currentlySelectedSources();
        // Counts sources, not clips: two removable sources with 5 and 3 changed clips give 2, and
        // one question covers both. The count only decides whether to ask; the loop at the end
        // ejects every non-null selected source, counted or not.
        std::size_t changed = 0;
        for (std::shared_ptr<MXFSource> const& source : selected) {
            MXFFileSource* const file = actionsFileSource(source);
            // Only an available source that can be saved is worth a question about saving, so the
            // others are left out of the count.
            if (!file || !file->isAvailable() || !file->canSaveChanges())
                continue;
            std::optional<std::string> const path = file->path();
            if (!path)
                continue;
            // The services may know the answer already; the volume itself is examined only when
            // they do not.
            std::optional<bool> removable = services_.pathIsOnRemovableVolume(*path);
            if (!removable)
                removable = LumoVolumeUtilities::volumeIsRemoveable(*path);
            if (!*removable)
                continue;
            // Same pattern as for the volume: the services' count is preferred, even when it is 0,
            // and the source counts its changed clips only when there is none.
            std::optional<std::int64_t> count = services_.changedClipCountOfSource(*file);
            if (!count)
                count = file->countChangedClips();
            if (*count > 0)
                ++changed;
        }
        bool saving = false;
        if (changed > 0) {
            int const answer = LumoAlertUtilities::alternateAlertWithTitle(
                lumoLocalized("<not localized - Unsaved Changes>"), lumoLocalized("<not localized - Save>"),
                lumoLocalized("<not localized - Don't Save>"), lumoLocalized("<not localized - Cancel>"),
                lumoLocalized("<not localized - One or more sources have unsaved changes. Do you want to save the "
                              "changes?>"));
            // The alternate return ends the action before any source is ejected. The default
            // return ejects with saving, and any other answer ejects without it. When no question
            // was asked, saving stays false, since no changes were counted.
            if (answer == LumoAlertAlternateReturn)
                return;
            saving = answer == LumoAlertDefaultReturn;
        }
        // A save that fails raises: that source stays online with its
        // changes and no later source is ejected.
        for (std::shared_ptr<MXFSource> const& source : selected)
            if (source)
                services_.ejectSourceFromList(source, saving);
    });
}

void LumoActionsCategory::duplicateSource()
{
    Sources const selected = services_.currentlySelectedSources();
    if (panels_ == nullptr || selected.size() != 1 || !actionsFileSource(selected.front()))
        return;
    // The work item is given a shared pointer, which the plain pointer from actionsFileSource
    // could not supply. The cast cannot fail here, as the test above has already found a file
    // source.
    std::shared_ptr<MXFFileSource> const source = std::dynamic_pointer_cast<MXFFileSource>(selected.front());
    AppKit::PanelRequest request;
    request.kind = AppKit::PanelRequest::Kind::Save;
    // The display name may hold characters that would act as path separators, so it is made safe
    // before it is proposed as a file name.
    request.nameFieldValue = LumoExtensions::makePathSeparatorSafe(source->displayName());
    request.sheetWindow = services_.browserWindow();
    std::optional<std::vector<std::string>> const chosen = panels_->runModal(request);
    if (!chosen || chosen->empty())
        return;
    // A reference into chosen, which lives until the method returns, so it stays valid for the
    // work item's construction below.
    std::string const& location = chosen->front();
    // Handled here and not through actionsCatching, because a failure must also end the method:
    // otherwise a duplicate would be queued for a location whose folders could not be made.
    try {
        LumoExtensions::createDirectories(location);
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Failed to Duplicate Source>"),
                                           actionsFailureText(failure));
        return;
    }
    // The services get the first chance to schedule the item; it goes straight to the source's
    // worker only when they decline, so it is not queued twice. The task window is refreshed in
    // both cases.
    auto const item = std::make_shared<LumoDuplicateSourceWorkItem>(source, location);
    if (!services_.scheduleWorkItemForSource(source, item))
        source->worker()->scheduleWorkItem(item);
    services_.updateTaskManagerWindow();
}

void LumoActionsCategory::connectCurrentSource()
{
    Sources const selected = services_.currentlySelectedSources();
    if (selected.size() != 1)
        return;
    MXFFileSource* const source = actionsFileSource(selected.front());
    // Only a source that is offline and not ejectable can be reconnected by a path; one already
    // available must not be pointed elsewhere.
    if (!source || source->isAvailable() || source->isEjectable())
        return;
    std::optional<std::string> const path = services_.resolvedAliasPathOfSource(source->persistentSourceID());
    // Only a folder: the source would otherwise be pointed at a file.
    std::error_code error;
    // With the error_code argument is_directory answers false for a path that is missing or cannot
    // be examined, instead of raising, so such an alias leaves the source unchanged.
    if (!path || path->empty() || !std::filesystem::is_directory(*path, error))
        return;
    source->setPath(*path);
}

void LumoActionsCategory::renameCurrentSource()
{
    Sources const selected = services_.currentlySelectedSources();
    if (selected.size() == 1 && selected.front())
        services_.showRenameSourceDialog(selected.front());
}

void LumoActionsCategory::showOfflineDiscsAction()
{
    if (LumoDefaults::sharedDefaults().showOfflineDiscs()) {
        // Read before the offline sources are shown, since changing the list can disturb the
        // selection that is put back afterwards.
        std::vector<std::size_t> const indexes = services_.sourcesSelectionIndexes();
        services_.setOfflineSourcesShown(true);
        services_.setSourcesSelectionIndexes(indexes);
    } else {
        services_.setOfflineSourcesShown(false);
    }
}

void LumoActionsCategory::cancel()
{
    for (std::shared_ptr<MXFSource> const& source : services_.currentlySelectedSources())
        if (source)
            services_.cancelWorkOfSource(source, true);
}

void LumoActionsCategory::cancelWithoutPrompt()
{
    for (std::shared_ptr<MXFSource> const& source : services_.currentlySelectedSources())
        if (source)
            services_.cancelWorkOfSource(source, false);
}

// --- clips and metadata -------------------------------------------------------------------------------

void LumoActionsCategory::makeSubclipsFromEssenceMarksOfSelectedClips()
{
    for (std::shared_ptr<LumoMediaObject> const& clip : services_.currentlySelectedFiles()) {
        if (!clip || !clip->hasEssenceMarks())
            continue;
        // Marks, proxy movie and properties are all needed. A clip lacking one of them is passed
        // over and the loop goes on to the next clip.
        LumoClipDisplayCache::RawMarks const marks = clip->rawEssenceMarks();
        std::shared_ptr<QuickTime::QTMovie> const movie = clip->proxyMovie();
        std::shared_ptr<LumoClipProperties> const properties = clip->properties();
        if (!marks || !movie || !properties)
            continue;
        // Missing metadata does not rule the clip out: an empty dictionary is passed in its place.
        std::optional<Foundation::Dictionary> const metadata = clip->metadata();
        if (auto const subclips = LumoEssenceMarkUtilities::subclipsForEssenceMarks(
                *marks, *movie, metadata.value_or(Foundation::Dictionary{})))
            properties->addInOutPoints(*subclips);
    }
}

std::optional<std::int64_t> LumoActionsCategory::posterFrameForTime(std::int64_t currentTime, std::int64_t duration,
                                                                    std::optional<std::int64_t> frames)
{
    // A duration of zero would divide by zero, and without at least one frame there is no valid
    // index to return.
    if (duration <= 0 || !frames || *frames <= 0)
        return std::nullopt;
    // Worked out in floating point, because integer division would give 0 for every position
    // before the end. Time 250 of 1000 in a clip of 101 frames is 25.25, which truncates to frame
    // 25.
    double const frame = std::trunc(double(currentTime) / double(duration) * double(*frames));
    if (!(frame > 0))
        return 0;
    // At the very end the fraction is 1, which would give one frame too many: time 1000 of 1000
    // with 100 frames yields 100 and is held at 99. Both limits are tested before the conversion
    // to an integer, so an oversized or negative value is never converted.
    if (frame >= double(*frames - 1))
        return *frames - 1;
    return std::int64_t(frame);
}

void LumoActionsCategory::setPosterFrame()
{
    std::shared_ptr<LumoMediaObject> const clip = services_.currentClip();
    std::optional<LumoAppDelegateServices::ShownMovie> const movie = services_.posterMovie();
    if (!clip || !movie)
        return;
    // Stays empty when the clip has no metadata or its "Duration" is not a number;
    // posterFrameForTime then gives no frame and nothing is stored.
    std::optional<std::int64_t> frames;
    if (std::optional<Foundation::Dictionary> const metadata = clip->metadata()) {
        Foundation::Value const duration = Foundation::valueForKey(*metadata, "Duration");
        if (duration.is<std::int64_t>() || duration.is<double>())
            frames = duration.integerValue();
    }
    if (std::optional<std::int64_t> const frame = posterFrameForTime(movie->currentTime, movie->duration, frames))
        services_.storePosterFrame(*frame, clip);
}

void LumoActionsCategory::gotoPosterFrame()
{
    std::shared_ptr<LumoMediaObject> const clip = services_.currentClip();
    std::optional<LumoAppDelegateServices::ShownMovie> const movie = services_.posterMovie();
    // The shown movie must belong to the current clip, or the clip's frame number would be applied
    // to another clip's movie.
    if (!clip || !movie || movie->clip != clip)
        return;
    std::optional<Foundation::Value> const keyFrame = clip->displayMetadata().valueForKeyPath("clipKeyFrame");
    // The type is tested, not the value, so a key frame of 0 counts and moves the movie to its
    // first frame.
    if (!keyFrame || !(keyFrame->is<std::int64_t>() || keyFrame->is<double>()))
        return;
    services_.moveCurrentMovieToFrame(keyFrame->integerValue());
}

void LumoActionsCategory::saveChangesOfSelectedSources()
{
    for (std::shared_ptr<MXFSource> const& source : services_.currentlySelectedSources()) {
        MXFFileSource* const file = actionsFileSource(source);
        if (!file || !file->canSaveChanges())
            continue;
        // No clip list is passed here, unlike in saveChangesOfSelectedClips. A failed save ends
        // the loop, so sources later in the selection are not saved, while those already saved
        // stay so.
        if (!services_.saveSourceChanges(*file, std::nullopt))
            return;
        services_.redrawSourceCell(source);
    }
}

void LumoActionsCategory::saveChangesOfSelectedClips()
{
    // Grouped by source, the sources in the order of their first clip.
    std::vector<std::int64_t> order;
    // The map is sorted by source ID, so the separate order list keeps the sequence of the
    // selection. Clips from sources 7, 3, 7 give the order 7, 3, with two clips in group 7;
    // walking the map itself would save source 3 first.
    std::map<std::int64_t, std::pair<MXFFileSource*, Clips>> groups;
    for (std::shared_ptr<LumoMediaObject> const& clip : services_.currentlySelectedFiles()) {
        MXFFileSource* const source = clip ? clip->source() : nullptr;
        if (!source || !source->canSaveChanges())
            continue;
        // try_emplace leaves an existing group alone and reports added as false, so an ID enters
        // the order list once however many of its clips are selected.
        auto [found, added] = groups.try_emplace(source->persistentSourceID(), source, Clips{});
        if (added)
            order.push_back(source->persistentSourceID());
        found->second.second.push_back(clip);
    }
    Sources const arranged = services_.arrangedSources();
    for (std::int64_t const id : order) {
        MXFFileSource* const owner = groups[id].first;
        if (!services_.saveSourceChanges(*owner, groups[id].second))
            return;
        // The group holds a plain pointer, but redrawing takes the shared one, so it is looked up
        // among the arranged sources. A source not found there has been saved all the same and
        // just gets no redraw.
        auto const shared = std::find_if(arranged.begin(), arranged.end(),
                                         [owner](std::shared_ptr<MXFSource> const& s) { return s.get() == owner; });
        if (shared != arranged.end())
            services_.redrawSourceCell(*shared);
    }
}

void LumoActionsCategory::revertSelectedSourcesChanges()
{
    // The selection is taken once, before the question, so what gets reverted is what the user was
    // asked about, even if the selection changes meanwhile.
    Sources const selected = services_.currentlySelectedSources();
    if (selected.empty())
        return;
    std::string const message =
        selected.size() == 1
            ? lumoLocalized("<not localized - Are you sure you want to revert the changes for the source '%@' and "
                            "its clips? This cannot be undone.>",
                            selected.front() ? selected.front()->displayName() : std::string())
            : lumoLocalized("<not localized - Are you sure you want to revert the changes for the selected sources "
                            "and their clips? This cannot be undone.>");
    if (!actionsRevertConfirmed(message))
        return;
    for (std::shared_ptr<MXFSource> const& source : selected)
        if (MXFFileSource* const file = actionsFileSource(source))
            file->revertDisplayMetadata();
}

void LumoActionsCategory::revertSelectedClipChanges()
{
    Clips const selected = services_.currentlySelectedFiles();
    if (selected.empty())
        return;
    std::string const message =
        selected.size() == 1
            ? lumoLocalized("<not localized - Are you sure you want to revert the changes for the clip '%@'? This "
                            "cannot be undone.>",
                            selected.front() ? selected.front()->displayNameUsingShowTitleDefault() : std::string())
            : lumoLocalized("<not localized - Are you sure you want to revert the changes for the selected clips? "
                            "This cannot be undone.>");
    // Nothing has been changed before this point; after it the clips are reverted one by one, with
    // null entries skipped.
    if (!actionsRevertConfirmed(message))
        return;
    for (std::shared_ptr<LumoMediaObject> const& clip : selected)
        if (clip)
            clip->revertDisplayMetadata();
}

void LumoActionsCategory::clearClipsFilter()
{
    LumoDefaults::sharedDefaults().setFilterStatusShowAllClips(true);
}

void LumoActionsCategory::saveLoggingDocument()
{
    if (panels_ != nullptr)
        LumoLoggingCategory(services_, *panels_).saveLoggingDocumentForSources(services_.currentlySelectedSources());
}

void LumoActionsCategory::importLoggingDocument()
{
    if (panels_ == nullptr)
        return;
    AppKit::PanelRequest request;
    request.kind = AppKit::PanelRequest::Kind::Open;
    request.allowedFileTypes = {LumoLoggingCategory::documentExtension};
    request.sheetWindow = services_.browserWindow();
    std::optional<std::vector<std::string>> const chosen = panels_->runModal(request);
    if (!chosen || chosen->empty())
        return;
    actionsCatching("<not localized - Error Loading Logging Info>", [&] {
        LumoLoggingCategory(services_, *panels_).importLoggingDocumentFromPath(chosen->front());
    });
}

std::string LumoActionsCategory::installedUserGuide()
{
    std::string const folder = Foundation::InstallLayout::documentationFolder();
    // An empty folder has to give an empty result: joining it would produce a path at the root of
    // the file system. showHelp treats the empty string as a missing guide.
    return folder.empty() ? std::string() : folder + "/" + Foundation::InstallLayout::UserGuideFile;
}

void LumoActionsCategory::showHelp(std::string const& guide)
{
    std::error_code error;
    // A folder of that name does not count as a guide, and a path that cannot be examined reads as
    // missing rather than raising.
    if (guide.empty() || !std::filesystem::is_regular_file(guide, error)) {
        Foundation::log("There is no user guide at '%s'", guide.c_str());
        return;
    }
    // xdg-open is started only when the desktop handler reports that it did not open the guide, so
    // the guide is not opened twice.
    if (!services_.openWithDesktopHandler(guide))
        Foundation::Workspace::launchDetached({"xdg-open", guide});
}

void LumoActionsCategory::revealSelectedObjectInFinder()
{
    auto const revealClip = [this](std::shared_ptr<LumoMediaObject> const& clip) {
        if (!clip)
            return;
        if (std::optional<std::string> const path = clip->displayPath())
            services_.revealInFileManager(*path);
    };
    // The keyboard focus decides what is revealed, since a source and a clip can be selected at
    // the same time.
    switch (services_.firstResponderKind()) {
    case LumoAppDelegateServices::Responder::SourcesTable: {
        Sources const sources = services_.currentlySelectedSources();
        // With exactly one source selected, the clip is not considered, even if that source has no
        // path to reveal. The clip comes into play when no source or several are selected and
        // there is exactly one selected clip.
        if (sources.size() == 1) {
            if (MXFFileSource* const file = actionsFileSource(sources.front()))
                if (std::optional<std::string> const path = file->path())
                    services_.revealInFileManager(*path);
        } else if (services_.currentlySelectedFiles().size() == 1) {
            revealClip(services_.currentClip());
        }
        break;
    }
    case LumoAppDelegateServices::Responder::ThumbnailGrid:
    case LumoAppDelegateServices::Responder::ClipsTable:
        revealClip(services_.currentClip());
        break;
    case LumoAppDelegateServices::Responder::Other:
        break;
    }
}

// --- the Activity window ------------------------------------------------------------------------------

LumoActionsCategory::Frame LumoActionsCategory::arrangedTaskWindowFrame(Frame const& browser, double activityWidth)
{
    return Frame{browser.maxX(), browser.y, activityWidth, browser.height};
}

LumoActionsCategory::ArrangedFrames LumoActionsCategory::arrangeActivityWindowFrames(Frame const& browser,
                                                                                     double activityWidth,
                                                                                     Frame const& visibleUnion,
                                                                                     Frame const& minimumSize)
{
    Frame moved = browser;
    Frame const activity = arrangedTaskWindowFrame(browser, activityWidth);
    // Browser at x 500, 1000 wide, with an activity width of 400 and a right edge at 1680: the
    // pair ends at 1900, overshoots by 220, and the browser moves to x 280, so the pair ends at
    // 1680.
    double const overshoot = std::max(activity.maxX(), browser.maxX()) - visibleUnion.maxX();
    if (overshoot > 0) {
        moved.x -= overshoot;
        if (moved.x < 0) {
            // Here moved.x is negative, so adding it takes off the width what the move could not
            // absorb. Browser at x 100, 1500 wide, activity width 400, right edge 1680: x becomes
            // -220, the width 1280 and x then 0. The width must be computed before x is reset. The
            // minimum width wins over fitting, so the pair may still pass the edge.
            moved.width = std::max(moved.width + moved.x, minimumSize.width);
            moved.x = 0;
        }
    }
    // Never above the screens' top: the title bar stays where it can be
    // grabbed.
    if (visibleUnion.height > 0 && moved.y < visibleUnion.y)
        moved.y = visibleUnion.y;
    // The activity frame is computed again from the moved browser; the first one served only to
    // measure the overshoot.
    return {moved, arrangedTaskWindowFrame(moved, activityWidth)};
}

void LumoActionsCategory::arrangeActivityWindowAtFront()
{
    ArrangedFrames const frames =
        arrangeActivityWindowFrames(services_.browserWindowFrame(), services_.activityWindowFrame().width,
                                    services_.screensAvailableUnion(), services_.browserWindowMinimumSize());
    // An unchanged frame needs no animation, but the Activity window is shown in either case.
    if (!(frames.browser == services_.browserWindowFrame()))
        services_.animateBrowserToFrame(frames.browser);
    services_.showActivityWindowAtFrame(frames.activity);
}

// --- page set-up, printing, the application -----------------------------------------------------------

void LumoActionsCategory::runPageLayout()
{
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    std::optional<Foundation::Dictionary> stored;
    // A missing entry, an archive that cannot be read and one holding something other than a
    // dictionary all leave stored empty, and the panel then opens without an earlier set-up.
    if (std::optional<Foundation::Data> const archive = defaults.dataForKey(printInfoKey))
        if (std::optional<Foundation::Value> const value =
                Foundation::KeyedArchive::unarchive(std::span(archive->data(), archive->size()));
            value && value->is<Foundation::Dictionary>())
            stored = value->as<Foundation::Dictionary>();
    std::optional<Foundation::Dictionary> const chosen = services_.runPageLayoutPanel(stored);
    if (!chosen)
        return;
    // If the chosen set-up cannot be archived, the entry stored before is left in place.
    if (std::optional<Foundation::Data> const archived = Foundation::KeyedArchive::archivedData(Foundation::Value(*chosen)))
        defaults.setObject(Foundation::Value(*archived), printInfoKey);
}

void LumoActionsCategory::print()
{
    services_.printBrowserClips(printMargins, false);
}

void LumoActionsCategory::presentAboutPanel()
{
    // The main bundle's version, else the one the program was built as (an
    // installation's bundle has no information list of its own).
    Foundation::Value const& version =
        Foundation::valueForKey(Foundation::Bundle::main().infoDictionary(), "CFBundleShortVersionString");
    services_.showAboutPanel(applicationName, lumoLocalized("<not localized - Version %@>",
                                                            version.is<std::string>() ? version.as<std::string>()
                                                                                      : SkiffaCore::version()));
}

void LumoActionsCategory::toggleBrowserWindow()
{
    services_.setBrowserWindowShown(!services_.browserWindowIsVisible());
}

void LumoActionsCategory::showPreferencesWindow()
{
    services_.showPreferencesWindow();
}

void LumoActionsCategory::importOptionsImportButton()
{
    services_.stopModalWithCode(1);
}

void LumoActionsCategory::importOptionsCancelButton()
{
    services_.stopModalWithCode(0);
}
