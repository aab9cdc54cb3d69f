// The library of sources (lookups while the list is replaced) and a clip's
// properties: the whole-clip entry, the sound pairs, the catalogue record
// and the notifications.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "Foundation/NotificationCenter.h"
#include "QuickTime/CoreAudio.h"
#include "QuickTime/DataHandlers.h"
#include "QuickTime/Movies.h"
#include "QuickTime/Properties.h"
#include "QuickTime/Samples.h"
#include "TestSupport/MovieMaking.h"

#include <any>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The persistent ID is the only thing set, as the library tests tell sources apart by it alone.
std::shared_ptr<MXFSource> sourceWithID(std::int64_t id)
{
    auto source = std::make_shared<MXFSource>();
    source->setPersistentSourceID(id);
    return source;
}

// A clip as the properties see it.
struct OwnerDouble : LumoClipPropertiesOwner {
    int channels = 2;
    // Counts the calls back into the owner, so a test can tell whether an edit was reported or
    // held back.
    int changes = 0;
    // Key of the clip's record in the catalogue. Changing it makes later restores read under
    // another key.
    std::optional<std::string> umid = "clip-umid";
    // Null unless a test sets it; the entry list then holds just the pairs that were added, which
    // the save and restore test relies on for its count of two.
    std::shared_ptr<LumoSubclip> whole;
    int channelCount() const override { return channels; }
    bool canEditSubclips() const override { return true; }
    std::uint64_t subclipDisplayOrder(LumoSubclip const&) const override { return 0; }
    std::uint32_t transientFileID() const override { return 1; }
    LumoObject clipForProxyUMID(std::string const&) const override { return nullptr; }
    LumoObject clipForUMID(std::string const&) const override { return nullptr; }
    std::shared_ptr<LumoSubclip> wholeClipSelection() const override { return whole; }
    std::optional<std::string> umidString() const override { return umid; }
    void clipPropertiesWereChanged() override { ++changes; }
    LumoObject mediaObject() const override { return nullptr; }
};

std::shared_ptr<LumoSubclip> wholeClip()
{
    auto whole = LumoSubclip::subclipWithDictionary(LumoProperties{
        {"frameIn", Foundation::Value(0)}, {"frameOut", Foundation::Value(99)}, {"displayDuration", Foundation::Value("d")}});
    whole->setWholeClipWithBool(true);
    return whole;
}

std::shared_ptr<LumoSubclip> point(int in, int out)
{
    return LumoSubclip::subclipWithDictionary(
        LumoProperties{{"frameIn", Foundation::Value(in)}, {"frameOut", Foundation::Value(out)}});
}

// A sound track of eight channels, its samples in memory.
QuickTime::Track addEightChannels(QuickTime::Movie movie)
{
    using namespace QuickTime;
    // Static, so both tracks of a movie share one data reference and its handle lives until the
    // program ends.
    static HandleOwner const memory = handleDataReference();
    QuickTime::Track const track = NewMovieTrack(movie, 0, 0, 0x100);
    Media const media = NewTrackMedia(track, SoundMediaType, 48000, memory.handle(), HandleDataHandlerSubType);
    SoundDescriptionOwner const description = soundDescriptionV0(fourCC("twos"), 8, 16, 48000);
    // 4800 frames of eight 16-bit channels make 4800 * 2 * 8 = 76800 bytes. At a media time scale
    // of 48000, with each frame lasting one unit, that is a tenth of a second.
    std::vector<UInt8> const silence(4800 * 2 * 8, 0);
    EXPECT_EQ(AddMediaSample2(media, silence.data(), silence.size(), 1, 0, description.description(), 4800, 0, nullptr),
              noErr);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 4800, fixed1), noErr);
    return track;
}

