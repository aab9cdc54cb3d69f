/*
 * Checks how header metadata is coded, read back and handed to handlers, using small MXF files
 * built in memory. The helpers code each region with PaldMetadataCoder, put a partition pack in
 * front of it and join the results into one string, which PaldReaderImpl reads through a string
 * stream. Recording handlers turn callbacks into text, so a test can compare both their content
 * and their order. The last two tests need no file: one passes keys straight to PaldSystemParser,
 * the other lets the coder write into a KLVRecorder.
 */
#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldReader.h"
#include "FrontEnd/PaldSystemParser.h"
#include "KLV/Assertion.h"
#include "KLV/KLVEmitters.h"
#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/Preface.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Only the Preface is passed on to the coder; the storage and the package hang below it. That is
// why the tests expect model(1), not a count of three objects.
std::shared_ptr<Preface> smallModel()
{
    auto preface = Preface::create();
    auto storage = ContentStorage::create();
    preface->setContentStorage(storage);
    storage->appendPackage(MaterialPackage::create());
    return preface;
}

// What one partition's header metadata holds. A default Region has a model and no XML items; each
// inner vector of xmlItems is the value of one item and may be empty.
struct Region {
    bool model = true;
    std::vector<std::vector<unsigned char>> xmlItems;
    // Items written with this key instead of the XML item key.
    KLVKey xmlKey = XMLMetadataItemKey;
};

// Runs one whole coder pass. The bytes are taken only after endMetadata, so that they hold the
// complete region.
std::vector<unsigned char> metadataRegion(Region const& region)
{
    VerifiedKLVWriter out;
    PaldMetadataFactory factory;
    PaldMetadataCoder coder(out.monitor, factory);
    coder.startMetadata();
    if (region.model)
        coder.model({smallModel()});
    else
        coder.model({Identification::create()});
    for (auto const& item : region.xmlItems) {
        // The coder's xmlMetadata takes no key and writes under XMLMetadataItemKey, so an item
        // with another key has to go to the monitor directly, past the coder.
        if (region.xmlKey == XMLMetadataItemKey)
            coder.xmlMetadata(item.data(), item.size());
        else
            writeKLVItem(out.monitor, region.xmlKey, item.data(), item.size());
    }
    coder.endMetadata();
    return out.bytes();
}

// Header and footer partitions, each with the given header metadata.
std::string file(std::vector<Region> const& regions)
{
    // All regions are coded before any pack, because each pack states the size of its own region
    // and the offset of the last partition, which depends on the sizes of all regions before it.
    std::vector<std::vector<unsigned char>> bodies;
    for (Region const& region : regions)
        bodies.push_back(metadataRegion(region));
    std::vector<unsigned char> bytes;
    unsigned long long offset = 0;
    std::vector<unsigned long long> offsets;
    for (auto const& body : bodies) {
        offsets.push_back(offset);
        // Size of one partition: 20 bytes for the pack's key (16) and length (4), 88 for the
        // pack's fixed fields including the head of the essence container batch, 16 for the one
        // label in that batch, then the metadata. A body of 1000 bytes thus puts the next
        // partition 1124 bytes further on.
        offset += 20 + 88 + 16 + body.size();
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        MXFPartitionValue value;
        value.kagSize = 1;
        value.thisPartition = offsets[i];
        value.previousPartition = i == 0 ? 0 : offsets[i - 1];
        value.footerPartition = offsets.back();
        value.headerByteCount = bodies[i].size();
        value.operationalPattern = OP1aMultiTrack;
        // Exactly one label, to match the 16 counted in the offsets above. A second one would move
        // every later partition by 16 bytes.
        value.essenceContainers = {OP1aMultiTrack};
        std::vector<unsigned char> coded;
        externalize(coded, value);
        VerifiedKLVWriter pack;
        pack.monitor.start(true);
        // 0x83 means one byte followed by three length bytes. This gives the 4 length bytes that
        // the offsets count on.
        pack.monitor.lengthForm(0x83);
        // The last partition gets the footer key, except when it is also the first: a file with a
        // single region consists of a header alone.
        writeKLVFixedLengthPack(pack.monitor,
                                i + 1 == bodies.size() && i != 0 ? FooterClosedCompletePartitionPackKey
                                                                 : HeaderClosedCompletePartitionPackKey,
                                coded);
        pack.monitor.end();
        std::vector<unsigned char> const packBytes = pack.bytes();
        bytes.insert(bytes.end(), packBytes.begin(), packBytes.end());
        bytes.insert(bytes.end(), bodies[i].begin(), bodies[i].end());
    }
    return std::string(bytes.begin(), bytes.end());
}

