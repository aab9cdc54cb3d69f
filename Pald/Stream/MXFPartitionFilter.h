// Makes a KLV reader stop at a boundary: before the first top-level item that
// begins at or beyond a stop position, or when a partition pack begins. It
// then ends the handler behind it and throws one of its own exceptions, which
// the caller catches to learn why reading stopped.
#pragma once

#include "KLV/KLVHandler.h"

#include <ios>

class MXFPartitionFilter : public DullKLVFilter {
public:
    class exception {
    public:
        virtual ~exception() = default;
    };
    // A partition pack begins.
    class EndPartition : public exception {};
    // The stop position is reached.
    class StopPosition : public exception {};

    // A stop position of 0 stops only at the next partition pack. Without
    // partitionPacksEnd partition packs pass like other packs (for a handler
    // that reads the pack itself) and only the stop position stops.
    MXFPartitionFilter(KLVHandler& next, std::streampos stopPosition, bool partitionPacksEnd = true);

    void setLocator(Locator& locator) override;
    void start(bool accurateLengths) override;
    // Reaches the handler behind once per start, whoever calls it.
    void end() override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const& key) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                       KLVLengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 KLVLengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool simple) override;
    void endWrapper(KLVKey const& key) override;

    // Where the latest item ended: at an item's start, where that item begins.
    std::streampos position() const { return position_; }

private:
    void takePosition();
    void stopCheck();

    Locator* locator_ = nullptr;
    std::streampos stopPosition_;
    bool partitionPacksEnd_;
    std::streampos position_{0};
    bool started_ = false;
};
