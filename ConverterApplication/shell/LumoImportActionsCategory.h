// What happens when an import work item has finished, on the main thread:
// the placeholder is removed after a cancel or a failure; otherwise the
// movie moves to its final name ("<name>_<n>" when that is taken meanwhile
// and files are not overwritten), its media are pointed at the final file,
// its timecode track is shown when the defaults ask, and the interchange
// document for the editing application is written beside it. (Sending the
// clip to that application and opening the movie come with the import
// actions themselves.)
#pragma once

#include <string>

class LumoImportWorkItem;
namespace QuickTime {
struct MovieRecord;
}

namespace LumoImportActionsCategory {

// What the completion does, from the defaults unless given.
struct CompletionSettings {
    bool overwriteFiles = false;
    bool makeImportedTimecodeTrackVisible = false;
    bool createFinalCutProXML = false;
    static CompletionSettings fromDefaults();
};

// Answers the movie's final path (empty after a cancel or a failure).
// Raises "Failed to rename the imported clip at "%@"" when the move fails,
// what building the document raises, and the reason a document cannot be
// written; the movie is not changed when it does not open.
std::string runImportCompletionActionsForWorkItem(LumoImportWorkItem& item);
std::string runImportCompletionActionsForWorkItem(LumoImportWorkItem& item, CompletionSettings const& settings);

// The movie's file with the movie atom written anew at its end and the old
// one made free space, so that the samples stay where they are; false
// (the file as it was) when the file holds no movie atom or a write fails.
bool updateMovieFileInPlace(QuickTime::MovieRecord* movie, std::string const& path);

} // namespace LumoImportActionsCategory