struct MetadataRecorder : PaldMetadataHandler {
    std::vector<std::string> events;
    std::vector<std::vector<unsigned char>> xml;
    bool throwAtEnd = false;
    void startMetadata() override { events.push_back("startMetadata"); }
    void endMetadata() override
    {
        // Recorded before the throw, so the event list shows endMetadata even when the handler
        // then stops the run.
        events.push_back("endMetadata");
        if (throwAtEnd)
            throw std::runtime_error("enough");
    }
    void model(MetadataModel const& objects) override
    {
        events.push_back("model(" + std::to_string(objects.size()) + ")");
    }
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override
    {
        events.push_back("xmlMetadata(" + std::to_string(size) + ")");
        // Copies the bytes, so the comparison after the run does not depend on the reader's
        // buffer. A size of 0 still adds an entry, an empty vector, which the empty item case
        // expects.
        xml.emplace_back(bytes, bytes + size);
    }
};

struct StructureRecorder : DullMXFStructureHandler {
    int partitions = 0;
    void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override { ++partitions; }
};

} // namespace

TEST(PaldReader, DeliversXMLItemsAndModelsPerRegion)
{
    std::vector<unsigned char> large(70000);
    // A varying pattern, so that bytes lost or swapped where blocks join can show up in the
    // comparison. The cast wraps the values: i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<unsigned char>(i * 7);
    // Differs from the XML item key in the version byte alone, index 7 counted from zero.
    KLVKey otherVersion = XMLMetadataItemKey;
    otherVersion[7] = 0x04;
    struct Case {
        char const* name;
        Region region;
        // XML events are expected before model(1) although metadataRegion writes the items after
        // the model: the reader passes items on as it meets them and delivers the model at the end
        // of the region.
        std::vector<std::string> events;
    } const cases[] = {
        {"empty item", {true, {{}}}, {"startMetadata", "xmlMetadata(0)", "model(1)", "endMetadata"}},
        {"item longer than a block", {true, {large}}, {"startMetadata", "xmlMetadata(70000)", "model(1)", "endMetadata"}},
        {"two items", {true, {{1, 2, 3}, {4}}},
         {"startMetadata", "xmlMetadata(3)", "xmlMetadata(1)", "model(1)", "endMetadata"}},
        {"another version is no XML item", {true, {{1, 2, 3}}, otherVersion},
         {"startMetadata", "model(1)", "endMetadata"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = std::make_shared<std::istringstream>(file({c.region}));
        auto handler = std::make_shared<MetadataRecorder>();
        PaldReaderImpl reader(stream);
        reader.setMetadataHandler(handler);
        reader.read();
        EXPECT_EQ(handler->events, c.events);
        // With the other key the items are in the file but must not be delivered, so there is
        // nothing to compare.
        if (c.region.xmlKey == XMLMetadataItemKey) {
            EXPECT_EQ(handler->xml, c.region.xmlItems);
        }
    }
}

TEST(PaldReader, HandlerThatThrowsFromEndMetadataStopsAfterTheFirstHeader)
{
    // Two equal regions make two partitions of equal size, so half the byte count is the offset of
    // the footer. The position check below relies on this.
    std::string const bytes = file({Region{}, Region{}});
    auto stream = std::make_shared<std::istringstream>(bytes);
    auto handler = std::make_shared<MetadataRecorder>();
    handler->throwAtEnd = true;
    auto structure = std::make_shared<StructureRecorder>();
    PaldReaderImpl reader(stream);
    reader.setMetadataHandler(handler);
    reader.setStructureHandler(structure);
    EXPECT_THROW(reader.read(), std::runtime_error);
    // The exception leaves read() before the footer's pack is reported.
    EXPECT_EQ(structure->partitions, 1);
    EXPECT_EQ(handler->events, (std::vector<std::string>{"startMetadata", "model(1)", "endMetadata"}));
    // The stream stands just after the first header metadata, at the footer.
    EXPECT_EQ(static_cast<std::size_t>(stream->tellg()), bytes.size() / 2);

    // A later run goes on from there.
    handler->throwAtEnd = false;
    reader.read();
    // The count carries over from the first run, so 2 means that the second run met the footer
    // only and did not start again at the header.
    EXPECT_EQ(structure->partitions, 2);
}

TEST(PaldReader, ErrorHandlerReachesTheDefaultFactoryButNotTheCallers)
{
    // Point the primer's entry for the Preface's version at another label: the
    // Preface set then lacks its version, which only a factory that has the
    // error handler reports.
    std::string bytes = file({Region{}});
    // A primer entry is a two-byte tag followed by a 16-byte label. The length is given explicitly
    // because a label may contain zero bytes, which would end a C string early.
    std::string entry = "\x3B\x05" + std::string(reinterpret_cast<char const*>(PrefaceVersion.data()), 16);
    std::size_t const at = bytes.find(entry);
    ASSERT_NE(at, std::string::npos);
    // Offset 17 is the last byte of the label: 2 for the tag plus 15. Overwriting a byte in place
    // leaves all lengths and offsets valid.
    bytes[at + 17] = 0x7E;
    std::string const missing = "error(6F1200B3-CA1B-46E9-9813-47C4806FC9EC, missing Preface.version)";
    for (bool callerFactory : {false, true}) {
        SCOPED_TRACE(callerFactory ? "caller's factory" : "default factory");
        auto errors = std::make_shared<RecordingErrorHandler>();
        auto handler = std::make_shared<MetadataRecorder>();
        PaldReaderImpl reader(std::make_shared<std::istringstream>(bytes));
        reader.setMetadataHandler(handler);
        reader.setErrorHandler(errors);
        if (callerFactory)
            reader.setMetadataFactory(std::make_shared<PaldMetadataFactory>());
        reader.read();
        // The missing property does not stop the run: start, model and end arrive with either
        // factory.
        EXPECT_EQ(handler->events.size(), 3u);
        bool const reported = std::find(errors->events.begin(), errors->events.end(), missing) != errors->events.end();
        EXPECT_EQ(reported, !callerFactory);
    }
}

TEST(PaldReader, ContractsOfTheReader)
{
    PaldReaderImpl noStream(nullptr);
    try {
        noStream.read();
        ADD_FAILURE();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: input stream is present");
    }

    // Setters refuse while a run is under way.
    struct Meddler : MetadataRecorder {
        // Must be set before read() is called, as startMetadata uses it unchecked. The setter's
        // assertion then passes through read() to the caller.
        PaldReaderImpl* reader = nullptr;
        void startMetadata() override
        {
            MetadataRecorder::startMetadata();
            reader->setMetadataHandler(nullptr);
        }
    };
    auto meddler = std::make_shared<Meddler>();
    PaldReaderImpl reader(std::make_shared<std::istringstream>(file({Region{}})));
    meddler->reader = &reader;
    reader.setMetadataHandler(meddler);
    try {
        reader.read();
        ADD_FAILURE();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: not reading");
    }
    // After the run the reader is configurable again.
    reader.setMetadataHandler(nullptr);

    // No handler at all: the stream is read to its end.
    auto stream = std::make_shared<std::istringstream>(file({Region{}, Region{}}));
    PaldReaderImpl bare(stream);
    bare.read();
    // The eof flag is set by an attempt to read past the last byte, so merely standing at the end
    // would not satisfy this.
    EXPECT_TRUE(stream->eof());
}

TEST(PaldSystemParser, ChoosesTheParserByEachElementsKey)
{
    struct SDTICP : MXFSDTICPSystemHandler {
        int packs = 0;
        void systemMetadata(MXFSDTICPSystemMetadata const&) override { ++packs; }
        void packageMetadata(MXFSystemLocalItems const&) override {}
        void pictureMetadata(MXFSystemLocalItems const&) override {}
        void soundMetadata(MXFSystemLocalItems const&) override {}
        void dataMetadata(MXFSystemLocalItems const&) override {}
        void controlData(unsigned int, std::vector<unsigned char> const&) override {}
    } sdticp;
    struct Proxy : MXFGDProxySystemHandler {
        int items = 0;
        void proxyMetadata(unsigned int, std::vector<MXFGDProxyTimecode> const&) override { ++items; }
    } proxy;
    KLVKey const packKey =
        createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00);
    KLVKey const proxyKey =
        createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00);
    KLVKey otherProxy = proxyKey;
    otherProxy[14] = 0x02;

    PaldSystemParser onlySDTICP;
    onlySDTICP.setSDTICPSystemHandler(sdticp);
    RecordingErrorHandler quiet;
    onlySDTICP.setErrorHandler(quiet);
    EXPECT_FALSE(onlySDTICP.wantsSystem(proxyKey));
    // A key that belongs to a handler that was not set is declined without an error.
    EXPECT_TRUE(quiet.events.empty());

    PaldSystemParser both;
    RecordingErrorHandler errors;
    both.setErrorHandler(errors);
    both.setSDTICPSystemHandler(sdticp);
    both.setGDProxySystemHandler(proxy);
    EXPECT_TRUE(both.wantsSystem(proxyKey));
    EXPECT_TRUE(both.wantsSystem(packKey));
    // Elements go where their own key says, whatever was asked last.
    both.systemLocalSet(proxyKey, {});
    EXPECT_EQ(proxy.items, 1);
    // Drops whatever the earlier calls reported, so the count of 1 below belongs to the next
    // question alone.
    errors.events.clear();
    EXPECT_FALSE(both.wantsSystem(otherProxy));
    ASSERT_EQ(errors.events.size(), 1u);
    EXPECT_NE(errors.events[0].find("invalid GDProxy system element - " + toString(otherProxy)), std::string::npos);

    PaldSystemParser none;
    EXPECT_FALSE(none.wantsSystem(packKey));
    // Passing on an element that wantsSystem declines breaks the parser's contract, so it asserts
    // and does not ignore the element.
    EXPECT_THROW(none.systemFixedLengthPack(packKey, {}), util::assertion_failure);
}

