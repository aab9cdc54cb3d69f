// What happens when an import work item has finished, on the main thread:
// the placeholder is removed after a cancel or a failure; otherwise the
// movie moves to its final name without ever replacing another movie
// ("<name>_<n>" when that name was taken meanwhile, unless files are
// overwritten), its media are pointed at the final file, its timecode track
// is shown when the defaults ask, the interchange document for the editing
// application is written beside it, and the clip is sent to that
// application or the movie opened with the chosen preview tool.
#pragma once

#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class LumoAppDelegateServices;
class LumoCommandLauncher;
class LumoImportWorkItem;
namespace QuickTime {
struct MovieRecord;
}

class LumoImportActionsCategory {
public:
    // What the completion does, from the defaults unless given.
    struct CompletionSettings {
        bool overwriteFiles = false;
        bool makeImportedTimecodeTrackVisible = false;
        bool createFinalCutProXML = false;
        bool sendFilesToFinalCutPro = false;
        bool openOutputFile = false;
        // A like-pattern matched against the user's preview tools' names.
        std::string previewApplication = "Final Cut Pro";
        // The user's preview tools: dictionaries of "name" and "path".
        Foundation::Array userPreviewApplications;
        static CompletionSettings fromDefaults();
    };

    // Without services the movie is revealed by opening its folder; without
    // settings they are read from the defaults at each completion.
    explicit LumoImportActionsCategory(LumoAppDelegateServices* services = nullptr,
                                       std::optional<CompletionSettings> settings = std::nullopt);
    // The launcher of preview tools; the shared one by default.
    void setCommandLauncher(std::shared_ptr<LumoCommandLauncher> launcher) { launcher_ = std::move(launcher); }

    // Answers the movie's final path (empty after a cancel or a failure).
    // Raises "Failed to rename the imported clip at "%@"" when the move
    // fails (the movie stays under its placeholder name), what building the
    // document raises, the reason a document cannot be written, the
    // editing application's absence or failure when sending, and a preview
    // tool's launch failure; the movie is not changed when it does not open.
    std::string runImportCompletionActionsForWorkItem(LumoImportWorkItem& item);

    // --- the steps --------------------------------------------------------------------
    // Removes that name only: a link there goes, never what it names.
    static void removePlaceholder(std::string const& placeholder);
    // Moves the placeholder to the final name and answers where it went.
    // Overwriting, in one step over whatever is there; otherwise never over
    // an existing name: the first free one of the name and "<name>_<n>"
    // (n from 1 up) before the extension, decided by the move itself.
    // Raises the rename text when the move fails.
    static std::string moveIntoPlace(std::string const& placeholder, std::string const& finalPath, bool overwrite);
    // The movie's file with the movie atom written anew at its end and the old
    // one made free space, so that the samples stay where they are; false
    // (the file as it was) when the file holds no movie atom or a write fails.
    static bool updateMovieFileInPlace(QuickTime::MovieRecord* movie, std::string const& path);
    // Sends the finished movie to the running editing application.
    void sendToEditingApplication(LumoImportWorkItem& item, std::string const& finalPath);
    // Opens the movie with the preview application the settings name: the
    // first user tool whose name matches, else the file manager ("Finder"),
    // the editing application ("Final Cut Pro") or the application of that
    // name.
    void openOutputFile(std::string const& finalPath, CompletionSettings const& settings);

private:
    LumoAppDelegateServices* services_;
    std::optional<CompletionSettings> settings_;
    std::shared_ptr<LumoCommandLauncher> launcher_;
};