// The labels of the track's channel layout.
std::vector<QuickTime::UInt32> labelsOf(QuickTime::Track track)
{
    using namespace QuickTime;
    // The layout varies in length, so its size is asked for first. If that query fails, size stays
    // 0, both buffers are empty and the result is an empty list instead of a bad read.
    ByteCount size = 0;
    QTGetTrackPropertyInfo(track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, nullptr, &size, nullptr);
    std::vector<std::uint8_t> bytes(size);
    QTGetTrackProperty(track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, size, bytes.data(), nullptr);
    std::vector<UInt32> words(bytes.size() / 4);
    // Copied rather than cast, which keeps the 32-bit reads aligned and free of aliasing trouble.
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    std::vector<UInt32> labels;
    // An AudioChannelLayout starts with three words: tag, bitmap and number of descriptions. Each
    // description takes five words with its label first, so label 2 sits at word 3 + 5 * 2 = 13.
    // The size test guards the read of the count in words[2], and at() throws if that count runs
    // past the buffer.
    for (UInt32 i = 0; words.size() > 2 && i < words[2]; ++i)
        labels.push_back(words.at(3 + 5 * i));
    return labels;
}

} // namespace

using Library = CatalogueTest;

TEST_F(Library, FindsSourcesByIdAndByClipUMID)
{
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    std::int64_t const one = db.uniqueIDForDiscID("one", 2);
    std::int64_t const two = db.uniqueIDForDiscID("two", 2);
    // Three paths share one UMID: two on source one and one on source two. Source one must still
    // be found once, not twice, and source two must be left out because it has a record but is not
    // in the library's list.
    db.createMediaInfoWithPath("/a", "shared", "", one, 0);
    db.createMediaInfoWithPath("/b", "shared", "", one, 0);
    db.createMediaInfoWithPath("/c", "shared", "", two, 0);
    LumoLibrary& library = MXFSource::library();
    auto const listed = sourceWithID(one);
    library.setSources({listed});
    // The UMID was stored in lower case, so this lookup passes only if case is ignored.
    EXPECT_EQ(library.sourcesWithClipUMID("SHARED"), LumoLibrary::Sources{listed});
    EXPECT_EQ(library.sourcesWithClipUMID("shared"), LumoLibrary::Sources{listed});
    EXPECT_TRUE(library.sourcesWithClipUMID("none").empty());
    EXPECT_EQ(library.sourceWithPersistentID(one), listed);
    EXPECT_EQ(library.sourceWithPersistentID(12345), nullptr);

    // A worker looks up while the main thread replaces and edits the list.
    std::atomic<bool> stop{false};
    // The results are thrown away, since what matters is that lookups survive the list changing
    // under them. The loop runs until the main thread sets stop.
    std::thread worker([&] {
        while (!stop)
            (void)library.sourcesWithClipUMID("shared");
        LumoDatabase::closeSharedDatabase();
    });
    for (int i = 0; i < 200; ++i) {
        library.setSources({sourceWithID(one), sourceWithID(two)});
        // Erasing begin() needs a list that isn't empty. That holds because only this thread
        // changes the list, and the line above has just put two sources in it.
        library.editSources([&](LumoLibrary::Sources& sources) { sources.erase(sources.begin()); });
    }
    // Must come before join, or the worker would never leave its loop and the test would hang.
    stop = true;
    worker.join();
    // The library is reached through a static accessor and outlasts this test, so it is emptied to
    // keep these sources out of later ones.
    library.setSources({});
}

using ClipProperties = CatalogueTest;

