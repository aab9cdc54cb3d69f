// A clip's and a source's catalogue records: ids, rows, metadata with its
// searchable copy and changed flag, marks, clip properties, source
// descriptions, imports, the search (checked against the sqlite3 shell) and
// the deletions; every value bound, column names checked.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/support/LumoRecordAccessors.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/NotificationCenter.h"

#include <algorithm>
#include <any>
#include <climits>
#include <limits>
#include <set>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Shared ground for the tests below: db() goes through the catalogue's own methods, while scalar()
// reads the stored tables with plain SQL, so a test can check a write by a path that does not
// depend on the method that made it.
class Records : public CatalogueTest {
protected:
    LumoDatabase& db() { return LumoDatabase::sharedDatabase(); }
    // Opens a fresh connection for each query, so the value comes from the stored tables and not
    // from anything db() keeps in memory.
    Value scalar(std::string const& sql) { return RawConnection(location).scalar(sql); }
    // A clip of a source with a title and marks.
    std::int64_t addClip(std::string const& source, std::string const& umid, std::string const& title,
                         std::vector<std::string> const& labels = {})
    {
        // Clips added with the same source name land under one source id, because a repeated name
        // finds its existing id.
        std::int64_t const discID = db().uniqueIDForDiscID(source, 2);
        std::int64_t const mediaID = db().createMediaInfoWithPath("/media/" + umid, umid, "", discID, 0);
        // Stored by UMID, not by clip: two clips added with the same UMID share one record, and
        // the second call writes over the first.
        db().setMediaMetadata(Value(Dictionary{{"MXFMetadata", Value(Dictionary{})}}), {{"TITLE", Value(title)}},
                              umid);
        // Marks sit ten frames apart in the order of the labels, so {"b", "a"} gives b at frame 0
        // and a at frame 10.
        std::vector<Dictionary> marks;
        for (std::size_t i = 0; i < labels.size(); ++i)
            marks.push_back({{"FRAMECOUNT", Value(static_cast<int>(i * 10))}, {"STATUS", Value(3)},
                             {"LABEL", Value(labels[i])}});
        // Replaces the marks of the whole UMID. Adding a second clip of that UMID without labels
        // would therefore remove the marks the first one brought.
        db().setMarkers(marks, umid);
        return mediaID;
    }
    // Gathers ids without regard to row order. A multiset keeps repeats, so a clip returned twice
    // fails a comparison that a plain set would let pass.
    std::multiset<std::int64_t> ids(LumoDatabaseRows const& rows)
    {
        std::multiset<std::int64_t> found;
        // A method that finds nothing may give no rows object at all; that counts as an empty set
        // here.
        if (rows)
            for (auto const& row : *rows)
                found.insert(Foundation::valueForKey(row, "ID").integerValue());
        return found;
    }
};

} // namespace

