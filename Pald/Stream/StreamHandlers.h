// The MXF-level event interfaces through which readers, parsers, writers and
// clients of the stream core talk, and the null handlers that stand in where
// a client sets none. The header-metadata events (primed sets in, object
// models out) are declared below the stream core, in Model/MetadataHandlers.h,
// because the model parser and coder implement them. Handlers are passed by
// reference and never owned by the stage that calls them; an exception thrown
// by a handler passes unchanged through whoever called it.
//
// A reader calls them in this order: startStream; per partition startPartition,
// then the events of its header metadata (startMetadata, primer, wantsSet /
// primedSet per set, endMetadata), of its index (startIndex, handle per
// segment, endIndex) and of its body (start, content packages, end), then
// endPartition; randomIndex at most once; endStream.
#pragma once

#include "KLV/KLVHandler.h"
#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"
#include "Model/MetadataHandlers.h"

#include <memory>
#include <utility>
#include <vector>

struct MXFIndexTableSegment;

// Partition-level events of one stream.
class MXFStructureHandler {
public:
    virtual ~MXFStructureHandler() = default;
    // Before any other event.
    virtual void startStream() = 0;
    // After every other event.
    virtual void endStream() = 0;
    // `key` tells header, body or footer, open or closed, complete or not.
    // `packSize` counts the octets from the pack's key to the partition's
    // contents: the pack and the fill item directly after it, if any. A writer
    // takes it as the size pack and fill fill together, 0 meaning up to the
    // next multiple of the KAG size.
    virtual void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) = 0;
    virtual void endPartition(KLVKey const& key) = 0;
    // The random index pack at the end of the stream, when it holds an entry.
    virtual void randomIndex(MXFRandomIndex const& rip) = 0;
};

// Index-table events.
class MXFIndexHandler {
public:
    virtual ~MXFIndexHandler() = default;
    virtual void startIndex() = 0;
    virtual void endIndex() = 0;
    virtual void handle(MXFIndexTableSegment const& segment) = 0;
};

// Structure of a generic-container body. The element and block events are
// the writing side's.
class MXFGCStructureHandler {
public:
    virtual ~MXFGCStructureHandler() = default;
    // `kagSize` is the partition's alignment grid or 0; a reader passes 0.
    virtual void start(unsigned long long kagSize) = 0;
    virtual void end() = 0;
    // One edit unit: system item and essence elements.
    virtual void startContentPackage() = 0;
    virtual void endContentPackage() = 0;
    // An indexer records the offset of every element after the first,
    // counted from the start of the content package.
    virtual void startElement() = 0;
    virtual void endElement() = 0;
    // What follows up to the end is padded with fill to exactly `length`
    // octets, a multiple of the KAG size.
    virtual void startPaddedBlock(unsigned long long length) = 0;
    virtual void endPaddedBlock() = 0;
    // What follows up to the end is padded up to the next multiple of
    // `alignment` (0: the KAG size), itself a multiple of the KAG size.
    virtual void startAlignedBlock(unsigned long long alignment) = 0;
    virtual void endAlignedBlock() = 0;
};

// System items of a content package.
class MXFGCSystemHandler {
public:
    virtual ~MXFGCSystemHandler() = default;
    // Asked when a system element starts; false skips it.
    virtual bool wantsSystem(KLVKey const& key) = 0;
    virtual void systemLocalSet(KLVKey const& key,
                                std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) = 0;
    virtual void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) = 0;
    virtual void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& items) = 0;
};

// The kinds of generic-container essence element, by the item type in octet
// 13 of the key: picture 0x05 or 0x15, sound 0x06 or 0x16, data 0x07 or
// 0x17, compound 0x18. None for any other key.
enum class GCEssenceKind { Picture, Sound, Data, Compound, None };
GCEssenceKind gcEssenceKind(KLVKey const& key);

// Essence elements of a content package; the item type is octet 13 of the
// key. `data` is valid only during the call.
class MXFGCEssenceHandler {
public:
    virtual ~MXFGCEssenceHandler() = default;
    // Asked when an essence element starts; true makes the caller collect
    // `length` value octets.
    virtual bool wantsEssence(KLVKey const& key, unsigned long long length) = 0;
    // Item type 0x05 or 0x15.
    virtual void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) = 0;
    // Item type 0x06 or 0x16.
    virtual void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) = 0;
    // Item type 0x07 or 0x17.
    virtual void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) = 0;
    // Item type 0x18.
    virtual void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) = 0;
    // How a reader delivers an element it collected: `value` holds the
    // value octets in the reader's storage. A handler that keeps elements
    // may take the vector instead of copying it, leaving an empty vector or
    // a spare of its own (of any length: its octets are written over),
    // which the reader then fills with the next element of the same kind.
    // By default the octets go to the call of the element's kind above (a
    // null pointer for a vector without storage).
    virtual void essenceElement(KLVKey const& key, std::vector<unsigned char>& value);
    // Writing side: the BER form of the element lengths written from now on.
    virtual void lengthForm(unsigned char form) = 0;
};

// Stands in for a structure handler that was not set.
class DullMXFStructureHandler : public MXFStructureHandler {
public:
    void startStream() override {}
    void endStream() override {}
    void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override {}
    void endPartition(KLVKey const&) override {}
    void randomIndex(MXFRandomIndex const&) override {}
};

// Stands in for a generic-container structure handler, or serves as the base
// of one that wants only some of its events.
class DullMXFGCStructureHandler : public MXFGCStructureHandler {
public:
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

// Passes every event on except setLocator, start and end, so that several
// producers can share one output whose run they do not own.
class KLVStreamFilter : public DullKLVFilter {
public:
    explicit KLVStreamFilter(KLVHandler& handler) : DullKLVFilter(handler) {}

    void setLocator(Locator&) override {}
    void start(bool) override {}
    void end() override {}
};
