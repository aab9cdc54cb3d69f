// Random reading of whole files: the ffmpeg clips (constant-size and
// variable-size index), the same behind a run-in, and a 25-second long-GOP
// clip written by hand through our writer with a body partition per GOP.
// Every edit unit read by position must equal the same edit unit of a
// sequential read, system items included.
#include "API/PaldFactories.h"
#include "Stream/tests/WritingTestSupport.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Writes each pair as a space, the decimal tag, an equals sign and the value in hex, in the order
// the container gives them. That turns a whole set of items into one string that can be stored and
// compared like the octets of an element.
std::string itemsText(MXFSystemLocalItems const& items)
{
    std::string text;
    for (auto const& [tag, value] : items)
        text += " " + std::to_string(tag) + "=" + hexText(value);
    return text;
}

// The system items and essence elements of a read, in order, and the same
// cut into edit units: one begins at every system metadata pack, or at every
// picture element in a file without system items.
class UnitRecorder : public MXFGCEssenceHandler, public MXFSDTICPSystemHandler {
public:
    // Events built with three values, as in add() and addItems(), leave continuityCount at 0.
    // text() does not print the count, so comparisons by text rest on kind, key and data alone.
    struct Event {
        std::string kind;
        KLVKey key;
        Bytes data;
        std::uint16_t continuityCount = 0;

        // Long values stand in by size and hash, so a failure prints short lines.
        std::string text() const
        {
            // std::hash gives equal strings equal results within one run of the program. That is
            // enough here, because both recordings being compared are made in the same test.
            return kind + " " + toString(key) + " " + std::to_string(data.size()) + " " +
                   std::to_string(std::hash<std::string>()(std::string(data.begin(), data.end())));
        }
    };

    // Grows across reads and is not reset by any callback, so a test that wants the events of a
    // single read clears it first.
    std::vector<Event> events;

    // For the events system, package, picture, sound, system, picture this gives two units, of
    // four and of two events. Without the system events the same list is cut before each picture
    // instead. The rule is picked once for the whole recording, so a picture does not open a
    // second unit where system packs are present.
    std::vector<std::vector<std::string>> units() const
    {
        bool const bySystem = std::any_of(events.begin(), events.end(), [](Event const& e) { return e.kind == "system"; });
        std::vector<std::vector<std::string>> result;
        for (Event const& event : events) {
            // The empty check opens a unit even when the first event is no boundary, so back()
            // below has a vector to work on. Events ahead of the first boundary then form a unit
            // of their own.
            if (result.empty() || event.kind == (bySystem ? "system" : "picture"))
                result.emplace_back();
            result.back().push_back(event.text());
        }
        return result;
    }

    bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        add("picture", key, data, length);
    }
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        add("sound", key, data, length);
    }
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        add("data", key, data, length);
    }
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        add("compound", key, data, length);
    }
    void lengthForm(unsigned char) override {}

    void systemMetadata(MXFSDTICPSystemMetadata const& pack) override
    {
        // The pack is coded back into octets so that units() can compare it as it compares an
        // element. Its continuity count is also kept as a number, for the long-GOP test to check
        // against the edit unit.
        Bytes coded;
        externalize(coded, pack);
        events.push_back({"system", KLVKey(), coded, pack.continuityCount});
    }
    // Each callback has its own kind, so equal items delivered through a different callback still
    // make the comparison fail.
    void packageMetadata(MXFSystemLocalItems const& items) override { addItems("package", items); }
    void pictureMetadata(MXFSystemLocalItems const& items) override { addItems("picture metadata", items); }
    void soundMetadata(MXFSystemLocalItems const& items) override { addItems("sound metadata", items); }
    void dataMetadata(MXFSystemLocalItems const& items) override { addItems("data metadata", items); }
    void controlData(unsigned int tag, std::vector<unsigned char> const& value) override
    {
        // The tag goes into the kind because the data holds only the value; two control items with
        // equal values and different tags stay distinct.
        events.push_back({"control " + std::to_string(tag), KLVKey(), value});
    }

private:
    void add(char const* kind, KLVKey const& key, unsigned char const* data, unsigned long long length)
    {
        // Copies the octets, so the event stays valid whatever the caller does with its buffer
        // after the call.
        events.push_back({kind, key, Bytes(data, data + length)});
    }
    void addItems(char const* kind, MXFSystemLocalItems const& items)
    {
        std::string const text = itemsText(items);
        events.push_back({kind, KLVKey(), Bytes(text.begin(), text.end())});
    }
};

