// The import configuration's choices that stand on the clip: the sound
// channels a movie gets, and its extension.
#include "ConverterApplication/shell/LumoImportConfigCategory.h"

#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/clips/LumoClipProperties.h"
#include "ConverterApplication/settings/LumoDefaults.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a queued import with nothing behind it but a clip: file() hands back whatever the
// test last stored, so one item serves all rows by having its clip swapped.
struct TestImportItem : LumoImportConfigCategory::ImportItem {
    std::shared_ptr<LumoMediaObject> clip;
    std::shared_ptr<LumoMediaObject> file() const override { return clip; }
};

} // namespace

// The clip's properties save their sound settings to the catalogue.
using ImportConfigCatalogue = CatalogueTest;

TEST_F(ImportConfigCatalogue, OnlyMonitoredPairsTheClipHasBothChannelsOf)
{
    struct Case {
        std::int64_t channels;
        std::int32_t monitoredPairs; // bit k: pair k
        // Expected mask, one bit per channel: pair k covers bits 2k and 2k+1, and counts only if
        // the clip has both. With 4 channels, pair 1 gives bits 2 and 3, 0xC, while pair 2 would
        // need channels 4 and 5 and gives 0. With 3 channels, pairs 0 and 1 give only 0x3, because
        // pair 1 lacks its second channel.
        std::uint32_t bitmap;
    };
    Case const cases[] = {
        {4, 0b0010, 0xC}, {4, 0b0100, 0x0}, {4, 0b0011, 0xF}, {1, 0b0001, 0x0}, {3, 0b0011, 0x3},
        {8, 0b1111, 0xFF}, {8, 0b1010, 0xCC}, {8, 0b0000, 0x0}, {0, 0b1111, 0x0},
    };
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    TestImportItem item;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, pairs " << c.monitoredPairs);
        auto const clip = std::make_shared<FakeClip>("/media/C0001.MXF");
        clip->setDisplayPropertiesFromDictionary({{"MXFClipChannelCount", Foundation::Value(c.channels)}},
                                                 std::nullopt, false);
        clip->properties()->setSoundChannelBitmap(c.monitoredPairs);
        item.clip = clip;
        ASSERT_TRUE(defaults.setObject(Foundation::Value(true), "ImportOnlyMonitoredAudioChannels"));
        EXPECT_EQ(LumoImportConfigCategory::importAudioBitmapForWorkItem(item), c.bitmap);
        // By default every channel.
        defaults.removeObject("ImportOnlyMonitoredAudioChannels");
        // Without the setting the mask is full whatever the clip holds, even for the row with 0
        // channels. Removing the key also keeps this shared default from reaching later tests.
        EXPECT_EQ(LumoImportConfigCategory::importAudioBitmapForWorkItem(item), 0xFFFFFFFFu);
    }
}

TEST(ImportConfig, MoviesEndInMovOnce)
{
    // An ending that is already mov, in either case, is left as written. A different extension is
    // kept and added to, so Clip.MXF becomes Clip.MXF.mov.
    struct Case {
        char const* path;
        char const* expected;
    };
    Case const cases[] = {
        {"/out/Clip", "/out/Clip.mov"},          {"/out/Clip.mov", "/out/Clip.mov"},
        {"/out/Clip.MOV", "/out/Clip.MOV"},      {"/out/Clip.MXF", "/out/Clip.MXF.mov"},
        {"/out/Clip (1)", "/out/Clip (1).mov"},  {"/out/Clip_00:01", "/out/Clip_00:01.mov"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoImportConfigCategory::private_fileWithMovExtension(c.path), c.expected) << c.path;
}
