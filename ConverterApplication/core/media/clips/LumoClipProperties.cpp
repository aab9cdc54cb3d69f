/*
 * Keeps the editable state of one clip: its in/out points, the whole-clip entry among them, and
 * the sound settings for pairs of channels. Changes to the points link them to the owner, tell the
 * display and register for saving, while sound changes are also pushed to the proxy movie.
 * Registering only counts the change, tells the owner and marks the state unsaved; writing to the
 * catalogue is a separate call, and the mark is cleared when that transaction commits. Two inhibit
 * flags silence the registering and the display updates during resets, restores and bulk work. The
 * owner may be null, which leaves points unlinked and channels at zero.
 */
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoRecordAccessors.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "QuickTime/Movies.h"

#include <algorithm>

using Foundation::Value;

namespace {

constexpr char kInOutPoints[] = "inOutPoints";

// Restores a flag also when an exception passes.
class FlagScope {
public:
    // The old value is saved in the initializers, before the body overwrites the flag. Scopes can
    // therefore nest: a reset during bulk update mode leaves the flag true afterwards, not false.
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag = value; }
    ~FlagScope() { flag_ = saved_; }
    // A copy would write the saved value back a second time, at a moment of its own.
    FlagScope(FlagScope const&) = delete;
    FlagScope& operator=(FlagScope const&) = delete;

private:
    bool& flag_;
    bool const saved_;
};

} // namespace

// The reset asks the owner for its channel count, so an owner passed here must already be able to
// answer. Without one, all four channel pairs start off.
LumoClipProperties::LumoClipProperties(LumoClipPropertiesOwner* owner, bool) : owner_(owner)
{
    resetClipProperties();
}

std::span<Foundation::Observable::KeyDependency const> LumoClipProperties::keyDependencies() const
{
    // Static because the returned span points into it. The entry makes a change of the points
    // count as a change of the displayed points too.
    static KeyDependency const dependencies[] = {{"inOutPointsForDisplay", kInOutPoints}};
    return dependencies;
}

void LumoClipProperties::setNextSubclip(std::int32_t next)
{
    nextSubclip_ = std::max(next, 0);
    registerForDatabaseUpdate();
}

void LumoClipProperties::setProxyMovie(std::shared_ptr<QuickTime::QTMovie> movie)
{
    // A new movie gets the present balance and channel mask at once. Nothing that is stored has
    // changed, so no database update is registered.
    if (movie == proxyMovie_)
        return;
    proxyMovie_ = std::move(movie);
    syncSoundProperties(false);
}

bool LumoClipProperties::canEditInOutPoints() const
{
    return owner_ != nullptr && owner_->canEditSubclips();
}

// --- in/out points -------------------------------------------------------------------

LumoClipProperties::Points const& LumoClipProperties::inOutPoints()
{
    // The owner is asked again on each call until its whole-clip entry has a display duration;
    // only then is the entry kept.
    if (!wholeClipSelection_ && owner_ != nullptr) {
        std::shared_ptr<LumoSubclip> whole = owner_->wholeClipSelection();
        if (whole && whole->objectForKey(LumoSubclipKeys::kMarkDisplayDurationKey) != nullptr)
            wholeClipSelection_ = std::move(whole);
    }
    if (wholeClipSelection_ &&
        std::find(inOutPoints_.begin(), inOutPoints_.end(), wholeClipSelection_) == inOutPoints_.end()) {
        inOutPoints_.push_back(wholeClipSelection_);
        // The size is taken after the entry was added, so 1 means it stands alone and is enabled;
        // beside two subclips the size is 3 and it starts disabled. A remembered state in
        // wholeClipEnabled_ goes first and is used up by the next line.
        wholeClipSelection_->setEnabledWithBool(wholeClipEnabled_.value_or(inOutPoints_.size() == 1));
        wholeClipEnabled_.reset();
        // The entry must already be in the list here: working out the display order reads the
        // points and comes back into this method, which then finds the entry and does not add it
        // twice.
        if (owner_ != nullptr)
            wholeClipSelection_->setDisplayOrderWithLongLong(owner_->subclipDisplayOrder(*wholeClipSelection_));
    }
    return inOutPoints_;
}

