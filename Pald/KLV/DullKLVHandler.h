// The null KLV handler: declines every element and ignores every other event.
// Handlers that act on a few events derive from it.
#pragma once

#include "KLV/KLVHandler.h"

// Gives each event a body that does nothing, so that a derived class overrides just the events it
// needs. The start methods that return bool answer false, which means that overriding value() or
// an end method does not by itself accept an element: the matching start method has to be
// overridden too and return true for the keys or tags wanted. No state is kept between calls.
class DullKLVHandler : public KLVHandler {
public:
    DullKLVHandler() = default;

    // The locator is not stored. A derived class that needs it has to override this and keep its
    // own reference.
    void setLocator(Locator&) override {}
    void start(bool) override {}
    void end() override {}
    void lengthForm(unsigned char) override {}
    bool startIndividualItem(KLVKey const&, unsigned long long) override { return false; }
    void endIndividualItem(KLVKey const&) override {}
    bool startLabel(KLVKey const&) override { return false; }
    void endLabel(KLVKey const&) override {}
    bool startUniversalSet(KLVKey const&, unsigned long long) override { return false; }
    void endUniversalSet(KLVKey const&) override {}
    bool startLocalSet(KLVKey const&, unsigned long long, KLVTagType, KLVLengthType) override
    {
        return false;
    }
    void endLocalSet(KLVKey const&) override {}
    bool startLocalItem(unsigned int, unsigned long long) override { return false; }
    void endLocalItem(unsigned int) override {}
    bool startFixedLengthPack(KLVKey const&, unsigned long long) override { return false; }
    void endFixedLengthPack(KLVKey const&) override {}
    bool startVariableLengthPack(KLVKey const&, unsigned long long, KLVLengthType) override
    {
        return false;
    }
    void endVariableLengthPack(KLVKey const&) override {}
    bool startVariableLengthItem(unsigned long long) override { return false; }
    void endVariableLengthItem() override {}
    bool startWrapper(KLVKey const&, unsigned long long, bool) override { return false; }
    void endWrapper(KLVKey const&) override {}
    void value(unsigned char const*, unsigned long long) override {}
};
