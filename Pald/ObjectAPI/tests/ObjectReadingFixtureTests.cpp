#include "KLV/Assertion.h"
#include "ObjectAPI/PaldMXFReaders.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include "MemoryStream.h"
#include "ObjectFixtureSupport.h"
#include "TestSupport/ReadingSource.h"
#include "TestSupport/TemporaryFolder.h"
#include "ValuePrinting.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

namespace {

using Foundation::Dictionary;
using Foundation::Exception;

// What the validating reader hands its essence and system handlers, as the
// essence dictionary of each content package must show it: the last picture
// or compound element with its key, every sound element in order, and the
// timecodes of the system item.
class ValidatedPackages : public DullMXFGCStructureHandler,
                          public MXFGCEssenceHandler,
                          public MXFSDTICPSystemHandler,
                          public MXFGDProxySystemHandler,
                          public ErrorHandler {
public:
    std::vector<Dictionary> packages;

    void startContentPackage() override { packages.emplace_back(); }

    bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        PaldMXFEssenceMutators::setPictureElement(package(), Foundation::Data(data, data + length));
        PaldMXFEssenceMutators::setPictureElementKey(package(),
                                                      Foundation::Data(key.octets().begin(), key.octets().end()));
    }
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        pictureElement(key, data, length);
    }
    void soundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        Foundation::Array sounds;
        if (Foundation::Array const* earlier = PaldMXFEssenceAccessors::soundChannelElements(package()))
            sounds = *earlier;
        sounds.emplace_back(Foundation::Data(data, data + length));
        PaldMXFEssenceMutators::setSoundChannelElements(package(), std::move(sounds));
    }
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void lengthForm(unsigned char) override {}

    void systemMetadata(MXFSDTICPSystemMetadata const& pack) override
    {
        // SMPTE 326M: bit 4 announces the user date/time stamp.
        if ((pack.bitmap & 0x10) != 0)
            timecodes(std::vector<SMPTE326MDateTime>{pack.userDateTime});
    }
    void packageMetadata(MXFSystemLocalItems const&) override {}
    void pictureMetadata(MXFSystemLocalItems const&) override {}
    void soundMetadata(MXFSystemLocalItems const&) override {}
    void dataMetadata(MXFSystemLocalItems const&) override {}
    void controlData(unsigned int, std::vector<unsigned char> const&) override {}
    void proxyMetadata(unsigned int, std::vector<MXFGDProxyTimecode> const& entries) override { timecodes(entries); }

    // Validation is on; what it finds is not this recorder's business.
    void warning(ErrorId const&, std::string const&) override {}
    void error(ErrorId const&, std::string const&) override {}
    void fatalError(ErrorId const&, std::string const&) override {}

private:
    Dictionary& package()
    {
        if (packages.empty())
            packages.emplace_back();
        return packages.back();
    }
    // An unreadable timecode costs the edit unit its timecodes.
    template <class Entries>
    void timecodes(Entries const& entries)
    {
        std::vector<std::shared_ptr<PaldMXFTimecode>> decoded;
        try {
            for (auto const& entry : entries)
                decoded.push_back(std::make_shared<PaldMXFTimecodeImpl>(entry));
        } catch (util::assertion_failure const&) {
            package().erase("Timecodes");
            return;
        }
        PaldMXFEssenceMutators::setTimecodes(package(), decoded);
    }
};

std::vector<Dictionary> validatedPackages(std::string const& path)
{
    auto const recorder = std::make_shared<ValidatedPackages>();
    PaldReaderImpl reader(std::make_shared<std::ifstream>(path, std::ios::binary));
    reader.setGCStructureHandler(recorder);
    reader.setGCEssenceHandler(recorder);
    reader.setSDTICPSystemHandler(recorder);
    reader.setGDProxySystemHandler(recorder);
    reader.setErrorHandler(recorder);
    reader.read();
    return recorder->packages;
}

// The fixtures rewrapped by our own driver and writer, which the support
// check accepts: D-10 and DV with a constant-size index, long-GOP MPEG HD
// with an index entry for every edit unit. Made once.
std::vector<std::string> const& houseClips()
{
    static TemporaryFolder const folder;
    static std::vector<std::string> const paths = [] {
        std::vector<std::string> made;
        char const* const fixtures[] = {"d10_50_625.mxf", "dv25_625.mxf", "mpeg2_422_1080.mxf"};
        for (std::size_t i = 0; i < std::size(fixtures); ++i) {
            std::string const path = folder.path() + "/" + RewrapFormats[i].name + ".mxf";
            auto const units = static_cast<std::int64_t>(validatedPackages(fixturePath(fixtures[i])).size());
            rewrapFile(RewrapFormats[i], fixturePath(fixtures[i]), path, units);
            made.push_back(path);
        }
        return made;
    }();
    return paths;
}