TEST_F(Records, UMIDIdsAndClipRows)
{
    std::int64_t const id = db().umidIDForUMID("ABCDEF");
    EXPECT_GT(id, 0);
    // UMIDs are matched without regard to case, so both spellings must lead to one id.
    EXPECT_EQ(db().umidIDForUMID("abcdef"), id);
    std::int64_t const quoted = db().umidIDForUMID("it's");
    EXPECT_EQ(db().umidIDForUMID("it's"), quoted);
    EXPECT_EQ(Foundation::valueForKey(*db().umidForUMIDID(quoted), "UMID"), Value("it's"));
    // An id that was not handed out gives an empty result, not a failure.
    EXPECT_FALSE(db().umidForUMIDID(9999));

    std::int64_t const discID = db().uniqueIDForDiscID("disc", 2);
    std::int64_t const media = db().createMediaInfoWithPath("/a/b's", "abcdef", "", discID, 1);
    // The empty owner passed above is stored as null, not as empty text.
    EXPECT_EQ(scalar("select typeof(OWNERID) from MEDIAINFO"), Value("null"));
    EXPECT_EQ(db().countMediaInfoForDiscID(discID), 1);
    // A missing path and a zero source id are refused, whereas the empty UMID in the same calls is
    // acceptable, as the proxy test below relies on.
    EXPECT_EQ(failureOf([&] { db().createMediaInfoWithPath(std::nullopt, "", "", discID, 0); }),
              "createMediaInfoWithPath was passed a nil path");
    EXPECT_EQ(failureOf([&] { db().createMediaInfoWithPath("/p", "", "", 0, 0); }),
              "createMediaInfoWithPath was passed a nil discID");

    // Stored as the texts always were, so each column's affinity decides.
    db().setMediaInfoType(5, media);
    db().setMediaInfoDiscID(discID, media);
    // The three type names are joined without a separator: integer, integer and text.
    EXPECT_EQ(scalar("select typeof(TYPE) || typeof(DISCID) || typeof(PATH) from MEDIAINFO"),
              Value("integerintegertext"));
    // The accessor also reads a source id held as text: "42" gives 42, and text that is no number
    // gives 0.
    EXPECT_EQ(LumoClipInfoAccessors::mediaDiscID({{"DISCID", Value("42")}}), 42u);
    EXPECT_EQ(LumoClipInfoAccessors::mediaDiscID({{"DISCID", Value("x")}}), 0u);

    // An unknown column changes nothing and raises nothing.
    db().updateMediaInfoColumn("PATH='x'; drop table MEDIAINFO; --", Value("y"), media);
    EXPECT_EQ(scalar("select PATH from MEDIAINFO"), Value("/a/b's"));

    // One row per UMID id, however often it is asked for.
    std::int64_t const other = db().umidIDForUMID("other");
    db().addMediaUniqueID(other);
    db().addMediaUniqueID(other);
    EXPECT_EQ(scalar("select count() from MEDIAINFO where UMIDID=" + std::to_string(other)), Value(1));
    // This id already has a row from createMediaInfoWithPath above, which stored it under the
    // lower-case spelling, so nothing may be added.
    db().addMediaUniqueID(id);
    EXPECT_EQ(scalar("select count() from MEDIAINFO where UMIDID=" + std::to_string(id)), Value(1));
}

// The lookup goes from the proxy's UMID to the clip that carries it, and from there to that clip's
// own UMID. Each step can come up empty, and the test fills them in one at a time.
TEST_F(Records, ParentOfAProxyThroughEachMissingStep)
{
    std::int64_t const discID = db().uniqueIDForDiscID("disc", 2);
    EXPECT_FALSE(db().parentUMIDForProxyUMID("proxy")); // no clip has it
    // Created with an empty UMID on purpose, so that the proxy can be found while its parent still
    // cannot.
    std::int64_t const media = db().createMediaInfoWithPath("/p", "", "", discID, 0);
    db().setMediaInfoProxyUMID("proxy", media);
    EXPECT_FALSE(db().parentUMIDForProxyUMID("proxy")); // its clip has no UMID
    db().setMediaInfoUMID("parent", media);
    // Asked in upper case although stored in lower case: proxy UMIDs are matched without regard to
    // case too.
    ASSERT_TRUE(db().parentUMIDForProxyUMID("PROXY"));
    EXPECT_EQ(Foundation::valueForKey(*db().parentUMIDForProxyUMID("proxy"), "UMID"), Value("parent"));
}

