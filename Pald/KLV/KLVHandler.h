// The KLV event interface through which readers, filters and writers talk,
// and its pass-through classes.
#pragma once

#include "Diagnostics/Locator.h"
#include "KLV/KLVKey.h"

#include <cstdint>
#include <ios>
#include <type_traits>

// Coding of local tags inside a local set: 0 one octet, 1 two, 2 four.
enum KLVTagType : std::uint32_t {
    KLVTagType1 = 0,
    KLVTagType2 = 1,
    KLVTagType4 = 2,
};

// Coding of item lengths inside a local set or variable-length pack:
// 0 BER in the current length form, 1 one octet, 2 two, 3 four.
enum KLVLengthType : std::uint32_t {
    KLVLengthTypeBER = 0,
    KLVLengthType1 = 1,
    KLVLengthType2 = 2,
    KLVLengthType4 = 3,
};

// The BER length form that no event has announced yet.
constexpr unsigned char KLVNoLengthForm = 0x80;

class KLVHandler {
public:
    virtual ~KLVHandler() = default;
    virtual void setLocator(Locator& locator) = 0;
    virtual void start(bool accurateLengths) = 0;
    virtual void end() = 0;
    virtual void lengthForm(unsigned char form) = 0;
    virtual bool startIndividualItem(KLVKey const& key, unsigned long long length) = 0;
    virtual void endIndividualItem(KLVKey const& key) = 0;
    virtual bool startLabel(KLVKey const& key) = 0;
    virtual void endLabel(KLVKey const& key) = 0;
    virtual bool startUniversalSet(KLVKey const& key, unsigned long long length) = 0;
    virtual void endUniversalSet(KLVKey const& key) = 0;
    virtual bool startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                               KLVLengthType lengthType) = 0;
    virtual void endLocalSet(KLVKey const& key) = 0;
    virtual bool startLocalItem(unsigned int tag, unsigned long long length) = 0;
    virtual void endLocalItem(unsigned int tag) = 0;
    virtual bool startFixedLengthPack(KLVKey const& key, unsigned long long length) = 0;
    virtual void endFixedLengthPack(KLVKey const& key) = 0;
    virtual bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                         KLVLengthType lengthType) = 0;
    virtual void endVariableLengthPack(KLVKey const& key) = 0;
    virtual bool startVariableLengthItem(unsigned long long length) = 0;
    virtual void endVariableLengthItem() = 0;
    virtual bool startWrapper(KLVKey const& key, unsigned long long length, bool simple) = 0;
    virtual void endWrapper(KLVKey const& key) = 0;
    virtual void value(unsigned char const* bytes, unsigned long long count) = 0;
    // Asked before a value of `length` octets that the input holds whole is
    // read: a place of that many octets where the reader may read it at once,
    // or null to have it delivered through value() from the reader's own
    // buffer. The reader still calls value() over that place, so that every
    // handler on the way sees the octets; a handler that answers keeps the
    // place valid until then.
    virtual unsigned char* valueDestination(unsigned long long length)
    {
        (void)length;
        return nullptr;
    }
};

// A handler that names the handler its events go on to.
class KLVPassingHandler : public KLVHandler {
public:
    virtual KLVHandler& getKLVHandler() = 0;
};

class KLVFilter : public KLVPassingHandler {
public:
    virtual void setKLVHandler(KLVHandler& handler) = 0;
};

// Implements every event by forwarding it, with its arguments and answer
// unchanged, to the handler that getKLVHandler() names, asked once per event.
template <class Base>
class KLVForwarding : public Base {
    static_assert(std::is_base_of_v<KLVPassingHandler, Base>);

public:
    void setLocator(Locator& locator) override { this->getKLVHandler().setLocator(locator); }
    void start(bool accurateLengths) override { this->getKLVHandler().start(accurateLengths); }
    void end() override { this->getKLVHandler().end(); }
    void lengthForm(unsigned char form) override { this->getKLVHandler().lengthForm(form); }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        return this->getKLVHandler().startIndividualItem(key, length);
    }
    void endIndividualItem(KLVKey const& key) override { this->getKLVHandler().endIndividualItem(key); }
    bool startLabel(KLVKey const& key) override { return this->getKLVHandler().startLabel(key); }
    void endLabel(KLVKey const& key) override { this->getKLVHandler().endLabel(key); }
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override
    {
        return this->getKLVHandler().startUniversalSet(key, length);
    }
    void endUniversalSet(KLVKey const& key) override { this->getKLVHandler().endUniversalSet(key); }
    bool startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                       KLVLengthType lengthType) override
    {
        return this->getKLVHandler().startLocalSet(key, length, tagType, lengthType);
    }
    void endLocalSet(KLVKey const& key) override { this->getKLVHandler().endLocalSet(key); }
    bool startLocalItem(unsigned int tag, unsigned long long length) override
    {
        return this->getKLVHandler().startLocalItem(tag, length);
    }
    void endLocalItem(unsigned int tag) override { this->getKLVHandler().endLocalItem(tag); }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        return this->getKLVHandler().startFixedLengthPack(key, length);
    }
    void endFixedLengthPack(KLVKey const& key) override { this->getKLVHandler().endFixedLengthPack(key); }
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 KLVLengthType lengthType) override
    {
        return this->getKLVHandler().startVariableLengthPack(key, length, lengthType);
    }
    void endVariableLengthPack(KLVKey const& key) override { this->getKLVHandler().endVariableLengthPack(key); }
    bool startVariableLengthItem(unsigned long long length) override
    {
        return this->getKLVHandler().startVariableLengthItem(length);
    }
    void endVariableLengthItem() override { this->getKLVHandler().endVariableLengthItem(); }
    bool startWrapper(KLVKey const& key, unsigned long long length, bool simple) override
    {
        return this->getKLVHandler().startWrapper(key, length, simple);
    }
    void endWrapper(KLVKey const& key) override { this->getKLVHandler().endWrapper(key); }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        this->getKLVHandler().value(bytes, count);
    }
    unsigned char* valueDestination(unsigned long long length) override
    {
        return this->getKLVHandler().valueDestination(length);
    }
};

// Forwards every event to whatever handler its subclass names.
class KLVForwarder : public KLVForwarding<KLVPassingHandler> {
public:
    KLVForwarder() = default;
};

// Passes every event unchanged to the handler it wraps; subclasses override
// only the events they act on.
class DullKLVFilter : public KLVForwarding<KLVFilter> {
public:
    explicit DullKLVFilter(KLVHandler& handler) : handler_(&handler) {}

    void setKLVHandler(KLVHandler& handler) override { handler_ = &handler; }
    KLVHandler& getKLVHandler() override;

private:
    KLVHandler* handler_;
};