// The clips that open through the object interface, by path.
std::vector<std::string> openableClips()
{
    std::vector<std::string> clips{fixturePath(openableFixture)};
    clips.insert(clips.end(), houseClips().begin(), houseClips().end());
    return clips;
}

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

// Every edit unit of the clip read sequentially is the validating reader's,
// and every random request gives the sequential read's units.
void randomReadsGiveWhatTheSequentialReadGives(std::string const& path)
{
    auto const mxf = PaldObjCAPI::createWithFile(path);
    std::vector<Dictionary> const sequential = readSequentially(*mxf);
    unsigned long long const count = sequential.size();
    ASSERT_EQ(static_cast<long long>(count), mxf->duration());
    std::vector<Dictionary> const expected = validatedPackages(path);
    ASSERT_EQ(sequential.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sequential[i], expected[i]) << i;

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

} // namespace

TEST(ObjectReadingFixture, EveryClipOpensOrSaysWhyNot)
{
    // Each refusal says what the file is and what this system reads.
    std::string const severalChannels = std::string(" (") + FixtureSeveralChannelsRefusal + ")";
    std::string const otherContainer = std::string(" (") + FixtureOtherContainerRefusal + ")";
    struct Case {
        char const* name;
        std::optional<std::string> refusal;
    } const cases[] = {
        {"d10_50_625.mxf", std::nullopt},
        {"dv25_625.mxf", "Error reading metadata from file 'dv25_625.mxf'" + severalChannels},
        {"dv25_525.mxf", "Error reading metadata from file 'dv25_525.mxf'" + severalChannels},
        {"mpeg2_422_1080.mxf", "Error reading metadata from file 'mpeg2_422_1080.mxf'" + otherContainer},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusal) {
            Exception const failure = raised([&] { PaldObjCAPI::createWithFile(fixturePath(c.name)); });
            EXPECT_EQ(failure.name(), "Exception reading metadata");
            EXPECT_EQ(failure.reason(), *c.refusal);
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

// A clip rewrapped to a file without knowing its length beforehand gets the
// real duration into its header once written, so it opens and is supported
// as one rewrapped with its duration.
TEST(ObjectReadingFixture, AClipRewrappedWithoutItsDurationOpensAndIsSupported)
{
    struct Case {
        RewrapFormat const& format;
        char const* fixture;
    } const cases[] = {
        {RewrapFormats[0], "d10_50_625.mxf"},
        {RewrapFormats[2], "mpeg2_422_1080.mxf"},
    };
    TemporaryFolder const folder;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format.name);
        std::string const path = folder.path() + "/" + c.format.name + ".mxf";
        auto const units = static_cast<std::int64_t>(rewrapFile(c.format, fixturePath(c.fixture), path, -1));
        auto const mxf = std::dynamic_pointer_cast<PaldMXFImpl>(PaldObjCAPI::createWithFile(path));
        ASSERT_NE(mxf, nullptr);
        EXPECT_EQ(mxf->duration(), units);
        EXPECT_TRUE(PaldObjCAPI::checkSupportedFile(path));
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
            // Octet for octet what the validating reader hands its handlers.
            std::vector<Dictionary> const expected = validatedPackages(fixturePath(name));
            ASSERT_EQ(delegate.units.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(delegate.units[i], expected[i]) << i;
        }
        if (name == openableFixture) {
            EXPECT_EQ(reader->userMetadata(), mxf->userMetadata());
        }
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
    for (std::string const& path : openableClips()) {
        SCOPED_TRACE(path);
        randomReadsGiveWhatTheSequentialReadGives(path);
    }
}
TEST(ObjectReadingFixture, WhatADelegateKeepsKeepsItsBytesWhileLaterUnitsAreRead)
{
    for (std::string const& path : openableClips()) {
        SCOPED_TRACE(path);
        std::vector<Dictionary> const expected = validatedPackages(path);
        auto const mxf = PaldObjCAPI::createWithFile(path);

        // Keeps every fourth dictionary, and of every eighth unit besides
        // only its picture, past its call; lets the rest go, so that their
        // storage serves the units that follow.
        struct Keeper : PaldMXFReaderDelegate {
            std::vector<std::pair<std::size_t, Dictionary>> dictionaries;
            std::vector<std::pair<std::size_t, Foundation::Data>> pictures;
            std::set<unsigned char const*> storage;
            std::size_t units = 0;
            bool editUnitDidEnd(Dictionary const& essence) override
            {
                Foundation::Data const* picture = PaldMXFEssenceAccessors::pictureElement(essence);
                storage.insert(picture == nullptr ? nullptr : picture->data());
                if (units % 4 == 0)
                    dictionaries.emplace_back(units, essence);
                else if (units % 8 == 2 && picture != nullptr)
                    pictures.emplace_back(units, *picture);
                ++units;
                return true;
            }
        } keeper;
        auto const reader = mxf->createSequentialReader();
        reader->setDelegate(&keeper);
        reader->startReading();
        ASSERT_EQ(keeper.units, expected.size());
        for (auto const& [unit, essence] : keeper.dictionaries)
            EXPECT_EQ(essence, expected[unit]) << unit;
        for (auto const& [unit, picture] : keeper.pictures)
            EXPECT_EQ(Foundation::Value(picture), Foundation::valueForKey(expected[unit], "Picture")) << unit;
        // The storage of the units let go served again: beside the pictures
        // kept, the read went through a few buffers, not one a unit.
        EXPECT_LE(keeper.storage.size(), keeper.dictionaries.size() + keeper.pictures.size() + 3);

        // The random reader's answers, kept over the requests that follow.
        auto const random = mxf->createRandomReader();
        std::vector<std::pair<std::size_t, Dictionary>> answers;
        for (std::size_t unit : {expected.size() - 1, std::size_t{0}, expected.size() / 2, std::size_t{1}}) {
            std::optional<Dictionary> answer = random->getEssenceAtIndex(unit);
            ASSERT_TRUE(answer.has_value());
            answers.emplace_back(unit, std::move(*answer));
            EXPECT_TRUE(random->getEssenceStartingAtIndex(2, 4));
        }
        for (auto const& [unit, essence] : answers)
            EXPECT_EQ(essence, expected[unit]) << unit;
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

// The open reads and models the header metadata once: the metadata read a
// client asks of the opened file hands over what the open made, reading
// nothing, as long as the file object reads the stream it was opened on.
// After the stream or its path changes, the read reads again; after a
// cancel it fails as every read of a killed stream does.
TEST(ObjectReadingFixture, AnOpenedFilesMetadataIsReadOnce)
{
    std::vector<std::uint8_t> const bytes = readFileBytes(fixturePath(openableFixture));
    PaldMXFMetadata const expected = PaldObjCAPI::readMetadataFromStream(std::make_shared<MemoryStream>(bytes));
    ASSERT_TRUE(expected.user.has_value());
    struct Case {
        char const* name;
        std::function<void(PaldMXF&, std::shared_ptr<MemoryStream>&)> change;
        bool reads;
        bool fails;
    } const cases[] = {
        {"as opened", [](PaldMXF&, std::shared_ptr<MemoryStream>&) {}, false, false},
        {"another stream",
         [&](PaldMXF& mxf, std::shared_ptr<MemoryStream>& stream) {
             stream = std::make_shared<MemoryStream>(bytes);
             mxf.setStream(stream);
         },
         true, false},
        {"a path set", [](PaldMXF& mxf, std::shared_ptr<MemoryStream>&) { mxf.setPath("/elsewhere/clip.mxf"); }, true,
         false},
        {"cancelled", [](PaldMXF& mxf, std::shared_ptr<MemoryStream>&) { mxf.cancel(); }, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = std::make_shared<MemoryStream>(bytes);
        std::shared_ptr<PaldMXF> const mxf = PaldObjCAPI::createWithStream(stream);
        c.change(*mxf, stream);
        int const before = stream->reads;
        std::shared_ptr<PaldMXFSequentialReader> const reader = mxf->createSequentialReader();
        if (c.fails) {
            EXPECT_EQ(raised([&] { reader->readMetadata(); }).name(), "Exception reading metadata");
            continue;
        }
        for (int time = 0; time < 2; ++time) {
            PaldMXFMetadata const metadata = reader->readMetadata();
            EXPECT_EQ(metadata.user, expected.user);
            EXPECT_EQ(metadata.nrt, mxf->nrtMetadata());
            EXPECT_EQ(reader->userMetadata(), expected.user);
        }
        EXPECT_EQ(stream->reads > before, c.reads);
        EXPECT_EQ(mxf->userMetadata(), expected.user);
    }
}

TEST(ObjectReadingFixture, EachRandomRequestIsOneReadOfItsEditUnit)
{
    for (std::string const& path : openableClips()) {
        SCOPED_TRACE(path);
        auto const stream = std::make_shared<MemoryStream>(readFileBytes(path));
        auto const mxf = PaldObjCAPI::createWithStream(stream);
        std::shared_ptr<PaldMXFIndexTable> const table = mxf->indexTable();
        auto const count = mxf->duration();
        auto const reader = mxf->createRandomReader();
        // The first request reads the structure as well.
        ASSERT_TRUE(reader->getEssenceAtIndex(0).has_value());
        for (long long unit : {count / 2, 3LL, count - 2, 1LL}) {
            SCOPED_TRACE(unit);
            stream->counts.clear();
            ASSERT_TRUE(reader->getEssenceAtIndex(static_cast<unsigned long long>(unit)).has_value());
            // The unit's octets, and the key and longest length of the item
            // after them, where the request ends.
            long long const octets = table->fileOffsetForEditUnit(unit + 1, 0) - table->fileOffsetForEditUnit(unit, 0);
            EXPECT_EQ(stream->counts, std::vector<long long>{octets + 16 + 9});
        }
    }
}
