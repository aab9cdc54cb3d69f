// Movies made of references into proxies. Reference movies over a proxy
// being written: the builder's rules as a table of cases over in-memory
// references, references past 4 GiB as ffprobe reads them from a sparse
// file, and a movie that grows while the converter writes a disc proxy: each
// state plays the frames written so far, and once pointed at the finished
// proxy it plays as the proxy does. A clip list's movie cut from its clips'
// converted proxies: lengths, ends, missing proxies, order, time scale, and
// what ffmpeg reads of the written movie.
#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/movies/LumoOmbraClipListProxyBuilder.h"
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"
#include "ConverterApplication/core/media/movies/tests/MovieRecords.h"

#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoConverterFactory.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ProxyClips.h"
#include "Foundation/NotificationCenter.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"
#include "TestSupport/Command.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

using namespace QuickTime;
using namespace MovieRecords;

namespace {

// The path need not lead to a file: the first test passes paths under /cache that it never creates
// and only compares them as text. Tests that write and probe movies pass real files.
std::shared_ptr<QTDataReference> fileReference(std::string const& path)
{
    return QTDataReference::dataReferenceWithReferenceToFile(path);
}

// Sound entries carry their channel as the index; picture entries leave it out.
LumoMediaReference entry(char const* type, MediaReferenceRecord record, std::optional<int> index = std::nullopt)
{
    return LumoMediaReference{type, std::move(record), index};
}

// Looks at the first data reference only, which is enough for tracks whose samples all lie in one
// file. A reference without a path yields "(none)", so a failed comparison prints readable text
// instead of throwing.
std::string dataRefPath(QuickTime::Track track)
{
    return GetTrackMedia(track)->dataRefs.at(0).path.value_or("(none)");
}

} // namespace