// The classes of the objects of every header-metadata model read.
class ModelRecorder : public PaldMetadataHandler {
public:
    // One inner list per model() call, in order of arrival, with an empty list for a model without
    // objects.
    std::vector<std::vector<std::string>> models;

    void startMetadata() override {}
    void endMetadata() override {}
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& objects) override
    {
        models.emplace_back();
        // Dereferencing inside typeid gives the class of the object itself and not MetadataRoot.
        // Only classes and their order are recorded, so two models that differ just in property
        // values compare equal.
        for (auto const& object : objects)
            models.back().push_back(typeid(*object).name());
    }
    void xmlMetadata(unsigned char const*, unsigned long) override {}
};

class PartitionRecorder : public DullMXFStructureHandler {
public:
    std::vector<MXFPartitionValue> partitions;
    MXFRandomIndex randomIndex_;

    void startPartition(KLVKey const&, MXFPartitionValue const& value, unsigned long long) override
    {
        partitions.push_back(value);
    }
    void randomIndex(MXFRandomIndex const& rip) override { randomIndex_ = rip; }

    // Returns the first nonzero body SID in partition order, or 0 if no recorded partition carries
    // essence. It has a meaning only after a structure read has filled the list.
    std::uint32_t essenceBodySID() const
    {
        for (MXFPartitionValue const& value : partitions)
            if (value.bodySID != 0)
                return value.bodySID;
        return 0;
    }
};

// Junk with no partition key in it.
std::string runIn(std::size_t size)
{
    std::string junk;
    // The octets run from 0x30 to 0x7F and repeat. A partition key starts with 0x06 0x0E 0x2B, all
    // below 0x30, so no part of the junk can look like the start of one.
    for (std::size_t i = 0; i < size; ++i)
        junk += static_cast<char>(0x30 + i % 0x50);
    return junk;
}

struct FixtureCase {
    char const* name;
    friend void PrintTo(FixtureCase const& c, std::ostream* out) { *out << c.name; }
    char const* file;
    std::size_t runIn;
};

class RandomAgainstSequential : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RandomAgainstSequential, EveryEditUnitEqualsTheSequentialOne)
{
    std::string const file = readFileText(fixturePath(GetParam().file));
    ASSERT_FALSE(file.empty());

    // The sequential read of the bare file is the reference. It never sees the run-in, so the same
    // expectations hold for the cases with and without one.
    auto sequentialUnits = std::make_shared<UnitRecorder>();
    auto sequentialModels = std::make_shared<ModelRecorder>();
    std::shared_ptr<PaldReader> const sequential = createPaldReader(std::make_shared<std::istringstream>(file));
    sequential->setGCEssenceHandler(sequentialUnits);
    sequential->setSDTICPSystemHandler(sequentialUnits);
    sequential->setMetadataHandler(sequentialModels);
    sequential->read();
    std::vector<std::vector<std::string>> const expected = sequentialUnits->units();
    // The clips hold 25 edit units; a fixed count keeps the test from passing on an empty or badly
    // cut reference.
    ASSERT_EQ(expected.size(), 25u);
    ASSERT_FALSE(sequentialModels->models.empty());

    std::vector<std::string> findings;
    auto structure = std::make_shared<PartitionRecorder>();
    auto units = std::make_shared<UnitRecorder>();
    auto models = std::make_shared<ModelRecorder>();
    std::shared_ptr<PaldRandomReader> const random =
        createPaldRandomReader(std::make_shared<std::istringstream>(runIn(GetParam().runIn) + file));
    random->setStructureHandler(structure);
    random->setMetadataHandler(models);
    random->setGCEssenceHandler(units);
    random->setSDTICPSystemHandler(units);
    // Validating chains on every read; what they find is not the point here.
    random->setErrorHandler(std::make_shared<FindingLog>(findings));

    random->readStructure();
    // The file's own random index was used, its offsets moved by the run-in.
    ASSERT_GT(structure->randomIndex_.size(), 1u);
    // The file stores 0 for its header partition, so behind a run-in of 5000 octets the first
    // entry must read 5000.
    EXPECT_EQ(structure->randomIndex_.front().byteOffset, GetParam().runIn);
    std::uint32_t const bodySID = structure->essenceBodySID();
    ASSERT_NE(bodySID, 0u);

    random->readMetadata(0);
    // One call must give exactly one model. The sequential read may have met several, of which the
    // first belongs to the header partition and is the one to compare.
    ASSERT_EQ(models->models.size(), 1u);
    EXPECT_EQ(models->models[0], sequentialModels->models[0]);