TEST_F(ClipProperties, WholeClipEntryAndPoints)
{
    OwnerDouble owner;
    owner.whole = wholeClip();
    LumoClipProperties properties(&owner, true);
    // The whole-clip entry is in the list but doesn't count as an in/out point: the list has one
    // entry while this is false.
    EXPECT_FALSE(properties.hasInOutPoints());
    ASSERT_EQ(properties.inOutPoints().size(), 1u);
    EXPECT_TRUE(owner.whole->enabledAsBool());
    // The whole-clip entry can't be removed, and the refusal is reported by the return value.
    EXPECT_FALSE(properties.removeInOutPoint(owner.whole));
    // Observers are added after construction, so the counts cover only the edits made below.
    int displayHeard = 0;
    properties.addObserver("inOutPointsForDisplay", [&](auto const&) { ++displayHeard; });
    std::vector<LumoClipPropertiesDisplayUpdate> posted;
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoClipPropertiesDisplayUpdateRequired, nullptr, [&](Foundation::Notification const& n) {
            // any_cast throws when the payload has another type, so this checks the payload's type
            // as well as collecting it.
            posted.push_back(std::any_cast<LumoClipPropertiesDisplayUpdate>(n.payload));
        });
    // The first real pair takes over from the whole clip, whose entry becomes disabled but stays
    // in use. One edit must give exactly one display change and one posted update.
    ASSERT_TRUE(properties.addInOutPoint(point(10, 20)));
    EXPECT_TRUE(properties.hasInOutPoints());
    EXPECT_FALSE(owner.whole->enabledAsBool());
    EXPECT_EQ(displayHeard, 1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].file, &owner);
    EXPECT_TRUE(posted[0].update);
    std::vector<LumoClipPropertiesOwner*> enabledChanged;
    auto const enabled = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoClipPropertiesInOutPointsEnabledStateChanged, nullptr, [&](Foundation::Notification const& n) {
            enabledChanged.push_back(std::any_cast<LumoClipPropertiesEnabledStateChange>(n.payload).file);
        });
    properties.subclipEnabledStateChanged();
    EXPECT_EQ(enabledChanged, std::vector<LumoClipPropertiesOwner*>{&owner});
    properties.enableBulkUpdateMode();
    // Read after bulk mode is switched on, so the comparison below measures the add alone. In bulk
    // mode the add neither posts an update, leaving posted at 1, nor calls the owner.
    int const changes = owner.changes;
    properties.addInOutPoint(point(30, 40));
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(owner.changes, changes);
    properties.disableBulkUpdateMode();
    // A negative index is clamped to 0 rather than stored.
    properties.setNextSubclip(-5);
    EXPECT_EQ(properties.nextSubclip(), 0);
}

TEST_F(ClipProperties, DefaultPairsFollowTheChannelCount)
{
    struct Case {
        int channels;
        std::int32_t bitmap;
        std::uint32_t mask;
    };
    // The bitmap has one bit per pair of channels and the mask one bit per channel. An odd channel
    // still gets a pair: three channels give two pairs, 0x3, and a mask of 0x7.
    for (Case const c : {Case{2, 0x1, 0x3}, Case{8, 0xF, 0xFF}, Case{3, 0x3, 0x7}}) {
        OwnerDouble owner;
        owner.channels = c.channels;
        LumoClipProperties properties(&owner, true);
        EXPECT_EQ(properties.soundChannelsBitmap(), c.bitmap) << c.channels;
        EXPECT_EQ(properties.audioChannelMask(), c.mask) << c.channels;
        // Defaults worked out from the channel count are not edits, so a new object has nothing to
        // save.
        EXPECT_FALSE(properties.hasUnsavedChanges());
    }
}