TEST(PaldMetadataCoder, OnePrimerServesHeaderMetadataAndIndex)
{
    KLVRecorder out;
    PaldMetadataFactory factory;
    PaldMetadataCoder coder(out, factory);
    unsigned char const xml[1] = {'x'};
    coder.xmlMetadata(xml, 0); // outside a pass: still written
    coder.startMetadata();
    // The refused call must leave the running pass intact and write nothing: below, a single
    // start(true) is followed directly by lengthForm.
    EXPECT_THROW(coder.startMetadata(), util::assertion_failure);
    std::shared_ptr<Preface> const preface = smallModel();
    // A property outside the model's known ones has no fixed tag, so the coder has to assign one,
    // here 0x8000.
    preface->setDarkProperty(createKLVKey(6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 0x0E, 1, 0, 0, 0, 0, 0, 1), {1});
    coder.model({preface});
    coder.endMetadata();

    std::vector<std::string> const& events = out.events;
    EXPECT_EQ(events[0], "startIndividualItem(" + toString(XMLMetadataItemKey) + ", 0)");
    EXPECT_EQ(events[1], "endIndividualItem(" + toString(XMLMetadataItemKey) + ")");
    EXPECT_EQ(events[2], "start(true)");
    EXPECT_EQ(events[3], "lengthForm(0x83)");
    EXPECT_EQ(events.back(), "end");
    // The primer's entries: count, size, then tag and label in turn. The
    // model's entries come in tag order (the dark property's 0x8000 last), the
    // index segment's eleven after them, 3C0A among them again.
    std::vector<std::string> tags;
    // Events 0 to 3 are checked above, 4 opens the primer, 5 and 6 are its count and entry size,
    // so 7 is the first tag. Steps of 2 skip the labels, and substr(6, 4) takes the four hex
    // digits after "value(".
    for (std::size_t i = 7; events[i].rfind("value(", 0) == 0; i += 2)
        tags.push_back(events[i].substr(6, 4));
    // Eleven index entries plus the dark property's. With fewer, the iterator and index arithmetic
    // below would leave the vector.
    ASSERT_GE(tags.size(), 12u);
    std::vector<std::string> const index(tags.end() - 11, tags.end());
    EXPECT_EQ(index, (std::vector<std::string>{"3C0A", "3F05", "3F06", "3F07", "3F08", "3F09", "3F0A", "3F0B", "3F0C",
                                               "3F0D", "3F0E"}));
    EXPECT_EQ(tags[tags.size() - 12], "8000");
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "3C0A"), 2);
}
