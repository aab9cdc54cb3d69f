/*
 * Hands a converted clip to Final Cut Pro as an xmeml document. Sending first builds the whole
 * document in memory from a bundled template, the clip's metadata and its marks, then writes it to
 * a numbered scratch file and opens that file in the editor; opening a clip skips the document and
 * passes the media file straight on. Failures while building or writing are thrown, whereas a
 * failure to open comes back as a non-zero status and is logged. The counters and the template
 * bundle are shared by the whole process behind one mutex.
 */
#include "ConverterApplication/core/actions/LumoFinalCutProIntegration.h"

#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/media/clips/LumoKlobClipMedia.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoMachineUtilities.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "Foundation/Workspace.h"
#include "Foundation/XMLDocument.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

constexpr char EditorApplicationName[] = "Final Cut Pro.app";
// Must stay in lower case, because the running applications' identifiers are lowercased before
// they are compared with it.
constexpr char EditorBundleID[] = "com.apple.finalcutpro";
constexpr char EditorDesktopCopyName[] = "com.vorn.quel.fcpimport";

// Kept for the run; the import completion calls on the main thread, the
// lock only keeps tests on other threads honest.
struct HandOffCounters {
    std::mutex mutex;
    // Number of the next scratch file; the first is clip0.xml.
    int scratchFile = 0;
    // Number appended to the file name to form the next document's file id, so that sending the
    // same file twice gives two ids.
    std::int64_t fileID = 1;
    // Where the clip template is looked up; null means the main bundle.
    std::shared_ptr<Foundation::Bundle const> bundle;
};

HandOffCounters& handOffCounters()
{
    // Built on the first call, which the language makes thread-safe; the members still need the
    // mutex.
    static HandOffCounters made;
    return made;
}

std::string asciiLowercased(std::string text)
{
    // The unsigned char parameter matters: a UTF-8 byte above 127 could be negative as a plain
    // char, which tolower does not accept.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string xmlEscaped(std::string const& text)
{
    return LumoExtensions::makeXMLSafe(text);
}

std::optional<std::string> handOffText(std::optional<Value> const& value)
{
    // A missing value and one of another type both come back as none, so callers can fall back to
    // empty text with value_or.
    if (value && value->is<std::string>())
        return value->as<std::string>();
    return std::nullopt;
}

std::string markText(LumoDictionary const& mark, char const* key)
{
    // The property is a variant, so it must hold a Value and that Value a string; otherwise the
    // marker gets empty text.
    if (LumoProperty const* property = mark.objectForKey(key))
        if (Value const* value = std::get_if<Value>(property); value != nullptr && value->is<std::string>())
            return value->as<std::string>();
    return {};
}

std::string readClipTemplate()
{
    std::shared_ptr<Foundation::Bundle const> bundle;
    {
        // Only the pointer is copied under the lock. The copy keeps the bundle alive while the
        // file is read, even if setTemplateBundle replaces it meanwhile.
        std::lock_guard lock(handOffCounters().mutex);
        bundle = handOffCounters().bundle;
    }
    std::string const path = (bundle ? *bundle : Foundation::Bundle::main()).pathForResource("cliptemplate", "xml");
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in)
        Foundation::throwString("Missing clip template");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        Foundation::throwString("Missing clip template");
    return text.str();
}

// Every placeholder of the table replaced in one pass over the template:
// a value is never scanned again, so a clip description that holds a
// placeholder's name shows as it was written.
std::string fillClipTemplate(std::string_view text, std::vector<std::pair<std::string_view, std::string>> const& values)
{
    std::string filled;
    filled.reserve(text.size() * 2);
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t const next = text.find("%%", position);
        if (next == std::string_view::npos) {
            filled.append(text.substr(position));
            break;
        }
        filled.append(text.substr(position, next - position));
        // The order of the table does not matter: each name ends in "%%", so none is the beginning
        // of another.
        auto const found = std::find_if(values.begin(), values.end(), [&](auto const& entry) {
            return text.substr(next, entry.first.size()) == entry.first;
        });
        if (found == values.end()) {
            // An unknown "%%" gives up just one sign before the search goes on, so a placeholder
            // right behind a percent sign is still found: "%%%clipwidth%%" with width 1920 becomes
            // "%1920".
            filled.push_back('%');
            position = next + 1;
        } else {
            filled.append(found->second);
            position = next + found->first.size();
        }
    }
    return filled;
}

