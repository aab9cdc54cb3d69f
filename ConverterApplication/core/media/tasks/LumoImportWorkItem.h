// Importing a clip: writing it as a QuickTime movie into the user's import
// folder. The shell chooses the folder, the file name below it, the sound
// channels, the handles and the selection; the item converts the clip into
// a placeholder beside the final name ("InProgress-<item id>-<name>"), which
// the shell renames when the item has finished, while it reports timecode,
// speed and progress. Three forms: the full-resolution conversion, the
// conversion of the clip's proxy into an MPEG-4 movie, and the offline
// real-time movie that an outside tool makes from the cached proxy.
//
// The file name comes from clip titles and medium names: the paths refuse
// one that would leave the import folder.
#pragma once

#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "ConverterApplication/core/media/tasks/MXFConversionTimer.h"
#include "ConverterLibrary/LumoConversionDelegate.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LumoConverter;
class LumoSubclip;
class LumoTimecodeTrackBuilder;
class PaldMXF;

class LumoImportWorkItem : public LumoWorkItem, public LumoConversionDelegate, public LumoTimecodeGenerator {
    LUMO_WORK_ITEM_CLASS(LumoImportWorkItem, LumoWorkItem)
public:
    explicit LumoImportWorkItem(std::shared_ptr<LumoMediaObject> clip);
    ~LumoImportWorkItem() override;

    // Installs the converter with this item as its delegate and timecode
    // generator.
    std::shared_ptr<LumoConverter> const& converter() const { return converter_; }
    void setConverter(std::shared_ptr<LumoConverter> converter);

    // Raises "You have no write access to '%@'" with the path's folder when
    // that folder cannot be written.
    static void checkWritePermissions(std::string const& path);

    // --- what the shell sets ---------------------------------------------------------
    std::shared_ptr<LumoSubclip> const& selection() const { return selection_; }
    void setSelection(std::shared_ptr<LumoSubclip> selection) { selection_ = std::move(selection); }
    std::optional<std::string> const& projectName() const { return projectName_; }
    void setProjectName(std::optional<std::string> name) { projectName_ = std::move(name); }
    // The destination folder and the movie's path below it (sub-folders
    // allowed, no leading "/").
    std::optional<std::string> const& importDirectory() const { return importDirectory_; }
    void setImportDirectory(std::optional<std::string> folder) { importDirectory_ = std::move(folder); }
    std::optional<std::string> const& importedFilePath() const { return importedFilePath_; }
    void setImportedFilePath(std::optional<std::string> path) { importedFilePath_ = std::move(path); }
    float clipHandlesInSeconds() const { return clipHandlesInSeconds_; }
    void setClipHandlesInSeconds(float seconds) { clipHandlesInSeconds_ = seconds; }
    // Derived from the seconds when the conversion starts.
    std::uint32_t clipHandlesInFrames() const { return clipHandlesInFrames_; }
    void setClipHandlesInFrames(std::uint32_t frames) { clipHandlesInFrames_ = frames; }
    // 1 full resolution, 2 MPEG-4 proxy, 3 offline real-time; 0 unset.
    std::int32_t importFormat() const { return importFormat_; }
    void setImportFormat(std::int32_t format) { importFormat_ = format; }
    // Bit i set: sound channel i is imported; every channel at first.
    std::uint32_t audioBitmap() const { return audioBitmap_; }
    void setAudioBitmap(std::uint32_t bitmap) { audioBitmap_ = bitmap; }
    // The channels the movie gets, known once the conversion starts.
    std::int32_t audioChannelCount() const { return audioChannelCount_; }
    // Whether the conversion ended well and was not cancelled.
    bool success() const { return success_; }
    // Whether the placeholder at the placeholder path is this item's: made
    // for it when its destination was chosen, or written by its conversion.
    // Only such a placeholder is ever removed by the item.
    bool ownsPlaceholder() const { return ownsPlaceholder_; }
    void setOwnsPlaceholder(bool owns) { ownsPlaceholder_ = owns; }

    // --- paths -----------------------------------------------------------------------
    // The folder joined with the file name. Raise "-absoluteImportedFilePath
    // called before import path was set" (or the placeholder's own text)
    // before both are set, and "Invalid import file name '%@'" for a name
    // with a leading "/" or an empty, "." or ".." component.
    std::string absoluteImportedFilePath() const;
    // The same folder, the last component prefixed by "InProgress-", the
    // item's identifier and "-".
    std::string importedFilePlaceholderPath() const;

    // --- progress --------------------------------------------------------------------
    // "hh:mm:ss:ff" of the last edit unit, with " (x<speed>)" once the timer
    // measures one; under the item's own lock.
    std::string timecodeStatus() const;
    void setTimecodeStatus(std::string status);
    // "<in> - <out>" of the selection, or "Importing clip"; then ": " and
    // the timecode status when there is one.
    std::optional<std::string> workItemDescription() const override;
    // The seconds of the conversion timer's clock (tests); a steady clock
    // by default.
    void setTimerClock(MXFConversionTimer::Clock clock) { timerClock_ = std::move(clock); }

    // --- the converter's delegate and timecode generator -----------------------------
    // Before each edit unit: the timer's tick and the timecode status; a
    // cancelled item stops the converter, which then removes its movie.
    bool willProcessFrame(std::uint64_t frame, std::uint64_t of,
                          std::shared_ptr<PaldMXFTimecode> const& timecode) override;
    void didProcessFrame(std::uint64_t frame, std::uint64_t of) override;
    void didAddMediaReferences(int) override {}
    using LumoWorkItem::cancelled;
    bool cancelled() override { return LumoWorkItem::cancelled(); }
    // From the clip's non-real-time LTC change table at the clip's rate
    // (nothing for every frame at a rate that is no movie format, and for a
    // clip without a table).
    std::shared_ptr<PaldMXFTimecode> timecodeForFrame(std::uint64_t frame, LumoConverter& converter) override;

