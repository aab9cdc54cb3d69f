// The codec lookup over a registry that counts what it is asked, and over
// the movie layer's own registry.
#include "ConverterApplication/core/support/LumoCodecLookup.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/InstallLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <unistd.h>

// The movie layer's names are used through a directive kept inside a
// namespace of this file's own, so that the sources compiled after it in a
// unity batch do not see the layer's Component beside the toolkit's.
namespace codec_lookup_tests {

using namespace QuickTime;

namespace {

OSType code(char const* text)
{
    return LumoExtensions::stringToOSType(text);
}

// A registry made of a map: a codec is present when it has an entry in names. It counts the
// questions it receives, so the tests can tell a remembered answer from a fresh query.
class CountingSource : public LumoCodecLookup::ComponentSource {
public:
    long countDecompressors(OSType codec) override
    {
        ++counts[codec];
        return names.count(codec) != 0 ? 1 : 0;
    }
    OSErr firstDecompressorName(OSType codec, Handle name) override
    {
        ++nameQueries;
        // at() throws for a codec without an entry, so asking for the name of an absent codec does
        // not pass unnoticed.
        std::string const& bytes = names.at(codec);
        SetHandleSize(name, static_cast<Size>(bytes.size()));
        std::memcpy(*name, bytes.data(), bytes.size());
        return noErr;
    }
    // Pascal strings as the registry gives them.
    std::map<OSType, std::string> names;
    std::map<OSType, int> counts;
    int nameQueries = 0;
};

struct LookupFixture : ::testing::Test {
    void SetUp() override
    {
        source = std::make_shared<CountingSource>();
        // The first byte is the length: 0x0e is 14, the letters of "MPEG-2 Decoder", and the
        // string holds 15 bytes with it.
        source->names[fourCC("mx3n")] = std::string("\x0e" "MPEG-2 Decoder", 15);
        // The explicit size keeps the zero byte; without it the string would come out empty,
        // lacking even its length byte.
        source->names[fourCC("xdv7")] = std::string("\x00", 1);
        // The literal is split after the length because D is a hexadecimal digit and would
        // otherwise join the escape. The byte e9 is expected back as the UTF-8 pair c3 a9.
        source->names[fourCC("dvcp")] = std::string("\x03" "D\xe9V", 4); // not UTF-8
        LumoCodecLookup::setComponentSource(source);
        // Fixed to no, so that an OverrideComponentCheck default left on the machine cannot change
        // the answers.
        LumoCodecLookup::setOverrideCheck([] { return false; });
    }
    void TearDown() override
    {
        LumoCodecLookup::setComponentSource(nullptr);
        LumoCodecLookup::setOverrideCheck(nullptr);
    }
    std::shared_ptr<CountingSource> source;
};

} // namespace

TEST_F(LookupFixture, AsksTheRegistryOncePerCodec)
{
    struct Case {
        char const* code;
        bool available;
        std::optional<std::string> name;
    } const cases[] = {
        {"mx3n", true, "MPEG-2 Decoder"},
        {"xdv7", true, std::nullopt}, // a name handle with only its length byte
        {"dvcp", true, "D\xc3\xa9V"},
        {"zzzz", false, std::nullopt},
    };
    // The second round repeats every question, and the counts must not move.
    for (int round = 0; round < 2; ++round) {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.code);
            EXPECT_EQ(LumoCodecLookup::systemContainsCodecWithoutOverride(code(c.code)), c.available);
            EXPECT_EQ(LumoCodecLookup::systemContainsCodec(code(c.code)), c.available);
            EXPECT_EQ(LumoCodecLookup::systemCodecName(code(c.code)), c.name);
            // Three questions per codec and round lead to a single count, and this holds for the
            // absent "zzzz" too: a no is remembered like a yes.
            EXPECT_EQ(source->counts[code(c.code)], 1);
        }
    }
    // One query for each of the three codecs present. "xdv7" is among them and is not asked again
    // in the second round, although its name came back empty; "zzzz" is never asked for a name.
    EXPECT_EQ(source->nameQueries, 3);

    // Code 0 is nothing, and asks nothing.
    EXPECT_FALSE(LumoCodecLookup::systemContainsCodecWithoutOverride(0));
    EXPECT_FALSE(LumoCodecLookup::systemContainsCodec(0));
    EXPECT_FALSE(LumoCodecLookup::systemCodecName(0));
    // Uses count() because operator[] would insert the very entry whose absence is checked.
    EXPECT_EQ(source->counts.count(0), 0u);
}

