// Instance UIDs of a synthesized clip file: every header metadata set and
// every index table segment takes a number, and its UID is derived from one
// base. With the base taken from the clip's video file, a clip gets the same
// UIDs at every opening; different numbers always give different UIDs.
#pragma once

#include "KLV/Identifiers.h"
#include "KLV/KLVHandler.h"

namespace ZENTCORE::NS_ClipReader {

class InstanceUIDGenerator {
public:
    // A fresh random base.
    InstanceUIDGenerator() = default;
    explicit InstanceUIDGenerator(MXFUID const& base) : base_(base) {}
    virtual ~InstanceUIDGenerator() = default;

    // 0 gives the base itself. Any other n: octets 0 to 3 are the base's
    // read least significant first plus n / 64 (modulo 2^32), written back
    // the same way; octet 7 is ((base octet 7 + n) mod 64) with its two top
    // bits set; every other octet is the base's.
    virtual MXFUID get(unsigned long n) const;

    // Replaced before any UID is drawn when the clip's video file gives one.
    void setBase(MXFUID const& base) { base_ = base; }
    MXFUID const& getBase() const { return base_; }

private:
    MXFUID base_;
};

// A pass-through filter in front of the index coder, which draws a random
// instance UID for every segment: the InstanceUID item (tag 0x3C0A) carries
// the replacement UID instead, and the coder's own value is dropped. Every
// other event passes unchanged.
class MXFIndexInstanceUIDReplacer : public DullKLVFilter {
public:
    // The replacement starts as a fresh random UID; its user sets the one of
    // each segment before coding it.
    explicit MXFIndexInstanceUIDReplacer(KLVHandler& handler) : DullKLVFilter(handler) {}

    bool startLocalItem(unsigned int tag, unsigned long long length) override;

    void setReplacementUID(MXFUID const& uid) { replacement_ = uid; }
    MXFUID const& getReplacementUID() const { return replacement_; }

private:
    MXFUID replacement_;
};

} // namespace ZENTCORE::NS_ClipReader
