/*
 * Converts the values of MXF items to and from their big-endian octets. Composite values are coded
 * field by field through the overloads for their parts, so the order of the calls is the byte
 * layout, and each internalize must list its fields in the same order as the matching externalize.
 * Reading fails as soon as a field runs past the end of the stream, and writing appends to a
 * vector. Whole-value readers wrap their bytes in a stream, reuse the stream overloads and then
 * make sure that nothing is left over. Batches put a count and an element length in front of the
 * elements.
 */
#include "KLV/ValueCoding.h"

#include "KLV/KLVReader.h"

#include <iomanip>

namespace {

template <class Block>
void readBlock(std::istream& in, Block& block)
{
    // The block's own size decides how much is read. Reading exactly up to the end of the stream
    // leaves it good; one octet too few sets the fail state and trips the check.
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    util::assertion_check(in.good(), "successful read()");
}

template <class Block>
void appendBlock(std::vector<unsigned char>& out, Block const& block, bool clearFirst)
{
    if (clearFirst)
        out.clear();
    out.insert(out.end(), block.data(), block.data() + block.size());
}

// Reserves no more elements than the octets left in the stream can hold.
template <class T>
void reserveWithin(std::istream& in, std::vector<T>& out, std::uint64_t count, std::uint64_t octetsEach)
{
    // When the octets left are unknown, 4096 elements is only a starting capacity, and the vector
    // still grows past it. When they are known, a count of 255 with 10 octets left and 4 octets
    // each reserves just 2, so a false count cannot force a large allocation before the reads
    // fail.
    std::uint64_t room = 4096;
    if (std::optional<std::uint64_t> const remaining = remainingOctets(in))
        room = *remaining / octetsEach;
    out.reserve(static_cast<std::size_t>(std::min(count, room)));
}

std::uint64_t indexEntrySize(unsigned sliceCount, unsigned posTableCount)
{
    // The 11 octets are the two offsets and the flags at one each plus the eight-octet stream
    // offset. Two slice offsets and one PosTable entry give 11 + 8 + 8 = 27. Widening before
    // multiplying keeps large counts from wrapping.
    return 11 + 4 * static_cast<std::uint64_t>(sliceCount) + 8 * static_cast<std::uint64_t>(posTableCount);
}

bool isHighSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// --- reading from a stream --------------------------------------------------

void internalize(std::istream& in, bool& value)
{
    // Read through an octet rather than into the bool directly; a stored 02 becomes true and would
    // be written back as 01.
    unsigned char octet = 0;
    internalize(in, octet);
    value = octet != 0;
}

void internalize(std::istream& in, KLVKey& key)
{
    readBlock(in, key);
}

void internalize(std::istream& in, MXFUID& uid)
{
    readBlock(in, uid);
}

void internalize(std::istream& in, AES3ChannelStatusData& status)
{
    readBlock(in, status);
}

void internalize(std::istream& in, MXFRational& rational)
{
    internalize(in, rational.numerator);
    internalize(in, rational.denominator);
}

void internalize(std::istream& in, MXFTimestamp& timestamp)
{
    internalize(in, timestamp.year);
    internalize(in, timestamp.month);
    internalize(in, timestamp.day);
    internalize(in, timestamp.hour);
    internalize(in, timestamp.minute);
    internalize(in, timestamp.second);
    internalize(in, timestamp.msBy4);
}

void internalize(std::istream& in, ProductVersion& version)
{
    internalize(in, version.major);
    internalize(in, version.minor);
    internalize(in, version.tertiary);
    internalize(in, version.patchLevel);
    internalize(in, version.releaseType);
}

void internalize(std::istream& in, RGBALayout& layout)
{
    // All eight items are read, 16 octets in total, whatever their codes are; no code ends the
    // layout early.
    for (RGBALayoutItem& item : layout) {
        internalize(in, item.code);
        internalize(in, item.depth);
    }
}

void internalize(std::istream& in, MXFPrimerEntry& entry)
{
    internalize(in, entry.first);
    internalize(in, entry.second);
}

void internalize(std::istream& in, MXFDeltaEntry& entry)
{
    internalize(in, entry.posTableIndex);
    internalize(in, entry.slice);
    internalize(in, entry.elementDelta);
}

void internalize(std::istream& in, MXFRandomIndexEntry& entry)
{
    internalize(in, entry.bodySID);
    internalize(in, entry.byteOffset);
}

void internalize(std::istream& in, MXFPartitionValue& partition)
{
    // The fields up to operationalPattern take 80 octets. The container batch follows with its 8
    // octets of count and element length and 16 for each label, so two containers make 120 in all.
    // This varying size is why the type has no codedSize.
    internalize(in, partition.majorVersion);
    internalize(in, partition.minorVersion);
    internalize(in, partition.kagSize);
    internalize(in, partition.thisPartition);
    internalize(in, partition.previousPartition);
    internalize(in, partition.footerPartition);
    internalize(in, partition.headerByteCount);
    internalize(in, partition.indexByteCount);
    internalize(in, partition.indexSID);
    internalize(in, partition.bodyOffset);
    internalize(in, partition.bodySID);
    internalize(in, partition.operationalPattern);
    internalizeBatch(in, partition.essenceContainers);
}

void internalize(std::istream& in, MXFIndexEntry& entry, unsigned sliceCount, unsigned posTableCount)
{
    internalize(in, entry.temporalOffset);
    internalize(in, entry.keyFrameOffset);
    internalize(in, entry.flags);
    internalize(in, entry.streamOffset);
    // Both vectors are emptied first, so an entry that is reused does not keep elements from an
    // earlier read. If the stream ends midway, the elements read so far stay in the entry.
    entry.sliceOffset.clear();
    reserveWithin(in, entry.sliceOffset, sliceCount, 4);
    for (unsigned i = 0; i < sliceCount; ++i) {
        std::uint32_t offset = 0;
        internalize(in, offset);
        entry.sliceOffset.push_back(offset);
    }
    entry.posTable.clear();
    reserveWithin(in, entry.posTable, posTableCount, 8);
    for (unsigned i = 0; i < posTableCount; ++i) {
        MXFRational position;
        internalize(in, position);
        entry.posTable.push_back(position);
    }
}

// --- writing ----------------------------------------------------------------

void externalize(std::vector<unsigned char>& out, bool value, bool clearFirst)
{
    // The cast selects the one-octet overload. The conditional alone has type int and would be
    // coded at the full width of an int.
    externalize(out, static_cast<unsigned char>(value ? 0x01 : 0x00), clearFirst);
}

void externalize(std::vector<unsigned char>& out, KLVKey const& key, bool clearFirst)
{
    appendBlock(out, key, clearFirst);
}

void externalize(std::vector<unsigned char>& out, MXFUID const& uid, bool clearFirst)
{
    appendBlock(out, uid, clearFirst);
}

void externalize(std::vector<unsigned char>& out, AES3ChannelStatusData const& status, bool clearFirst)
{
    appendBlock(out, status, clearFirst);
}

void externalize(std::vector<unsigned char>& out, MXFRational const& rational, bool clearFirst)
{
    // Only the first field passes clearFirst on; a later field doing so would wipe out the ones
    // before it. The other field-by-field writers follow the same rule.
    externalize(out, rational.numerator, clearFirst);
    externalize(out, rational.denominator);
}

void externalize(std::vector<unsigned char>& out, MXFTimestamp const& timestamp, bool clearFirst)
{
    externalize(out, timestamp.year, clearFirst);
    externalize(out, timestamp.month);
    externalize(out, timestamp.day);
    externalize(out, timestamp.hour);
    externalize(out, timestamp.minute);
    externalize(out, timestamp.second);
    externalize(out, timestamp.msBy4);
}

void externalize(std::vector<unsigned char>& out, ProductVersion const& version, bool clearFirst)
{
    externalize(out, version.major, clearFirst);
    externalize(out, version.minor);
    externalize(out, version.tertiary);
    externalize(out, version.patchLevel);
    externalize(out, version.releaseType);
}

void externalize(std::vector<unsigned char>& out, RGBALayout const& layout, bool clearFirst)
{
    // Cleared up front because the loop treats all items alike and has no first call to hand the
    // flag to.
    if (clearFirst)
        out.clear();
    for (RGBALayoutItem const& item : layout) {
        externalize(out, item.code);
        externalize(out, item.depth);
    }
}

void externalize(std::vector<unsigned char>& out, MXFPrimerEntry const& entry, bool clearFirst)
{
    externalize(out, entry.first, clearFirst);
    externalize(out, entry.second);
}

void externalize(std::vector<unsigned char>& out, MXFDeltaEntry const& entry, bool clearFirst)
{
    externalize(out, entry.posTableIndex, clearFirst);
    externalize(out, entry.slice);
    externalize(out, entry.elementDelta);
}

void externalize(std::vector<unsigned char>& out, MXFIndexEntry const& entry, bool clearFirst)
{
    // The numbers of offsets and positions are not written here. A reader must get them from the
    // segment, and they must match the vector sizes for the entry to be read back correctly.
    externalize(out, entry.temporalOffset, clearFirst);
    externalize(out, entry.keyFrameOffset);
    externalize(out, entry.flags);
    externalize(out, entry.streamOffset);
    for (std::uint32_t offset : entry.sliceOffset)
        externalize(out, offset);
    for (MXFRational const& position : entry.posTable)
        externalize(out, position);
}

void externalize(std::vector<unsigned char>& out, MXFRandomIndexEntry const& entry, bool clearFirst)
{
    externalize(out, entry.bodySID, clearFirst);
    externalize(out, entry.byteOffset);
}

void externalize(std::vector<unsigned char>& out, MXFPartitionValue const& partition, bool clearFirst)
{
    // Must stay in step with the field order of the partition's internalize, the container batch
    // last.
    externalize(out, partition.majorVersion, clearFirst);
    externalize(out, partition.minorVersion);
    externalize(out, partition.kagSize);
    externalize(out, partition.thisPartition);
    externalize(out, partition.previousPartition);
    externalize(out, partition.footerPartition);
    externalize(out, partition.headerByteCount);
    externalize(out, partition.indexByteCount);
    externalize(out, partition.indexSID);
    externalize(out, partition.bodyOffset);
    externalize(out, partition.bodySID);
    externalize(out, partition.operationalPattern);
    externalizeBatch(out, partition.essenceContainers);
}

void externalize(std::vector<unsigned char>& out, UMID const& umid, bool clearFirst)
{
    appendBlock(out, umid, clearFirst);
}

void externalize(std::vector<unsigned char>& out, std::wstring const& text, bool clearFirst)
{
    // Done before the loop so that an empty text still empties out when asked to.
    if (clearFirst)
        out.clear();
    for (wchar_t character : text) {
        std::uint32_t const code = static_cast<std::uint32_t>(character);
        // Single units pass through as they are, including lone surrogates, which is what lets
        // text read by internalize be written back unchanged.
        if (code <= 0xFFFF) {
            externalize(out, static_cast<std::uint16_t>(code));
            continue;
        }
        util::assertion_check(code <= 0x10FFFF, "valid UTF16 character");
        // What remains after taking off 0x10000 fits in 20 bits, ten for each surrogate. U+1F600
        // leaves 0xF600: the high part 0x3D gives D83D and the low part 0x200 gives DE00.
        std::uint32_t const offset = code - 0x10000;
        externalize(out, static_cast<std::uint16_t>(0xD800 | (offset >> 10)));
        externalize(out, static_cast<std::uint16_t>(0xDC00 | (offset & 0x3FF)));
    }
}

void externalize(std::vector<unsigned char>& out, MXFRandomIndex const& index, unsigned char lengthForm)
{
    std::uint64_t const lengthFieldSize = berLengthOctetCount(lengthForm);
    for (MXFRandomIndexEntry const& entry : index) {
        std::size_t const before = out.size();
        externalize(out, entry);
        util::assertion_check(out.size() - before == codedSize<MXFRandomIndexEntry>, "valid entry externalize()");
    }
    // The sum covers the 16-octet key, the length field, the entries and these last four octets
    // themselves. Two entries behind a four-octet length field give 16 + 4 + 24 + 4 = 48.
    std::uint64_t const overall = 16 + lengthFieldSize + codedSize<MXFRandomIndexEntry> * index.size() + 4;
    externalize(out, static_cast<std::uint32_t>(overall));
}

// --- whole values -----------------------------------------------------------

std::optional<std::uint64_t> remainingOctets(std::istream& in)
{
    // Only the buffer's type tells whether the end is known, so streams over files or strings
    // yield no value and callers fall back to a bound or a guess of their own.
    if (auto const* buffer = dynamic_cast<util::vector_streambuf<char> const*>(in.rdbuf()))
        return buffer->remaining();
    return std::nullopt;
}

// Over a byte vector the test is exact. For other streams it relies on in_avail, where 0 or less
// counts as consumed: -1 means a known end, and 0 means that nothing is known to be available.
void requireConsumed(std::istream& in)
{
    std::optional<std::uint64_t> const remaining = remainingOctets(in);
    bool const consumed = remaining ? *remaining == 0 : in.rdbuf()->in_avail() <= 0;
    util::assertion_check(consumed, "valid external length");
}

void internalize(std::vector<unsigned char> const& bytes, UMID& umid)
{
    util::assertion_check(!bytes.empty(), "valid size");
    // The copy below writes as many octets as bytes holds, with no bound of its own, so the size
    // must be settled and the kind set before it.
    util::assertion_check(bytes.size() == 32 || bytes.size() == 64, "valid size");
    umid.setKind(bytes.size() == 64 ? UMID::Extended : UMID::Basic);
    std::copy(bytes.begin(), bytes.end(), umid.data());
}

void internalize(std::vector<unsigned char> const& bytes, std::wstring& text)
{
    util::assertion_check(bytes.size() % 2 == 0, "correct size of UTF16 string");
    text.clear();
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t const unit = (static_cast<std::uint32_t>(bytes[i]) << 8) | bytes[i + 1];
        // A pair is joined only when a complete second unit follows. D8 3D DE 00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 together with the loop's own passes
        // over all four octets.
        if (isHighSurrogate(unit) && i + 3 < bytes.size()) {
            std::uint32_t const next = (static_cast<std::uint32_t>(bytes[i + 2]) << 8) | bytes[i + 3];
            if (isLowSurrogate(next)) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                i += 2;
                continue;
            }
        }
        // Zero units and unpaired surrogates are kept as they are, so the value
        // is written back unchanged.
        text.push_back(static_cast<wchar_t>(unit));
    }
}

