// Follows the partition structure of an MXF stream as a KLV handler: partition
// packs and the random index pack go to a structure handler, the items of each
// header-metadata, index and body region to the KLV handler of that region.
// Region ends come from the byte counts of the partition pack.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/KLVHandler.h"
#include "KLV/MXFTypes.h"
#include "Stream/MXFStructureValidator.h"
#include "Stream/StreamHandlers.h"

#include <memory>
#include <vector>

class MXFSplitter : public KLVHandler {
public:
    // The position the splitter last took from the KLV reader's locator; the
    // handlers of the regions and the validator see positions through it.
    class DelegatedLocator : public Locator {
    public:
        std::streampos const& getPosition() override { return position_; }

    private:
        friend class MXFSplitter;
        std::streampos position_{0};
    };

    // Longest partition pack or random index pack value that is buffered;
    // a longer pack is reported as invalid.
    static constexpr unsigned long long MaximumPackLength = 1ULL << 24;

    // With `validate` the splitter puts its own structure validator in front
    // of `structure`.
    MXFSplitter(MXFStructureHandler& structure, KLVHandler& metadata, KLVHandler& index, KLVHandler& essence,
                bool validate);
    ~MXFSplitter() override;

    void setLocator(Locator& locator) override;
    void start(bool accurateLengths) override;
    void end() override;
    void lengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const& key) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                       KLVLengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int tag) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 KLVLengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool simple) override;
    void endWrapper(KLVKey const& key) override;
    void value(unsigned char const* bytes, unsigned long long count) override;
    unsigned char* valueDestination(unsigned long long length) override;
    // Also given to the validator.
    virtual void setErrorHandler(ErrorHandler& errorHandler);

private:
    enum State {
        BeforeStart,
        NoPartitionYet,
        InPartitionPack,
        AfterPartitionPack,
        InHeaderMetadata,
        InIndex,
        InBody,
        InRandomIndexPack,
        AfterRandomIndexPack,
    };

    void takePosition();
    unsigned long long position() const;
    MXFStructureHandler& structure();
    KLVHandler& delegate();
    void openPartition();
    void checkRegion();
    void startDelegate();
    void endDelegate();
    // The delegate for an item that starts now, started if it is the first of
    // its region; the position is taken afterwards, so that a delegate starts
    // at the item's first octet and sees the item's own position at its start.
    KLVHandler& delegateForItem();
    // A top-level item other than a fill or pack starts: opens a pending
    // partition and checks the region; fatal outside the regions, and when
    // the value of `length` octets would end past the end of the header
    // metadata or the index.
    KLVHandler& itemStarts(KLVKey const& key, char const* unexpected, unsigned long long length);
    // Fatal when a value of `length` octets starting now would end past the
    // end of the header metadata or index region it starts in. Checked
    // before the value is read: a damaged length would otherwise take the
    // essence that follows into the region, set item by set item.
    void checkItemFits(unsigned long long length);
    // Any other event inside a region: takes the position and answers the
    // region's delegate; outside a region the contract `expected` fails.
    KLVHandler& regionEvent(char const* expected);
    bool inRegion() const { return state_ == InHeaderMetadata || state_ == InIndex || state_ == InBody; }
    void endPartitionPack(KLVKey const& key);
    void endRandomIndexPack(KLVKey const& key);

    State state_ = BeforeStart;
    Locator* klvLocator_ = nullptr;
    unsigned char lengthForm_ = KLVNoLengthForm;
    unsigned long long packStart_ = 0;
    KLVKey partitionKey_;
    MXFPartitionValue partitionValue_;
    unsigned long long packSize_ = 0;
    bool partitionOpen_ = false;
    bool delegateStarted_ = false;
    // A pack too long to buffer was declined; its end reports nothing further.
    bool packDeclined_ = false;
    MXFStructureHandler& structure_;
    KLVHandler& metadata_;
    KLVHandler& index_;
    KLVHandler& essence_;
    std::unique_ptr<MXFStructureValidator> validator_;
    ErrorHandler* errorHandler_ = nullptr;
    DelegatedLocator delegatedLocator_;
    std::vector<unsigned char> packBuffer_;
};
