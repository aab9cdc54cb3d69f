// Writers for driving the writing driver in tests: a writer that records
// what reaches its handlers, beside the shared synthetic source and record.
#pragma once

#include "Model/Preface.h"
#include "Stream/MXFIndexTable.h"
#include "TestSupport/Contract.h"
#include "TestSupport/SyntheticSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A writer that writes nothing and records the partitions, index table
// segments and system items that reach it.
class RecordingWriter : public PaldWriter {
public:
    // Key and pack are kept together because the key alone carries the partition's kind and
    // status, which the value does not repeat in this record.
    struct Partition {
        KLVKey key;
        MXFPartitionValue value;
    };
    // One edit unit's system item, put together from two handler calls: the pack creates the
    // entry, and the local items are filled in afterwards.
    struct SystemItem {
        MXFSDTICPSystemMetadata pack;
        MXFSystemLocalItems items;
    };

    // Filled in the order of the calls and never cleared, so a second drive into the same writer
    // would append to the first one's records.
    std::vector<Partition> partitions;
    std::vector<MXFIndexTableSegment> segments;
    std::vector<SystemItem> systemItems;
    // Tells only that a random index arrived; its entries are not kept.
    bool randomIndex = false;

    void setMetadataFactory(std::shared_ptr<MXFMetadataFactory>) override {}
    MXFStructureHandler& getStructureHandler() override { return structure_; }
    PaldMetadataHandler& getMetadataHandler() override { return metadata_; }
    MXFIndexHandler& getIndexHandler() override { return index_; }
    // Every argument gets the same locator, whose position stays 0 because nothing is written.
    Locator& getLocator(unsigned) override { return locator_; }
    MXFGCStructureHandler& getGCStructureHandler() override { return body_; }
    MXFSDTICPSystemHandler& getSDTICPSystemHandler() override { return system_; }
    MXFGDProxySystemHandler& getGDProxySystemHandler() override { return proxy_; }
    MXFGCEssenceHandler& getGCEssenceHandler() override { return essence_; }

private:
    // Derives from the do-nothing handler, so only the two calls that are recorded need
    // overriding.
    struct Structure : DullMXFStructureHandler {
        RecordingWriter& w;
        explicit Structure(RecordingWriter& writer) : w(writer) {}
        void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long) override
        {
            w.partitions.push_back({key, value});
        }
        void randomIndex(MXFRandomIndex const&) override { w.randomIndex = true; }
    };
    // Metadata is dropped, so a test of its content has to write real bytes and read them back.
    struct Metadata : PaldMetadataHandler {
        void startMetadata() override {}
        void endMetadata() override {}
        void model(MetadataModel const&) override {}
        void xmlMetadata(unsigned char const*, unsigned long) override {}
    };
    struct Index : MXFIndexHandler {
        RecordingWriter& w;
        explicit Index(RecordingWriter& writer) : w(writer) {}
        void startIndex() override {}
        void endIndex() override {}
        void handle(MXFIndexTableSegment const& segment) override { w.segments.push_back(segment); }
    };
    struct Body : MXFGCStructureHandler {
        void start(unsigned long long) override {}
        void end() override {}
        void startContentPackage() override {}
        void endContentPackage() override {}
        void startElement() override {}
        void endElement() override {}
        void startPaddedBlock(unsigned long long) override {}
        void endPaddedBlock() override {}
        void startAlignedBlock(unsigned long long) override {}
        void endAlignedBlock() override {}
    };
    struct System : MXFSDTICPSystemHandler {
        RecordingWriter& w;
        explicit System(RecordingWriter& writer) : w(writer) {}
        // Starts the entry with no items, so a pack without package metadata still counts as one
        // system item.
        void systemMetadata(MXFSDTICPSystemMetadata const& pack) override { w.systemItems.push_back({pack, {}}); }
        // Belongs to the latest pack, so systemMetadata must have come first: back() needs an
        // entry. A second call for the same pack replaces the items instead of adding to them.
        void packageMetadata(MXFSystemLocalItems const& items) override { w.systemItems.back().items = items; }
        void pictureMetadata(MXFSystemLocalItems const&) override {}
        void soundMetadata(MXFSystemLocalItems const&) override {}
        void dataMetadata(MXFSystemLocalItems const&) override {}
        void controlData(unsigned int, std::vector<unsigned char> const&) override {}
    };
    struct Proxy : MXFGDProxySystemHandler {
        void proxyMetadata(unsigned int, std::vector<MXFGDProxyTimecode> const&) override {}
    };
    struct Essence : MXFGCEssenceHandler {
        // Accepts essence whatever its key and length; the element calls below then discard it.
        bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
        void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void lengthForm(unsigned char) override {}
    };
    // getPosition returns a reference, so the position has to be a member that outlives the call.
    struct Position : Locator {
        std::streampos position{0};
        std::streampos const& getPosition() override { return position; }
    };

    // The handlers only bind the reference to the writer here and use it when called. The getters
    // hand out references to these members, so the writer must outlive their use.
    Structure structure_{*this};
    Metadata metadata_;
    Index index_{*this};
    Body body_;
    System system_{*this};
    Proxy proxy_;
    Essence essence_;
    Position locator_;
};

// The duration of every sequence and component below the packages' tracks,
// -1 for one that has none.
inline std::vector<std::int64_t> componentDurations(Preface const& preface)
{
    std::vector<std::int64_t> durations;
    auto const add = [&](Component const& component) {
        // An absent duration becomes -1, the same value the tests use to declare an unknown
        // length, so the two compare directly.
        durations.push_back(component.hasDuration() ? component.duration() : -1);
    };
    auto const storage = preface.contentStorage();
    for (std::size_t p = 0; p < storage->countPackages(); ++p) {
        auto const package = storage->getPackage(p);
        for (std::size_t t = 0; t < package->countTracks(); ++t) {
            auto const segment = package->getTrack(t)->segment();
            // The track's own segment comes first, then its components: a sequence of 3 edit units
            // holding one clip of 3 gives {3, 3}. Each track must have a segment, as it is
            // dereferenced unchecked.
            add(*segment);
            // The cast gives null for a segment that is not a sequence, which then adds just its
            // own entry. Only one level is walked: a sequence inside a sequence would add its
            // duration but not its components'.
            if (auto const sequence = std::dynamic_pointer_cast<Sequence const>(segment))
                for (std::size_t c = 0; c < sequence->countComponents(); ++c)
                    add(*sequence->getComponent(c));
        }
    }
    return durations;
}