// The clip metadata's values by their keys. (The toolkit's accessors read
// the same keys, but their header brings the toolkit's model, whose names
// meet the movie layer's where a neighbouring source of the unity build
// uses that namespace.)
Value const& clipMetadataValue(Dictionary const& metadata, char const* key)
{
    return Foundation::valueForKey(metadata, key);
}

Value const& clipPictureValue(Dictionary const& metadata, char const* key)
{
    Value const& picture = clipMetadataValue(metadata, "PictureDescriptor");
    // Static because the function returns a reference, which must stay valid when there is no
    // picture dictionary.
    static Value const none;
    return picture.is<Dictionary>() ? Foundation::valueForKey(picture.as<Dictionary>(), key) : none;
}

struct ClipPictureValues {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Defaults for a rate the table below does not list, such as 25/1: timebase 25, not NTSC.
    std::int64_t timebase = 25;
    bool ntsc = false;
    bool anamorphic = false;
    char const* pixelAspectRatio = "square";
    char const* fieldDominance = "none";
};

ClipPictureValues clipPictureValues(Dictionary const& metadata)
{
    ClipPictureValues picture;
    bool const progressive = clipMetadataValue(metadata, "IsProgressive").boolValue();
    picture.width = clipPictureValue(metadata, "DisplayWidth").integerValue();
    // An interlaced picture's metadata gives the height of one field.
    picture.height = clipPictureValue(metadata, "DisplayHeight").integerValue() * (progressive ? 1 : 2);
    std::int64_t const numerator = clipMetadataValue(metadata, "EditRateNumerator").integerValue();
    std::int64_t const denominator = clipMetadataValue(metadata, "EditRateDenominator").integerValue();
    struct Rate {
        std::int64_t numerator, denominator, timebase;
        bool ntsc;
    };
    constexpr Rate Rates[] = {{50, 1, 50, false}, {60000, 1001, 60, true}, {24000, 1001, 24, true},
                              {30000, 1001, 30, true}};
    // Both parts must match exactly, as fractions are not reduced. 30000/1001 gives timebase 30
    // with the NTSC flag, which together stand for 29.97 frames a second.
    for (Rate const& rate : Rates)
        if (rate.numerator == numerator && rate.denominator == denominator) {
            picture.timebase = rate.timebase;
            picture.ntsc = rate.ntsc;
        }
    // 0 D-10, 1 DV, 2 MPEG HD; a clip without a format is none of them.
    Value const& formatValue = clipMetadataValue(metadata, "EssenceFormat");
    // A null format becomes -1, so it equals neither 0 nor 1 and the clip is treated like one that
    // is not standard definition.
    std::int64_t const format = formatValue.isNull() ? -1 : formatValue.integerValue();
    bool const standardDefinition = format == 0 || format == 1;
    // Only D-10 and DV clips are flagged, and only at 16:9; a wide MPEG HD picture is not
    // anamorphic here.
    picture.anamorphic = standardDefinition && clipMetadataValue(metadata, "AspectRatioNumerator").integerValue() == 16 &&
                         clipMetadataValue(metadata, "AspectRatioDenominator").integerValue() == 9;
    // Relies on the NTSC flag set from the rate table above. Outside standard definition the width
    // alone decides: 1440 gets the HD ratio, any other width stays "square".
    if (standardDefinition)
        picture.pixelAspectRatio = picture.ntsc ? "NTSC-601" : "PAL-601";
    else if (picture.width == 1440)
        picture.pixelAspectRatio = "HD-(1440x1080)";
    // DV is lower field first at either rate, D-10 only at an NTSC rate, and other interlaced
    // clips are upper. Progressive clips keep "none".
    if (!progressive)
        picture.fieldDominance = format == 1 || (format == 0 && picture.ntsc) ? "lower" : "upper";
    return picture;
}