TEST_F(Records, MetadataSearchableCopyAndChangedFlag)
{
    std::int64_t const a = addClip("A", "u1", "Harbour");
    // The same UMID in a second source. Both clips share one CLIPMETADATA row, and so one CHANGED
    // flag.
    std::int64_t const b = addClip("B", "u1", "Harbour");
    std::int64_t const umidID = db().umidIDForUMID("u1");
    std::int64_t const discA = db().uniqueIDForDiscID("A", 2);
    auto const changed = [&] { return scalar("select CHANGED from CLIPMETADATA").integerValue(); };
    EXPECT_EQ(changed(), 0);
    struct Case {
        Dictionary searchable;
        int mode;
        int expectChanged;
        char const* failure;
    };
    // The order matters, since each case starts from the flag the one before left. Mode 1 raises
    // it from 0 to 1, mode 2 finds it at 1 and it stays 1, mode 0 lowers it. Empty values do
    // nothing, so even the unknown mode 3 raises no failure with them.
    Case const cases[] = {
        {{{"TITLE", Value("T")}}, 1, 1, "(no failure)"},
        {{{"TITLE", Value("T")}}, 2, 1, "(no failure)"},
        {{{"TITLE", Value("T")}}, 0, 0, "(no failure)"},
        {{}, 1, 0, "(no failure)"},
        {{}, 3, 0, "(no failure)"},
        {{{"TITLE", Value("T")}}, 3, 0, "Unknown changed mode passed to -setSearchableMediaMetadata: 3"},
        {{{"TITLE=1; drop table METADATA; --", Value("T")}}, 1, 0,
         "Unknown column 'TITLE=1; drop table METADATA; --' of table CLIPMETADATA"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(failureOf([&] { db().setSearchableMediaMetadata(c.searchable, "u1", c.mode); }), c.failure)
            << c.mode;
        // Checked after the refused cases as well. The last one asks for mode 1, so a flag still
        // at 0 shows that the bad column name stopped the whole write.
        EXPECT_EQ(changed(), c.expectChanged) << c.mode;
    }
    // Every table remains (with SQLite's own sequence table).
    EXPECT_EQ(scalar("select count() from sqlite_master where type='table'"), Value(13));
    // The cases above ended with the flag at 0; it has to be 1 again for the next check to show
    // that setMediaMetadata does not clear it.
    db().setSearchableMediaMetadata({{"TITLE", Value("T")}}, "u1", 1);
    db().setMediaMetadata(Value(Dictionary{}), {{"TITLE", Value("Other")}}, "u1");
    EXPECT_EQ(changed(), 1); // storing metadata leaves the flag alone
    EXPECT_EQ(db().countChangedMediaForDiscID(discA), 1);
    // Asking for source A also lists b, the clip of source B, because the flag belongs to the UMID
    // they share. The count above stays at 1.
    EXPECT_EQ(ids(db().changedMediaForDiscID(discA)), (std::multiset<std::int64_t>{a, b}));
    // Clearing through b clears the shared flag, so source A has no changed clips left either.
    db().clearChangedFlagForMediaID(b);
    EXPECT_EQ(db().countChangedMediaForDiscID(discA), 0);
    EXPECT_FALSE(db().changedMediaForDiscID(discA));

    std::optional<LumoDatabaseRow> const row = db().mediaMetadataForUMIDID(umidID);
    ASSERT_TRUE(row);
    EXPECT_EQ(LumoClipMetadataAccessors::clipTitle(*row), Value("Other"));
    EXPECT_EQ(LumoClipMetadataAccessors::clipMetadata(*row), Value(Dictionary{}));
    // Removes only the searchable copy. The archive in METADATA stays, yet without the copy there
    // is no record to give.
    RawConnection(location).run("delete from CLIPMETADATA");
    EXPECT_FALSE(db().mediaMetadataForUMIDID(umidID));
    EXPECT_EQ(failureOf([&] { db().setMediaMetadata(std::nullopt, {}, "u1"); }),
              "setMetadata was passed a nil metadata object");
}

// A source's clips read at once (one statement for all its rows) are what
// reading each row, its UMID and its record one by one gives, for every
// shape a row's records can have.
TEST_F(Records, ASourcesClipsReadAtOnceAreWhatEachReadAloneGives)
{
    std::int64_t const discID = db().uniqueIDForDiscID("A", 2);
    addClip("A", "u1", "Whole");                                      // a UMID, its archive and searchable copy
    db().createMediaInfoWithPath("/shared", "u1", "", discID, 0);     // a second row of the same material
    db().createMediaInfoWithPath("/no umid", "", "", discID, 1);      // no UMID at all
    db().createMediaInfoWithPath("/bare", "u2", "owner", discID, 0);  // a UMID without records
    addClip("A", "u3", "No archive");
    // The METADATA row stays but its archive is null: the clip still has a record, only without
    // the METADATAARCHIVE key.
    RawConnection(location).run("update METADATA set METADATAARCHIVE = NULL where ID = " +
                                std::to_string(db().umidIDForUMID("u3")));
    addClip("A", "u4", "No searchable copy");
    // With its searchable copy gone this clip has no record at all, though its archive is still
    // stored.
    RawConnection(location).run("delete from CLIPMETADATA where UMIDID = " + std::to_string(db().umidIDForUMID("u4")));
    addClip("B", "u5", "Another source's");
    // Inserted by hand with a path one character longer than PATH_MAX, to give the source a row
    // that both ways of reading must leave out.
    db().execute("insert into MEDIAINFO ( PATH, DISCID ) values ( ?, ? )",
                 {Value(std::string(std::size_t(PATH_MAX) + 1, 'p')), Value(discID)}); // passed over
    LumoDatabaseRows const rows = db().mediaInfoForDiscID(discID);
    ASSERT_TRUE(rows);
    // The six are u1 twice, the row without a UMID, u2, u3 and u4. Source B's clip and the
    // overlong path are not among them.
    ASSERT_EQ(rows->size(), 6u);
    for (bool const withMetadata : {false, true}) {
        SCOPED_TRACE(withMetadata ? "with records" : "rows and UMIDs");
        // Compared with the rows by position below, so the single statement must also keep the
        // order of mediaInfoForDiscID.
        std::vector<LumoDatabase::OfflineMedia> const media = db().offlineMediaForDiscID(discID, withMetadata);
        ASSERT_EQ(media.size(), rows->size());
        for (std::size_t i = 0; i < media.size(); ++i) {
            LumoDatabaseRow const& row = rows->at(i);
            SCOPED_TRACE(Foundation::valueForKey(row, "PATH").as<std::string>());
            EXPECT_EQ(media[i].mediaInfo, row);
            // A null UMIDID means the clip has no UMID, so neither the UMID nor the record is
            // looked up for it.
            Value const& umidID = Foundation::valueForKey(row, "UMIDID");
            std::optional<LumoDatabaseRow> const umid =
                umidID.isNull() ? std::nullopt : db().umidForUMIDID(umidID.integerValue());
            EXPECT_EQ(media[i].umid, umid ? std::optional(Foundation::valueForKey(*umid, "UMID").as<std::string>())
                                          : std::nullopt);
            // Without withMetadata no record is expected for any row, which also checks that the
            // shorter reading leaves the field empty.
            std::optional<LumoDatabaseRow> const record =
                !withMetadata || umidID.isNull() ? std::nullopt : db().mediaMetadataForUMIDID(umidID.integerValue());
            EXPECT_EQ(media[i].metadata, record);
        }
        // A source without clips gives an empty list in both modes, not a failure.
        EXPECT_TRUE(db().offlineMediaForDiscID(discID + 100, withMetadata).empty());
    }
    // Each shape above was met: records with and without their archive.
    std::vector<LumoDatabase::OfflineMedia> const media = db().offlineMediaForDiscID(discID, true);
    // The two rows of u1 and the one of u3 have a record; u2 was given none and u4 lost its
    // searchable copy.
    EXPECT_EQ(std::ranges::count_if(media, [](auto const& clip) { return clip.metadata.has_value(); }), 3);
    // Only the two rows of u1 still have an archive, since u3's was set to null.
    EXPECT_EQ(std::ranges::count_if(media, [](auto const& clip) {
                  return clip.metadata && clip.metadata->contains("METADATAARCHIVE");
              }), 2);
    EXPECT_EQ(std::ranges::count_if(media, [](auto const& clip) { return !clip.umid; }), 1);
}

TEST_F(Records, MarkersReplacedAndColumnsChecked)
{
    // The labels are given out of alphabetical order, so the check for b in front would fail if
    // marks came back sorted by label.
    addClip("A", "u1", "t", {"b", "a"});
    std::int64_t const umidID = db().umidIDForUMID("u1");
    LumoDatabaseRows const marks = db().markersForUMIDID(umidID);
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->size(), 2u);
    EXPECT_EQ(Foundation::valueForKey(marks->front(), "LABEL"), Value("b"));
    EXPECT_EQ(scalar("select typeof(FRAMECOUNT) || typeof(STATUS) from CLIPMARKERS limit 1"), Value("integerinteger"));
    // The name tries to close the quoted column name and start another. It is compared with the
    // table's real columns and refused whole.
    EXPECT_EQ(failureOf([&] { db().setMarkers({{{"LABEL\", \"X", Value("x")}}}, "u1"); }),
              "Unknown column 'LABEL\", \"X' of table CLIPMARKERS");
    // The refused call must not cost the marks already stored, although setMarkers replaces them
    // when it succeeds.
    EXPECT_EQ(db().markersForUMIDID(umidID)->size(), 2u);
    // An empty list is a valid replacement: it removes every mark, and reading then gives no
    // result.
    db().setMarkers({}, "u1");
    EXPECT_FALSE(db().markersForUMIDID(umidID));
}