TEST(ReferenceMovieBuilder, TracksMadeAsReferencesArrive)
{
    auto const proxy = fileReference("/cache/proxy.mov");
    auto const finished = fileReference("/cache/finished.mov");

    // No picture: no builder.
    EXPECT_EQ(LumoReferenceMovieBuilder::builderWithReferences({entry("sound", soundRecord(proxy, 0), 0)}, 10),
              nullptr);

    // `duration` is the length handed to the builder, in units of the movie's time scale;
    // `background` says whether that length should bring a background track with it.
    struct Case {
        char const* name;
        std::int64_t duration;
        bool background;
    };
    for (Case const& c : {Case{"no length: no background", 0, false}, Case{"a length: the Loading background", 10, true}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<LumoReferenceMovieBuilder> const builder =
            LumoReferenceMovieBuilder::builderWithReferences({entry("picture", pictureRecord(proxy, 4096))}, c.duration);
        // Stops the test here, since the next line dereferences the builder.
        ASSERT_NE(builder, nullptr);
        LumoReferenceMovie& movie = *builder->referenceMovie();
        Movie const qt = movie.quickTimeMovie();
        // The scale comes from the picture record, whose timescale is 25.
        EXPECT_EQ(GetMovieTimeScale(qt), 25);
        EXPECT_EQ(movie.movie()->apertureMode(), "production");
        // Creating the builder reads the references only to set the movie up. The same batch has
        // to be passed to appendProxyReferences as well, or its pictures are missing from the
        // movie.
        EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(movie.videoTrack())), 0) << "nothing appended yet";
        ASSERT_EQ(movie.backgroundTrack() != nullptr, c.background);
        if (c.background) {
            // The length given at creation, 10 units at scale 25, so 0.4 s, although no picture
            // has been appended yet.
            EXPECT_EQ(GetTrackDuration(movie.backgroundTrack()), 10);
            // QuickTime draws lower layer numbers in front, so one layer higher puts the
            // background behind the pictures, which cover it as they arrive.
            EXPECT_EQ(GetTrackLayer(movie.backgroundTrack()), GetTrackLayer(movie.videoTrack()) + 1);
        }
    }

    // A fresh builder with length 0, so the track counts and durations below are not affected by a
    // background.
    std::shared_ptr<LumoReferenceMovieBuilder> const builder =
        LumoReferenceMovieBuilder::builderWithReferences({entry("picture", pictureRecord(proxy, 4096))}, 0);
    LumoReferenceMovie& movie = *builder->referenceMovie();
    Movie const qt = movie.quickTimeMovie();
    // The same picture twice: two samples at the end, both at its offset.
    builder->appendProxyReferences({entry("picture", pictureRecord(proxy, 4096)), entry("picture", pictureRecord(proxy, 4096)),
                                    entry("sound", soundRecord(proxy, 8192), 0), entry("sound", soundRecord(proxy, 12288), 3),
                                    entry("other", pictureRecord(proxy, 1))});
    Media const pictures = GetTrackMedia(movie.videoTrack());
    // Five entries went in, two of them pictures. The "other" entry holds a valid picture record
    // too, so a count of 2 shows that the type string decides, not the record.
    EXPECT_EQ(GetMediaSampleCount(pictures), 2);
    // Each picture record lasts 1 unit, so two of them give 2.
    EXPECT_EQ(GetTrackDuration(movie.videoTrack()), 2);
    // `offsetOf` counts samples from 0. Equal offsets in both samples show that a repeated
    // reference is kept as a sample of its own, not merged with the first.
    EXPECT_EQ(pictures->samples.offsetOf(0), 4096u);
    EXPECT_EQ(pictures->samples.offsetOf(1), 4096u);
    // Channels 0 and 3: two sound tracks; 8 is refused.
    EXPECT_EQ(tracksOfType(qt, SoundMediaType), 2);
    // Tracks are looked up by channel index, not by order of arrival: channel 3 is found under 3
    // even though it is only the second sound track.
    EXPECT_NE(movie.audioTrack(0), nullptr);
    EXPECT_NE(movie.audioTrack(3), nullptr);
    EXPECT_EQ(movie.appendAudioSampleReference(soundRecord(proxy, 0), 8), paramErr);
    EXPECT_EQ(movie.appendAudioSampleReference(soundRecord(proxy, 0), -1), paramErr);
    // A record without samples or description changes nothing.
    MediaReferenceRecord empty = pictureRecord(proxy, 0);
    // Only the count is zero; the description stays, so the refusal can come from nothing but the
    // missing samples.
    empty.count = 0;
    EXPECT_EQ(movie.appendVideoSampleReference(empty), paramErr);
    // Starts again from a full record, because `empty` already fails for its count and would hide
    // the effect of the missing description.
    MediaReferenceRecord undescribed = pictureRecord(proxy, 0);
    undescribed.description.reset();
    EXPECT_EQ(movie.appendVideoSampleReference(undescribed), paramErr);
    // Both refusals must leave the track as it was, still holding the two pictures appended
    // earlier.
    EXPECT_EQ(GetMediaSampleCount(pictures), 2);

    // Pointed at the finished proxy: the tracks made so far follow; a sound
    // track made later takes the reference given at creation.
    EXPECT_EQ(movie.setMediaDataReference(*finished), noErr);
    EXPECT_EQ(dataRefPath(movie.videoTrack()), "/cache/finished.mov");
    EXPECT_EQ(dataRefPath(movie.audioTrack(3)), "/cache/finished.mov");
    // Channel 5 has had no sound so far, so this append creates its track after the switch to the
    // finished file. A caller that switches references has to append all channels first, or switch
    // again afterwards.
    EXPECT_EQ(movie.appendAudioSampleReference(soundRecord(proxy, 0), 5), noErr);
    EXPECT_EQ(dataRefPath(movie.audioTrack(5)), "/cache/proxy.mov");

    // Timecode samples live in the movie itself.
    EXPECT_EQ(movie.appendTimecodeSample(timecodeRecord()), noErr);
    ASSERT_NE(movie.timecodeTrack(), nullptr);
    // The duration of the timecode record, 250 units at scale 25, which is 10 s. It does not
    // depend on the two pictures in the video track.
    EXPECT_EQ(GetTrackDuration(movie.timecodeTrack()), 250);
    EXPECT_TRUE(GetTrackMedia(movie.timecodeTrack())->dataRefs.at(0).holdsMemory());
}

