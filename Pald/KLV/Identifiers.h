// Identifiers that MXF files carry (instance UIDs, material identifiers) and
// the AES3 channel-status block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A 16-octet identifier. The default constructor draws a fresh one from the
// system's UUID generator.
class MXFUID {
public:
    using Octets = std::array<unsigned char, 16>;

    MXFUID();
    constexpr explicit MXFUID(Octets const& octets) : octets_(octets) {}
    explicit MXFUID(unsigned char const* octets);

    constexpr unsigned char operator[](std::size_t i) const { return octets_[i]; }
    constexpr unsigned char& operator[](std::size_t i) { return octets_[i]; }
    constexpr unsigned char const* data() const { return octets_.data(); }
    constexpr unsigned char* data() { return octets_.data(); }
    static constexpr std::size_t size() { return 16; }
    constexpr Octets const& octets() const { return octets_; }

    // Octet-wise equality; order is lexicographic over the unsigned octets.
    friend constexpr bool operator==(MXFUID const&, MXFUID const&) = default;
    friend constexpr bool operator<(MXFUID const& a, MXFUID const& b) { return a.octets_ < b.octets_; }

private:
    Octets octets_;
};

// A unique material identifier: 32 octets in its basic form, 64 in its
// extended form.
class UMID {
public:
    // Every value other than Extended counts as Basic.
    enum Type : std::uint32_t {
        Basic = 0,
        Extended = 1,
    };
    // Octet 10: what kind of material the identifier names.
    using MaterialType = unsigned char;
    static constexpr MaterialType MixedComponents = 0x0D; // mixed group of components in one container
    static constexpr MaterialType NotIdentified = 0x0F;

    // A fresh basic identifier of material type NotIdentified.
    UMID();
    // An identifier of the given form whose octets are all zero: the null UMID.
    explicit UMID(Type type);
    // A fresh identifier of the given material type and form.
    UMID(MaterialType materialType, Type type);

    // Writes the label, the material type, the length octet and a fresh material
    // number; octets 32 to 63 of the extended form are left as they are.
    void init(MaterialType materialType);

    Type type() const { return type_; }
    // Resizes to the form's length, keeping the leading octets (added ones are
    // zero), and sets the length octet (12) to 0x13 or 0x33.
    void setKind(Type type);

    unsigned char operator[](std::size_t i) const { return bytes_[i]; }
    unsigned char& operator[](std::size_t i) { return bytes_[i]; }
    unsigned char const* data() const { return bytes_.data(); }
    unsigned char* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    std::vector<unsigned char> const& bytes() const { return bytes_; }

    // Same form and same octets.
    friend bool operator==(UMID const&, UMID const&) = default;

private:
    Type type_;
    std::vector<unsigned char> bytes_;
};

// One AES3 channel-status block of 24 octets; bit 0 of an octet is its least
// significant bit. The default block is all zero except the professional-use
// flag (octet 0 = 0x01).
class AES3ChannelStatusData {
public:
    using Octets = std::array<unsigned char, 24>;

    AES3ChannelStatusData() : octets_{0x01} {}

    // Codes 0 (not indicated), 44100, 48000 or 32000 Hz into bits 6 and 7 of
    // octet 0; any other rate fails "valid sampling_frequency" and changes nothing.
    AES3ChannelStatusData& setSamplingFrequency(std::uint16_t rate);

    unsigned char operator[](std::size_t i) const { return octets_[i]; }
    unsigned char& operator[](std::size_t i) { return octets_[i]; }
    unsigned char const* data() const { return octets_.data(); }
    unsigned char* data() { return octets_.data(); }
    static constexpr std::size_t size() { return 24; }
    Octets const& octets() const { return octets_; }

    friend bool operator==(AES3ChannelStatusData const&, AES3ChannelStatusData const&) = default;

private:
    Octets octets_;
};
