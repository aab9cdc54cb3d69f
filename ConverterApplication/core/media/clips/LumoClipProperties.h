// What the user sets on a clip beside its metadata: its in/out points
// (subclips) with the whole-clip entry, the index the next new subclip
// takes, which of four sound channel pairs play, and the sound balance. The
// properties apply the sound settings to the clip's proxy movie, tell the
// clip when something changed (its source then saves them), read and write
// their catalogue record, and post the notifications that redraw the
// browser. Used on the main thread and, to save and restore, on the thread
// that runs the catalogue's transaction; no lock of their own.
#pragma once

#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/Observable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The clip that owns the properties.
class LumoClipPropertiesOwner {
public:
    virtual ~LumoClipPropertiesOwner() = default;
    virtual int channelCount() const = 0;
    virtual bool canEditSubclips() const = 0;
    virtual std::uint64_t subclipDisplayOrder(LumoSubclip const& subclip) const = 0;
    virtual std::uint32_t transientFileID() const = 0;
    // Null when not found.
    virtual LumoObject clipForProxyUMID(std::string const& umid) const = 0;
    virtual LumoObject clipForUMID(std::string const& umid) const = 0;
    // The entry spanning the whole clip; null while it cannot be made.
    virtual std::shared_ptr<LumoSubclip> wholeClipSelection() const = 0;
    virtual std::optional<std::string> umidString() const = 0;
    virtual void clipPropertiesWereChanged() = 0;
    // The clip as the subclips hold it (their "owner" and "clip").
    virtual LumoObject mediaObject() const = 0;
};

inline constexpr char kLumoClipPropertiesDisplayUpdateRequired[] = "kLumoClipPropertiesDisplayUpdateRequired";
inline constexpr char kLumoClipPropertiesInOutPointsEnabledStateChanged[] =
    "kLumoClipPropertiesInOutPointsEnabledStateChanged";

// The payloads of the two notifications.
struct LumoClipPropertiesDisplayUpdate {
    LumoClipPropertiesOwner* file;
    bool update;
};
struct LumoClipPropertiesEnabledStateChange {
    LumoClipPropertiesOwner* file;
};

class LumoClipProperties : public LumoSubclipOwner, public Foundation::Observable {
public:
    using Points = std::vector<std::shared_ptr<LumoSubclip>>;

    // The owner is not retained: it owns the properties.
    LumoClipProperties(LumoClipPropertiesOwner* owner, bool editable);

    LumoClipPropertiesOwner* owner() const { return owner_; }
    std::shared_ptr<LumoSubclip> wholeClipSelection() const { return wholeClipSelection_; }
    void setWholeClipSelection(std::shared_ptr<LumoSubclip> selection) { wholeClipSelection_ = std::move(selection); }
    std::int32_t nextSubclip() const { return nextSubclip_; }
    // Never negative; reports a change.
    void setNextSubclip(std::int32_t next);
    std::shared_ptr<QuickTime::QTMovie> const& proxyMovie() const { return proxyMovie_; }
    // Applies the sound settings to a new movie without reporting a change.
    void setProxyMovie(std::shared_ptr<QuickTime::QTMovie> movie);
    bool canEditInOutPoints() const;

    // In/out points. Reading puts the whole-clip entry into the list once
    // the owner can make it: enabled when the catalogue said so, else only
    // when it is alone.
    Points const& inOutPoints();
    void setInOutPoints(Points points);
    Points inOutPointsForDisplay();
    Points inOutPointsForSave() { return inOutPointsForDisplay(); }
    bool addInOutPoint(std::shared_ptr<LumoSubclip> const& point);
    void addInOutPoints(Points const& points);
    // The whole-clip entry is never removed.
    bool removeInOutPoint(std::shared_ptr<LumoSubclip> const& point);
    void replaceInOutPoint(std::shared_ptr<LumoSubclip> const& old, std::shared_ptr<LumoSubclip> const& replacement);
    void clearEditableInOutPoints();
    std::shared_ptr<LumoSubclip> lookupInOutPoint(LumoSubclip const& point) const;
    Points lookupEquivalentInOutPoints(LumoSubclip const& point) const;
    bool hasInOutPoints();
    bool hasInOutPointsInverse() { return !hasInOutPoints(); }
    bool hasEnabledInOutPoints() const;
    bool hasEditableInOutPoints() const;
    void subclipEnabledStateChanged() override;

    // Sound: pair k covers channels 2k and 2k+1.
    bool soundChannelEnabledAtIndex(int index) const;
    void setSoundChannelEnabledAtIndex(int index, bool enabled);
    std::int32_t soundChannelsBitmap() const { return soundChannelsBitmap_; }
    void setSoundChannelBitmap(std::int32_t bitmap);
    float soundChannelBalance() const { return soundChannelBalance_; }
    void setSoundChannelBalance(float balance);
    // The per-channel mask of the owner's channels that the pairs enable.
    std::uint32_t audioChannelMask() const;
    void syncSoundProperties(bool reportChange);
    void setDefaultSoundChannels();

    // Persistence.
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    // The flag clears when the catalogue's transaction commits; a save that
    // rolls back stays unsaved, for the source's timer to save again.
    void saveChangesToDatabase(bool useTransaction);
    void restoreClipPropertiesFromDatabase();
    void resetClipProperties();
    void clearClipProperties();
    void syncProperties();
    void enableBulkUpdateMode();
    void disableBulkUpdateMode();
    bool bulkUpdateMode() const { return bulkUpdateMode_; }

protected:
    std::span<KeyDependency const> keyDependencies() const override;

private:
    void registerForDatabaseUpdate();
    void postDisplayUpdate(bool update);
    void linkToOwner(LumoSubclip& point) const;

    LumoClipPropertiesOwner* const owner_;
    Points inOutPoints_;
    std::shared_ptr<LumoSubclip> wholeClipSelection_;
    float soundChannelBalance_ = 0;
    std::int32_t soundChannelsBitmap_ = 0;
    std::shared_ptr<QuickTime::QTMovie> proxyMovie_;
    std::int32_t nextSubclip_ = 1;
    std::optional<bool> wholeClipEnabled_;
    bool bulkUpdateMode_ = false;
    bool hasUnsavedChanges_ = false;
    bool inhibitDatabaseUpdates_ = false;
    bool inhibitDisplayUpdateNotifications_ = false;
    // Bumped by every change, so that a commit clears the flag only when
    // nothing changed since the save began.
    std::uint64_t changeCount_ = 0;
    // What a pending commit hook holds: the properties may go first.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