// A reference past 4 GiB points at its whole offset, not its low 32 bits.
TEST(ReferenceMovieBuilder, ReferencesPastFourGigabytes)
{
    TemporaryFolder const folder;
    std::string const proxy = folder.path() + "/proxy.bin";
    // 4294967396 in full. Cut to its low 32 bits it would be 100, a plausible offset that is
    // clearly different from the expected one.
    std::int64_t const offset = (std::int64_t{1} << 32) + 100;
    {
        int const file = ::open(proxy.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        std::vector<char> const picture(100, '\x5A');
        // Writing past the end of the empty file leaves a hole before the picture, so the file
        // reaches past 4 GiB in length with only 100 bytes written.
        ASSERT_EQ(::pwrite(file, picture.data(), picture.size(), offset), 100);
        ::close(file);
    }
    auto const reference = fileReference(proxy);
    std::shared_ptr<LumoReferenceMovieBuilder> const builder =
        LumoReferenceMovieBuilder::builderWithReferences({entry("picture", pictureRecord(reference, offset))}, 0);
    ASSERT_NE(builder, nullptr);
    // The builder took the time scale and tracks from this reference but no sample; without this
    // append ffprobe would find no packet.
    builder->appendProxyReferences({entry("picture", pictureRecord(reference, offset))});
    std::string const movie = folder.path() + "/reference.mov";
    ASSERT_EQ(writeMovieOnly(builder->referenceMovie()->quickTimeMovie(), movie), noErr);
    // ffmpeg's movie reader does not open external data references unless `enable_drefs` is set,
    // and the pictures lie in proxy.bin, not in the movie. `p=0` drops the section name from each
    // line.
    CommandOutput const probe = runCommand("ffprobe -v fatal -enable_drefs 1 -select_streams v:0 -show_entries "
                                           "packet=pos,size -of csv=p=0 '" + movie + "'");
    ASSERT_EQ(probe.status, 0) << probe.text;
    // ffprobe prints fields in its own order, size before pos, whatever order the command asks
    // for.
    EXPECT_EQ(probe.lines, (std::vector<std::string>{"100," + std::to_string(offset)}));
}

namespace {

// Drains the converter after every edit unit, as the application does on
// the main thread.
struct Draining : LumoConversionDelegate {
    // Has to be set before the conversion starts: calling an empty std::function throws.
    std::function<void()> onReferences;
    bool willProcessFrame(std::uint64_t, std::uint64_t, std::shared_ptr<PaldMXFTimecode> const&) override
    {
        return true;
    }
    void didProcessFrame(std::uint64_t, std::uint64_t) override {}
    // The reported number is not used; the callback takes whatever the converter hands out at that
    // moment.
    void didAddMediaReferences(int) override { onReferences(); }
    bool cancelled() override { return false; }
};

// Stream number and decode time are part of the text, so two files match only if their packets
// agree in order and timing as well as in content.
std::vector<std::string> hashesOf(std::vector<PacketHash> const& packets)
{
    std::vector<std::string> hashes;
    for (PacketHash const& packet : packets)
        hashes.push_back(std::to_string(packet.stream) + " " + std::to_string(packet.dts) + " " + packet.hash);
    return hashes;
}

} // namespace

TEST(ReferenceMovieBuilder, GrowsWhileTheProxyIsWrittenAndEndsAsTheProxy)
{
    TemporaryFolder const folder;
    ProxyClip clip = makeProxyClip(ProxyRates[0]);
    std::shared_ptr<LumoConverter> const converter = LumoConverterFactory::createWithImporters({clip.file});
    std::string const proxy = folder.path() + "/proxy.mov";
    std::string const growing = folder.path() + "/growing.mov";
    // Empty until the first batch arrives, because a builder can only be made from references that
    // include a picture.
    std::shared_ptr<LumoReferenceMovieBuilder> builder;
    // After each drain: the pictures so far, and what they decode to.
    std::vector<std::pair<long, std::vector<std::string>>> states;
    Draining delegate;
    // The ASSERT macros in here leave only this lambda, not the test. A drain that stops early
    // adds no state, so the later check of the number of states fails.
    delegate.onReferences = [&] {
        // Every entry of the batch is appended, so each call has to return only what was added
        // since the last one. References handed out twice would appear as doubled pictures.
        std::vector<LumoMediaReference> const batch = converter->mediaReferences();
        // The length is that of the whole clip, known before its pictures are written.
        if (!builder)
            builder = LumoReferenceMovieBuilder::builderWithReferences(batch, static_cast<std::int64_t>(clip.pictureSlots.size()));
        ASSERT_NE(builder, nullptr);
        builder->appendProxyReferences(batch);
        long const frames = GetMediaSampleCount(GetTrackMedia(builder->referenceMovie()->videoTrack()));
        ASSERT_EQ(writeMovieOnly(builder->referenceMovie()->quickTimeMovie(), growing), noErr);
        // Counts packets by reading them, so each reference has to be reachable in the unfinished
        // proxy, not merely listed in the sample table.
        std::map<std::string, std::string> const counted = ffprobeValues(
            growing, "-enable_drefs 1 -count_packets -select_streams v:0 -show_entries stream=nb_read_packets");
        EXPECT_EQ(counted.at("streams.stream.0.nb_read_packets"), std::to_string(frames));
        // Decoded now, since the next drain overwrites growing.mov and the proxy keeps growing.
        states.emplace_back(frames, decodedPictureHashes(growing, "-fps_mode passthrough", "-enable_drefs 1"));
    };
    converter->setDelegate(&delegate);
    ASSERT_EQ(converter->convertToFile(proxy), 0);
    // One drain for each edit unit.
    ASSERT_EQ(states.size(), clip.units);
    ASSERT_GE(states.size(), 2u);
    // Picks up what was left after the last callback. The pictures are already complete in the
    // last state, as checked below, so anything still to come belongs to other tracks.
    builder->appendProxyReferences(converter->mediaReferences());
    std::vector<std::string> const all = decodedPictureHashes(proxy, "-fps_mode passthrough");
    long before = 0;
    // Each state has to decode to the beginning of the finished proxy's pictures. The size check
    // comes before std::equal, which takes no end for the second range and would read past it.
    for (auto const& [frames, decoded] : states) {
        EXPECT_GT(frames, before) << "each edit unit adds pictures";
        before = frames;
        ASSERT_FALSE(decoded.empty());
        ASSERT_LE(decoded.size(), all.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), all.begin()));
    }
    EXPECT_EQ(states.back().first, static_cast<long>(clip.pictureSlots.size()));

    // Pointed at the finished movie: the proxy's packets, each once.
    LumoReferenceMovie& movie = *builder->referenceMovie();
    ASSERT_EQ(movie.setMediaDataReference(*fileReference(proxy)), noErr);
    std::string const finished = folder.path() + "/finished.mov";
    ASSERT_EQ(writeMovieOnly(movie.quickTimeMovie(), finished), noErr);
    // The last argument continues the -map option: first video stream and all sound. Other tracks
    // of the reference movie, which the proxy does not have, stay out of the comparison. The proxy
    // holds its own media and needs no `enable_drefs`.
    EXPECT_EQ(hashesOf(framemd5Packets(finished, "-enable_drefs 1", "0:v:0 -map 0:a")),
              hashesOf(framemd5Packets(proxy, "", "0:v:0 -map 0:a")));
    EXPECT_EQ(decodedPictureHashes(finished, "-fps_mode passthrough", "-enable_drefs 1"), all);
}