void LumoClipProperties::linkToOwner(LumoSubclip& point) const
{
    if (owner_ == nullptr)
        return;
    point.setOwner(owner_->mediaObject());
    point.setDisplayOrderWithLongLong(owner_->subclipDisplayOrder(point));
    // A clip already set on the point is kept. Otherwise a missing, empty or non-text UMID means
    // the owner's own media object, and a proxy point looks its UMID up among the proxies.
    if (point.clip())
        return;
    std::optional<Value> const umid = point.clipUmid();
    if (!umid || !umid->is<std::string>() || umid->as<std::string>().empty())
        point.setClip(owner_->mediaObject());
    else
        point.setClip(point.proxyAsBool() ? owner_->clipForProxyUMID(umid->as<std::string>())
                                          : owner_->clipForUMID(umid->as<std::string>()));
}

void LumoClipProperties::setInOutPoints(Points points)
{
    // Compares pointers in order, so the same objects in the same order change nothing, even when
    // their contents were edited.
    if (points == inOutPoints_)
        return;
    inOutPoints_ = std::move(points);
    // Dropped so that the next read of the points fetches the entry from the owner again.
    wholeClipSelection_.reset();
    // Over a copy: a point's display order reads the points, which puts the
    // whole-clip entry back into the list being walked.
    Points const linked = inOutPoints_;
    for (std::shared_ptr<LumoSubclip> const& point : linked)
        linkToOwner(*point);
    postDisplayUpdate(true);
    registerForDatabaseUpdate();
}

LumoClipProperties::Points LumoClipProperties::inOutPointsForDisplay()
{
    Points shown;
    for (std::shared_ptr<LumoSubclip> const& point : inOutPoints())
        if (!point->hiddenAsBool())
            shown.push_back(point);
    return shown;
}

bool LumoClipProperties::addInOutPoint(std::shared_ptr<LumoSubclip> const& point)
{
    if (!point)
        return false;
    willChangeValueForKey(kInOutPoints);
    // The point takes the present number and the counter moves on: with nextSubclip_ at 3 it
    // becomes 3 and the next one 4. Removing points does not give numbers back.
    point->setIndexWithInt(nextSubclip_++);
    point->setEnabledWithBool(true);
    inOutPoints_.push_back(point);
    // Linked only after it joined the list, because the owner's display order reads the points.
    linkToOwner(*point);
    // Adding a subclip switches the whole clip off, so the selection moves to the new part.
    if (wholeClipSelection_)
        wholeClipSelection_->setEnabledWithBool(false);
    didChangeValueForKey(kInOutPoints);
    postDisplayUpdate(true);
    registerForDatabaseUpdate();
    return true;
}

// Adds a batch with one display update and one registration instead of one pair a point. The
// argument must not be this object's own list, which grows during the walk. Null entries are
// skipped and use up no number.
void LumoClipProperties::addInOutPoints(Points const& points)
{
    bool added = false;
    for (std::shared_ptr<LumoSubclip> const& point : points) {
        if (!point)
            continue;
        point->setIndexWithInt(nextSubclip_++);
        point->setEnabledWithBool(true);
        inOutPoints_.push_back(point);
        linkToOwner(*point);
        if (wholeClipSelection_)
            wholeClipSelection_->setEnabledWithBool(false);
        added = true;
    }
    if (added) {
        postDisplayUpdate(true);
        registerForDatabaseUpdate();
    }
    bindingChangedForKey(kInOutPoints);
}