TEST_F(Records, ClipPropertiesWriteOnlyWhatIsGiven)
{
    // A UMID without stored properties still gives a row, holding MEDIAID alone; only a missing
    // UMID gives nothing.
    std::optional<LumoDatabaseRow> const fresh = db().clipPropertiesForUMID("new");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->size(), 1u);
    EXPECT_TRUE(fresh->contains("MEDIAID"));
    EXPECT_FALSE(db().clipPropertiesForUMID(std::nullopt));
    // Only the balance is passed. The other three columns must stay null and not be filled with
    // zeros.
    db().setClipProperties(std::nullopt, 0.25f, std::nullopt, std::nullopt, "new");
    EXPECT_EQ(scalar("select typeof(AUDIOCHANNELS) || typeof(AUDIOBALANCE) || typeof(INOUTPOINTS) || "
                     "typeof(NEXTSUBCLIP) from CLIPPROPERTIES"),
              Value("nullrealnullnull"));
    Value const points(Foundation::Array{Value(Dictionary{{"frameIn", Value(1)}})});
    // Written under "NEW" and read back as "new": both spellings reach the same properties.
    db().setClipProperties(5, 1.0f / 3.0f, points, 7, "NEW");
    std::optional<LumoDatabaseRow> const row = db().clipPropertiesForUMID("new");
    EXPECT_EQ(LumoClipPropertiesAccessors::channelsBitmap(*row), 5);
    // The balance comes back with six decimals, 0.333333, not with the longer digits of the float
    // 1/3.
    EXPECT_EQ(Foundation::valueForKey(*row, "AUDIOBALANCE"), Value(0.333333));
    EXPECT_EQ(LumoClipPropertiesAccessors::inOutPoints(*row), points);
    EXPECT_EQ(LumoClipPropertiesAccessors::nextSubclip(*row), 7);
    // One zero byte cannot be read back as in and out points. The key is then left out, while the
    // row itself is still returned.
    RawConnection(location).run("update CLIPPROPERTIES set INOUTPOINTS=x'00'");
    EXPECT_FALSE(db().clipPropertiesForUMID("new")->contains("INOUTPOINTS"));
}