std::string clipMarkers(LumoMediaObject& clip)
{
    std::string markers;
    for (std::shared_ptr<LumoEssenceMark> const& mark : *clip.displayEssenceMarks()) {
        auto const frame = [&](std::optional<Value> const& value) {
            return std::to_string(value ? value->integerValue() : 0);
        };
        // Name and comment are free text and are escaped here, one by one, because the finished
        // string is markup and goes into the template unescaped. A mark without a frame value is
        // written with 0.
        markers += "<marker>\n\t\t<name>" + xmlEscaped(markText(*mark, LumoSubclipKeys::kMarkNameKey)) +
                   "</name>\n\t\t<comment>" + xmlEscaped(markText(*mark, LumoSubclipKeys::kMarkCommentKey)) +
                   "</comment>\n\t\t<in>" + frame(mark->frameIn()) + "</in>\n\t\t<out>" + frame(mark->frameOut()) +
                   "</out>\n\t</marker>\n\t";
    }
    return markers;
}

void writeEditorDesktopCopy(Foundation::Data const& document)
{
    std::string const desktop = LumoDefaults::userDesktopDirectory();
    // Never over a file already there, nor through a link there.
    for (int number = 0; number < 10000; ++number) {
        std::string const name = number == 0 ? std::string(EditorDesktopCopyName) + ".xml"
                                             : std::string(EditorDesktopCopyName) + "." + std::to_string(number) + ".xml";
        std::string const path = PathStrings::appendingPathComponent(desktop, name);
        // O_EXCL makes the check for an existing file and its creation one step, so a file that
        // appears in between is not overwritten.
        int const file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0) {
            // A taken name moves on to the next number: first no number, then ".1.xml", ".2.xml"
            // and so on. Any other error gives up quietly, as this copy is an extra and must not
            // stop the hand-off.
            if (errno == EEXIST)
                continue;
            return;
        }
        bool const written = Foundation::writeAll(file, document);
        ::close(file);
        // A partly written copy is removed, so that what stays on the desktop is a complete
        // document.
        if (!written)
            ::unlink(path.c_str());
        return;
    }
}

} // namespace

