// One export request as the server keeps it: the request's keys, checked
// on arrival, and what the server adds while it works on it. Requests come
// from other processes, so every value is checked before anything uses it,
// and what a request names never leads outside the folder it is written to.
//
// Also here, Qt-free: the choice of the output file, the retry alert's
// message, and which movies the server may delete.
#pragma once

#include "Foundation/Exception.h"
#include "Export/PartialClipFile.h"
#include "Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the server asks of the machine; each has a default that asks the
// real one (defaults, mount table).
struct LumoExportSite {
    // The "ExportDestination" default of the server's domain.
    std::function<std::optional<std::string>()> defaultDestination;
    // The mount points of the mounted removable disc file-system volumes, in
    // the mount table's order.
    std::function<std::vector<std::string>()> glimmerVolumes;
    // Whether the path lies on a disc file-system volume, and its mount point.
    std::function<bool(std::string const&)> isGlimmer;
    std::function<std::optional<std::string>(std::string const&)> mountPoint;
    // The machine's own answers.
    static LumoExportSite system();
};

struct LumoExportWorkItem {
    enum class State { Unprocessed, Busy, Complete };

    // From the request.
    std::string movie;
    std::string destination;
    std::optional<std::string> name;
    std::optional<std::string> frontPanel;
    bool useCustomFilename = false;
    // MovieSource::Anamorphic.
    int anamorphic = 2;
    bool dontdeletemovie = false;

    // Set by the server.
    long ID = 0;
    std::string nameDisplay;
    std::string destinationDisplay;
    // Whether the destination lies on a disc volume (its Clip folder is the
    // output's folder), as last found.
    bool onDisc = false;
    // Guarded by the queue's lock: the worker marks an item busy.
    State state = State::Unprocessed;
    // The progress text, or the reason of the failure that ended the run.
    std::string status;
    std::optional<Foundation::Exception> failure;
    // The MXF file's name, as chosen when the run starts and as taken when
    // it is complete; empty until a name was chosen. Nothing is at that
    // name until the clip is complete: it is written as a partial file.
    std::string mxf;
};

// The request checked and made a work item (ID 0), or a Foundation::Exception
// with the refusal's name and reason. The movie and the destination are
// looked at on disk; nothing is changed.
LumoExportWorkItem exportWorkItemFromRequest(Foundation::Dictionary const& request, LumoExportSite const& site);

// The destination as the table shows it: a disc by the last component of its
// mount point, anything else with the home folder as "~".
std::string exportDestinationDisplay(std::string const& destination, LumoExportSite const& site);

// The output of the item: the clip's name chosen (a numbered name in the
// disc's Clip folder, or the clip's name in the destination folder, never
// one that is taken) and its partial file made beside it, in the folder
// opened once without following a link (PartialClipFile). Sets the item's
// onDisc. The descriptor is -1 when the folder or the file could not be
// made: the run then fails as it does for any output it cannot open.
// Raises "Export Failed" when no name can be used.
struct LumoExportOutput {
    std::string path;
    int descriptor = -1;
    std::shared_ptr<PartialClipFile> file;
    // The file name asked for in a folder; none for a numbered clip.
    std::optional<std::string> fileName;
};
LumoExportOutput createExportOutput(LumoExportWorkItem& item, LumoExportSite const& site);
// Names the complete clip: the chosen name, or when another file took it
// meanwhile the next free one by the same rules; never replaces a file.
// Answers the clip's path; raises "Export Failed" when it cannot be named.
std::string placeExportOutput(LumoExportOutput& output);

// Whether the item failed over its movie (the check refused what the movie
// is), which no second run can change.
bool exportFailedOverItsMovie(LumoExportWorkItem const& item);

// The text of the alert that offers to try a failed item again: what to
// check on the disc or volume, or for a run that failed over its movie
// (the failure's user information names it) that the file is not a movie
// this system exports; then the failure's reason.
std::string exportFailureMessage(LumoExportWorkItem const& item);

// The folder whose movies the server may delete: the converter's
// "ExportDirectory", read now.
std::string exportIntermediateFolder();
// Deletes the movie when it is a regular file (not a link) whose real path
// lies inside the folder; otherwise keeps it and logs so. Answers whether it
// was deleted.
bool deleteExportedMovie(std::string const& movie, std::string const& intermediateFolder);

// The work count as the badge shows it: "" for none, the number below 1000,
// else the infinity sign.
std::string exportBadgeText(long count);