void internalize(std::vector<unsigned char> const& bytes, MXFRandomIndex& index, unsigned char lengthForm)
{
    // The size is compared with 4 first because the unsigned subtraction would wrap for a shorter
    // value. For 28 octets, (28 - 4) / 12 gives two entries. As the size is then an exact fit,
    // nothing can be left over and requireConsumed is not needed.
    util::assertion_check(bytes.size() >= 4 && (bytes.size() - 4) % codedSize<MXFRandomIndexEntry> == 0,
                          "valid external length");
    std::size_t const count = (bytes.size() - 4) / codedSize<MXFRandomIndexEntry>;
    index.clear();
    index.reserve(count);
    util::vector_istream in(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        MXFRandomIndexEntry entry;
        internalize(in, entry);
        index.push_back(entry);
    }
    std::uint32_t overall = 0;
    internalize(in, overall);
    // bytes.size() already includes the four octets of the overall length, so only the key and the
    // length field are added to it.
    if (lengthForm != 0)
        util::assertion_check(overall == 16 + berLengthOctetCount(lengthForm) + bytes.size(), "correct overall length");
}

// --- batches ----------------------------------------------------------------

void internalizeBatch(std::istream& in, std::vector<MXFIndexEntry>& out, unsigned sliceCount, unsigned posTableCount)
{
    // The size worked out from the segment's counts is what an entry really consumes. If the batch
    // states 30 octets per element and the counts give 27, 3 are skipped after each entry; a
    // stated length below 27 fails once the first entry has been read.
    valuecoding_detail::readBatch(in, out, indexEntrySize(sliceCount, posTableCount),
                                  [sliceCount, posTableCount](std::istream& s, MXFIndexEntry& entry) {
                                      internalize(s, entry, sliceCount, posTableCount);
                                  });
}

