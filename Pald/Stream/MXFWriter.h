// Writing an MXF file: the writer hands out the same handler interfaces a
// reader calls and turns their events into bytes. The structure coder lays
// out the partitions (partition packs, the fill that completes them, the
// fixed sizes of the header-metadata and index regions) and the random index
// pack; the muxer joins structure, header metadata, index and body into one
// KLV stream.
#pragma once

#include "KLV/KLVFill.h"
#include "KLV/KLVHandler.h"
#include "KLV/KLVMonitor.h"
#include "KLV/KLVWriter.h"
#include "KLV/MXFTypes.h"
#include "Stream/StreamHandlers.h"

#include <ostream>

// Writes one partition pack, its length coded in form 0x83: 20 octets of key
// and length, then the value (88 octets and 16 per essence container label).
void writePartitionPack(KLVHandler& handler, KLVKey const& key, MXFPartitionValue const& value);

// Partition packs and the random index pack. The caller's partition value is
// written as given except for the three offsets the coder knows better: this
// partition (octets written so far), the previous partition it wrote, and the
// footer partition (its own offset in the footer's pack, 0 in every other).
//
// Each partition pack is completed with fill to `packSize` octets, or when
// that is 0 to the next multiple of the KAG size. The two padders are given
// the fixed lengths of the partition's header-metadata and index regions:
// what their coders write between start and end is completed with one fill
// item to exactly headerByteCount and indexByteCount octets.
class MXFStructureCoder : public MXFStructureHandler {
public:
    MXFStructureCoder(KLVMonitor& monitor, KLVStreamPadder& metadataPadder, KLVStreamPadder& indexPadder);
    MXFStructureCoder(MXFStructureCoder const&) = delete;
    MXFStructureCoder& operator=(MXFStructureCoder const&) = delete;

    void startStream() override;
    void endStream() override;
    // Every check is made before anything of the partition is written.
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;
    void endPartition(KLVKey const& key) override {}
    // Writes the random index of the partitions this coder wrote; the
    // argument is not used.
    void randomIndex(MXFRandomIndex const& rip) override;

private:
    unsigned long long position();

    Locator& locator_;
    KLVStreamPadder& metadataPadder_;
    KLVStreamPadder& indexPadder_;
    KLVFiller filler_;
    MXFRandomIndex partitions_;
};

// The chain that joins the parts of a file into one KLV stream, from the
// output backwards: a monitor counting every octet written, a stream filter
// that keeps start and end of the shared output to the structure coder
// (it is the body's handler), the header-metadata and index padders over
// that filter, and the structure coder writing into the monitor.
class MXFMuxer {
public:
    MXFMuxer();
    virtual ~MXFMuxer() = default;
    MXFMuxer(MXFMuxer const&) = delete;
    MXFMuxer& operator=(MXFMuxer const&) = delete;

    // The handler that receives the whole stream.
    virtual void setKLVHandler(KLVHandler& handler) { monitor_.setKLVHandler(handler); }
    virtual KLVHandler& getKLVHandler() { return monitor_.getKLVHandler(); }
    virtual MXFStructureHandler& structureHandler() { return structureCoder_; }
    virtual KLVHandler& metadataHandler() { return metadataPadder_; }
    virtual KLVHandler& indexHandler() { return indexPadder_; }
    virtual KLVHandler& essenceHandler() { return streamFilter_; }

private:
    KLVMonitor monitor_;
    KLVStreamFilter streamFilter_;
    KLVStreamPadder metadataPadder_;
    KLVStreamPadder indexPadder_;
    MXFStructureCoder structureCoder_;
};

// Writes one MXF stream to an output stream, which it does not own. The
// order of use: startStream; per partition startPartition, the header
// metadata (one start/end on the metadata handler), the index (one start/end
// on the index handler), the body through the essence handler, endPartition;
// randomIndex after the footer; endStream. Nothing is flushed.
class MXFWriter {
public:
    explicit MXFWriter(std::ostream& output);
    virtual ~MXFWriter() = default;
    MXFWriter(MXFWriter const&) = delete;
    MXFWriter& operator=(MXFWriter const&) = delete;

    virtual MXFStructureHandler& structureHandler() { return muxer_.structureHandler(); }
    virtual KLVHandler& metadataHandler() { return muxer_.metadataHandler(); }
    virtual KLVHandler& indexHandler() { return muxer_.indexHandler(); }
    virtual KLVHandler& essenceHandler() { return muxer_.essenceHandler(); }

private:
    GenericKLVWriter writer_;
    MXFMuxer muxer_;
};
