// The end of every writing chain: turns KLV events into bytes on an output
// stream. Lengths are written when their start event arrives, exactly as the
// event states them, so producers must know every length in advance.
#pragma once

#include "KLV/KLVHandler.h"

#include <cstdint>
#include <ostream>

class GenericKLVWriter : public KLVHandler {
public:
    // The stream is not owned and must outlive the writer.
    explicit GenericKLVWriter(std::ostream& output) : output_(output) {}

    void setLocator(Locator&) override {}
    void start(bool accurateLengths) override;
    // Does not flush: callers flush the stream themselves.
    void end() override;
    void lengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const&) override {}
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const&) override {}
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const&) override {}
    bool startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                       KLVLengthType lengthType) override;
    void endLocalSet(KLVKey const&) override {}
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int) override {}
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const&) override {}
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 KLVLengthType lengthType) override;
    void endVariableLengthPack(KLVKey const&) override {}
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override {}
    bool startWrapper(KLVKey const& key, unsigned long long length, bool simple) override;
    void endWrapper(KLVKey const&) override {}
    void value(unsigned char const* bytes, unsigned long long count) override;

private:
    // Longest coding of a key and its length: 16 + 9 octets.
    struct Coded {
        unsigned char octets[25];
        unsigned count = 0;
    };

    void writeKeyAndLength(KLVKey const& key, unsigned long long length);
    // Codes a BER length in the current form after `coded`'s octets; every
    // condition is checked before anything is added.
    void codeBERLength(Coded& coded, unsigned long long length) const;
    void codeLocalLength(Coded& coded, unsigned long long length) const;
    void write(Coded const& coded);
    void checkStream();

    std::ostream& output_;
    bool started_ = false;
    unsigned char lengthForm_ = KLVNoLengthForm;
    KLVTagType tagType_ = KLVTagType1;
    KLVLengthType lengthType_ = KLVLengthTypeBER;
};