TEST_F(Records, SourceIdsDescriptionsAndDiscMetadata)
{
    struct Case {
        int type;
        bool sameID;
    };
    // Names of types 1 and 3 that differ only in case share one id; for type 2 case counts, so
    // Disc2 and disc2 are two sources.
    for (Case const c : {Case{1, true}, Case{3, true}, Case{2, false}}) {
        std::string const name = "Disc" + std::to_string(c.type);
        EXPECT_EQ(db().uniqueIDForDiscID(name, c.type) == db().uniqueIDForDiscID("disc" + std::to_string(c.type), c.type),
                  c.sameID)
            << c.type;
    }
    std::int64_t const quoted = db().uniqueIDForDiscID("O'Brien's", 2);
    EXPECT_EQ(Foundation::valueForKey(*db().discIDForUniqueID(quoted), "DISCID"), Value("O'Brien's"));
    EXPECT_EQ(failureOf([&] { db().uniqueIDForDiscID("", 2); }),
              "-uniqueIDForDiscID:withType: passed an empty discID");
    // Newest folder first, also within one millisecond.
    LumoDatabaseRows const folders = db().offlineFileSourceIDs();
    ASSERT_TRUE(folders);
    // The source with the quotes was created last, so it must come first.
    EXPECT_EQ(Foundation::valueForKey(folders->front(), "ID").integerValue(), quoted);
    EXPECT_EQ(LumoDiscIDAccessors::discType(folders->front()), 2);

    db().setDiscInfo("Name", Foundation::Date{} + std::chrono::seconds(978307200 + 60), "/p", Foundation::Data{1, 2},
                     3, quoted);
    std::optional<LumoDatabaseRow> const info = db().discInfoForDiscID(quoted);
    ASSERT_TRUE(info);
    EXPECT_EQ(LumoDiscInfoAccessors::discDisplayName(*info), Value("Name"));
    EXPECT_EQ(LumoDiscInfoAccessors::discLayout(*info), 3);
    EXPECT_EQ(*LumoDiscInfoAccessors::discLastMountDate(*info), Foundation::Date{} + std::chrono::seconds(978307260));
    // A stored value the clock cannot hold is no date, not an overflow.
    for (Value const& stored : {Value(1.0e10), Value(-1.0e10), Value(std::numeric_limits<double>::quiet_NaN()),
                                Value(std::numeric_limits<double>::infinity()), Value(std::int64_t{9'000'000'000'000})})
        EXPECT_FALSE(LumoDiscInfoAccessors::discLastMountDate(Foundation::Dictionary{{"LASTMOUNTED", stored}}))
            << stored.realValue();
    // A large value within the clock's range still gives a date, so the limit lies between 8.0e9
    // and 1.0e10.
    EXPECT_TRUE(LumoDiscInfoAccessors::discLastMountDate(Foundation::Dictionary{{"LASTMOUNTED", Value(8.0e9)}}));
    EXPECT_EQ(scalar("select typeof(LASTMOUNTED) || typeof(FILESYSTEMALIAS) || typeof(ISOMBRASTRUCTURE) from DISCINFO"),
              Value("realblobinteger"));
    // An empty display name is not written over a stored one, so the name set above survives.
    db().updateDiscInfoColumn("DISPLAYNAME", Value(""), quoted);
    EXPECT_EQ(LumoDiscInfoAccessors::discDisplayName(*db().discInfoForDiscID(quoted)), Value("Name"));
    EXPECT_EQ(failureOf([&] { db().updateDiscInfoColumn("NAME=NAME", Value("x"), quoted); }),
              "Unknown column 'NAME=NAME' of table DISCINFO");

    db().setDiscMetadata(Value(Dictionary{{"k", Value(1)}}), {{"ASCIITITLE", Value("t")}}, quoted);
    EXPECT_EQ(db().discMetadataArchiveForDiscID(quoted), Value(Dictionary{{"k", Value(1)}}));
    // The first call raises the flag. The second, in mode 2, replaces the title and the flag stays
    // at 1, which gives "1v" when the two columns are joined.
    db().setSearchableDiscMetadata({{"ASCIITITLE", Value("u")}}, quoted, 1);
    db().setSearchableDiscMetadata({{"ASCIITITLE", Value("v")}}, quoted, 2);
    EXPECT_EQ(scalar("select CHANGED || ASCIITITLE from DISCMETADATA"), Value("1v"));
    db().clearChangedFlagForDiscID(quoted);
    EXPECT_EQ(scalar("select CHANGED from DISCMETADATA"), Value(0));
}