void internalizeBatch(std::vector<unsigned char> const& bytes, std::vector<MXFIndexEntry>& out, unsigned sliceCount,
                      unsigned posTableCount)
{
    // A separate overload is needed because the generic vector form has no way to pass the two
    // counts on.
    util::vector_istream in(bytes);
    internalizeBatch(in, out, sliceCount, posTableCount);
    requireConsumed(in);
}

void externalizeBatch(std::vector<unsigned char>& out, std::vector<MXFIndexEntry> const& entries, bool clearFirst)
{
    // The counts are taken to their low eight bits, as the segment codes them in
    // one octet each; an entry with more then fails the length check.
    std::uint32_t const elementLength =
        entries.empty() ? 0
                        : static_cast<std::uint32_t>(indexEntrySize(entries.front().sliceOffset.size() & 0xFF,
                                                                    entries.front().posTable.size() & 0xFF));
    // Each entry's octets are measured against the first entry's length after they are appended,
    // so a failure leaves them in out. If the first entry takes 27 octets, a second with one slice
    // offset fewer takes 23 and fails. An entry with 256 slice offsets and no positions is
    // announced as 11 octets but writes 1035.
    valuecoding_detail::writeBatch(
        out, entries, elementLength, clearFirst,
        [](std::vector<unsigned char>& o, MXFIndexEntry const& entry) { externalize(o, entry); });
}

// --- text -------------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, MXFPrimerEntry const& entry)
{
    char const fill = out.fill();
    std::ios_base::fmtflags const flags = out.flags();
    // The width applies to one output only and is therefore set again for the second octet.
    // Shifting and masking yield an int, so the octets print as numbers and not as characters.
    out << "{ " << std::hex << std::uppercase << std::setfill('0') << std::setw(2) << (entry.first >> 8) << "."
        << std::setw(2) << (entry.first & 0xFF) << ", ";
    // Restored before the label is printed, so that it sees the caller's settings and not the
    // hexadecimal ones used for the tag.
    out.fill(fill);
    out.flags(flags);
    return out << entry.second << " }";
}