    // The clip's readers.
    virtual std::vector<std::shared_ptr<PaldMXF>> clipImporters();
    // Gives the converter the clip's non-real-time document with the user's
    // edits, read on the main thread while this one waits.
    void setEditedNonRealtime();

protected:
    void createTimer(float editRate);
    void setAudioChannelCount(std::int32_t count) { audioChannelCount_ = count; }
    void setSuccess(bool success) { success_ = success; }

private:
    std::string placeholderOf(std::string const& absolute) const;

    std::unique_ptr<MXFConversionTimer> timer_;
    MXFConversionTimer::Clock timerClock_;
    std::shared_ptr<LumoConverter> converter_;
    mutable std::mutex statusMutex_;
    std::string timecodeStatus_;
    std::optional<std::string> projectName_;
    std::optional<std::string> importDirectory_;
    std::optional<std::string> importedFilePath_;
    std::shared_ptr<LumoSubclip> selection_;
    std::uint32_t clipHandlesInFrames_ = 0;
    float clipHandlesInSeconds_ = 0;
    std::int32_t audioChannelCount_ = 0;
    std::int32_t importFormat_ = 0;
    std::uint32_t audioBitmap_ = 0xFFFFFFFFu;
    std::unique_ptr<LumoTimecodeTrackBuilder> timecodeBuilder_;
    bool timecodeBuilderMade_ = false;
    bool success_ = false;
    bool ownsPlaceholder_ = false;
};

// The clip converted at full resolution into the placeholder.
class LumoFullResConversionWorkItem : public LumoImportWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoFullResConversionWorkItem, LumoImportWorkItem)
public:
    using LumoImportWorkItem::LumoImportWorkItem;
    // Removes its placeholder unless the conversion succeeded.
    ~LumoFullResConversionWorkItem() override;
    static std::shared_ptr<LumoFullResConversionWorkItem> workItemWithFile(std::shared_ptr<LumoMediaObject> clip);

    // Nothing when cancelled, without a source that is available, a file
    // name or a format. Raises "There is no codec in the system capable of
    // handling the file '%@'" (full resolution of a clip that is not
    // supported), "The file '%@' is currently unsupported" (no converter),
    // the converter's own exception or "Import failed with error %d"; the
    // clip's status is then 3 and the placeholder gone. A cancel removes
    // the placeholder, sets status 0 and raises nothing.
    void perform() override;
};

// The clip's proxy (or the clip, when it is a proxy) converted into an
// MPEG-4 movie.
class LumoMPEG4ProxyConversionWorkItem : public LumoFullResConversionWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoMPEG4ProxyConversionWorkItem, LumoFullResConversionWorkItem)
public:
    using LumoFullResConversionWorkItem::LumoFullResConversionWorkItem;
    static std::shared_ptr<LumoMPEG4ProxyConversionWorkItem> workItemWithFile(std::shared_ptr<LumoMediaObject> clip);

    // Raises "Attempted to import a clip which has no path".
    virtual std::string importFilePath() const;
    // One reader the clip's source opens for importFilePath.
    std::vector<std::shared_ptr<PaldMXF>> clipImporters() override;
};

// The cached proxy of the clip's UMID; no import format makes it.
class LumoCachedMPEG4ProxyConversionWorkItem : public LumoMPEG4ProxyConversionWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoCachedMPEG4ProxyConversionWorkItem, LumoMPEG4ProxyConversionWorkItem)
public:
    using LumoMPEG4ProxyConversionWorkItem::LumoMPEG4ProxyConversionWorkItem;
    static std::shared_ptr<LumoCachedMPEG4ProxyConversionWorkItem> workItemWithFile(
        std::shared_ptr<LumoMediaObject> clip);
    std::string importFilePath() const override;
    // Raises "-[LumoCachedMPEG4ProxyConversionWorkItem perform] is not
    // implemented".
    void perform() override;
};

// The outside tool "offlinert" makes the movie from the clip's cached proxy:
// its arguments are the proxy, the placeholder, "-anamorphic" for a 16:9
// clip and "-ntsc" at the NTSC rates; its lines "progress:<percent>" are the
// item's progress; exit status 0 leaves the movie at the placeholder.
class LumoOfflineRTImportWorkItem : public LumoImportWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoOfflineRTImportWorkItem, LumoImportWorkItem)
public:
    using LumoImportWorkItem::LumoImportWorkItem;
    static std::shared_ptr<LumoOfflineRTImportWorkItem> workItemWithFile(std::shared_ptr<LumoMediaObject> clip);

    // "SharedSupport/offlinert" in the main bundle's folder.
    virtual std::string pathToImportTool() const;
    // The clip's status ends 2 after exit status 0, 3 after a failure, 0
    // after a cancel (the tool terminated, nothing raised). Raises for no
    // UMID, no cached proxy, a selection, a tool that is not installed,
    // and "Import task completed with result code '%d'".
    void perform() override;
    bool indeterminate() const override { return false; }
};

// The progress the tool's output gives, read line by line however the
// output arrives in chunks.
class LumoOfflineRTProgressReader {
public:
    // The percent of the last whole line "progress:<number>" that the chunk
    // ends (with what came before it); nothing when no such line ended.
    // A line longer than 4096 bytes is dropped.
    std::optional<float> addChunk(std::string const& chunk);
    // The last line, when the output ended without a line end.
    std::optional<float> finish();

private:
    std::optional<float> lineProgress(std::string const& line) const;
    bool overlong_ = false;
    std::string partial_;
};