TEST_F(Records, ImportRecordsAndTheirNotification)
{
    // Declared before the observation, so it is destroyed after it; the callback holds a reference
    // to this list.
    std::vector<std::int64_t> heard;
    // The payload must hold exactly a std::int64_t, as any_cast throws for any other type, even
    // another integer.
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoDatabaseImportRecordAddedNotification, nullptr,
        [&](Foundation::Notification const& n) { heard.push_back(std::any_cast<std::int64_t>(n.payload)); });
    std::shared_ptr<LumoInOutMarker> const selection = LumoInOutMarker::markerWithInFrame(10, 20);
    std::int64_t const first = db().addImportForMediaID(7, 1, selection.get(), "/d", "/d/p", 1, 2, 3, 0xFFFFFFFFu, "P");
    // No selection and no paths: the record then has start 0, end -1 and empty texts.
    std::int64_t const second = db().addImportForMediaID(7, 1, nullptr, std::nullopt, std::nullopt, 1, 2, 3, 1, std::nullopt);
    // Each notification has arrived, in order and with the new record's id, by the time both calls
    // have returned.
    EXPECT_EQ(heard, (std::vector<std::int64_t>{first, second}));
    // In SQL, joining with a null gives null, which group_concat skips. The second entry appearing
    // as "0:-1::1" thus shows that the missing path is empty text. The bitmap 0xFFFFFFFF must come
    // back as 4294967295, not as -1.
    EXPECT_EQ(scalar("select group_concat(STARTFRAME || ':' || ENDFRAME || ':' || IMPORTPATH || ':' || AUDIOBITMAP, ',') "
                     "from IMPORTS"),
              Value("10:20:/d/p:4294967295,0:-1::1"));
    EXPECT_EQ(db().importsForMediaID(7)->size(), 2u);
    EXPECT_EQ(db().importsForImportCollection(1)->size(), 2u);
}