namespace {

// A converted disc proxy of 100 frames at the rate, made once a process.
std::string const& proxyMovieFile(ProxyRate const& rate)
{
    // Static, so conversions are shared between tests and the folder lives until the process ends.
    // Map entries stay in place when others are added, so the returned reference remains valid.
    static std::map<std::string, std::string> made;
    static TemporaryFolder const folder;
    std::string& path = made[rate.name];
    // An empty path means not converted yet. The check on the conversion is an EXPECT because
    // gtest's ASSERT cannot be used in a function that returns a value.
    if (path.empty()) {
        ProxyClip const clip = makeProxyClip(rate);
        std::shared_ptr<LumoConverter> const converter = LumoConverterFactory::createWithImporters({clip.file});
        std::string const movie = folder.path() + "/proxy_" + rate.name + ".mov";
        EXPECT_EQ(converter->convertToFile(movie), 0);
        path = movie;
    }
    return path;
}

} // namespace

namespace {

// The clip list's side: the proxies of its clips by UMID, opened when asked.
struct Proxies : LumoOmbraClipListProxyBuilderDelegate {
    std::map<std::string, std::string> files;
    std::map<std::string, std::shared_ptr<QTMovie>> opened;
    std::shared_ptr<QTMovie> movieForUMID(std::string const& umid) override
    {
        auto const found = files.find(umid);
        if (found == files.end())
            return nullptr;
        // One movie object for each UMID, however often the list names it. A movie that failed to
        // open stays null and is tried again on the next request.
        std::shared_ptr<QTMovie>& movie = opened[umid];
        if (!movie)
            movie = openMovie(found->second);
        return movie;
    }
};

LumoOmbraClipListReference referenceTo(std::string umid, std::optional<LumoOmbraClipListTimecode> in,
                                       std::optional<LumoOmbraClipListTimecode> out)
{
    LumoOmbraClipListReference reference;
    reference.umid = std::move(umid);
    reference.clipBegin = in;
    reference.clipEnd = out;
    return reference;
}

// Frames count from 0 and out points are inclusive, so at25(0) to at25(0, 9) is ten frames.
LumoOmbraClipListTimecode at25(int seconds, int frame = 0)
{
    return LumoOmbraClipListTimecode(0, 0, seconds, frame, 25, 1, false);
}

// The names of the builder's notifications, in order.
struct Posted {
    std::vector<std::string> names;
    std::vector<Foundation::NotificationCenter::Observation> observations;
    Posted()
    {
        // `substr(25)` cuts the common beginning of the three names, leaving "StartedNotification"
        // and the like for the table. The callback captures `this`, so a Posted must stay where it
        // was made.
        for (char const* name : {kLumoClipListProxyBuilderStartedNotification,
                                 kLumoClipListProxyBuilderProgressNotification,
                                 kLumoClipListProxyBuilderFinishedNotification})
            observations.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](Foundation::Notification const& n) { names.push_back(n.name.substr(25)); }));
    }
};

} // namespace