TEST_F(LookupFixture, TheOverrideAnswersYesButNamesNothing)
{
    LumoCodecLookup::setOverrideCheck([] { return true; });
    EXPECT_TRUE(LumoCodecLookup::systemContainsCodec(fourCC("zzzz")));
    // With the override on, even code 0 is answered yes, whereas without it the answer is no.
    EXPECT_TRUE(LumoCodecLookup::systemContainsCodec(0));
    EXPECT_FALSE(LumoCodecLookup::systemContainsCodecWithoutOverride(fourCC("zzzz")));
    EXPECT_FALSE(LumoCodecLookup::systemCodecName(fourCC("zzzz")));
    EXPECT_EQ(LumoCodecLookup::systemCodecName(fourCC("mx3n")), "MPEG-2 Decoder");
}

TEST_F(LookupFixture, TheOverrideIsTheUserDefault)
{
    LumoCodecLookup::setOverrideCheck(nullptr);
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    // The same codec is asked with the default on and then off, so the override must be read on
    // each call and not be remembered with the codec's answer.
    for (bool const set : {true, false}) {
        ASSERT_TRUE(defaults.setObject(Foundation::Value(set), "OverrideComponentCheck"));
        EXPECT_EQ(LumoCodecLookup::systemContainsCodec(code("zzzz")), set);
    }
    // Removed so that tests running later in the same process do not find the override set.
    defaults.removeObject("OverrideComponentCheck");
}

TEST(LumoCodecLookup, TheRegistryAnswersWhatTheFrameGrabberDecodes)
{
    // The grabber decodes MPEG-2 and DV with the FFmpeg that CI installs.
    for (char const* text : {"mx3n", "dvcp", "mp4v"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(LumoCodecLookup::systemContainsCodecWithoutOverride(code(text)));
        std::optional<std::string> const name = LumoCodecLookup::systemCodecName(code(text));
        ASSERT_TRUE(name);
        EXPECT_FALSE(name->empty());
    }
    EXPECT_FALSE(LumoCodecLookup::systemContainsCodecWithoutOverride(fourCC("apch")));
    auto const description = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    (**description).cType = fourCC("mx3n");
    for (ImageDescriptionHandle const asked : {description, ImageDescriptionHandle{}}) {
        // Starts at 7 so that the 0 expected below proves the call wrote it, for a cleared
        // description and for a null handle alike.
        std::int32_t alignment = 7;
        EXPECT_EQ(LumoCodecLookup::imageDescriptionChunkSize(asked, &alignment), 0);
        EXPECT_EQ(alignment, 0);
    }
    DisposeHandle(reinterpret_cast<Handle>(description));
}

TEST(LumoCodecLookup, ExternalComponentsRegisterFromEveryDomainThatHasThem)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time apart; clearing the folder first
    // removes what an earlier process with the same id may have left.
    fs::path const root = fs::path(::testing::TempDir()) / ("domains-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (char const* domain : {"user", "system"}) {
        fs::create_directories(root / domain / "components");
        fs::create_directory_symlink(QUICKTIME_TEST_COMPONENTS_DIR "/TestImporter.component",
                                     root / domain / "components" / "TestImporter.component");
    }
    // This domain exists but has no components folder, and registering must pass over it without
    // an error.
    fs::create_directories(root / "local");
    std::vector<std::string> const domains{(root / "user").string(), (root / "local").string(),
                                           (root / "system").string()};
    ComponentDescription importers{fourCC("eat "), fourCC("DVtt"), fourCC("Test"), 0, 0};
    // The registry may already hold matching components, so the checks below compare with this
    // count instead of a fixed number.
    long const before = CountComponents(&importers);
    EXPECT_EQ(LumoCodecLookup::registerExternalComponents({"TestImporter.component", "Missing.component"}, domains), 0);
    // The same component lies in two domains and is registered from both, hence 2 more.
    // "Missing.component" is in none of them, which adds nothing and still answers 0.
    EXPECT_EQ(CountComponents(&importers), before + 2);
    EXPECT_EQ(LumoCodecLookup::registerExternalComponents({"Missing.component"}, domains), 0);
    EXPECT_EQ(CountComponents(&importers), before + 2);

    // Without a given list: the user's data folder, then the installation's,
    // whose components are the layout's.
    std::vector<std::string> const standard = LumoCodecLookup::componentDomainFolders();
    ASSERT_EQ(standard.size(), 2u);
    EXPECT_EQ(standard[1] + "/components", Foundation::InstallLayout::componentsFolder());
    fs::remove_all(root);
}

} // namespace codec_lookup_tests