bool LumoClipProperties::removeInOutPoint(std::shared_ptr<LumoSubclip> const& point)
{
    // The whole-clip entry cannot be removed, whether it is the kept object or just marked as one.
    if (!point || point == wholeClipSelection_ || point->wholeClipAsBool())
        return false;
    willChangeValueForKey(kInOutPoints);
    std::erase(inOutPoints_, point);
    didChangeValueForKey(kInOutPoints);
    postDisplayUpdate(true);
    registerForDatabaseUpdate();
    return true;
}

void LumoClipProperties::replaceInOutPoint(std::shared_ptr<LumoSubclip> const& old,
                                           std::shared_ptr<LumoSubclip> const& replacement)
{
    auto const at = std::find(inOutPoints_.begin(), inOutPoints_.end(), old);
    if (!old || at == inOutPoints_.end())
        return;
    willChangeValueForKey(kInOutPoints);
    // Without a replacement the old point is erased. Otherwise the old object stays in its place
    // and takes over the replacement's entries, so pointers to it held elsewhere remain valid.
    if (!replacement) {
        inOutPoints_.erase(at);
    } else {
        // Compared before the merge, since the merge changes the old point.
        if (!replacement->isEquivalentToSubclip(*old))
            old->setEnabledWithBool(true);
        old->addEntriesFromDictionary(*replacement);
        if (owner_ != nullptr)
            old->setDisplayOrderWithLongLong(owner_->subclipDisplayOrder(*old));
    }
    didChangeValueForKey(kInOutPoints);
    registerForDatabaseUpdate();
}

void LumoClipProperties::clearEditableInOutPoints()
{
    Points kept;
    // The whole-clip entry is left out even when it is not editable: setInOutPoints drops it
    // anyway, and inOutPoints() adds it again from the owner.
    for (std::shared_ptr<LumoSubclip> const& point : inOutPoints_)
        if (!point->editableAsBool() && !point->wholeClipAsBool())
            kept.push_back(point);
    setInOutPoints(std::move(kept));
}

std::shared_ptr<LumoSubclip> LumoClipProperties::lookupInOutPoint(LumoSubclip const& point) const
{
    for (std::shared_ptr<LumoSubclip> const& candidate : inOutPoints_)
        if (point.isEqualToSubclip(*candidate))
            return candidate;
    return nullptr;
}

LumoClipProperties::Points LumoClipProperties::lookupEquivalentInOutPoints(LumoSubclip const& point) const
{
    Points found;
    for (std::shared_ptr<LumoSubclip> const& candidate : inOutPoints_)
        if (point.isEquivalentToSubclip(*candidate))
            found.push_back(candidate);
    return found;
}

bool LumoClipProperties::hasInOutPoints()
{
    // The whole-clip entry counts as one, so alone it gives false, and with one subclip beside it
    // the size is 2 and the answer true.
    return inOutPoints().size() > 1;
}

bool LumoClipProperties::hasEnabledInOutPoints() const
{
    // Reads the list as it stands; unlike inOutPoints(), this does not fetch the whole-clip entry
    // first.
    return std::any_of(inOutPoints_.begin(), inOutPoints_.end(), [](auto const& point) { return point->enabledAsBool(); });
}

bool LumoClipProperties::hasEditableInOutPoints() const
{
    return std::any_of(inOutPoints_.begin(), inOutPoints_.end(),
                       [](auto const& point) { return point->editableAsBool(); });
}

// The notification goes out even while display updates are inhibited; only the registration is
// held back by its flag.
void LumoClipProperties::subclipEnabledStateChanged()
{
    registerForDatabaseUpdate();
    Foundation::Notification notification;
    notification.name = kLumoClipPropertiesInOutPointsEnabledStateChanged;
    notification.payload = LumoClipPropertiesEnabledStateChange{owner_};
    Foundation::NotificationCenter::defaultCenter().post(notification);
}

void LumoClipProperties::postDisplayUpdate(bool update)
{
    if (inhibitDisplayUpdateNotifications_)
        return;
    Foundation::Notification notification;
    notification.name = kLumoClipPropertiesDisplayUpdateRequired;
    notification.payload = LumoClipPropertiesDisplayUpdate{owner_, update};
    Foundation::NotificationCenter::defaultCenter().post(notification);
}