Foundation::Data LumoFinalCutProIntegration::generateFinalCutProMetadata(
    std::string const& file, LumoMediaObject& clip, LumoInOutMarker const* selection,
    std::optional<std::string> const& projectName, std::int64_t clipHandlesInFrames, std::int64_t audioChannelCount)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE xmeml>\n"
                       "<xmeml version=\"2\">\n"
                       "\t<importoptions>\n"
                       "\t\t<createnewproject>FALSE</createnewproject>\n"
                       "\t\t<targetprojectname>" +
                       xmlEscaped(projectName.value_or("")) +
                       "</targetprojectname>\n"
                       "\t\t<defsequencepresetname>Unknown</defsequencepresetname>\n"
                       "\t\t<displaynonfatalerrors>FALSE</displaynonfatalerrors>\n"
                       "\t\t<filterreconnectmediafiles>TRUE</filterreconnectmediafiles>\n"
                       "\t\t<filterincludemarkers>TRUE</filterincludemarkers>\n"
                       "\t</importoptions>\n";

    std::error_code error;
    // The error-code overload reports failure without throwing its own exception type, so an empty
    // path and a failed conversion end in the same message below.
    std::filesystem::path const absolute = file.empty() ? std::filesystem::path() : std::filesystem::absolute(file, error);
    if (absolute.empty() || error)
        Foundation::throwString("Couldn't convert file path to url");
    // Normalising only tidies the text, such as "a/../b" to "b"; it does not resolve links or need
    // the file to exist.
    std::string const url = LumoExtensions::fileURLString(absolute.lexically_normal().string(), false);
    std::string const clipTemplate = readClipTemplate();
    std::optional<Dictionary> const metadata = LumoFinalCutProIntegrationCategory::metadataForFinalCutProIntegration(clip);
    if (!metadata)
        Foundation::throwString("No metadata for converted file");

    ClipPictureValues const picture = clipPictureValues(*metadata);
    LumoClipDisplayMetadata const& display = clip.displayMetadata();
    // The status matches in any letter case, so "OK" and "Ok" count as a good shot; a missing
    // status does not.
    bool const goodShot = asciiLowercased(handOffText(display.valueForKey("clipStatus")).value_or("")) == "ok";
    std::string const fileName = PathStrings::lastPathComponent(absolute.lexically_normal().string());
    std::string const displayName = PathStrings::deletingPathExtension(fileName);
    std::string const logNote = handOffText(display.valueForKey("clipDescription")).value_or("");
    std::string inOutPoints;
    // In and out are written only for a selection with at least one frame of handles; otherwise
    // the placeholder is replaced by nothing. The out point is made exclusive: frames 100 to 149
    // give in 100 and out 150.
    if (selection != nullptr && clipHandlesInFrames >= 1)
        inOutPoints = "<in>" + std::to_string(selection->frameInAsLongLong()) + "</in>\n\t<out>" +
                      std::to_string(selection->frameOutAsLongLong() + 1) + "</out>\n";
    std::int64_t fileID = 0;
    {
        std::lock_guard lock(handOffCounters().mutex);
        // Taken after the path, template and metadata checks, so a document that fails those uses
        // up no id.
        fileID = handOffCounters().fileID++;
    }
    auto const yesNo = [](bool value) { return std::string(value ? "TRUE" : "FALSE"); };

    // Text values are escaped as they enter the table. The in/out points and markers are
    // ready-made markup, and escaping them here would show their tags as text.
    text += fillClipTemplate(clipTemplate,
                 {
                     {"%%clipinoutpoints%%", inOutPoints},
                     {"%%clipmarkers%%", clipMarkers(clip)},
                     {"%%clipgoodshot%%", yesNo(goodShot)},
                     {"%%cliplognote%%", xmlEscaped(logNote)},
                     {"%%clipdisplayname%%", xmlEscaped(displayName)},
                     {"%%clipnamewithextension%%", xmlEscaped(fileName)},
                     {"%%clipfileid%%", xmlEscaped(fileName + std::to_string(fileID))},
                     {"%%clipduration%%", std::to_string(clipMetadataValue(*metadata, "Duration").integerValue())},
                     {"%%clipntsc%%", yesNo(picture.ntsc)},
                     {"%%cliptimebase%%", std::to_string(picture.timebase)},
                     {"%%clippixelaspectratio%%", picture.pixelAspectRatio},
                     {"%%clippathurl%%", xmlEscaped(url)},
                     {"%%clipwidth%%", std::to_string(picture.width)},
                     {"%%clipheight%%", std::to_string(picture.height)},
                     {"%%clipanamorphic%%", yesNo(picture.anamorphic)},
                     {"%%clipstarttimecode%%", std::to_string(clipMetadataValue(*metadata, "StartTimecode").integerValue())},
                     {"%%clipdropframe%%", clipMetadataValue(*metadata, "IsDropFrame").boolValue() ? "DF" : "NDF"},
                     {"%%clipfielddominance%%", picture.fieldDominance},
                     {"%%clipaudiosamplerate%%", "48000"},
                     {"%%clipaudiosampledepth%%", std::to_string(clipMetadataValue(*metadata, "QuantizationBits").integerValue())},
                     {"%%clipaudiochannelcount%%", std::to_string(audioChannelCount)},
                 });
    text += "</xmeml>\n";

    // Parsing doubles as a check that the filled template is well-formed; a broken one throws
    // here, before anything is written to disk.
    std::unique_ptr<Foundation::XMLDocument> const document = Foundation::XMLDocument::parse(text);
    if (!document)
        Foundation::throwString("Couldn't format the Final Cut Pro metadata XML");
    std::string const formatted = document->formattedXMLString();
    if (formatted.empty())
        Foundation::throwString("Couldn't convert Final Cut Pro metadata XML to UTF-8");
    return Foundation::Data(formatted.begin(), formatted.end());
}

int LumoFinalCutProIntegration::sendClipToFinalCutPro(std::string const& file, LumoMediaObject& clip,
                                                      LumoInOutMarker const* selection,
                                                      std::optional<std::string> const& projectName,
                                                      std::int64_t clipHandlesInFrames,
                                                      std::int64_t audioChannelCount,
                                                      std::optional<std::string> const& applicationPath)
{
    // Comes first so that an exception leaves no scratch file and uses up no scratch number.
    Foundation::Data const document =
        generateFinalCutProMetadata(file, clip, selection, projectName, clipHandlesInFrames, audioChannelCount);
    int number = 0;
    {
        std::lock_guard lock(handOffCounters().mutex);
        // Taken under the lock and advanced before the write, so two sends never share a name
        // within a run unless the counters are reset; a failed write still uses its number.
        number = handOffCounters().scratchFile++;
    }
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    std::string const name = "clip" + std::to_string(number) + ".xml";
    std::optional<std::string> const scratch = defaults.scratchDirectory();
    std::string const path = PathStrings::appendingPathComponent(scratch.value_or(""), name);
    // Without a scratch directory the test stops before any write, so no file lands in the current
    // directory. No system call has failed then, hence ENOENT in place of errno.
    if (!scratch || !Foundation::replaceFile(path, document, path + ".new"))
        Foundation::throwString("Couldn't write '" + path + "': " + std::strerror(scratch ? errno : ENOENT));
    if (defaults.dumpFinalCutProImportFile())
        writeEditorDesktopCopy(document);
    int const status = openFileInFinalCutPro(path, applicationPath);
    if (status != 0)
        Foundation::log("Failed to send clip to Final Cut Pro: %d", status);
    return status;
}