TEST_F(ClipProperties, SavedAndRestoredThroughTheCatalogue)
{
    OwnerDouble owner;
    owner.channels = 8;
    LumoClipProperties saved(&owner, true);
    saved.addInOutPoint(point(1, 2));
    saved.addInOutPoint(point(3, 4));
    // Eight channels default to 0xF, so 0x5, pairs 0 and 2, can't be mistaken for the default
    // after restoring.
    saved.setSoundChannelBitmap(0x5);
    saved.setSoundChannelBalance(-0.5f);
    EXPECT_TRUE(saved.hasUnsavedChanges());

    // A save whose transaction rolls back stays unsaved.
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    db.beginExclusiveTransaction();
    saved.saveChangesToDatabase(false);
    db.rollbackTransaction();
    EXPECT_TRUE(saved.hasUnsavedChanges());
    // Counting through a separate connection shows what is really in the database: the rollback
    // left no record.
    EXPECT_EQ(RawConnection(location).scalar("select count() from CLIPPROPERTIES"), Foundation::Value(0));
    saved.saveChangesToDatabase(true);
    EXPECT_FALSE(saved.hasUnsavedChanges());

    // A fresh object with the same owner, and so the same UMID; the values checked below must come
    // from the record.
    LumoClipProperties restored(&owner, true);
    restored.restoreClipPropertiesFromDatabase();
    EXPECT_EQ(restored.soundChannelsBitmap(), 0x5);
    EXPECT_EQ(restored.soundChannelBalance(), -0.5f);
    EXPECT_EQ(restored.nextSubclip(), 3);
    ASSERT_EQ(restored.inOutPoints().size(), 2u);
    EXPECT_EQ(restored.inOutPoints()[1]->frameInAsLongLong(), 3u);
    EXPECT_FALSE(restored.hasUnsavedChanges());

    // Three stored entries and no next index give 4; a record of only its
    // key changes nothing.
    db.setClipProperties(std::nullopt, std::nullopt, std::nullopt, 0, "clip-umid");
    db.setClipProperties(std::nullopt, std::nullopt,
                         Foundation::Value(Foundation::Array{Foundation::Value(point(1, 2)->propertyListForm()),
                                                             Foundation::Value(point(3, 4)->propertyListForm()),
                                                             Foundation::Value(point(5, 6)->propertyListForm())}),
                         std::nullopt, "clip-umid");
    LumoClipProperties counted(&owner, true);
    counted.restoreClipPropertiesFromDatabase();
    EXPECT_EQ(counted.nextSubclip(), 4);
    owner.umid = "only-key";
    LumoClipProperties untouched(&owner, true);
    // Differs from both the default 0xF and the 0x5 saved earlier, so a restore that overwrote it
    // with either would show.
    untouched.setSoundChannelBitmap(0x2);
    untouched.restoreClipPropertiesFromDatabase();
    EXPECT_EQ(untouched.soundChannelsBitmap(), 0x2);
}

// The pairs and the balance reach every sound track of the proxy movie.
TEST_F(ClipProperties, SoundSettingsReachTheProxyMovie)
{
    using namespace QuickTime;
    Movie const movie = NewMovie(0);
    std::shared_ptr<QTMovie> const proxy = QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
    QuickTime::Track const tracks[] = {addEightChannels(movie), addEightChannels(movie)};
    OwnerDouble owner;
    owner.channels = 8;
    LumoClipProperties properties(&owner, true);
    // Set while there is no proxy yet, so setProxyMovie has to apply the settings already held.
    properties.setSoundChannelBitmap(0b0101);
    properties.setSoundChannelBalance(0.5f);
    properties.setProxyMovie(proxy);
    UInt32 const L = kAudioChannelLabel_Left, R = kAudioChannelLabel_Right, U = kAudioChannelLabel_Unused;
    for (QuickTime::Track const track : tracks)
        EXPECT_EQ(labelsOf(track), (std::vector<UInt32>{L, R, U, U, L, R, U, U}));
    Float32 balance = 0;
    EXPECT_EQ(GetMovieAudioBalance(movie, &balance, 0), noErr);
    EXPECT_EQ(balance, 0.5f);
    // With the proxy in place, a change reaches its tracks at once. Clearing bit 2 turns 0b0101
    // into 0b0001. Eight channels have pairs 0 to 3, so index 7 is ignored and adds no bit.
    properties.setSoundChannelEnabledAtIndex(2, false);
    properties.setSoundChannelEnabledAtIndex(7, true); // no such pair
    for (QuickTime::Track const track : tracks)
        EXPECT_EQ(labelsOf(track), (std::vector<UInt32>{L, R, U, U, U, U, U, U}));
    EXPECT_EQ(properties.soundChannelsBitmap(), 0b0001);
}
