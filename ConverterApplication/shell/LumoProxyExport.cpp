/*
 * Exports copies of clips' proxy movies to places the user picks. A panel yields a file for one
 * clip or a folder for several, and each clip is then written by copyProxyOfClip, whose progress
 * callback drives the sheet through the host and carries a cancel back. Once written, the copy is
 * opened again to set its poster frame. Failures end in one alert, while a cancel by the user
 * stays silent.
 */
#include "ConverterApplication/shell/LumoProxyExport.h"

#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/actions/LumoImportActionsCategory.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/PanelPresenter.h"

#include <algorithm>
#include <filesystem>

std::string LumoProxyExport::nameOfProxyCopyForClip(std::string const& displayName)
{
    std::string name = LumoExtensions::stringByAppendingPathExtensionIfNotExists(
        LumoExtensions::stringByDeletingPathExtensionIfExists(displayName, "mxf"), std::string("mov"));
    // Runs after the extensions are settled and replaces every colon, so a clip shown as "10:20"
    // is saved as "10-20.mov".
    std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

void LumoProxyExport::copyProxyOfClips(Clips const& clips)
{
    if (clips.empty())
        return;
    AppKit::PanelRequest request;
    request.sheetWindow = host_.exportPanelWindow();
    // Decides both the panel and how its answer is read: a folder to fill, or the full path of the
    // one file.
    bool const folder = clips.size() > 1;
    if (folder) {
        request.kind = AppKit::PanelRequest::Kind::Folder;
        request.prompt = lumoLocalized("<not localized - Save>");
        request.message = lumoLocalized("<not localized - Choose a destination folder for exported proxies>");
    } else {
        request.kind = AppKit::PanelRequest::Kind::Save;
        request.nameFieldValue = nameOfProxyCopyForClip(host_.displayNameOfClip(*clips.front()));
    }
    copyProxyPanelDidEnd(folder, panels_.runModal(request), clips);
}

void LumoProxyExport::copyProxyPanelDidEnd(bool folder, std::optional<std::vector<std::string>> const& chosen,
                                           Clips const& clips)
{
    if (!chosen || chosen->empty() || clips.empty())
        return;
    if (!folder) {
        copyProxyOfClip(*clips.front(), chosen->front());
        return;
    }
    std::error_code error;
    std::filesystem::path const destination(chosen->front());
    if (!std::filesystem::is_directory(destination, error))
        return;
    // One question for all the names taken; the first answer holds for
    // the rest. Nothing is removed first: a movie replaces the file of its
    // name only once it is written whole.
    bool overwriteAll = false;
    for (auto const& clip : clips) {
        std::string const target = (destination / nameOfProxyCopyForClip(host_.displayNameOfClip(*clip))).string();
        // symlink_status does not follow links, so a dangling link also counts as a taken name, as
        // does a path whose status cannot be read. Two clips with the same name meet here too: the
        // second finds the file the first has just written.
        if (!overwriteAll && std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found) {
            std::string const name = std::filesystem::path(target).filename().string();
            if (LumoAlertUtilities::cancelAlertWithTitle(
                    lumoLocalized("<not localized - File Exists>"),
                    lumoLocalized("<not localized - A proxy named \"%@\" already exists. Do you want to overwrite all "
                                  "duplicates?>",
                                  name)) != LumoAlertDefaultReturn)
                return;
            // Set only after consent. Declining ends the whole export, but copies already written
            // stay in the folder.
            overwriteAll = true;
        }
        // The first failure or cancel stops the batch, so the user does not get an alert for each
        // remaining clip.
        if (!copyProxyOfClip(*clip, target))
            return;
    }
}

bool LumoProxyExport::copyProxyOfClip(LumoMediaObject& clip, std::string const& path)
{
    std::shared_ptr<QuickTime::QTMovie> const movie = host_.proxyMovieOfClip(clip);
    if (!movie) {
        presentCopyProxyFailedAlertWithString(
            lumoLocalized("<not localized - The clip \"%@\" has no proxy movie.>", host_.displayNameOfClip(clip)));
        return false;
    }
    Foundation::Dictionary attributes;
    if (host_.proxyExportSaveFlattened())
        attributes[QuickTime::QTMovieFlatten] = Foundation::Value(true);
    Foundation::Error error;
    // The attributes dictionary works in both directions: it carries the flatten option in, and
    // the callback leaves its cancel mark in the dictionary it is handed, which is looked up here
    // after a failed write.
    bool const written = movie->writeToFile(
        path, attributes,
        [this](QuickTime::QTMovieOperationPhase phase, double fraction, Foundation::Dictionary& told) {
            return shouldContinueOperation(phase, fraction, told);
        },
        &error);
    if (!written) {
        // Only the presence of a bool under the key matters. With the mark there, the user stopped
        // the export and needs no alert.
        if (!Foundation::valueForKey(attributes, cancelledKey).is<bool>()) {
            Foundation::Value const& text = Foundation::valueForKey(error.userInfo, "NSLocalizedDescription");
            if (text.is<std::string>())
                presentCopyProxyFailedAlertWithString(text.as<std::string>());
            else
                presentCopyProxyFailedAlert(0);
        }
        return false;
    }

    Foundation::Error opening;
    std::shared_ptr<QuickTime::QTMovie> const copy = QuickTime::QTMovie::movieWithFile(path, &opening);
    if (!copy) {
        presentCopyProxyFailedAlert(opening.code);
        // The movie itself was written, so this counts as success and a batch goes on to the next
        // clip; only the poster frame is not set.
        return true;
    }
    if (std::optional<std::int32_t> const keyFrame = host_.keyFrameOfClip(clip)) {
        QuickTime::QTTime const poster = LumoTimecodeUtilities::qtTimeforFrameNumber(*keyFrame, *copy);
        QuickTime::Movie const written = copy->quickTimeMovie();
        QuickTime::TimeScale const scale = QuickTime::GetMovieTimeScale(written);
        // Both scales must be positive: the first is a divisor, and the second is the unit of the
        // result.
        if (poster.timeScale > 0 && scale > 0) {
            // Converts the poster time to the movie's own scale, multiplying first to keep integer
            // precision: value 1 at scale 25 in a movie of scale 600 gives 1 * 600 / 25 = 24,
            // whereas dividing first would give 0.
            QuickTime::SetMoviePosterTime(
                written, static_cast<QuickTime::TimeValue>(poster.timeValue * scale / poster.timeScale));
            LumoImportActionsCategory::updateMovieFileInPlace(written, path);
        }
    }
    return true;
}

bool LumoProxyExport::shouldContinueOperation(QuickTime::QTMovieOperationPhase phase, double fraction,
                                              Foundation::Dictionary& attributes)
{
    // The end comes also after a stop or a failure: the sheet always goes.
    if (phase == QuickTime::QTMovieOperationEndPhase) {
        host_.endExportProgressSheet();
        return true;
    }
    // Asked before the sheet is started or updated, so a cancelled step does not bring the sheet
    // up again. Returning false asks the writer to stop.
    if (host_.takeExportCancelRequest()) {
        attributes[cancelledKey] = Foundation::Value(true);
        return false;
    }
    // Called on every step, not just the first; the fraction is set afterwards so that a start
    // which resets the bar cannot wipe it out.
    host_.startExportingProxyProgressSheet();
    host_.setExportProgress(fraction);
    return true;
}

void LumoProxyExport::presentCopyProxyFailedAlert(long code)
{
    // Zero means that no code is known and leads to the unknown error text. Another code, say -43,
    // takes the place of "%d" in the message.
    if (code == 0) {
        presentCopyProxyFailedAlertWithString(std::nullopt);
        return;
    }
    std::string text = lumoLocalized("<not localized - Proxy copy failed with error %d>");
    if (std::size_t const at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(code));
    presentCopyProxyFailedAlertWithString(text);
}

void LumoProxyExport::presentCopyProxyFailedAlertWithString(std::optional<std::string> const& text)
{
    LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Copy Proxy Failed>"),
                                       text && !text->empty() ? *text : lumoLocalized("<not localized - Unknown error>"));
}

bool LumoProxyExport::isCancelKey(AppKit::KeyEvent const& event)
{
    // Escape cancels whatever modifiers are held, while the period needs the command modifier.
    return event.keyCode == AppKit::KeyCodeEscape ||
           (event.keyCode == AppKit::KeyCodePeriod && (event.modifierFlags & AppKit::CommandKeyMask) != 0);
}