int LumoFinalCutProIntegration::openClipInFinalCutPro(std::string const& file)
{
    // The path of a running copy is preferred, so that the file goes to the editor already open.
    // With none running, or none with a path, openFileInFinalCutPro looks for an installed one.
    std::optional<std::string> running;
    if (std::optional<Dictionary> const application = locateFinalCutProProcess())
        running = LumoFinalCutProIntegrationCategory::applicationPath(*application);
    int const status = openFileInFinalCutPro(file, running);
    if (status != 0)
        Foundation::log("Failed to open clip with Final Cut Pro: %d", status);
    return status;
}

int LumoFinalCutProIntegration::openFileInFinalCutPro(std::string const& file,
                                                      std::optional<std::string> const& applicationPath)
{
    // A path from the caller is used as given; the search by name and bundle identifier runs only
    // without one. Finding no application is returned as a status, not thrown, and the callers log
    // it.
    std::optional<std::string> const application =
        applicationPath ? applicationPath
                        : LumoApplicationLocator::locateApplicationWithName(EditorApplicationName, EditorBundleID);
    if (!application)
        return Foundation::Workspace::kApplicationNotFoundError;
    return Foundation::Workspace::openFile(file, *application);
}

std::optional<Dictionary> LumoFinalCutProIntegration::locateFinalCutProProcess()
{
    // The first match wins and is returned as a copy, so it does not depend on the list.
    for (Dictionary const& application : Foundation::Workspace::runningApplications())
        if (asciiLowercased(LumoFinalCutProIntegrationCategory::applicationBundleID(application).value_or("")) ==
            EditorBundleID)
            return application;
    return std::nullopt;
}

void LumoFinalCutProIntegration::setTemplateBundle(std::shared_ptr<Foundation::Bundle const> bundle)
{
    // Passing null goes back to the main bundle. A document being built keeps the bundle it has
    // already picked up.
    std::lock_guard lock(handOffCounters().mutex);
    handOffCounters().bundle = std::move(bundle);
}

void LumoFinalCutProIntegration::resetCounters()
{
    // The template bundle is kept. After a reset the names start again at clip0.xml, so later
    // sends replace the earlier scratch files.
    std::lock_guard lock(handOffCounters().mutex);
    handOffCounters().scratchFile = 0;
    handOffCounters().fileID = 1;
}

namespace LumoFinalCutProIntegrationCategory {

std::optional<Dictionary> metadataForFinalCutProIntegration(LumoMediaObject const& clip)
{
    // A card take spans several clips: the first one's picture and sound
    // values, its own length and timecodes.
    if (auto const* take = dynamic_cast<LumoKlobTakeMedia const*>(&clip))
        return const_cast<LumoKlobTakeMedia*>(take)->metadataForFinalCutProIntegration();
    return clip.metadata();
}

std::optional<std::string> applicationPath(Dictionary const& application)
{
    Value const& value = Foundation::valueForKey(application, Foundation::Workspace::kApplicationPathKey);
    // An entry without a path string gives none, which sends openFileInFinalCutPro to its own
    // search.
    return value.is<std::string>() ? std::optional(value.as<std::string>()) : std::nullopt;
}

std::optional<std::string> applicationBundleID(Dictionary const& application)
{
    Value const& value = Foundation::valueForKey(application, Foundation::Workspace::kApplicationBundleIdentifierKey);
    // None is turned into empty text by the process search, so an application without an
    // identifier is passed over.
    return value.is<std::string>() ? std::optional(value.as<std::string>()) : std::nullopt;
}

} // namespace LumoFinalCutProIntegrationCategory
