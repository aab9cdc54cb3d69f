/*
 * Plays a clip file from memory to the code under test and takes apart the movie that comes out.
 * Both readers share ownership of their importer, note each ranged or whole read in its log and
 * then go through deliver, which hands the units to the delegate one after another. The builders
 * below make metadata, units and proxy packets with predictable contents. The functions that
 * examine a movie work on the atoms' raw big-endian payloads, so they check what was written
 * without going through the movie layer.
 */
#include "FakeImporters.h"

#include "WriterTestSupport.h"

#include "Foundation/Exception.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFTimecode.h"
#include "TestSupport/AtomWalker.h"

namespace {

class FakeSequentialReader : public PaldMXFSequentialReader {
public:
    explicit FakeSequentialReader(std::shared_ptr<FakeImporter> file) : file_(std::move(file)) {}

    std::optional<Foundation::Dictionary> const& userMetadata() const override { return file_->metadata; }
    void setDelegate(PaldMXFReaderDelegate* delegate) override { delegate_ = delegate; }
    PaldMXFReaderDelegate* delegate() const override { return delegate_; }
    bool checkSupported() override { return true; }
    PaldMXFMetadata readMetadata() override { return {file_->metadata, nullptr}; }
    void startReading() override
    {
        // The read is noted before anything is delivered, so it stays in the log when a cancelled
        // file throws midway.
        file_->reads.push_back({true, 0, file_->units.size()});
        // The answer is dropped: a delegate that stops simply ends the reading, and only an
        // exception reaches the caller as a failure.
        file_->deliver(delegate_, 0, file_->units.size());
    }

private:
    std::shared_ptr<FakeImporter> file_;
    PaldMXFReaderDelegate* delegate_ = nullptr;
};

class FakeRandomReader : public PaldMXFRandomReader {
public:
    explicit FakeRandomReader(std::shared_ptr<FakeImporter> file) : file_(std::move(file)) {}

    void setDelegate(PaldMXFReaderDelegate* delegate) override { delegate_ = delegate; }
    PaldMXFReaderDelegate* delegate() const override { return delegate_; }
    bool getEssenceStartingAtIndex(unsigned long long index, unsigned long long duration) override
    {
        file_->reads.push_back({false, index, duration});
        return file_->deliver(delegate_, index, duration);
    }
    std::optional<Foundation::Dictionary> getEssenceAtIndex(unsigned long long index) override
    {
        // This lookup bypasses deliver: it appears in neither log, calls no hook and works on a
        // cancelled file too. An index past the end gives an empty optional.
        return index < file_->units.size() ? std::optional(file_->units[index]) : std::nullopt;
    }

private:
    std::shared_ptr<FakeImporter> file_;
    PaldMXFReaderDelegate* delegate_ = nullptr;
};

} // namespace

long long FakeImporter::duration() const
{
    if (declaredDuration)
        return *declaredDuration;
    // The toolkit answers the metadata's duration.
    if (metadata && metadata->count("Duration") != 0)
        return metadata->at("Duration").integerValue();
    return static_cast<long long>(units.size());
}

std::shared_ptr<PaldMXFSequentialReader> FakeImporter::createSequentialReader()
{
    // The importer must already be owned by a shared_ptr, or shared_from_this throws. The reader
    // then keeps the clip alive by itself.
    return std::make_shared<FakeSequentialReader>(shared_from_this());
}

std::shared_ptr<PaldMXFRandomReader> FakeImporter::createRandomReader()
{
    return std::make_shared<FakeRandomReader>(shared_from_this());
}

bool FakeImporter::deliver(PaldMXFReaderDelegate* delegate, unsigned long long from, unsigned long long count)
{
    // Comparing the distance from the start, not the unit with from + count, keeps a huge count
    // from overflowing. With 10 units, from 8 and count 5 delivers units 8 and 9; a start past the
    // end delivers nothing and still answers true.
    for (unsigned long long unit = from; unit < units.size() && unit - from < count; ++unit) {
        // The hook runs before the cancel check, so a test that cancels in it for unit 3 gets the
        // exception with unit 2 as the last one delivered.
        if (beforeUnit)
            beforeUnit(unit);
        if (cancelled)
            throw Foundation::Exception("Exception reading file", "stream killed");
        // Noted before the delegate answers, so the unit at which it stops counts as delivered.
        delivered.push_back(unit);
        if (delegate != nullptr && !delegate->editUnitDidEnd(units[unit]))
            return false;
    }
    return true;
}