TEST_F(Records, SearchGivesWhatTheShellGives)
{
    // Two marks of this clip contain "gull", yet the search for it must give the clip once.
    std::int64_t const a = addClip("A", "u1", "Harbour at dawn", {"gull", "gull two"});
    std::int64_t const b = addClip("B", "u2", "O'Brien at 100% dusk");
    std::int64_t const c = addClip("B", "u3", "dawn field");
    std::int64_t const discB = db().uniqueIDForDiscID("B", 2);
    struct Case {
        std::string text;
        std::vector<std::string> filter;
        std::vector<std::int64_t> sources;
        std::multiset<std::int64_t> expected;
    };
    // Words match in any order and without regard to case, but all must match: "dawn harbour"
    // finds a and not c, which has only dawn. An unknown filter column is ignored, and blank text
    // with a source gives all of that source's clips.
    std::vector<Case> const cases = {
        {"harbour", {}, {}, {a}},
        {"dawn harbour", {"CLIPMETADATA.TITLE"}, {}, {a}},
        {"dawn", {}, {discB}, {c}},
        {"dawn", {"CLIPMETADATA.TITLE", "NO.SUCH"}, {}, {a, c}},
        {"gull", {}, {}, {a}},
        {"O'Brien", {}, {}, {b}},
        {"100%", {}, {}, {b}},
        {"   ", {}, {discB}, {b, c}},
    };
    for (Case const& test : cases) {
        // Built apart from the query that db() runs, so that the SQL and its bound values can be
        // handed to the shell as they are.
        std::optional<LumoDatabase::Statement> const statement =
            LumoDatabase::searchStatement(test.text, test.filter, test.sources);
        ASSERT_TRUE(statement) << test.text;
        EXPECT_EQ(ids(db().mediaWithSearchString(test.text, test.filter, test.sources)), test.expected) << test.text;
        // The same statement and values in the shell.
        std::string commands = ".parameter init\n";
        for (std::size_t i = 0; i < statement->values.size(); ++i) {
            Value const& v = statement->values[i];
            std::string literal = v.is<std::string>() ? v.as<std::string>() : std::to_string(v.integerValue());
            std::string quotedLiteral;
            // Text is quoted twice over: quotes inside are doubled for SQL, then the literal is
            // wrapped in double quotes for the shell's own command line. O'Brien becomes
            // "'O''Brien'".
            for (char ch : literal)
                quotedLiteral += ch == '\'' ? std::string("''") : std::string(1, ch);
            commands += ".parameter set ?" + std::to_string(i + 1) + " " +
                        (v.is<std::string>() ? "\"'" + quotedLiteral + "'\"" : literal) + "\n";
        }
        std::string sql = statement->sql;
        std::string numbered;
        // Numbers the placeholders from 1 in reading order, to match the names ?1, ?2 set above.
        // Every question mark is replaced, so the statement must not contain one inside a literal.
        int n = 0;
        for (char ch : sql)
            numbered += ch == '?' ? "?" + std::to_string(++n) : std::string(1, ch);
        commands += "select ID from ( " + numbered + " ) order by ID;";
        // The multiset runs in ascending order, as "order by ID" does, so the two texts can be
        // compared directly; a repeated id would show as an extra line.
        std::string expected;
        for (std::int64_t id : test.expected)
            expected += std::to_string(id) + "\n";
        EXPECT_EQ(sqliteShell(location, commands), expected) << test.text;
    }
    // Empty text gives nothing even with a source named, unlike the blank text in the cases above,
    // which needs a source to give anything.
    EXPECT_FALSE(db().mediaWithSearchString("", {}, {discB}));
    EXPECT_FALSE(db().mediaWithSearchString("   ", {}, {}));
    EXPECT_FALSE(db().mediaWithSearchString("nowhere", {}, {}));
}

