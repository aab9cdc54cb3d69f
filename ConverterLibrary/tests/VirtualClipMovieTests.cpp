// The index movie maker over a clip of a disc folder, opened through the
// disc library's stream factory from a 'zENT' reference, builds the movie it
// builds over an 'alis' reference to the same clip's file as zentcat writes it:
// both movies are written, read back by the movie layer's reader and held
// sample run by sample run, with their timecode tracks.
#include "ConverterLibrary/IndexMovieMaker.h"
#include "ConverterLibrary/LumoTimecode.h"

#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"
#include "QuickTime/Samples.h"
#include "TestSupport/Command.h"
#include "TestSupport/Hex.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace QuickTime;

namespace {

// A reference movie written at the path by the maker over the reference.
void writeMovie(std::shared_ptr<QTDataReference> const& reference, std::string const& path)
{
    Movie const movie = NewMovie(0);
    std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withDataReference(reference, movie);
    EXPECT_EQ(maker->prepare(), 0) << path;
    EXPECT_EQ(maker->squirtMXFIntoMovie(), 0) << path;
    EXPECT_EQ(writeMovieOnly(movie, path), noErr) << path;
    DisposeMovie(movie);
}

std::string fourCC(OSType type)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>(type >> shift);
    return text;
}

// Every track's media, descriptions and sample runs (offset, size,
// duration, count, flags); the display offset of every picture; the
// timecode shown at each of the given movie times.
std::vector<std::string> sampleTables(Movie movie, std::vector<TimeValue> const& times)
{
    std::vector<std::string> lines;
    for (long index = 1; index <= GetMovieTrackCount(movie); ++index) {
        Media const media = GetTrackMedia(GetMovieIndTrack(movie, index));
        OSType type = 0;
        GetMediaHandlerDescription(media, &type, nullptr, nullptr);
        std::ostringstream head;
        head << "track " << index << " " << fourCC(type) << " scale " << GetMediaTimeScale(media) << " samples "
             << GetMediaSampleCount(media) << " duration " << GetTrackDuration(GetMovieIndTrack(movie, index));
        lines.push_back(head.str());
        for (long d = 1; d <= GetMediaSampleDescriptionCount(media); ++d) {
            Handle const description = NewHandle(0);
            GetMediaSampleDescription(media, d, reinterpret_cast<SampleDescriptionHandle>(description));
            lines.push_back("description " +
                            hexText(reinterpret_cast<std::uint8_t const*>(*description), GetHandleSize(description)));
            DisposeHandle(description);
        }
        TimeValue64 const end = GetMediaDecodeDuration(media);
        for (TimeValue time = 0; time < end;) {
            SampleReference64Record runs[64];
            long count = 0;
            TimeValue first = 0;
            if (GetMediaSampleReferences64(media, time, &first, nullptr, nullptr, 64, &count, runs) != noErr ||
                count == 0) {
                lines.push_back("unreadable at " + std::to_string(time));
                break;
            }
            time = first;
            for (long r = 0; r < count; ++r) {
                std::ostringstream run;
                run << "run at " << runs[r].dataOffset << " bytes " << runs[r].dataSize << " duration "
                    << runs[r].durationPerSample << " count " << runs[r].numberOfSamples << " flags "
                    << runs[r].sampleFlags;
                lines.push_back(run.str());
                time += runs[r].durationPerSample * static_cast<TimeValue>(runs[r].numberOfSamples);
            }
        }
        if (type != VideoMediaType)
            continue;
        for (TimeValue64 time = 0; time < end;) {
            TimeValue64 decodeTime = 0, duration = 0, displayOffset = 0;
            if (GetMediaSample2(media, nullptr, 0, nullptr, time, &decodeTime, &duration, &displayOffset, nullptr,
                                nullptr, 1, nullptr, nullptr) != noErr ||
                duration <= 0)
                break;
            lines.push_back("picture at " + std::to_string(decodeTime) + " shown " + std::to_string(displayOffset));
            time = decodeTime + duration;
        }
    }
    for (TimeValue const time : times)
        lines.push_back("timecode at " + std::to_string(time) + " " +
                        LumoTimecodeUtilities::timecodeDisplayString(movie, time));
    return lines;
}

} // namespace

TEST(VirtualClipMovie, ZentReferenceBuildsTheMovieOfTheAssembledFile)
{
    TemporaryFolder const folder;
    DiscEssenceClip const clips[] = {{"hd_2997_2ch", L"C0001", L"Interview"}};
    DiscVolume const disc = makeDiscVolume(essenceDiscSpec(clips, FIXTURE_DIR), folder.path() + "/disc");
    std::string const virtualPath = disc.folder + "/Clip/Interview.MXF";
    // The file the disc library synthesizes, as its streams read it.
    std::string const written = folder.path() + "/Interview.MXF";
    CommandOutput const cat =
        runCommand(std::string(ZENTCAT) + " '" + disc.folder + "' /Clip/Interview.MXF > '" + written + "'");
    ASSERT_EQ(cat.status, 0) << cat.text;

    VirtualFileHelper virtualClip(virtualPath);
    std::string const overZent = folder.path() + "/zent.mov";
    std::string const overAlias = folder.path() + "/alias.mov";
    writeMovie(virtualClip.dataReference(), overZent);
    writeMovie(QTDataReference::dataReferenceWithReferenceToFile(written), overAlias);

    Movie const zent = readMovieFile(overZent);
    Movie const alias = readMovieFile(overAlias);
    ASSERT_TRUE(zent && alias);
    TimeValue const last = GetMovieDuration(alias) - 1;
    std::vector<TimeValue> const times{0, last / 2, last};
    std::vector<std::string> const tables = sampleTables(zent, times);
    EXPECT_EQ(tables, sampleTables(alias, times));
    // Pictures, sound and a timecode track, all read.
    EXPECT_NE(GetMovieIndTrackType(zent, 1, VideoMediaType, movieTrackMediaType), nullptr);
    EXPECT_NE(GetMovieIndTrackType(zent, 1, SoundMediaType, movieTrackMediaType), nullptr);
    EXPECT_NE(GetMovieIndTrackType(zent, 1, TimeCodeMediaType, movieTrackMediaType), nullptr);
    for (std::string const& line : tables)
        EXPECT_EQ(line.find("unreadable"), std::string::npos) << line;

    // The pictures refer to the clip by its full virtual path.
    Handle reference = nullptr;
    OSType type = 0;
    ASSERT_EQ(GetMediaDataRef(GetTrackMedia(GetMovieIndTrackType(zent, 1, VideoMediaType, movieTrackMediaType)), 1,
                              &reference, &type, nullptr),
              noErr);
    EXPECT_EQ(type, VirtualClipDataHandlerSubType);
    EXPECT_EQ(GetHandleSize(reference), static_cast<long>(2 * virtualPath.size()));
    DisposeHandle(reference);
    DisposeMovie(zent);
    DisposeMovie(alias);
}
