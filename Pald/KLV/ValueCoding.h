// Big-endian coding of the values that MXF items carry.
//
//   internalize(stream, value)        reads one value at the stream's position
//   internalize(bytes, value)         decodes a vector holding exactly one value
//   externalize(out, value, clear)    appends the value's octets (empties out first when clear)
//   internalizeBatch / externalizeBatch
//                                     batches and arrays: UInt32 count, UInt32 element
//                                     length, then the elements
//
// Every failure is a contract failure (util::assertion_failure) naming the
// condition that did not hold: "successful get()", "successful read()",
// "valid external length", "successful seekg()", "valid entry externalize()",
// "correct overall length", "correct size of UTF16 string", "valid size".
// A value may be partly filled when the exception leaves; callers drop it.
#pragma once

#include "KLV/Assertion.h"
#include "KLV/Identifiers.h"
#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <ios>
#include <istream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace util {

// Presents a byte vector as a read-only stream buffer without copying it; the
// vector must outlive the buffer and stay unchanged while it is read. Seeks are
// limited to moving forward from the current position within the vector and to
// absolute positions between 0 and the size; every other seek fails with -1.
template <class CharT = char, class Traits = std::char_traits<CharT>>
class vector_streambuf : public std::basic_streambuf<CharT, Traits> {
    static_assert(sizeof(CharT) == 1, "a byte vector holds one-octet characters");

public:
    using pos_type = typename Traits::pos_type;
    using off_type = typename Traits::off_type;

    explicit vector_streambuf(std::vector<unsigned char> const& bytes)
    {
        if (!bytes.empty()) {
            // The get area is never written through: no put-back of other characters.
            CharT* first = reinterpret_cast<CharT*>(const_cast<unsigned char*>(bytes.data()));
            this->setg(first, first, first + bytes.size());
        }
    }
    vector_streambuf(std::vector<unsigned char>&&) = delete;

    // Octets not read yet.
    std::size_t remaining() const { return static_cast<std::size_t>(this->egptr() - this->gptr()); }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
        if (direction != std::ios_base::cur || this->eback() == nullptr || offset < 0 ||
            offset > this->egptr() - this->gptr())
            return pos_type(off_type(-1));
        this->setg(this->eback(), this->gptr() + offset, this->egptr());
        return pos_type(off_type(this->gptr() - this->eback()));
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
        off_type const offset = off_type(position);
        if (this->eback() == nullptr || offset < 0 || offset > this->egptr() - this->eback())
            return pos_type(off_type(-1));
        this->setg(this->eback(), this->eback() + offset, this->egptr());
        return position;
    }
};

// An input stream over a byte vector that the caller keeps alive and unchanged.
template <class CharT = char, class Traits = std::char_traits<CharT>>
class vector_istream : public std::basic_istream<CharT, Traits> {
public:
    explicit vector_istream(std::vector<unsigned char> const& bytes)
        : std::basic_istream<CharT, Traits>(nullptr), buffer_(bytes)
    {
        this->init(&buffer_);
    }
    vector_istream(std::vector<unsigned char>&&) = delete;
    vector_istream(vector_istream const&) = delete;
    vector_istream& operator=(vector_istream const&) = delete;

    vector_streambuf<CharT, Traits>* rdbuf() const { return const_cast<vector_streambuf<CharT, Traits>*>(&buffer_); }

private:
    vector_streambuf<CharT, Traits> buffer_;
};

} // namespace util

// The integer types that code as their own width, big-endian, two's complement.
template <class T>
concept CodedInteger = std::same_as<T, unsigned char> || std::same_as<T, signed char> ||
                       std::same_as<T, unsigned short> || std::same_as<T, short> ||
                       std::same_as<T, unsigned int> || std::same_as<T, int> ||
                       std::same_as<T, unsigned long> || std::same_as<T, long> ||
                       std::same_as<T, unsigned long long> || std::same_as<T, long long>;

// Octets that one coded value of a fixed-size type takes (0: not a fixed size).
// It is also the element length written for batches of the type.
template <class T>
inline constexpr std::uint32_t codedSize = 0;
template <CodedInteger T>
inline constexpr std::uint32_t codedSize<T> = sizeof(T);
template <std::size_t N>
inline constexpr std::uint32_t codedSize<std::array<unsigned char, N>> = N;
template <>
inline constexpr std::uint32_t codedSize<KLVKey> = 16;
template <>
inline constexpr std::uint32_t codedSize<MXFUID> = 16;
template <>
inline constexpr std::uint32_t codedSize<AES3ChannelStatusData> = 24;
template <>
inline constexpr std::uint32_t codedSize<MXFRational> = 8;
template <>
inline constexpr std::uint32_t codedSize<MXFTimestamp> = 8;
template <>
inline constexpr std::uint32_t codedSize<ProductVersion> = 10;
template <>
inline constexpr std::uint32_t codedSize<RGBALayout> = 16;
template <>
inline constexpr std::uint32_t codedSize<MXFPrimerEntry> = 18;
template <>
inline constexpr std::uint32_t codedSize<MXFDeltaEntry> = 6;
template <>
inline constexpr std::uint32_t codedSize<MXFRandomIndexEntry> = 12;

