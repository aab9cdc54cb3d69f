// Writing the body of a generic container: content packages of a system item
// and essence elements, with fill that aligns blocks of them or pads them to
// a fixed size. The muxer owns one handler of each generic-container kind and
// joins their output into one KLV stream.
#pragma once

#include "KLV/KLVFill.h"
#include "KLV/KLVHandler.h"
#include "KLV/KLVMonitor.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/StreamHandlers.h"

#include <cstdint>

// The octets one KLV element of `valueLength` value octets takes on a grid of
// 512 with a 16-octet key, a four-octet BER length and, where the element
// does not end on the grid, a fill item after it that ends on the next step
// the item fits in whole. A size that 32 bits cannot hold fails
// "valid element size".
std::uint32_t kagElementSize(std::uint32_t valueLength);

// The structure events of the body become fill. Content-package and element
// events write nothing; a padded block is completed with one fill item to
// exactly its length, an aligned block to the next multiple of its alignment.
// Fill items carry four-octet BER lengths.
class MXFGCStructurePadder : public MXFGCStructureHandler {
public:
    MXFGCStructurePadder(KLVHandler& next, Locator& locator);

    // Starts the KLV stream; the alignment grid is kept for the blocks.
    void start(unsigned long long kagSize) override;
    void end() override;
    void startContentPackage() override {}
    void endContentPackage() override {}
    void startElement() override {}
    void endElement() override {}
    // `length` must be a multiple of the KAG size.
    void startPaddedBlock(unsigned long long length) override;
    void endPaddedBlock() override;
    // `alignment` must be a multiple of the KAG size; 0 means the KAG size.
    void startAlignedBlock(unsigned long long alignment) override;
    void endAlignedBlock() override;

private:
    void startBlock(std::int32_t mode, std::uint64_t alignment, std::uint64_t length);
    void endBlock();

    std::uint64_t kagSize_ = 0;
    Locator& locator_;
    KLVFiller filler_;
    bool inBlock_ = false;
};

// Writes every essence element as one KLV item. Unless a length form was
// set, an element of up to 16777215 octets gets a four-octet BER length
// (0x83), a longer one an eight-octet one (0x87).
class MXFGCEssenceCoder : public MXFGCEssenceHandler {
public:
    explicit MXFGCEssenceCoder(KLVHandler& next) : next_(next) {}

    bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    // For the elements that follow; 0x80 chooses by length again.
    void lengthForm(unsigned char form) override { form_ = form; }

private:
    void element(KLVKey const& key, unsigned char const* data, unsigned long long length);

    KLVHandler& next_;
    unsigned char form_ = KLVNoLengthForm;
};

// The body writer: a monitor over the output, and the structure padder, the
// system coder and the essence coder writing into it.
//
// The locator gives the offset in the essence container of what is written
// next. It counts every octet the muxer has written since it was made, over
// all body regions: the count does not restart when a region starts, so
// index entries and the body offset of a partition taken from it stay right
// after the first body partition. One muxer writes one essence container.
class MXFGCMuxer {
public:
    explicit MXFGCMuxer(KLVHandler& output);
    virtual ~MXFGCMuxer() = default;
    MXFGCMuxer(MXFGCMuxer const&) = delete;
    MXFGCMuxer& operator=(MXFGCMuxer const&) = delete;

    virtual void setKLVHandler(KLVHandler& handler) { monitor_.setKLVHandler(handler); }
    virtual KLVHandler& getKLVHandler() { return monitor_.getKLVHandler(); }
    virtual MXFGCStructureHandler& structureHandler() { return padder_; }
    virtual MXFGCSystemHandler& systemHandler() { return systemCoder_; }
    virtual MXFGCEssenceHandler& essenceHandler() { return essenceCoder_; }
    virtual Locator& locator() { return monitor_.getLocator(); }

private:
    KLVMonitor monitor_;
    MXFGCStructurePadder padder_;
    MXFGCSystemCoder systemCoder_;
    MXFGCEssenceCoder essenceCoder_;
};