TEST_F(Records, DeletionKeepsWhatAnotherSourceShows)
{
    std::int64_t const a = addClip("A", "u1", "t", {"m"});
    // The marks are passed again because this call replaces those of the first clip; the shared
    // UMID ends up with one mark, not two.
    std::int64_t const b = addClip("B", "u1", "t", {"m"});
    db().setClipProperties(1, std::nullopt, std::nullopt, std::nullopt, "u1");
    // Joins six row counts into one text, a digit per table in the order written; this works as
    // long as each count stays below ten.
    auto const left = [&] {
        return scalar("select (select count() from MEDIAINFO) || (select count() from METADATA) || (select count() "
                      "from CLIPMETADATA) || (select count() from CLIPMARKERS) || (select count() from CLIPPROPERTIES) "
                      "|| (select count() from MEDIAID)")
            .as<std::string>();
    };
    // Two clip rows, and one row in each of the other tables, which both clips share through their
    // UMID.
    EXPECT_EQ(left(), "211111");
    // Only a's own row goes. Source B still shows the same UMID, so its metadata, marks and
    // properties must stay.
    db().deleteDatabaseEntriesForMediaIds({a});
    EXPECT_EQ(left(), "111111");
    db().deleteDatabaseEntriesForMediaId(b);
    // With the last clip of the UMID gone its shared records go too, but the MEDIAID row stays, so
    // the UMID keeps its id.
    EXPECT_EQ(left(), "000001");
    std::int64_t const discA = db().uniqueIDForDiscID("A", 2);
    db().setDiscName("n", discA);
    db().setDiscMetadata(Value(1), {}, discA);
    db().deleteDatabaseEntriesForDiscID(discA);
    // Sources A and B each had a DISCID row and only one is left. The other three tables were
    // filled for A alone, so they end up empty.
    EXPECT_EQ(scalar("select (select count() from DISCID) || (select count() from DISCINFO) || (select count() from "
                     "DISCMETADATA) || (select count() from DISCMETADATAARCHIVE)"),
              Value("1000"));
}
