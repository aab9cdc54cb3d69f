// The writer object: its chain over one stream, the handlers it hands out and
// the metadata factory its header metadata is coded with.
#include "DriverTestSupport.h"

#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "Labels/CommonLabels.h"

#include <gtest/gtest.h>

namespace {

// The default factory, counting the objects it encodes.
class CountingFactory : public MXFMetadataFactory {
public:
    int encoded = 0;

    void setErrorHandler(std::shared_ptr<ErrorHandler> handler) override { base_.setErrorHandler(handler); }
    bool canHandleSetKey(KLVKey const& key) override { return base_.canHandleSetKey(key); }
    CreatedObject createObject(MXFPrimedSet const& set) override { return base_.createObject(set); }
    std::type_info const& typeForSetKey(KLVKey const& key) override { return base_.typeForSetKey(key); }
    bool canHandleType(std::type_info const& type) override { return base_.canHandleType(type); }
    EncodedObject encodeObject(std::shared_ptr<MetadataRoot const> const& object) override
    {
        ++encoded;
        return base_.encodeObject(object);
    }
    PropertyTable const& propertiesForType(std::type_info const& type) override
    {
        return base_.propertiesForType(type);
    }
    KLVKey const& setKeyForType(std::type_info const& type) override { return base_.setKeyForType(type); }

private:
    PaldMetadataFactory base_;
};

// A header partition with the model of a D-10 clip of 3 edit units, and a footer.
std::string writeHeader(PaldWriter& writer, std::ostringstream const& out)
{
    MXFPartitionValue value;
    value.kagSize = 512;
    value.headerByteCount = 15872;
    MXFStructureHandler& structure = writer.getStructureHandler();
    structure.startStream();
    structure.startPartition(HeaderClosedCompletePartitionPackKey, value, 0);
    PaldMetadataHandler& metadata = writer.getMetadataHandler();
    metadata.startMetadata();
    metadata.model({createPaldMetadataModel(driverRecord(PaldEssenceFormat::D10, 3))});
    metadata.endMetadata();
    structure.endPartition(HeaderClosedCompletePartitionPackKey);
    value.headerByteCount = 0;
    structure.startPartition(FooterClosedCompletePartitionPackKey, value, 0);
    structure.endPartition(FooterClosedCompletePartitionPackKey);
    structure.endStream();
    return out.str();
}

TEST(PaldWriter, NeedsAStream)
{
    EXPECT_CONTRACT(createPaldWriter(nullptr), "output stream is present");
}

TEST(PaldWriter, HandsOutTheSameHandlersEveryTime)
{
    auto const writer = createPaldWriter(std::make_shared<std::ostringstream>());
    EXPECT_EQ(&writer->getStructureHandler(), &writer->getStructureHandler());
    EXPECT_EQ(&writer->getMetadataHandler(), &writer->getMetadataHandler());
    EXPECT_EQ(&writer->getIndexHandler(), &writer->getIndexHandler());
    EXPECT_EQ(&writer->getLocator(1), &writer->getLocator(7));
    EXPECT_EQ(&writer->getGCStructureHandler(), &writer->getGCStructureHandler());
    EXPECT_EQ(&writer->getSDTICPSystemHandler(), &writer->getSDTICPSystemHandler());
    EXPECT_EQ(&writer->getGDProxySystemHandler(), &writer->getGDProxySystemHandler());
    EXPECT_EQ(&writer->getGCEssenceHandler(), &writer->getGCEssenceHandler());
}

// Header metadata is coded whether the factory was never set, set empty (a
// new default takes its place) or set to one of the client's, which is then
// the one used.
TEST(PaldWriter, CodesHeaderMetadataWithItsFactory)
{
    struct Case {
        char const* name;
        bool set;
        bool own;
    } const cases[] = {{"never set", false, false}, {"set empty", true, false}, {"set", true, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = std::make_shared<std::ostringstream>();
        auto const writer = createPaldWriter(out);
        auto const factory = std::make_shared<CountingFactory>();
        if (c.set)
            writer->setMetadataFactory(c.own ? factory : nullptr);
        MetadataRead const read = readMetadata(writeHeader(*writer, *out));
        ASSERT_EQ(read.models.size(), 1u);
        std::vector<std::int64_t> const durations = componentDurations(*read.models[0]);
        EXPECT_FALSE(durations.empty());
        EXPECT_EQ(durations, std::vector<std::int64_t>(durations.size(), 3));
        EXPECT_EQ(factory->encoded > 0, c.own);
    }
}

} // namespace