Foundation::Dictionary clipMetadata(ClipShape const& shape)
{
    Foundation::Dictionary picture{{"DisplayWidth", shape.width},
                                   {"DisplayHeight", shape.displayHeight},
                                   {"StoredWidth", shape.width},
                                   {"StoredHeight", shape.storedHeight}};
    return {
        {"EssenceFormat", shape.essenceFormat},
        {"EditRateNumerator", shape.rateNumerator},
        {"EditRateDenominator", shape.rateDenominator},
        {"EditRate", static_cast<double>(shape.rateNumerator) / shape.rateDenominator},
        {"Duration", shape.duration},
        {"Origin", shape.origin},
        {"ChannelCount", shape.channels},
        {"QuantizationBits", shape.quantizationBits},
        {"BitRate", shape.bitRate},
        {"IsProgressive", shape.progressive},
        {"IsHalfVerticalResolution", shape.halfHeight},
        {"IsDropFrame", shape.dropFrame},
        {"AspectRatioNumerator", shape.aspectNumerator},
        {"AspectRatioDenominator", shape.aspectDenominator},
        {"PictureDescriptor", picture},
    };
}

Foundation::Dictionary editUnit(std::vector<std::uint8_t> picture, std::vector<std::vector<std::uint8_t>> sound,
                                std::optional<int> frameOfTimecode)
{
    Foundation::Dictionary unit;
    PaldMXFEssenceMutators::setPictureElement(unit, Foundation::Data(std::move(picture)));
    Foundation::Array channels;
    // The vectors were taken by value, so their bytes can be moved out without touching the
    // caller's.
    for (auto& bytes : sound)
        channels.emplace_back(Foundation::Data(std::move(bytes)));
    PaldMXFEssenceMutators::setSoundChannelElements(unit, std::move(channels));
    if (frameOfTimecode) {
        // At 25 frames a second a minute is 1500 frames and an hour 90000. Frame 1530 gives minute
        // 1, second 61 % 60 = 1 and frame 5, so 10:01:01:05.
        int const frame = *frameOfTimecode;
        PaldMXFEssenceMutators::setTimecodes(
            unit, {std::make_shared<PaldMXFTimecodeImpl>(10 + frame / 90000, frame / 1500 % 60, frame / 25 % 60,
                                                         frame % 25)});
    }
    return unit;
}

std::shared_ptr<FakeImporter> dvClip(std::size_t count, std::size_t pictureSize)
{
    auto file = std::make_shared<FakeImporter>();
    ClipShape shape;
    shape.duration = static_cast<long long>(count);
    file->metadata = clipMetadata(shape);
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::vector<std::uint8_t>> sound;
        // 3840 bytes are 1920 samples of two bytes. The second argument differs for each channel
        // of each unit, for example 2004 for channel 3 of unit 2, so swapped channels or units can
        // show up in a comparison.
        for (std::uint32_t channel = 0; channel < 4; ++channel)
            sound.push_back(sampleBytes(3840, static_cast<std::uint32_t>(1000 * i + channel + 1)));
        file->units.push_back(
            editUnit(sampleBytes(pictureSize, static_cast<std::uint32_t>(i)), std::move(sound), static_cast<int>(i)));
    }
    return file;
}

std::shared_ptr<FakeImporter> placeholderOf(long long duration)
{
    // There are no units and no metadata here, so the declared duration is the only source for the
    // length.
    auto file = std::make_shared<FakeImporter>();
    file->isPlaceholder = true;
    file->declaredDuration = duration;
    return file;
}

bool RecordingDelegate::willProcessFrame(std::uint64_t frame, std::uint64_t of,
                                         std::shared_ptr<PaldMXFTimecode> const& timecode)
{
    // Noted before proceed is asked, so a refused frame is in this list too.
    will.push_back({frame, of, timecode != nullptr});
    return proceed ? proceed(frame) : true;
}

void RecordingDelegate::didProcessFrame(std::uint64_t frame, std::uint64_t of)
{
    did.push_back({frame, of, false});
    if (afterFrame)
        afterFrame(frame);
}

void RecordingDelegate::didAddMediaReferences(int count)
{
    added.push_back(count);
    if (onReferences)
        onReferences(count);
}

std::array<int, 4> cleanApertureOf(std::vector<std::uint8_t> const& description)
{
    // The description is searched byte by byte, so the length of its fixed part need not be known.
    // A match needs the whole atom: 8 bytes of size and type, then eight 32-bit fields, of which
    // the first four are returned. Adding on the left side avoids an underflow for descriptions
    // shorter than that.
    for (std::size_t at = 0; at + 8 + 32 <= description.size(); ++at)
        if (std::equal(description.begin() + at + 4, description.begin() + at + 8, "clap"))
            return {static_cast<int>(beField(description, at + 8, 4)), static_cast<int>(beField(description, at + 12, 4)),
                    static_cast<int>(beField(description, at + 16, 4)), static_cast<int>(beField(description, at + 20, 4))};
    return {};
}

