// The converter's side of the toolkit for the tests: a clip file held in
// memory (its user metadata and edit units, an index table), which notes
// what is read of it and can be cancelled like a file; a delegate that
// notes what a conversion tells it; and what a written movie holds, read
// from its atoms.
#pragma once

#include "ConverterLibrary/IndexMovieMaker.h"

#include "ConverterLibrary/LumoConverter.h"

#include "Foundation/Value.h"
#include "ObjectAPI/PaldMXF.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FakeImporter : public PaldMXF, public std::enable_shared_from_this<FakeImporter> {
public:
    std::optional<Foundation::Dictionary> metadata;
    std::vector<Foundation::Dictionary> units;
    // The duration the file reports; when not set the metadata's, else the
    // number of units.
    std::optional<long long> declaredDuration;
    bool isPlaceholder = false;
    std::shared_ptr<PaldMXFIndexTable> index;
    std::shared_ptr<PaldNRTMetadata> nrt;
    // Called before each unit is handed over, with its index.
    std::function<void(std::size_t)> beforeUnit;

    // What was asked of the file: whole-file reads have no start.
    struct Read {
        bool sequential;
        unsigned long long from;
        unsigned long long count;
    };
    std::vector<Read> reads;
    std::vector<std::size_t> delivered;
    std::atomic<bool> cancelled{false};

    long long duration() const override;
    std::shared_ptr<PaldMXFSequentialReader> createSequentialReader() override;
    std::shared_ptr<PaldMXFRandomReader> createRandomReader() override;
    std::shared_ptr<PaldMXFIndexTable> indexTable() override { return index; }
    std::shared_ptr<PaldNRTMetadata> nrtMetadata() const override { return nrt; }
    std::optional<Foundation::Dictionary> const& userMetadata() const override { return metadata; }
    void setStream(std::shared_ptr<PaldMXFStream> stream) override { stream_ = std::move(stream); }
    std::shared_ptr<PaldMXFStream> stream() const override { return stream_; }
    void setPath(std::optional<std::string> path) override { path_ = std::move(path); }
    std::optional<std::string> const& path() const override { return path_; }
    bool placeholder() const override { return isPlaceholder; }
    void cancel() override { cancelled = true; }

    // Hands units [from, from + count) to the delegate, as far as there are
    // any; false when the delegate stopped. A cancelled file fails the
    // read, as a killed stream does.
    bool deliver(PaldMXFReaderDelegate* delegate, unsigned long long from, unsigned long long count);

private:
    std::shared_ptr<PaldMXFStream> stream_;
    std::optional<std::string> path_;
};

// The user metadata of a clip of the format at the edit rate.
// A maker's access to a clip in memory.
class FakeFile : public FileHelper {
public:
    explicit FakeFile(std::shared_ptr<FakeImporter> file) : FileHelper(std::string("/dev/null")), file_(std::move(file))
    {
    }
    std::shared_ptr<PaldMXF> mxf() override
    {
        mxf_ = file_;
        return file_;
    }
    bool supported() override { return true; }

private:
    std::shared_ptr<FakeImporter> file_;
};

struct ClipShape {
    int essenceFormat = 1;
    int rateNumerator = 25;
    int rateDenominator = 1;
    long long duration = 0;
    int channels = 4;
    int quantizationBits = 16;
    // The picture descriptor's widths are 32 bits unsigned.
    long long width = 720;
    // The field height, as the picture descriptor says it.
    int displayHeight = 288;
    int storedHeight = 288;
    long long bitRate = 25000000;
    long long origin = 0;
    bool progressive = false;
    bool halfHeight = false;
    bool dropFrame = false;
    int aspectNumerator = 4;
    int aspectDenominator = 3;
};
Foundation::Dictionary clipMetadata(ClipShape const& shape);

// An edit unit of picture and per-channel sound bytes, with the timecode.
Foundation::Dictionary editUnit(std::vector<std::uint8_t> picture, std::vector<std::vector<std::uint8_t>> sound,
                                std::optional<int> frameOfTimecode = std::nullopt);
// A file of `count` DV-shaped units: pictures of `pictureSize` bytes that
// differ from unit to unit, four channels of 1920 16-bit samples, and a
// timecode that counts the units from 10:00:00:00 at 25 frames a second.
std::shared_ptr<FakeImporter> dvClip(std::size_t count, std::size_t pictureSize = 1000);
std::shared_ptr<FakeImporter> placeholderOf(long long duration);

// Notes every call; answers willProcessFrame with `proceed(frame)` (yes
// without it).
class RecordingDelegate : public LumoConversionDelegate {
public:
    struct Call {
        std::uint64_t frame;
        std::uint64_t of;
        bool hadTimecode;
    };
    std::vector<Call> will;
    std::vector<Call> did;
    std::vector<int> added;
    std::function<bool(std::uint64_t)> proceed;
    std::function<void(std::uint64_t)> afterFrame;
    std::function<void(int)> onReferences;
    bool wasCancelled = false;
    int cancelledAsked = 0;

    bool willProcessFrame(std::uint64_t frame, std::uint64_t of,
                          std::shared_ptr<PaldMXFTimecode> const& timecode) override;
    void didProcessFrame(std::uint64_t frame, std::uint64_t of) override;
    void didAddMediaReferences(int count) override;
    bool cancelled() override
    {
        ++cancelledAsked;
        return wasCancelled;
    }
};

// A track of a written movie as its atoms describe it.
struct WrittenTrack {
    // The media handler's subtype: "vide", "soun", "tmcd".
    std::string handler;
    // The first sample description's format.
    std::string format;
    std::uint64_t samples = 0;
    // The edit list's entries: duration and media time.
    std::vector<std::pair<std::int64_t, std::int64_t>> edits;
    std::vector<std::uint8_t> firstDescription;
};
std::vector<WrittenTrack> writtenTracks(std::string const& path);
// The four 32-bit fields of the 'clap' atom in a description (width N/D,
// height N/D); zeros without one.
std::array<int, 4> cleanApertureOf(std::vector<std::uint8_t> const& description);

// Disc proxy packets made by hand: a VOP header of the coding type and time
// (`incrementBits` wide), coded, followed by `payload` bytes of 0x55 and
// stuffing; a group-of-VOP header of seven bytes.
std::vector<std::uint8_t> proxyVOP(int codingType, unsigned secondsElapsed, unsigned increment,
                                   std::size_t incrementBits, std::size_t payload);
std::vector<std::uint8_t> proxyGroupHeader();
// One packet: the group header, then the frames, then 0x7F up to the size.
std::vector<std::uint8_t> proxyPacket(std::vector<std::vector<std::uint8_t>> const& frames, std::size_t size);
