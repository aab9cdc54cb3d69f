#include "ObjectAPI/PaldMXFReaders.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include "MemoryStream.h"
#include "ObjectFixtureSupport.h"
#include "ValuePrinting.h"

#include <gtest/gtest.h>

namespace {

using Foundation::Dictionary;
using Foundation::Exception;

// What a delegate of the caller throws; it must reach the caller as it is.
struct CallerFailure {
    std::size_t unit;
};

std::vector<Dictionary> readSequentially(PaldMXF& mxf)
{
    CollectingDelegate delegate;
    auto const reader = mxf.createSequentialReader();
    reader->setDelegate(&delegate);
    reader->startReading();
    return delegate.units;
}

template <class Call>
Exception raised(Call call)
{
    try {
        call();
    } catch (Exception const& failure) {
        return failure;
    }
    ADD_FAILURE() << "no exception";
    return Exception("", "");
}

} // namespace

TEST(ObjectReadingFixture, EveryClipOpensOrSaysWhyNot)
{
    struct Case {
        char const* name;
        char const* refusal;
    } const cases[] = {
        {"d10_50_625.mxf", nullptr},
        {"dv25_625.mxf",
         "Error reading metadata from file 'dv25_625.mxf' (assertion failure: AES3AudioDescriptor has 1 channel)"},
        {"dv25_525.mxf",
         "Error reading metadata from file 'dv25_525.mxf' (assertion failure: AES3AudioDescriptor has 1 channel)"},
        {"mpeg2_422_1080.mxf",
         "Error reading metadata from file 'mpeg2_422_1080.mxf' (assertion failure: recognized essence container)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusal != nullptr) {
            Exception const failure = raised([&] { PaldObjCAPI::createWithFile(fixturePath(c.name)); });
            EXPECT_EQ(failure.name(), "Exception reading metadata");
            EXPECT_EQ(failure.reason(), c.refusal);
            continue;
        }
        auto const mxf = std::dynamic_pointer_cast<PaldMXFImpl>(PaldObjCAPI::createWithFile(fixturePath(c.name)));
        ASSERT_NE(mxf, nullptr);
        EXPECT_EQ(mxf->duration(), probeVideoPacketCount(c.name));
        EXPECT_EQ(mxf->exceptionDisplayPath(), c.name);
        EXPECT_EQ(mxf->getPartitions().size(), 1u);
        // ffmpeg writes no XML metadata item.
        EXPECT_EQ(mxf->nrtMetadata(), nullptr);
        PaldMXFMetadata const metadata = PaldObjCAPI::readMetadataFromFile(fixturePath(c.name));
        ASSERT_TRUE(metadata.user.has_value());
        EXPECT_EQ(metadata.user, mxf->userMetadata());
        EXPECT_EQ(metadata.nrt, nullptr);

        // A metadata read adds a partition object for the pack it meets.
        auto const unopened = unopenedFixture(c.name);
        unopened->createSequentialReader()->readMetadata();
        EXPECT_EQ(unopened->getPartitions().size(), 1u);
    }
}

TEST(ObjectReadingFixture, ACountingDelegateReceivesEveryEditUnitOfEveryRead)
{
    for (std::string const name : FixtureClips) {
        SCOPED_TRACE(name);
        std::shared_ptr<PaldMXF> const mxf = name == openableFixture ? PaldObjCAPI::createWithFile(fixturePath(name))
                                                                     : unopenedFixture(name);
        long long const count = probeVideoPacketCount(name);
        auto const reader = mxf->createSequentialReader();
        // Each read starts again from the first byte.
        for (int read = 0; read < 2; ++read) {
            SCOPED_TRACE(read);
            CollectingDelegate delegate;
            reader->setDelegate(&delegate);
            reader->startReading();
            ASSERT_EQ(static_cast<long long>(delegate.units.size()), count);
            for (Dictionary const& unit : delegate.units) {
                Foundation::Data const* picture = PaldMXFEssenceAccessors::pictureElement(unit);
                Foundation::Data const* key = PaldMXFEssenceAccessors::pictureElementKey(unit);
                Foundation::Array const* sound = PaldMXFEssenceAccessors::soundChannelElements(unit);
                ASSERT_TRUE(picture != nullptr && key != nullptr && sound != nullptr);
                EXPECT_FALSE(picture->empty());
                EXPECT_EQ(key->size(), 16u);
                EXPECT_FALSE(sound->empty());
            }
        }
        if (name == openableFixture)
            EXPECT_EQ(reader->userMetadata(), mxf->userMetadata());
    }
}

