/*
 * Finds or builds the clip object for one file, applies the requested edit and prints the result.
 * A file under a listed source is handled through that source's own clip. Any other file gets a
 * temporary one-file source over its folder, with its IDs looked up or created in the catalogue.
 * Both ways end in the same edit step, which needs the clip's UMID ID, because the printed values
 * come from a second clip object that is given only the file and that ID.
 */
#include "ConverterApplication/tools/commands/LumoClipCommand.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/media/sources/LumoSingleFileSource.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/tools/commands/LumoSourcesCommand.h"
#include "Foundation/PathStrings.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace LumoClipCommand {

namespace {

// A missing value and one that is not a string both print as "(none)".
std::string text(std::optional<Foundation::Value> const& value)
{
    return value && value->is<std::string>() ? value->as<std::string>() : std::string("(none)");
}

// Saves until nothing is left to save: the first commit of a merged
// package, then the edits made since.
void save(LumoMediaObject& clip)
{
    // Each round tests the clip again, so a clip with nothing to save is not written, and the
    // limit of two ends the loop even if a flag stays set.
    for (int round = 0; round < 2; ++round)
        if (clip.metadataNeedsFirstCommit() || clip.displayMetadata().hasUnsavedChanges())
            clip.savePropertiesToDatabase();
}

} // namespace

int run(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.empty())
        return 2;
    std::optional<std::string> title;
    bool revert = false;
    // args[0] is the file. A --title in last place has no value and falls through to the usage
    // answer; with a repeated --title the last one wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view const option = args[i];
        if (option == "--title" && i + 1 < args.size())
            title = args[++i];
        else if (option == "--revert")
            revert = true;
        else
            return 2;
    }
    // Made absolute and normalised because the path is matched against listed sources and later
    // cut at its folder: "x/../a.mxf" run in /v becomes "/v/a.mxf".
    std::string const file = std::filesystem::absolute(args[0]).lexically_normal().string();
    // The edit, saved, and what a clip made afresh reads back from the
    // catalogue.
    auto const edit = [&](LumoMediaObject& clip, std::int64_t umidID) {
        LumoClipDisplayMetadata& metadata = clip.displayMetadata();
        if (title) {
            std::optional<Foundation::Value> value = Foundation::Value(*title);
            Foundation::Error error;
            // Validation gets a pointer to the value, and that same value is set afterwards, so a
            // change made by validation is kept. A refused title returns before it is set or
            // saved.
            if (!metadata.validateValue(&value, "clipTitle", &error)) {
                std::fprintf(err, "skiffa-core: %s\n%s\n",
                             text(Foundation::valueForKey(error.userInfo, kLumoLocalizedDescriptionKey)).c_str(),
                             text(Foundation::valueForKey(error.userInfo, kLumoLocalizedRecoverySuggestionKey)).c_str());
                return 1;
            }
            metadata.setValue(value, "clipTitle");
        }
        // With both options given, the revert comes after the new title has been set.
        if (revert)
            clip.revertDisplayMetadata();
        save(clip);
        // The fresh object never saw the edit, so its title shows what was stored. Only the file
        // ID is taken from the edited clip.
        auto const fresh = std::make_shared<LumoMediaObject>(file);
        fresh->setUmidID(umidID);
        std::fprintf(out, "fileID: %u\nname: %s\ntitle: %s\nduration: %s\nCHANGED: %d\n", clip.transientFileID(),
                     fresh->displayName().c_str(), text(fresh->displayMetadata().valueForKey("clipTitle")).c_str(),
                     fresh->displayDuration().value_or("(none)").c_str(), fresh->hasMetadataEdits() ? 1 : 0);
        return 0;
    };
    try {
        std::optional<std::string> const location = LumoDefaults::sharedDefaults().persistentDatabaseLocation();
        if (!location) {
            std::fprintf(err, "skiffa-core: no catalogue location\n");
            return 1;
        }
        LumoDatabase::setDatabaseLocation(*location);
        LumoDatabase& db = LumoDatabase::sharedDatabase();

        // A file of a listed source is that source's clip.
        if (std::optional<int> const listed = LumoSourcesCommand::withListedFile(
                file, err, [&](MXFFileSource& source, LumoMediaObject& clip) {
                    // The file is read only if metadata is missing and its source is available;
                    // otherwise the clip keeps what it has.
                    if (clip.hasIncompleteMetadata() && source.isAvailable())
                        clip.mergeMetadataPackage(clip.fetchClipMetadata());
                    std::optional<std::string> const umid = clip.umidString();
                    if (!umid || umid->empty()) {
                        std::fprintf(err, "skiffa-core: %s: the clip has no UMID\n", file.c_str());
                        return 1;
                    }
                    // Zero stands for an ID not yet set; edit() needs the real one for its fresh
                    // clip.
                    if (clip.umidID() == 0)
                        clip.setUmidID(db.umidIDForUMID(*umid));
                    return edit(clip, clip.umidID());
                }))
            return *listed;

        // A one-file source over the file's folder.
        std::string const folder = PathStrings::deletingLastPathComponent(file);
        LumoSingleFileSource source(folder);
        // Set before the lookup below, which compares rows with this ID, and before a new row is
        // created under it.
        source.setPersistentSourceID(db.uniqueIDForDiscID(folder, 2));
        auto const clip = std::make_shared<LumoMediaObject>(file);
        source.addClip(clip);
        // With the folder "/v/clips", "/v/clips/a.mxf" leaves "/a.mxf", slash included.
        clip->setRelativePath(file.substr(folder.size()));

        // Known to the catalogue: restored from it lazily; else read and merged.
        LumoMetadataPackage const package = clip->fetchClipMetadata();
        std::optional<std::string> const umid =
            package.mxfMetadata ? PaldMXFUserMetadataAccessors::umidString(*package.mxfMetadata) : std::nullopt;
        if (!umid || umid->empty()) {
            std::fprintf(err, "skiffa-core: %s: the clip has no UMID\n", file.c_str());
            return 1;
        }
        std::optional<std::int64_t> mediaID;
        // Rows of other sources can share the UMID, so only one with this folder's source ID
        // counts; if several match, the last is taken.
        if (LumoDatabaseRows const rows = db.mediaInfoForUMID(*umid))
            for (LumoDatabaseRow const& row : *rows)
                if (Foundation::valueForKey(row, "DISCID").integerValue() == source.persistentSourceID())
                    mediaID = Foundation::valueForKey(row, "ID").integerValue();
        std::int64_t const umidID = db.umidIDForUMID(*umid);
        // Both the clip's row and its metadata must exist. A row without metadata takes the other
        // branch, where the package is merged but the row's ID is used again.
        if (mediaID && db.mediaMetadataForUMIDID(umidID)) {
            clip->setPersistentMediaID(*mediaID);
            clip->setUmidID(umidID);
            clip->refreshFileProperties();
        } else {
            clip->refreshFileProperties();
            clip->mergeMetadataPackage(package);
            // A new row is created only when no ID was found or it is 0. Both IDs are set before
            // edit() saves the merged package.
            clip->setPersistentMediaID(mediaID.value_or(0) != 0
                                           ? *mediaID
                                           : db.createMediaInfoWithPath(clip->relativePath(), *umid, "",
                                                                        source.persistentSourceID(), 0));
            clip->setUmidID(umidID);
        }
        return edit(*clip, umidID);
    } catch (std::exception const& failure) {
        std::fprintf(err, "skiffa-core: %s: %s\n", file.c_str(), failure.what());
    }
    return 1;
}

} // namespace LumoClipCommand