template <class T>
concept FixedSizeCoded = (codedSize<T> > 0);

// --- reading from a stream --------------------------------------------------

template <CodedInteger T>
void internalize(std::istream& in, T& value)
{
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned accumulated = 0;
    value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        accumulated = static_cast<Unsigned>((accumulated << 8) | static_cast<Unsigned>(in.get() & 0xFF));
    util::assertion_check(in.good(), "successful get()");
    value = static_cast<T>(accumulated);
}

// Fixed blocks passed through as stored (date/time stamps, timecodes).
template <std::size_t N>
void internalize(std::istream& in, std::array<unsigned char, N>& block)
{
    in.read(reinterpret_cast<char*>(block.data()), N);
    util::assertion_check(in.good(), "successful read()");
}

// Any non-zero octet is true.
void internalize(std::istream& in, bool& value);
void internalize(std::istream& in, KLVKey& key);
void internalize(std::istream& in, MXFUID& uid);
void internalize(std::istream& in, AES3ChannelStatusData& status);
void internalize(std::istream& in, MXFRational& rational);
void internalize(std::istream& in, MXFTimestamp& timestamp);
void internalize(std::istream& in, ProductVersion& version);
void internalize(std::istream& in, RGBALayout& layout);
void internalize(std::istream& in, MXFPrimerEntry& entry);
void internalize(std::istream& in, MXFDeltaEntry& entry);
void internalize(std::istream& in, MXFRandomIndexEntry& entry);
void internalize(std::istream& in, MXFPartitionValue& partition);
// sliceCount and posTableCount are the segment's counts.
void internalize(std::istream& in, MXFIndexEntry& entry, unsigned sliceCount, unsigned posTableCount);

// --- writing ----------------------------------------------------------------

template <CodedInteger T>
void externalize(std::vector<unsigned char>& out, T value, bool clearFirst = false)
{
    if (clearFirst)
        out.clear();
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned const bits = static_cast<Unsigned>(value);
    for (std::size_t i = sizeof(T); i-- > 0;)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

template <std::size_t N>
void externalize(std::vector<unsigned char>& out, std::array<unsigned char, N> const& block, bool clearFirst = false)
{
    if (clearFirst)
        out.clear();
    out.insert(out.end(), block.begin(), block.end());
}

// 01 for true, 00 for false.
void externalize(std::vector<unsigned char>& out, bool value, bool clearFirst = false);
// A pointer would otherwise be written as a bool.
template <class C>
void externalize(std::vector<unsigned char>& out, C const* pointer, bool clearFirst = false) = delete;
void externalize(std::vector<unsigned char>& out, KLVKey const& key, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, MXFUID const& uid, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, AES3ChannelStatusData const& status, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, MXFRational const& rational, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, MXFTimestamp const& timestamp, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, ProductVersion const& version, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, RGBALayout const& layout, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, MXFPrimerEntry const& entry, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, MXFDeltaEntry const& entry, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, MXFIndexEntry const& entry, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, MXFRandomIndexEntry const& entry, bool clearFirst = false);
void externalize(std::vector<unsigned char>& out, MXFPartitionValue const& partition, bool clearFirst = false);
// The 32 or 64 octets of its form.
void externalize(std::vector<unsigned char>& out, UMID const& umid, bool clearFirst = false);
// One big-endian UTF-16 code unit per character; characters above U+FFFF as
// surrogate pairs; nothing for an empty string, no terminator.
void externalize(std::vector<unsigned char>& out, std::wstring const& text, bool clearFirst = false);
// The random index pack value: the entries, then the UInt32 length of the whole
// pack (key, BER length field in lengthForm, value). Always appends.
void externalize(std::vector<unsigned char>& out, MXFRandomIndex const& index, unsigned char lengthForm);

// --- whole values -----------------------------------------------------------

// Octets left to read when the stream is known to be over a byte vector.
std::optional<std::uint64_t> remainingOctets(std::istream& in);

// Requires that the stream holds nothing after the value just read.
void requireConsumed(std::istream& in);

template <class T>
void internalize(std::vector<unsigned char> const& bytes, T& value)
{
    util::vector_istream in(bytes);
    internalize(static_cast<std::istream&>(in), value);
    requireConsumed(in);
}

// The form follows from the length: 32 octets basic, 64 extended ("valid size").
void internalize(std::vector<unsigned char> const& bytes, UMID& umid);
// One character per code unit, surrogate pairs joined, zero units kept.
void internalize(std::vector<unsigned char> const& bytes, std::wstring& text);
// lengthForm is the BER form with which the pack's length was read; when it is
// not 0 the pack's own overall length must agree ("correct overall length").
void internalize(std::vector<unsigned char> const& bytes, MXFRandomIndex& index, unsigned char lengthForm);

// --- batches ----------------------------------------------------------------

namespace valuecoding_detail {

// A blank element to read into (a default MXFUID would draw a fresh identifier).
template <class T>
T blank()
{
    if constexpr (std::is_same_v<T, MXFUID>)
        return MXFUID(MXFUID::Octets{});
    else
        return T{};
}

// Reads the count and element length, then count elements of ownSize octets
// each, skipping whatever the element length leaves over. The count comes from
// the file: when the octets left over a byte vector cannot hold that many
// elements even at their own size it fails at once, and the reservation never
// exceeds what the octets left can hold (a fixed bound when unknown).
template <class T, class ReadOne>
void readBatch(std::istream& in, std::vector<T>& out, std::uint64_t ownSize, ReadOne readOne)
{
    std::uint32_t count = 0;
    std::uint32_t elementLength = 0;
    internalize(in, count);
    internalize(in, elementLength);
    out.clear();
    std::uint64_t const step = std::max<std::uint64_t>({ownSize, elementLength, 1});
    std::uint64_t room = 4096;
    if (std::optional<std::uint64_t> const remaining = remainingOctets(in)) {
        util::assertion_check(count <= *remaining / std::max<std::uint64_t>(ownSize, 1), "valid external length");
        room = *remaining / step;
    }
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, room)));
    std::int64_t const rest = static_cast<std::int64_t>(elementLength) - static_cast<std::int64_t>(ownSize);
    for (std::uint32_t i = 0; i < count; ++i) {
        T element = blank<T>();
        readOne(in, element);
        out.push_back(std::move(element));
        util::assertion_check(rest >= 0, "valid external length");
        if (rest > 0) {
            in.seekg(rest, std::ios_base::cur);
            util::assertion_check(in.good(), "successful seekg()");
        }
    }
}

