// The disc-layout fixture: what a user gets by copying a disc that a drive
// shows in file-access mode, its clips readable by the toolkit and its
// proxies as long as their clips.
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "ConverterLibrary/IndexMovieMaker.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/Movies.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(DiscLayoutFolder, HoldsWhatTheVolumeShows)
{
    TemporaryFolder const folder;
    std::string const disc = folder.path() + "/disc";
    std::vector<std::string> const files = makeDiscLayoutFolder(DiscLayoutSpec(), disc);
    for (char const* expected : {"/Clip/C0001.MXF", "/Clip/C0001M01.XML", "/Sub/C0001S01.MXF", "/Clip/C0003.MXF",
                                 "/Edit/E0001E01.SMI", "/Edit/E0001M01.XML", "/DISCMETA.XML", "/MEDIAPRO.XML"})
        EXPECT_NE(std::ranges::find(files, expected), files.end()) << expected;
    // Only what the volume shows: no disc-internal folder came along.
    EXPECT_FALSE(std::filesystem::exists(disc + "/MIDUN"));
    EXPECT_FALSE(std::filesystem::exists(disc + ".medium"));

    struct Clip {
        char const* id;
        std::int64_t frames;
    };
    for (Clip const clip : {Clip{"C0001", 308}, Clip{"C0002", 100}, Clip{"C0003", 100}}) {
        SCOPED_TRACE(clip.id);
        EXPECT_TRUE(PaldObjCAPI::checkSupportedFile(disc + "/Clip/" + clip.id + ".MXF"));
        std::string const proxy = disc + "/Sub/" + clip.id + "S01.MXF";
        ASSERT_TRUE(IndexMovieMaker::supportedFile(proxy));
        QuickTime::Movie const movie = QuickTime::NewMovie(0);
        std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withFilePath(proxy, movie);
        ASSERT_EQ(maker->prepare(), 0);
        EXPECT_EQ(maker->squirtMXFIntoMovie(), 0);
        EXPECT_EQ(maker->totalVideoFrames(), clip.frames);
        QuickTime::DisposeMovie(movie);
    }

    // The list plays frames 0 to 59 of C0001, then 10 to 54 of C0003.
    std::string const list = readFileText(disc + "/Edit/E0001E01.SMI");
    EXPECT_NE(list.find("clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:02:00\" "
                        "begin=\"smpte-30=00:00:00:00\""),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("clipBegin=\"smpte-30=00:00:00:10\" clipEnd=\"smpte-30=00:00:01:25\" "
                        "begin=\"smpte-30=00:00:02:00\""),
              std::string::npos)
        << list;
    EXPECT_NE(readFileText(disc + "/DISCMETA.XML").find("Harbour rushes"), std::string::npos);
}
