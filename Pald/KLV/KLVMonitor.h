// Filters that give every KLV event a byte position and hand it down through
// their own Locator: the monitor counts the octets the events describe, the
// teller asks the input stream.
#pragma once

#include "KLV/KLVHandler.h"

#include <cstdint>
#include <istream>

class KLVMonitor : public KLVFilter {
public:
    class MonitoredLocator : public Locator {
    public:
        std::streampos const& getPosition() override { return position_; }
        // Fails the contract "position within range" rather than overflow.
        void advancePosition(std::uint64_t n);
        void setPosition(std::streamoff offset) { position_ = std::streampos(offset); }

    private:
        std::streampos position_{0};
    };

    explicit KLVMonitor(KLVHandler& handler);
    KLVMonitor();

    void setKLVHandler(KLVHandler& handler) override { handler_ = &handler; }
    KLVHandler& getKLVHandler() override;
    Locator& getLocator() { return locator_; }
    // Counts from here: the position goes back to 0 and a pending declined
    // length is dropped. The coding sizes of the current length form, set and
    // pack are kept, since they describe octets still to come.
    void reset();

    // The parse failed inside an element: a declined value still to be
    // skipped was never passed, so its length must not be counted at end().
    void resetPending() { pendingLength_ = 0; }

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
    unsigned char* valueDestination(unsigned long long length) override
    {
        return getKLVHandler().valueDestination(length);
    }

protected:
    MonitoredLocator& monitoredLocator() { return locator_; }

private:
    void setItemLength(KLVLengthType lengthType);
    bool counted(bool accepted, unsigned long long length);
    void endElement();

    KLVHandler* handler_ = nullptr;
    MonitoredLocator locator_;
    std::uint8_t lengthOctets_ = 0;
    std::uint8_t tagOctets_ = 0;
    std::uint8_t itemLengthOctets_ = 0;
    bool itemLengthFollowsForm_ = false;
    std::uint64_t pendingLength_ = 0;
};

// For input streams whose buffer reports its position. It takes the stream's
// position once, when the stream starts, and from then on counts the octets
// the reader's events describe, exactly as the monitor does: asking the
// stream at every event costs a system call per event on a file. Before the
// start, and on a stream that cannot tell, the position is -1.
class KLVTeller : public KLVMonitor {
public:
    KLVTeller(std::istream& stream, KLVHandler& handler);

    void start(bool accurateLengths) override;

private:
    std::istream& stream_;
};
