// Handing an imported movie to the editing application: the interchange
// document (xmeml version 2) that describes the movie as one clip, built
// from the clip template among the application's resources; writing it to
// the scratch folder and opening it, or the movie itself, with the editing
// application; finding that application among the running ones. There is
// no such application here unless a path to one is given: the workspace
// lists no running applications and the locator finds none installed, so
// sending and opening answer kApplicationNotFoundError and log it.
#pragma once

#include "Foundation/Data.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LumoInOutMarker;
class LumoMediaObject;
namespace Foundation {
class Bundle;
}

class LumoFinalCutProIntegration {
public:
    // The document: the prologue (import options naming the project), the
    // filled template and the closing tag, pretty-printed as UTF-8. In and
    // out points are written only for a selection with handles of a frame
    // or more. Raises "Couldn't convert file path to url" (an empty path),
    // "Missing clip template", "No metadata for converted file" and
    // "Couldn't format the Final Cut Pro metadata XML" (what the clip's
    // texts make is no XML).
    static Foundation::Data generateFinalCutProMetadata(std::string const& file, LumoMediaObject& clip,
                                                        LumoInOutMarker const* selection,
                                                        std::optional<std::string> const& projectName,
                                                        std::int64_t clipHandlesInFrames,
                                                        std::int64_t audioChannelCount);
    // Writes the document to "clip<n>.xml" in the scratch folder (n counts
    // from 0 in a run), and, with the defaults' dumpFinalCutProImportFile,
    // a copy to the desktop folder under the first free one of
    // "com.vorn.quel.fcpimport.xml", "com.vorn.quel.fcpimport.1.xml", ...
    // (a failed copy is ignored); then opens the scratch file with the
    // application. Raises what building raises, and "Couldn't write '%s':
    // <reason>" when the scratch file cannot be written. Answers the
    // opening's status, logged when it is not 0.
    static int sendClipToFinalCutPro(std::string const& file, LumoMediaObject& clip, LumoInOutMarker const* selection,
                                     std::optional<std::string> const& projectName, std::int64_t clipHandlesInFrames,
                                     std::int64_t audioChannelCount,
                                     std::optional<std::string> const& applicationPath);
    // Opens the movie with the running application, else with the installed
    // one; a status that is not 0 is logged.
    static int openClipInFinalCutPro(std::string const& file);
    // Opens the file with the application at the path, or, without one,
    // with the installed application the locator finds:
    // kApplicationNotFoundError when there is none.
    static int openFileInFinalCutPro(std::string const& file, std::optional<std::string> const& applicationPath);
    // The first running application whose bundle identifier is the editing
    // application's, ignoring case.
    static std::optional<Foundation::Dictionary> locateFinalCutProProcess();

    // The bundle the template is read from; null: the main bundle (tests).
    static void setTemplateBundle(std::shared_ptr<Foundation::Bundle const> bundle);
    // The counters of a new run: the next scratch file is "clip0.xml", the
    // next file id ends in 1 (tests).
    static void resetCounters();
};

// What the hand-off reads of clips and of running-application entries.
namespace LumoFinalCutProIntegrationCategory {

// The clip's metadata, for every kind of clip there is so far.
std::optional<Foundation::Dictionary> metadataForFinalCutProIntegration(LumoMediaObject const& clip);
// "NSApplicationPath" and "NSApplicationBundleIdentifier" when they are texts.
std::optional<std::string> applicationPath(Foundation::Dictionary const& application);
std::optional<std::string> applicationBundleID(Foundation::Dictionary const& application);

} // namespace LumoFinalCutProIntegrationCategory