template <class T, class WriteOne>
void writeBatch(std::vector<unsigned char>& out, std::vector<T> const& elements, std::uint32_t elementLength,
                bool clearFirst, WriteOne writeOne)
{
    externalize(out, static_cast<std::uint32_t>(elements.size()), clearFirst);
    externalize(out, elementLength);
    for (T const& element : elements) {
        std::size_t const before = out.size();
        writeOne(out, element);
        util::assertion_check(out.size() - before == elementLength, "valid entry externalize()");
    }
}

} // namespace valuecoding_detail

template <FixedSizeCoded T>
void internalizeBatch(std::istream& in, std::vector<T>& out)
{
    valuecoding_detail::readBatch(in, out, codedSize<T>, [](std::istream& s, T& element) { internalize(s, element); });
}

// Index entries: sliceCount and posTableCount are the segment's counts; each
// entry then takes 11 + 4 x sliceCount + 8 x posTableCount octets.
void internalizeBatch(std::istream& in, std::vector<MXFIndexEntry>& out, unsigned sliceCount, unsigned posTableCount);

template <class T>
void internalizeBatch(std::vector<unsigned char> const& bytes, std::vector<T>& out)
{
    util::vector_istream in(bytes);
    internalizeBatch(static_cast<std::istream&>(in), out);
    requireConsumed(in);
}

void internalizeBatch(std::vector<unsigned char> const& bytes, std::vector<MXFIndexEntry>& out, unsigned sliceCount,
                      unsigned posTableCount);

template <FixedSizeCoded T>
void externalizeBatch(std::vector<unsigned char>& out, std::vector<T> const& elements, bool clearFirst = false)
{
    valuecoding_detail::writeBatch(out, elements, codedSize<T>, clearFirst,
                                   [](std::vector<unsigned char>& o, T const& element) { externalize(o, element); });
}

// The element length is that of the first entry (0 for none); every entry
// must take exactly that many octets.
void externalizeBatch(std::vector<unsigned char>& out, std::vector<MXFIndexEntry> const& entries,
                      bool clearFirst = false);

// --- text -------------------------------------------------------------------

// "{ 3C.0A, 06.0E.2B.34... }": the tag's two octets, then the label. The
// stream's fill and format flags are restored.
std::ostream& operator<<(std::ostream& out, MXFPrimerEntry const& entry);