    for (std::size_t unit = 0; unit < expected.size(); ++unit) {
        SCOPED_TRACE("edit unit " + std::to_string(unit));
        // The recorder is shared by all reads below; without the clear, units() would also return
        // the units of earlier passes.
        units->events.clear();
        random->readEssence(bodySID, unit);
        EXPECT_EQ(units->units(), std::vector<std::vector<std::string>>{expected[unit]});
    }
    units->events.clear();
    // Start 10 and count 7 cover units 10 to 16, hence the exclusive end at 17 in the expected
    // range.
    random->readEssence(bodySID, 10, 7);
    EXPECT_EQ(units->units(), std::vector<std::vector<std::string>>(expected.begin() + 10, expected.begin() + 17));
    units->events.clear();
    random->readEssence(bodySID);
    EXPECT_EQ(units->units(), expected);
}

// Both clips run at offset 0 and behind a run-in, so a difference between two cases of one clip
// points at the handling of the run-in.
INSTANTIATE_TEST_SUITE_P(Fixtures, RandomAgainstSequential,
                         ::testing::Values(FixtureCase{"D10", "d10_50_625.mxf", 0},
                                           FixtureCase{"MPEG2LongGOP", "mpeg2_422_1080.mxf", 0},
                                           FixtureCase{"D10BehindRunIn", "d10_50_625.mxf", 5000},
                                           FixtureCase{"MPEG2LongGOPBehindRunIn", "mpeg2_422_1080.mxf", 4096}),
                         [](auto const& info) { return std::string(info.param.name); });

// A 25-second elementary stream, made once into the fixture folder.
std::string longElementaryStream()
{
    // An existing file is used as it is, so ffmpeg is needed only on the first run. If the clip
    // cannot be made the result is empty, which the caller's assertion reports.
    std::string const path = fixturePath("mpeg2_long_gop_25s.m2v");
    if (!std::filesystem::exists(path) && !placeFile(path, [](std::string const& part) {
            // 25 seconds at 25 frames a second give the 625 pictures the test expects. With at
            // most 12 pictures in a GOP there are at least 53 GOPs, which is where the count of
            // more than 50 partitions comes from.
            std::string const command =
                "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=352x288:rate=25 "
                "-t 25 -c:v mpeg2video -pix_fmt yuv422p -g 12 -bf 2 -b:v 4M -f mpeg2video '" +
                part + "'";
            return std::system(command.c_str()) == 0;
        }))
        return {};
    return readFileText(path);
}

// Offsets run on across some fifty body partitions: edit units deep into
// the clip come back with their own frames, sound and system item.
TEST(RandomReaderLongGOP, ReadsEditUnitsFarIntoAClipWrittenByOurWriter)
{
    std::string const source = longElementaryStream();
    ASSERT_FALSE(source.empty());
    LongGOPClip clip;
    clip.pictures = splitMPEG2Frames(Bytes(source.begin(), source.end()));
    ASSERT_EQ(clip.pictures.size(), 625u);
    // Size and bit rate repeat the values of the ffmpeg command and must change along with it.
    clip.format.width = 352;
    clip.format.height = 288;
    clip.format.bitRate = 4000000;
    std::ostringstream written;
    writeLongGOPClip(written, clip);

    auto structure = std::make_shared<PartitionRecorder>();
    auto units = std::make_shared<UnitRecorder>();
    std::shared_ptr<PaldRandomReader> const reader =
        createPaldRandomReader(std::make_shared<std::istringstream>(written.str()));
    reader->setStructureHandler(structure);
    reader->setGCEssenceHandler(units);
    reader->setSDTICPSystemHandler(units);
    reader->readStructure();
    EXPECT_GT(structure->partitions.size(), 50u);

    // Both units lie beyond 255, so a continuity count cut to one octet would show: 260 would come
    // back as 4.
    for (std::size_t unit : {260, 510}) {
        SCOPED_TRACE("edit unit " + std::to_string(unit));
        units->events.clear();
        reader->readEssence(ClipBodySID, unit);
        std::vector<std::string> kinds;
        for (auto const& event : units->events)
            kinds.push_back(event.kind);
        // Asserted before the events are indexed, since the lines below rely on there being five
        // of them in this order.
        ASSERT_EQ(kinds, (std::vector<std::string>{"system", "package", "picture", "sound", "sound"}));
        EXPECT_EQ(units->events[0].continuityCount, unit);
        // Compared inside EXPECT_TRUE so that a failure does not print whole pictures.
        EXPECT_TRUE(units->events[2].data == clip.pictures[unit]);
        EXPECT_TRUE(units->events[3].data == clipSound(unit, 0));
        EXPECT_TRUE(units->events[4].data == clipSound(unit, 1));
    }
}

} // namespace