// --- sound ---------------------------------------------------------------------------

bool LumoClipProperties::soundChannelEnabledAtIndex(int index) const
{
    // The index is that of a channel pair, 0 to 3, one bit each; anything outside reads as off.
    return index >= 0 && index <= 3 && (soundChannelsBitmap_ & (1 << index)) != 0;
}

void LumoClipProperties::setSoundChannelEnabledAtIndex(int index, bool enabled)
{
    if (index < 0 || index > 3)
        return;
    if (enabled)
        soundChannelsBitmap_ |= 1 << index;
    else
        soundChannelsBitmap_ &= ~(1 << index);
    syncSoundProperties(true);
}

void LumoClipProperties::setSoundChannelBitmap(std::int32_t bitmap)
{
    soundChannelsBitmap_ = bitmap;
    syncSoundProperties(true);
}

void LumoClipProperties::setSoundChannelBalance(float balance)
{
    if (balance == soundChannelBalance_)
        return;
    soundChannelBalance_ = balance;
    syncSoundProperties(true);
}

std::uint32_t LumoClipProperties::audioChannelMask() const
{
    // The cap keeps the shift below within 32 bits.
    int const channels = owner_ != nullptr ? std::min(owner_->channelCount(), 32) : 0;
    std::uint32_t mask = 0;
    for (int i = 0; i < channels; ++i)
        if (i / 2 <= 3 && (soundChannelsBitmap_ & (1 << (i / 2))) != 0)
            mask |= 1u << i;
    return mask;
}

void LumoClipProperties::syncSoundProperties(bool reportChange)
{
    if (proxyMovie_) {
        if (QuickTime::Movie const movie = proxyMovie_->quickTimeMovie())
            QuickTime::SetMovieAudioBalance(movie, soundChannelBalance_, 0);
        LumoMovieUtilities::setEnabledAudioChannels(*proxyMovie_, audioChannelMask());
    }
    if (reportChange)
        registerForDatabaseUpdate();
}

void LumoClipProperties::setDefaultSoundChannels()
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    bool const wanted[] = {defaults.enableSoundChannel0(), defaults.enableSoundChannel1(),
                           defaults.enableSoundChannel2(), defaults.enableSoundChannel3()};
    int const channels = owner_ != nullptr ? owner_->channelCount() : 0;
    // A pair is enabled only when its first channel exists: with three channels pairs 0 and 1 can
    // be on, as 3 > 2, but pair 2 cannot, as 3 is not above 4.
    for (int pair = 0; pair < 4; ++pair)
        setSoundChannelEnabledAtIndex(pair, wanted[pair] && channels > 2 * pair);
}

// --- persistence ---------------------------------------------------------------------

void LumoClipProperties::registerForDatabaseUpdate()
{
    if (inhibitDatabaseUpdates_)
        return;
    // Lets a save tell whether something changed after it; an inhibited change does not move the
    // count.
    ++changeCount_;
    if (owner_ != nullptr)
        owner_->clipPropertiesWereChanged();
    hasUnsavedChanges_ = true;
}

void LumoClipProperties::saveChangesToDatabase(bool useTransaction)
{
    std::optional<std::string> const umid = owner_ != nullptr ? owner_->umidString() : std::nullopt;
    if (!umid)
        return;
    Foundation::Array points;
    for (std::shared_ptr<LumoSubclip> const& point : inOutPointsForSave())
        points.emplace_back(point->propertyListForm());
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    database.setClipProperties(soundChannelsBitmap_, soundChannelBalance_, Value(std::move(points)), nextSubclip_,
                               *umid, useTransaction);
    // Saved only once the catalogue's transaction commits, and only when
    // nothing changed in between.
    std::uint64_t const saved = changeCount_;
    // The callback may run after this object is gone, so it tests the token before it touches a
    // member. If the count was 7 at the save and an edit makes it 8 before the commit, the state
    // stays unsaved.
    std::weak_ptr<int> const alive = lifetime_;
    database.whenTransactionEnds(
        [this, saved, alive] {
            if (!alive.expired() && changeCount_ == saved)
                hasUnsavedChanges_ = false;
        },
        {});
}

