// Checks, as events pass on to a writer, that every element, item and pack
// gets exactly the octets its start event announced: value events add up to
// the length of items, packs and wrappers, and the coded sizes of nested
// elements and items (key or tag, length field, value) add up to the length
// of their set or pack. Events out of place (a value with no open element,
// an end that closes something else) are faults too. The first fault throws
// KLVLengthVerifier::mismatch after the event has been passed on.
#pragma once

#include "KLV/KLVHandler.h"
#include "KLV/KLVMonitor.h"
#include "KLV/KLVWriter.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

class KLVLengthVerifier : public DullKLVFilter {
public:
    class mismatch : public std::logic_error {
    public:
        using std::logic_error::logic_error;
    };

    explicit KLVLengthVerifier(KLVHandler& handler);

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

private:
    enum class Kind { Item, Label, UniversalSet, LocalSet, LocalItem, FixedPack, VariablePack, VariableItem, Wrapper };
    struct Open {
        Kind kind;
        KLVKey key;
        unsigned tag;
        unsigned long long announced;
        unsigned long long counted;
        bool accepted;
        KLVTagType tagType;
        KLVLengthType lengthType;
    };

    bool opened(Kind kind, KLVKey const& key, unsigned tag, unsigned long long length, bool accepted,
                unsigned long long codedOctets);
    void closed(Kind kind, KLVKey const& key, unsigned tag);
    Open& container(Kind kind, char const* what);
    [[noreturn]] void fail(std::string const& text);
    static char const* name(Kind kind);

    std::vector<Open> open_;
    unsigned char form_ = KLVNoLengthForm;
};

// A writer over an in-memory stream behind a length verifier and a monitor.
// Tests send their events to `monitor`; a filler goes in front of it, with
// the monitor's locator.
struct VerifiedKLVWriter {
    std::ostringstream output;
    GenericKLVWriter writer{output};
    KLVLengthVerifier verifier{writer};
    KLVMonitor monitor{verifier};

    std::vector<unsigned char> bytes() const;
};