TEST(ObjectReadingFixture, ASequentialReadEndsWhereItsDelegateOrACancelEndsIt)
{
    auto const count = static_cast<std::size_t>(probeVideoPacketCount(openableFixture));
    enum Ending { Normally, CallerThrew, Cancelled };
    using Answer = std::function<bool(std::size_t, PaldMXF&)>;
    struct Case {
        char const* what;
        Answer answer;
        Ending ending;
        // Edit units the delegate receives; 0 for all of them.
        std::size_t units;
    } const cases[] = {
        {"yes to every unit", [](std::size_t, PaldMXF&) { return true; }, Normally, 0},
        {"no at the third unit", [](std::size_t n, PaldMXF&) { return n < 3; }, Normally, 3},
        {"no at the first unit", [](std::size_t, PaldMXF&) { return false; }, Normally, 1},
        {"the delegate throws at the third unit",
         [](std::size_t n, PaldMXF&) -> bool {
             if (n == 3)
                 throw CallerFailure{n};
             return true;
         },
         CallerThrew, 3},
        {"cancel at the third unit",
         [](std::size_t n, PaldMXF& mxf) {
             if (n == 3)
                 mxf.cancel();
             return true;
         },
         Cancelled, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const mxf = PaldObjCAPI::createWithFile(fixturePath(openableFixture));
        auto const reader = mxf->createSequentialReader();
        CollectingDelegate delegate;
        delegate.answer = [&](std::size_t n) { return c.answer(n, *mxf); };
        reader->setDelegate(&delegate);
        switch (c.ending) {
        case Normally:
            reader->startReading();
            EXPECT_EQ(delegate.units.size(), c.units == 0 ? count : c.units);
            break;
        case CallerThrew:
            try {
                reader->startReading();
                ADD_FAILURE() << "no exception";
            } catch (CallerFailure const& failure) {
                EXPECT_EQ(failure.unit, c.units);
            }
            EXPECT_EQ(delegate.units.size(), c.units);
            break;
        case Cancelled: {
            Exception const failure = raised([&] { reader->startReading(); });
            EXPECT_EQ(failure.name(), "Exception reading file");
            EXPECT_EQ(failure.reason().rfind("Error reading file 'd10_50_625.mxf' (", 0), 0u) << failure.reason();
            // Units already buffered may still arrive, not the rest of the file.
            EXPECT_GE(delegate.units.size(), 3u);
            EXPECT_LT(delegate.units.size(), count);
            // The stream stays killed.
            EXPECT_EQ(raised([&] { reader->startReading(); }).name(), "Exception reading file");
            break;
        }
        }
    }

    // Without a delegate the read goes to the end.
    auto const mxf = PaldObjCAPI::createWithFile(fixturePath(openableFixture));
    EXPECT_NO_THROW(mxf->createSequentialReader()->startReading());
}

TEST(ObjectReadingFixture, RandomReadsGiveWhatTheSequentialReadGives)
{
    auto const mxf = PaldObjCAPI::createWithFile(fixturePath(openableFixture));
    std::vector<Dictionary> const sequential = readSequentially(*mxf);
    unsigned long long const count = sequential.size();
    ASSERT_EQ(static_cast<long long>(count), mxf->duration());

    auto const reader = mxf->createRandomReader();
    CollectingDelegate delegate;
    reader->setDelegate(&delegate);
    for (unsigned long long index : {0ull, 1ull, count / 2, count - 1, 3ull}) {
        SCOPED_TRACE(index);
        delegate.units.clear();
        std::optional<Dictionary> const unit = reader->getEssenceAtIndex(index);
        ASSERT_TRUE(unit.has_value());
        EXPECT_EQ(*unit, sequential[index]);
        ASSERT_EQ(delegate.units.size(), 1u);
        EXPECT_EQ(delegate.units[0], sequential[index]);
    }

    struct Run {
        unsigned long long index;
        unsigned long long duration;
        std::size_t received;
    } const runs[] = {
        {0, count, count},
        {5, 3, 3},
        {count - 1, 1, 1},
        {7, 0, 0},
        // Beyond the end of the file, and "to the end": the rest of the file.
        {count - 4, 10, 4},
        {count - 6, ~0ull, 6},
    };
    for (Run const& run : runs) {
        SCOPED_TRACE(std::to_string(run.index) + "+" + std::to_string(run.duration));
        delegate.units.clear();
        EXPECT_TRUE(reader->getEssenceStartingAtIndex(run.index, run.duration));
        ASSERT_EQ(delegate.units.size(), run.received);
        for (std::size_t i = 0; i < run.received; ++i)
            EXPECT_EQ(delegate.units[i], sequential[run.index + i]) << i;
    }
}

TEST(ObjectReadingFixture, ARandomReadThatDidNotCompleteSaysSo)
{
    auto const mxf = PaldObjCAPI::createWithFile(fixturePath(openableFixture));
    auto const count = static_cast<unsigned long long>(mxf->duration());
    auto const reader = mxf->createRandomReader();
    CollectingDelegate delegate;
    reader->setDelegate(&delegate);

    // The delegate's no: the run ends there, and a single unit comes back
    // as nothing.
    delegate.answer = [](std::size_t n) { return n < 2; };
    EXPECT_FALSE(reader->getEssenceStartingAtIndex(4, 5));
    EXPECT_EQ(delegate.units.size(), 2u);
    delegate.units.clear();
    delegate.answer = [](std::size_t) { return false; };
    EXPECT_EQ(reader->getEssenceAtIndex(4), std::nullopt);
    EXPECT_EQ(delegate.units.size(), 1u);

    // What the delegate throws comes back as it is.
    delegate.answer = [](std::size_t n) -> bool { throw CallerFailure{n}; };
    EXPECT_THROW(reader->getEssenceStartingAtIndex(0, 3), CallerFailure);
    delegate.answer = nullptr;

    // No such edit unit: the constant-size index maps it past the essence,
    // into the footer or beyond the file.
    struct Beyond {
        unsigned long long index;
        std::string reason;
    } const beyond[] = {
        {count, "No edit unit at index " + std::to_string(count)},
        {count + 1000, "assertion failure: valid stream position"},
    };
    for (Beyond const& b : beyond) {
        Exception const failure = raised([&] { reader->getEssenceStartingAtIndex(b.index, 2); });
        EXPECT_EQ(failure.name(), "Essence Exception");
        EXPECT_EQ(failure.reason(), b.reason);
    }
    EXPECT_EQ(raised([&] { reader->getEssenceAtIndex(count); }).name(), "Essence Exception");
    EXPECT_TRUE(reader->getEssenceAtIndex(0).has_value());

    // A cancelled file fails every request from then on.
    mxf->cancel();
    for (int request = 0; request < 2; ++request)
        EXPECT_EQ(raised([&] { reader->getEssenceStartingAtIndex(0, count); }).name(), "Essence Exception");
}

TEST(ObjectReadingFixture, TheIndexTableOfAnOpenedClipPointsAtItsPictures)
{
    auto const mxf = PaldObjCAPI::createWithFile(fixturePath(openableFixture));
    std::shared_ptr<PaldMXFIndexTable> const table = mxf->indexTable();
    EXPECT_EQ(mxf->indexTable(), table);
    CommandOutput const probe = runCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pos -of "
                                           "csv=p=0 '" + fixturePath(openableFixture) + "'");
    std::vector<std::string> const& positions = probe.lines;
    ASSERT_EQ(static_cast<long long>(positions.size()), mxf->duration());
    // ffmpeg's elements of an edit unit: system item, picture, sound.
    for (std::size_t unit = 0; unit < positions.size(); ++unit)
        EXPECT_EQ(table->fileOffsetForEditUnit(static_cast<long long>(unit), 1), std::stoll(positions[unit])) << unit;
}

TEST(ObjectReadingFixture, RandomAccessAndTheIndexTableAreMadeOnceAndAgainAfterAFailure)
{
    auto const stream = std::make_shared<MemoryStream>(readFileBytes(fixturePath(openableFixture)));
    auto const mxf = PaldObjCAPI::createWithStream(stream);
    auto const reader = mxf->createRandomReader();

    stream->failing = true;
    EXPECT_EQ(raised([&] { reader->getEssenceAtIndex(0); }).name(), "Random Reader Exception");
    EXPECT_EQ(raised([&] { mxf->indexTable(); }).name(), "Index Exception");
    stream->failing = false;

    std::vector<Dictionary> const sequential = readSequentially(*mxf);
    std::shared_ptr<PaldMXFIndexTable> const table = mxf->indexTable();
    int const reads = stream->reads;
    EXPECT_EQ(mxf->indexTable(), table);
    EXPECT_EQ(stream->reads, reads);
    EXPECT_EQ(reader->getEssenceAtIndex(2), sequential.at(2));
    EXPECT_EQ(reader->getEssenceAtIndex(3), sequential.at(3));
}