std::vector<WrittenTrack> writtenTracks(std::string const& path)
{
    std::vector<WrittenTrack> tracks;
    for (WalkedAtom const& atom : walkAtoms(path)) {
        // A track atom opens a new entry and the atoms after it fill that entry in, so this relies
        // on the walk giving a parent before its children.
        if (atom.path == "moov/trak") {
            tracks.emplace_back();
            continue;
        }
        if (tracks.empty())
            continue;
        WrittenTrack& track = tracks.back();
        std::vector<std::uint8_t> const& p = atom.payload;
        if (atom.path == "moov/trak/mdia/hdlr" && p.size() >= 12)
            track.handler.assign(p.begin() + 8, p.begin() + 12);
        else if (atom.path == "moov/trak/mdia/minf/stbl/stsd" && p.size() >= 16) {
            // Version, flags and entry count take 8 bytes. The first entry follows with its size
            // at 8 and its format at 12; the size counts from byte 8, which is why it is held
            // against p.size() - 8 before copying.
            track.format.assign(p.begin() + 12, p.begin() + 16);
            std::size_t const size = beField(p, 8, 4);
            if (size <= p.size() - 8)
                track.firstDescription.assign(p.begin() + 8, p.begin() + 8 + static_cast<long>(size));
        } else if (atom.path == "moov/trak/mdia/minf/stbl/stsz" && p.size() >= 12)
            track.samples = beField(p, 8, 4);
        else if (atom.path == "moov/trak/edts/elst" && p.size() >= 8) {
            // Version 1 has 64-bit durations and media times, so an entry is 8 + 8 + 4 bytes;
            // version 0 has 4 + 4 + 4. The stored entry count is not consulted: whole entries are
            // read as long as they fit.
            bool const wide = p[0] == 1;
            std::size_t const entry = wide ? 20 : 12;
            for (std::size_t at = 8; at + entry <= p.size(); at += entry) {
                std::size_t const width = wide ? 8 : 4;
                auto const signedField = [&](std::size_t offset) {
                    std::uint64_t const value = beField(p, offset, width);
                    // A narrow field passes through 32 bits signed first. An empty edit's media
                    // time 0xFFFFFFFF thus becomes -1 and not 4294967295.
                    return wide ? static_cast<std::int64_t>(value)
                                : static_cast<std::int64_t>(static_cast<std::int32_t>(value));
                };
                track.edits.emplace_back(signedField(at), signedField(at + width));
            }
        }
    }
    return tracks;
}

namespace {

class BitAppender {
public:
    void bit(bool value)
    {
        // Bits fill each byte from the top down; a new zero byte is begun when the previous one is
        // full.
        if (count_ % 8 == 0)
            bytes.push_back(0);
        if (value)
            bytes.back() = static_cast<std::uint8_t>(bytes.back() | 0x80 >> (count_ % 8));
        ++count_;
    }
    void bits(std::uint32_t value, std::size_t count)
    {
        // The highest of the count bits goes first: bits(5, 4) appends 0, 1, 0, 1. The count may
        // be at most 32, the width of the value.
        for (std::size_t i = count; i > 0; --i)
            bit((value >> (i - 1) & 1) != 0);
    }
    // A 0, then 1s up to the byte boundary.
    void stuff()
    {
        // The 0 is written even on a byte boundary, where the stuffing becomes a whole byte 0x7F.
        // After four bits it is 0111.
        bit(false);
        while (count_ % 8 != 0)
            bit(true);
    }
    std::vector<std::uint8_t> bytes;

private:
    std::size_t count_ = 0;
};

} // namespace

std::vector<std::uint8_t> proxyVOP(int codingType, unsigned secondsElapsed, unsigned increment,
                                   std::size_t incrementBits, std::size_t payload)
{
    BitAppender out;
    out.bits(0x000001B6, 32);
    out.bits(static_cast<std::uint32_t>(codingType), 2);
    // Elapsed seconds are written in unary, one 1 for each and a 0 to end them, with a marker bit
    // after that. Type 0, one second, increment 3 in 5 bits and no payload give 0010 1000 1111
    // after the start code; stuffing completes them to 0x28 0xF7.
    for (unsigned i = 0; i < secondsElapsed; ++i)
        out.bit(true);
    out.bit(false);
    out.bit(true);
    out.bits(increment, incrementBits);
    out.bit(true);
    out.bit(true); // coded
    // The header seldom ends on a byte boundary, so these bytes usually lie shifted across two
    // bytes of the output.
    for (std::size_t i = 0; i < payload; ++i)
        out.bits(0x55, 8);
    out.stuff();
    return out.bytes;
}

std::vector<std::uint8_t> proxyGroupHeader()
{
    return {0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07};
}

std::vector<std::uint8_t> proxyPacket(std::vector<std::vector<std::uint8_t>> const& frames, std::size_t size)
{
    std::vector<std::uint8_t> packet = proxyGroupHeader();
    for (auto const& frame : frames)
        packet.insert(packet.end(), frame.begin(), frame.end());
    // Only short packets are filled. Frames that exceed the size are kept whole, and the packet is
    // then longer than asked.
    if (packet.size() < size)
        packet.resize(size, 0x7F);
    return packet;
}