TEST(ClipListProxy, StretchesOfTheClipsProxiesInListOrder)
{
    Proxies proxies;
    proxies.files["a"] = proxyMovieFile(ProxyRates[0]);
    proxies.files["b"] = proxyMovieFile(ProxyRates[1]);
    std::shared_ptr<QTMovie> const a = proxies.movieForUMID("a");
    ASSERT_NE(a, nullptr);
    // Length of one picture in the movie's time scale, used to turn frame counts into expected
    // durations.
    TimeValue64 const frame = LumoMovieUtilities::sampleDuration(*a);

    struct Case {
        char const* name;
        std::vector<LumoOmbraClipListReference> list;
        long frames; // -1: no movie
        // Left empty where the notifications are not checked.
        std::vector<std::string> posted;
    };
    // The clip has 100 frames at 25. From 1 s to 2 s is frames 25 to 50, both included: 26. From 1
    // s to the end is frames 25 to 99: 75. With a proxy missing, progress is still posted for both
    // clips and the finish too, but the stretch that was found is not returned on its own.
    std::vector<Case> const table{
        {"in 1 s, out 2 s: the out frame too", {referenceTo("a", at25(1), at25(2))}, 26,
         {"StartedNotification", "ProgressNotification", "FinishedNotification"}},
        {"an out point past the clip ends with its last frame", {referenceTo("a", at25(1), at25(10))}, 75, {}},
        {"no out point runs to the end", {referenceTo("a", at25(1), std::nullopt)}, 75, {}},
        {"a clip without proxy: nothing",
         {referenceTo("a", at25(0), at25(1)), referenceTo("gone", at25(0), at25(1))},
         -1,
         {"StartedNotification", "ProgressNotification", "ProgressNotification", "FinishedNotification"}},
        {"an empty list: an empty movie", {}, 0, {"StartedNotification", "FinishedNotification"}},
    };
    for (Case const& c : table) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before the movie, so the names belong to this build alone
        // and include the start.
        Posted posted;
        std::shared_ptr<QTMovie> const movie = LumoOmbraClipListProxyBuilder::movieWithClipList(c.list, &proxies);
        if (!c.posted.empty())
            EXPECT_EQ(posted.names, c.posted);
        if (c.frames < 0) {
            EXPECT_EQ(movie, nullptr);
            continue;
        }
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(LumoMovieUtilities::frameCount(*movie), c.frames);
        EXPECT_EQ(movie->duration().timeValue, c.frames * frame);
        if (c.frames == 0) {
            EXPECT_EQ(tracksOfType(movie->quickTimeMovie(), VideoMediaType), 0);
        } else {
            // Only checked with pictures, since an empty list has no first clip to take a scale
            // from.
            EXPECT_EQ(movie->duration().timeScale, a->duration().timeScale);
        }
    }

    // Two clips of two rates: the first one's time scale; the written movie
    // holds the referenced pictures of both, in list order.
    std::shared_ptr<QTMovie> const b = proxies.movieForUMID("b");
    // Frames 0 to 4 at 30000/1001, both included, give five pictures; with ten from the other clip
    // that makes the 15 expected below.
    LumoOmbraClipListTimecode const b0(0, 0, 0, 0, 30000, 1001, false);
    LumoOmbraClipListTimecode const b4(0, 0, 0, 4, 30000, 1001, false);
    std::shared_ptr<QTMovie> const both = LumoOmbraClipListProxyBuilder::movieWithClipList(
        {referenceTo("b", b0, b4), referenceTo("a", at25(0), at25(0, 9))}, &proxies);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->duration().timeScale, b->duration().timeScale);
    EXPECT_TRUE(both->isEditable());
    EXPECT_EQ(LumoMovieUtilities::frameCount(*both), 15);
    TemporaryFolder const folder;
    std::string const written = folder.path() + "/list.mov";
    ASSERT_EQ(writeMovieOnly(both->quickTimeMovie(), written), noErr);
    std::vector<std::string> expected;
    // Each entry is taken to be the size, a space and the MD5 of one packet; the texts built below
    // follow the same form so they can be compared directly.
    std::vector<std::string> const ofB = videoPacketHashes(proxies.files["b"]);
    std::vector<std::string> const ofA = videoPacketHashes(proxies.files["a"]);
    expected.insert(expected.end(), ofB.begin(), ofB.begin() + 5);
    expected.insert(expected.end(), ofA.begin(), ofA.begin() + 10);
    // ffmpeg follows one data reference a track, so the movie reader reads
    // this one back: each picture from its own proxy.
    std::shared_ptr<QTMovie> const reread = openMovie(written);
    ASSERT_NE(reread, nullptr);
    Media const pictures = GetTrackMedia(GetMovieIndTrackType(reread->quickTimeMovie(), 1, VideoMediaType,
                                                               movieTrackMediaType));
    std::vector<std::string> got;
    // QuickTime numbers samples from 1, so the loop includes the count itself.
    for (long sample = 1; sample <= GetMediaSampleCount(pictures); ++sample) {
        TimeValue64 time = 0, duration = 0;
        // GetMediaSample2 finds a sample by decode time, not by number, so the number is converted
        // first.
        SampleNumToMediaDecodeTime(pictures, sample, &time, &duration);
        std::vector<std::uint8_t> bytes(1 << 20);
        ByteCount size = 0;
        // At most one sample a call, so `size` is the size of a single picture. One larger than
        // the 1 MiB buffer makes the call fail and ends the test.
        ASSERT_EQ(GetMediaSample2(pictures, bytes.data(), bytes.size(), &size, time, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 1, nullptr, nullptr),
                  noErr);
        got.push_back(std::to_string(size) + " " + md5Text(bytes.data(), size));
    }
    EXPECT_EQ(got, expected);

    // Two stretches of one clip (two groups of pictures), the later first:
    // ffmpeg reads and decodes the written movie's pictures in list order.
    std::shared_ptr<QTMovie> const reordered = LumoOmbraClipListProxyBuilder::movieWithClipList(
        {referenceTo("a", at25(0, 10), at25(0, 19)), referenceTo("a", at25(0), at25(0, 9))}, &proxies);
    ASSERT_NE(reordered, nullptr);
    std::string const again = folder.path() + "/reordered.mov";
    ASSERT_EQ(writeMovieOnly(reordered->quickTimeMovie(), again), noErr);
    // Frames 10 to 19 first, then 0 to 9, as the list names them.
    std::vector<std::string> inOrder(ofA.begin() + 10, ofA.begin() + 20);
    inOrder.insert(inOrder.end(), ofA.begin(), ofA.begin() + 10);
    got.clear();
    for (PacketHash const& packet : framemd5Packets(again, "-enable_drefs 1", "0:v"))
        got.push_back(std::to_string(packet.size) + " " + packet.hash);
    EXPECT_EQ(got, inOrder);
    std::vector<std::string> const decoded = decodedPictureHashes(proxies.files["a"], "-fps_mode passthrough");
    std::vector<std::string> const decodedInOrder = decodedPictureHashes(again, "-fps_mode passthrough", "-enable_drefs 1");
    ASSERT_EQ(decodedInOrder.size(), 20u);
    // Frame 10 begins a group of pictures, so the later stretch decodes without the frames before
    // it. A stretch starting inside a group would not compare this simply.
    EXPECT_TRUE(std::equal(decodedInOrder.begin(), decodedInOrder.begin() + 10, decoded.begin() + 10));
    EXPECT_TRUE(std::equal(decodedInOrder.begin() + 10, decodedInOrder.end(), decoded.begin()));

    // Times of a reference: none without timecode or movie; clamped to the
    // last frame.
    EXPECT_EQ(LumoOmbraClipListProxyBuilder::timeFromReference(std::nullopt, a.get(), 0), QTZeroTime);
    EXPECT_EQ(LumoOmbraClipListProxyBuilder::timeFromReference(at25(1), nullptr, 0), QTZeroTime);
    // 59 s would be frame 1475 of a clip of 100, so the time is held at the start of frame 99, not
    // at the end of the movie.
    EXPECT_EQ(LumoOmbraClipListProxyBuilder::timeFromReference(at25(59), a.get(), 0),
              QTMakeTime(99 * frame, a->duration().timeScale));
}