void LumoClipProperties::restoreClipPropertiesFromDatabase()
{
    std::optional<LumoDatabaseRow> const record =
        LumoDatabase::sharedDatabase().clipPropertiesForUMID(owner_ != nullptr ? owner_->umidString() : std::nullopt);
    if (!record || record->size() <= 1)
        return;
    // The setters below would otherwise register the values just read as new changes and announce
    // each step.
    FlagScope const database(inhibitDatabaseUpdates_, true);
    FlagScope const display(inhibitDisplayUpdateNotifications_, true);
    soundChannelsBitmap_ = LumoClipPropertiesAccessors::channelsBitmap(*record);
    // Each call rewrites its own bit with the value it already has, so the bitmap stays the same
    // while the loop reads it; the call's use is to bring the proxy movie into line.
    for (int pair = 0; pair < 4; ++pair)
        setSoundChannelEnabledAtIndex(pair, (soundChannelsBitmap_ & (1 << pair)) != 0);
    setSoundChannelBalance(LumoClipPropertiesAccessors::channelsBalance(*record));
    int counter = 1;
    std::optional<bool> wholeEnabled;
    Value const& stored = LumoClipPropertiesAccessors::inOutPoints(*record);
    if (stored.is<Foundation::Array>()) {
        Points points;
        for (Value const& entry : stored.as<Foundation::Array>()) {
            std::shared_ptr<LumoSubclip> point;
            if (entry.is<Foundation::Dictionary>())
                point = LumoSubclip::subclipWithDictionary(entry.as<Foundation::Dictionary>());
            if (!point) {
                Foundation::log("LumoClipProperties: a stored in/out point that is no subclip is skipped");
                continue;
            }
            point->fromPropertyListForm(entry.as<Foundation::Dictionary>(), counter++);
            // The stored whole-clip entry stays out of the list, since the live one comes from the
            // owner.
            if (point->wholeClipAsBool())
                wholeEnabled = point->enabledAsBool();
            else
                points.push_back(std::move(point));
        }
        setInOutPoints(std::move(points));
    }
    wholeClipEnabled_ = wholeEnabled.value_or(true);
    std::int32_t const next = LumoClipPropertiesAccessors::nextSubclip(*record);
    // A stored 0 falls back to the running counter, which also counted the whole-clip entry but no
    // skipped ones: two subclips and a whole clip leave it at 4.
    setNextSubclip(next == 0 ? counter : next);
}

void LumoClipProperties::resetClipProperties()
{
    FlagScope const database(inhibitDatabaseUpdates_, true);
    setSoundChannelBalance(0.0f);
    setDefaultSoundChannels();
}

void LumoClipProperties::clearClipProperties()
{
    resetClipProperties();
    if (canEditInOutPoints())
        clearEditableInOutPoints();
    // In bulk mode nothing is registered, so the cleared state is written directly, without asking
    // for a transaction.
    if (bulkUpdateMode_)
        saveChangesToDatabase(false);
}

void LumoClipProperties::syncProperties()
{
    syncSoundProperties(true);
}

void LumoClipProperties::enableBulkUpdateMode()
{
    // The flags are not counted, so one disable ends the mode however often it was enabled, and
    // updates held back meanwhile are not sent later.
    bulkUpdateMode_ = inhibitDatabaseUpdates_ = inhibitDisplayUpdateNotifications_ = true;
}

void LumoClipProperties::disableBulkUpdateMode()
{
    bulkUpdateMode_ = inhibitDatabaseUpdates_ = inhibitDisplayUpdateNotifications_ = false;
}
