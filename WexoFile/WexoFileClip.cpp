/*
 * Reads a clip in two steps and then hands out its frames. Open walks the top-level boxes, and
 * readMovieBox keeps raw pointers into the views of movieBox_, along with the edit rate and the
 * sound descriptors. InitialiseEssence needs those pointers: it turns sample sizes, chunk offsets
 * and chunk runs into frames_, one record per picture with the place of its sound in each track,
 * and opens a second stream. GetFrameData uses a record to fill the caller's buffers from that
 * stream. The free functions at the top supply the rate codes and the 48 kHz cadence.
 */
#include "WexoFile/WexoFileClip.h"

#include "KLV/Assertion.h"
#include "WexoFile/FileHelpers.h"

#include <algorithm>
#include <array>

namespace nsWexoFile {

using nsWexoException::AssertionCheck;
using nsWexoException::WexoException;

namespace {

// The upper 16 bits hold the rate, 0xBB80 being 48000. GetFrameData compares the descriptor's
// whole sampleRate with it, so a rate with a fraction does not match.
constexpr std::uint32_t Rate48kHz = 0xBB800000;

// Equal rates by their cross products; a rate without a denominator is
// none of the five.
bool sameRate(MXFRational const& a, MXFRational const& b)
{
    return a.denominator != 0 && a.numerator != 0 && a == b;
}

// The 48 kHz samples of frames n mod 5 = 0 to 4 at the two 1001 rates.
constexpr std::array<unsigned, 5> Counts2997{1602, 1601, 1602, 1601, 1602};
// Each start is the sum of the counts before it, 1602 + 1601 = 3203 for the third frame, so counts
// and starts must change together.
constexpr std::array<unsigned, 5> Starts2997{0, 1602, 3203, 4805, 6406};
constexpr std::array<unsigned, 5> Counts5994{800, 801, 801, 801, 801};
constexpr std::array<unsigned, 5> Starts5994{0, 800, 1601, 2402, 3203};

} // namespace

// Gives a code from 1 to 7, or 0 for a rate that is not listed. Only 25 and 30000/1001 have two
// codes, chosen by progressive; MaxGOP depends on these numbers.
int FrameRate(MXFRational rate, bool progressive)
{
    if (sameRate(rate, er24000_1001))
        return 1;
    if (sameRate(rate, er25_1))
        return progressive ? 2 : 3;
    if (sameRate(rate, er30000_1001))
        return progressive ? 4 : 5;
    if (sameRate(rate, er50_1))
        return 6;
    if (sameRate(rate, er60000_1001))
        return 7;
    return 0;
}

// Recognises 25 and 50 whatever units the file uses: a time scale of 90000 with a duration of 3600
// gives 90000000 on both sides and so 25/1. Other pairs are returned unreduced, such as
// 30000/1001.
MXFRational CalcEditRate(unsigned timeScale, unsigned sampleDuration)
{
    // Widened first, because a time scale above 4294967 times 1000 no longer fits in 32 bits.
    std::uint64_t const scaled = static_cast<std::uint64_t>(timeScale) * 1000;
    if (scaled == static_cast<std::uint64_t>(sampleDuration) * 25000)
        return {25, 1};
    if (scaled == static_cast<std::uint64_t>(sampleDuration) * 50000)
        return {50, 1};
    return {static_cast<std::int32_t>(timeScale), static_cast<std::int32_t>(sampleDuration)};
}

// Samples per channel that belong to one frame. At the two 1001 rates the count is not whole
// (1601.6 or 800.8), so it follows a five-frame pattern chosen by the absolute frame number.
unsigned get48kHzSampleCount(MXFRational const& rate, unsigned frame)
{
    if (sameRate(rate, RATE_23_98))
        return 2002;
    if (sameRate(rate, RATE_25))
        return 1920;
    if (sameRate(rate, RATE_29_97))
        return Counts2997[frame % 5];
    if (sameRate(rate, RATE_50))
        return 960;
    if (sameRate(rate, RATE_59_94))
        return Counts5994[frame % 5];
    util::assertion_fail("valid frame rate");
}

// The sum of get48kHzSampleCount over all frames before this one, found without a loop. Frame 7 at
// 30000/1001 is 3203 + 8008 * 1 = 11211, where 8008 is the total of five frames.
std::uint64_t get48kHzSampleOffset(MXFRational const& rate, unsigned frame)
{
    std::uint64_t const n = frame;
    if (sameRate(rate, RATE_23_98))
        return 2002 * n;
    if (sameRate(rate, RATE_25))
        return 1920 * n;
    if (sameRate(rate, RATE_29_97))
        return Starts2997[n % 5] + 8008 * (n / 5);
    if (sameRate(rate, RATE_50))
        return 960 * n;
    if (sameRate(rate, RATE_59_94))
        return Starts5994[n % 5] + 4004 * (n / 5);
    util::assertion_fail("valid frame rate");
}

// Bytes for one channel of one frame, with the bits rounded up to whole bytes: at 25 frames a
// second, 16 bits give 1920 * 2 = 3840. The caller multiplies by the channels.
unsigned getAES3SoundSize(MXFRational const& rate, unsigned bitsPerSample, unsigned frame)
{
    return get48kHzSampleCount(rate, frame) * ((bitsPerSample + 7) / 8);
}

WexoFileClip::WexoFileClip(std::wstring const& path, std::wstring const& nrtPath) : path_(path), nrtPath_(nrtPath) {}

WexoFileClip::~WexoFileClip() = default;

void WexoFileClip::Open()
{
    try {
        stream_ = nsFileHelpers::WideOpen<std::ifstream>(path_, std::ios_base::in | std::ios_base::binary);
    } catch (std::runtime_error const& failure) {
        throw WexoException(failure.what(), -301, "");
    }
    // The size is kept because InitialiseEssence and readEssence check counts and offsets from the
    // boxes against it.
    stream_->seekg(0, std::ios_base::end);
    fileSize_ = static_cast<std::uint64_t>(stream_->tellg());
    stream_->seekg(0);

    // A type is struck off once its box has been parsed. If several are missing, the error names
    // the first left in this order, so moov comes before mdat.
    std::vector<std::uint32_t> required{FourCC("moov"), FourCC("mdat"), FourCC("ftyp")};
    while (stream_->good()) {
        std::uint32_t const type = PeekBoxType(*stream_);
        if (type == 0)
            break;
        if (type == FourCC("moov")) {
            // A second movie box replaces the first: nothing may point into
            // the views its parse deletes, should it fail.
            movie_ = nullptr;
            movieHeader_ = nullptr;
            videoTrack_ = nullptr;
            videoEditList_ = nullptr;
            videoMediaHeader_ = nullptr;
            videoTable_ = nullptr;
            videoDescriptions_ = nullptr;
            videoTimeToSample_ = nullptr;
            audioTables_.clear();
            audioDescriptors_.clear();
            totalChannels_ = 0;
            movieBox_.Parse(*stream_);
            readMovieBox();
        } else {
            // Parsed only to move the stream past it; without that the loop would peek at the same
            // type again.
            WexoBox skipped(false);
            skipped.Parse(*stream_);
        }
        std::erase(required, type);
    }
    if (!required.empty())
        throw WexoException(FourCCText(required.front()) + " Existance", -303, "");
}

// Fills the cached pointers from the movie box just parsed. They stay valid only as long as the
// views inside movieBox_, which is why Open nulls them before it parses another one.
void WexoFileClip::readMovieBox()
{
    constexpr std::int32_t Structure = -303;
    movie_ = &movieBox_._specialisation_cast<MovieBoxSpecialisation>();
    movieHeader_ = &movie_->MovieHeader();

    auto const videoTracks = movie_->Tracks(FourCC("vide"));
    AssertionCheck(videoTracks.size() == 1, "Only one Video Tracks", Structure);
    videoTrack_ = videoTracks.front();
    auto* edits = videoTrack_->Edits();
    AssertionCheck(edits != nullptr, "box specialisation", -302);
    videoEditList_ = edits->FirstEditlist();
    AssertionCheck(videoEditList_ != nullptr, "EditListBoxSpecialisation", Structure);
    // OriginInFrames takes the front entry without a check of its own, so an empty list has to be
    // refused here.
    AssertionCheck(!videoEditList_->Entries().empty(), "EditListBoxSpecialisation entry", Structure);

    auto& media = videoTrack_->Media();
    videoMediaHeader_ = &media.MediaHeader();
    videoTable_ = &media.MediaInfo().SampleTable();
    videoDescriptions_ = &videoTable_->SampleDescriptions();
    videoTimeToSample_ = &videoTable_->TimeToSample();
    videoResolution_ = videoDescriptions_->VideoResolution();
    // Depends on the media header and the time-to-sample view set just above.
    editRate_ = CalcEditRate(videoMediaHeader_->TimeScale(), videoTimeToSample_->SampleDuration());

    auto const soundTracks = movie_->Tracks(FourCC("soun"));
    AssertionCheck(!soundTracks.empty(), "soun TrackBoxSpecialisation", Structure);
    totalChannels_ = 0;
    audioTables_.clear();
    audioDescriptors_.clear();
    // audioTables_ and audioDescriptors_ grow in step, so one index k means the same track in
    // both, and later in each frame's audio.
    for (auto* track : soundTracks) {
        auto& table = track->Media().MediaInfo().SampleTable();
        auto const& descriptions = table.SampleDescriptions();
        AudioTrackDescriptor descriptor{descriptions.ChannelCount(), descriptions.SampleSize(),
                                        descriptions.SampleRate()};
        // Every track's sound is converted as 16-bit samples.
        AssertionCheck(descriptor.bitsPerSample == 16, "Audio Sample", -305);
        audioTables_.push_back(&table);
        audioDescriptors_.push_back(descriptor);
        // GetFrameData asks for this many sound buffers, one per channel over all tracks.
        totalChannels_ += descriptor.channels;
    }

    nrt_.Read(nrtPath_, &movie_->Metadata().XML());
}

// Builds the frame table in one pass over the pictures, following the chunk runs as it goes. Open
// must have succeeded first. The checks come before the loop because it indexes the tables by
// position.
void WexoFileClip::InitialiseEssence()
{
    constexpr std::int32_t Consistency = -304;
    AssertionCheck(movie_ != nullptr, "box specialisation", -302);
    auto const& sizes = videoTable_->SampleSizes().Sizes();
    auto const& dependencies = videoTable_->DependencyFlags().Bytes();
    // The result is dropped: composition offsets play no part in the frame table.
    videoTable_->CompositionOffsets();
    AssertionCheck(sizes.size() == dependencies.size(), "VideoSamples.size() == PictureTypes.size()", Consistency);
    auto const& videoChunks = videoTable_->ChunkOffsets().Offsets();
    std::vector<std::vector<std::uint64_t> const*> audioChunks;
    for (auto* table : audioTables_) {
        audioChunks.push_back(&table->ChunkOffsets().Offsets());
        // A picture's chunk index is also used to look up its sound, so every sound track needs as
        // many chunks as the video.
        AssertionCheck(audioChunks.back()->size() == videoChunks.size(), "AudioChunks.size() == VideoChunks.size()",
                       Consistency);
    }
    auto const& runs = videoTable_->SampleToChunks().Entries();
    AssertionCheck(!runs.empty() && runs.front().firstChunk == 1, "Sample to Chunk data for first chunk", Consistency);
    // Runs in chunk order, each of at least one sample a chunk.
    for (std::size_t r = 0; r < runs.size(); ++r)
        AssertionCheck(runs[r].samplesPerChunk != 0 && (r == 0 || runs[r].firstChunk > runs[r - 1].firstChunk),
                       "Sample to Chunk data within chunk offsets", Consistency);
    // The cadence needs one of the five rates.
    get48kHzSampleCount(editRate_, 0);

    std::size_t const samples = sizes.size();
    // Every frame's sound of every track lies in the file: the frame table,
    // a record per frame and track, stays in proportion to it.
    AssertionCheck(audioDescriptors_.empty() || samples <= fileSize_ / audioDescriptors_.size(),
                   "Sound of every frame within the file", Consistency);
    std::size_t run = 0;
    std::uint64_t samplesPerChunk = runs.front().samplesPerChunk;
    // firstChunk counts from 1 and chunk from 0, so the next run's firstChunk - 1 is the index at
    // which it begins. With runs starting at 1 and 4 the first ends at 3, covering chunks 0 to 2.
    // The last run has no successor and takes the number of samples, which the chunks in use
    // cannot exceed.
    auto const runEndAfter = [&](std::size_t r) -> std::uint64_t {
        return r + 1 < runs.size() ? runs[r + 1].firstChunk - 1 : samples;
    };
    std::uint64_t runEnd = runEndAfter(0);
    std::size_t chunk = 0;
    // Position of the picture within its chunk, so n - i is the chunk's first frame.
    std::uint64_t i = 0;
    std::uint64_t offset = 0;
    std::uint64_t previousSize = 0;
    // Filled apart from frames_, so a check that fails in the loop leaves the earlier table as it
    // was.
    std::vector<nsFrameParameters::FrameParameters> frames(samples);
    for (std::size_t n = 0; n < samples; ++n) {
        AssertionCheck(chunk < videoChunks.size(), "Sample to Chunk data within chunk offsets", Consistency);
        auto& frame = frames[n];
        // The chunk's pictures lie one after the other from its offset.
        offset = i == 0 ? videoChunks[chunk] : offset + previousSize;
        switch (dependencies[n]) {
        case 0x25:
        case 0x26:
            frame.pictureType = 1;
            // The first frame of the clip gets its own flags; later frames with the same
            // dependency bytes share the other value.
            frame.flags = n == 0 ? 0x40000000 : 0x40010001;
            break;
        case 0x15:
        case 0x16:
            frame.pictureType = 3;
            frame.flags = 0x40000001;
            break;
        case 0x19:
        case 0x1A:
            frame.pictureType = 2;
            frame.flags = 0x08000001;
            break;
        default:
            frame.pictureType = 0;
            frame.flags = 0;
        }
        frame.videoOffset = offset;
        frame.videoSize = sizes[n];

        auto const frameNumber = static_cast<unsigned>(n);
        unsigned const count = get48kHzSampleCount(editRate_, frameNumber);
        // Samples between the chunk's first frame and this one. Both offsets use absolute frame
        // numbers because the cadence does not restart with a chunk: at 30000/1001, frame 4 in a
        // chunk that starts at frame 3 lies 6406 - 4805 = 1601 samples in, not 1602.
        std::uint64_t const into = get48kHzSampleOffset(editRate_, frameNumber) -
                                   get48kHzSampleOffset(editRate_, static_cast<unsigned>(n - i));
        frame.audio.resize(audioDescriptors_.size());
        for (std::size_t k = 0; k < audioDescriptors_.size(); ++k) {
            auto const& descriptor = audioDescriptors_[k];
            auto& audio = frame.audio[k];
            audio.sampleCount = count;
            audio.size = descriptor.channels * getAES3SoundSize(editRate_, descriptor.bitsPerSample, frameNumber);
            // Channels are interleaved, so the step is channels times bytes per sample: 1920
            // samples into a stereo chunk is 7680 bytes. Rounding differs from getAES3SoundSize,
            // but readMovieBox admits only 16 bits, where both give 2.
            audio.offset = (*audioChunks[k])[chunk] + descriptor.channels * (descriptor.bitsPerSample / 8) * into;
        }

        previousSize = static_cast<std::uint64_t>(sizes[n]);
        if (++i == samplesPerChunk) {
            ++chunk;
            // The run changes only at a chunk boundary, and the new samplesPerChunk applies from
            // the next picture on.
            if (chunk == runEnd && run + 1 < runs.size()) {
                ++run;
                samplesPerChunk = runs[run].samplesPerChunk;
                runEnd = runEndAfter(run);
            }
            i = 0;
        }
    }
    frames_ = std::move(frames);

    try {
        // A stream of its own, so essence reads do not move the position of stream_. By now
        // frames_ has been replaced, even if this open fails.
        essenceStream_ = nsFileHelpers::WideOpen<std::ifstream>(path_, std::ios_base::in | std::ios_base::binary);
    } catch (std::runtime_error const& failure) {
        throw WexoException(failure.what(), -307, "");
    }
}

// Copies one record out. Only MPEGHD gets past the format checks, and D10 and DV are refused with
// a message of their own. Until InitialiseEssence has run frames_ is empty, so every index is
// refused.
void WexoFileClip::GetFrameParameters(unsigned index, PaldEssenceFormat::Enum format,
                                      nsFrameParameters::FrameParameters& out) const
{
    if (format == PaldEssenceFormat::D10 || format == PaldEssenceFormat::DV)
        util::assertion_check(false, "GetVideoFrameParams Essence Format Supported");
    util::assertion_check(format == PaldEssenceFormat::MPEGHD, "GetVideoFrameParams Essence Format Unknown");
    AssertionCheck(index < frames_.size(), "Frame index within the clip", -304);
    out = frames_[index];
}

bool WexoFileClip::readEssence(std::uint64_t offset, std::uint64_t size, std::vector<unsigned char>& into)
{
    // Compared by subtraction, since offset + size could wrap around and pass. A refused range
    // leaves the buffer untouched.
    if (offset > fileSize_ || size > fileSize_ - offset)
        return false;
    // An earlier read that ran short leaves the stream's failure flags set, and the seek would
    // then do nothing.
    essenceStream_->clear();
    essenceStream_->seekg(static_cast<std::streamoff>(offset));
    nsFileHelpers::read(*essenceStream_, into, size);
    return true;
}

// Fills buffers the caller has already allocated. Sound buffers follow track order, one per
// channel: a mono track then a stereo one use audio[0], then audio[1] and audio[2]. Buffers beyond
// totalChannels_ are not touched. If sound fails, the picture may already have been written.
void WexoFileClip::GetFrameData(unsigned index, PaldEssenceFormat::Enum format, std::shared_ptr<WexoFileBuffer>& video,
                                std::vector<std::shared_ptr<WexoFileBuffer>>& audio)
{
    nsFrameParameters::FrameParameters p;
    GetFrameParameters(index, format, p);

    // Everything the buffers must be is known before one is written.
    for (auto const& descriptor : audioDescriptors_)
        AssertionCheck(descriptor.channels == 1 || descriptor.channels == 2, "1 or 2 Channels per track", -301);
    bool buffers = video != nullptr && audio.size() >= totalChannels_;
    for (unsigned c = 0; buffers && c < totalChannels_; ++c)
        buffers = audio[c] != nullptr;
    AssertionCheck(buffers, "Buffer for the picture and every channel", -301);
    AssertionCheck(essenceStream_ != nullptr, "Unexpected Error", -301);

    try {
        if (!readEssence(p.videoOffset, static_cast<std::uint64_t>(p.videoSize), video->buffer))
            throw WexoException("Unexpected Error", -301, "");
        std::size_t next = 0;
        for (std::size_t k = 0; k < audioDescriptors_.size(); ++k) {
            auto const& descriptor = audioDescriptors_[k];
            auto const& track = p.audio[k];
            bool const stereo = descriptor.channels == 2;
            auto& left = audio[next]->buffer;
            auto* right = stereo ? &audio[next + 1]->buffer : nullptr;
            // Moved on before the rate test below, so a track that is skipped still keeps its
            // places and later tracks land in the right buffers.
            next += descriptor.channels;
            InitialiseBuffer(left, stereo ? track.size / 2 : track.size);
            if (right != nullptr)
                InitialiseBuffer(*right, track.size / 2);
            // The buffers were zeroed just above, so a track at another rate comes out as silence
            // of the full length.
            if (descriptor.sampleRate != Rate48kHz)
                continue;
            if (!readEssence(track.offset, track.size, soundBytes_))
                throw WexoException("Audio read", -401, "");
            // Big-endian samples, interleaved by channel, become little-endian
            // samples of one channel per buffer.
            std::size_t const samples =
                std::min<std::size_t>(track.sampleCount, soundBytes_.size() / (2 * descriptor.channels));
            unsigned char const* from = soundBytes_.data();
            for (std::size_t s = 0; s < samples; ++s) {
                // For stereo, the bytes 12 34 56 78 become 34 12 on the left and 78 56 on the
                // right. Samples beyond those read stay zero.
                left[2 * s] = from[1];
                left[2 * s + 1] = from[0];
                from += 2;
                if (right != nullptr) {
                    (*right)[2 * s] = from[1];
                    (*right)[2 * s + 1] = from[0];
                    from += 2;
                }
            }
        }
    } catch (...) {
        // Whatever failed inside the block leaves as -301 with this text. The checks before the
        // block keep their own codes, such as -304 for a bad index.
        throw WexoException("Unexpected Error", -301, "");
    }
}

int WexoFileClip::FrameRate() const
{
    return nsWexoFile::FrameRate(editRate_, nrt_.progressive);
}

// Works on the codes from FrameRate: 3 and 5 are the non-progressive 25 and 30000/1001, 6 and 7
// are 50 and 60000/1001. Resolution 1 at another rate ends in the assertion, while 2 and 3 give 18
// at any other rate.
int WexoFileClip::MaxGOP() const
{
    int const rate = FrameRate();
    if (videoResolution_ == 1 && (rate == 3 || rate == 5))
        return 15;
    if (videoResolution_ == 2 || videoResolution_ == 3)
        return rate == 6 || rate == 7 ? 36 : 18;
    util::assertion_fail("supported video resolution for GOP");
}

unsigned char* WexoFileClip::InitialiseBuffer(std::vector<unsigned char>& buffer, unsigned const& size)
{
    // Cleared first so that resize writes zeros to every byte; resize alone would keep the old
    // contents.
    buffer.clear();
    buffer.resize(size);
    return buffer.data();
}

// Like the accessors that follow, this goes through a checked getter, so a call before Open throws
// -302 and does not follow a null pointer.
int WexoFileClip::TrackWidth() const
{
    return VideoTrack().Width();
}

int WexoFileClip::TrackHeight() const
{
    return VideoTrack().Height();
}

unsigned WexoFileClip::VideoWidth() const
{
    return VideoSampleDescriptions().Width();
}

unsigned WexoFileClip::VideoHeight() const
{
    return VideoSampleDescriptions().Height();
}

std::uint32_t WexoFileClip::MaxBitRate() const
{
    return VideoSampleDescriptions().MaxBitRate();
}

std::uint32_t WexoFileClip::TimeScale() const
{
    AssertionCheck(videoMediaHeader_ != nullptr, "box specialisation", -302);
    return videoMediaHeader_->TimeScale();
}

std::uint32_t WexoFileClip::SampleDuration() const
{
    AssertionCheck(videoTimeToSample_ != nullptr, "box specialisation", -302);
    return videoTimeToSample_->SampleDuration();
}

std::vector<std::int32_t> const& WexoFileClip::VideoSampleSizes() const
{
    return VideoSampleTable().SampleSizes().Sizes();
}

std::vector<unsigned char> const& WexoFileClip::DependencyBytes() const
{
    return VideoSampleTable().DependencyFlags().Bytes();
}

std::vector<std::int32_t> const& WexoFileClip::CompositionOffsets() const
{
    return VideoSampleTable().CompositionOffsets().Offsets();
}

std::vector<CompositionOffsetEntry> const& WexoFileClip::CompositionOffsetEntries() const
{
    return VideoSampleTable().CompositionOffsets().Entries();
}

std::vector<std::int64_t> const& WexoFileClip::SyncSamples() const
{
    return VideoSampleTable().SyncSamples().Samples();
}

std::vector<std::uint64_t> const& WexoFileClip::VideoChunkOffsets() const
{
    return VideoSampleTable().ChunkOffsets().Offsets();
}

std::vector<SampleToChunk> const& WexoFileClip::VideoSampleToChunks() const
{
    return VideoSampleTable().SampleToChunks().Entries();
}

std::vector<std::uint64_t> const& WexoFileClip::AudioChunkOffsets(std::size_t track) const
{
    return AudioSampleTable(track).ChunkOffsets().Offsets();
}

std::vector<SampleToChunk> const& WexoFileClip::AudioSampleToChunks(std::size_t track) const
{
    return AudioSampleTable(track).SampleToChunks().Entries();
}

// Converts the movie's duration to media units, then to frames, rounding down both times. A
// duration of 6000 at movie scale 600, with media scale 30000 and sample duration 1001, gives
// 300000 and then 299.
std::uint64_t WexoFileClip::DurationInFrames() const
{
    std::uint64_t const sampleDuration = SampleDuration();
    std::uint64_t const movieScale = Movie().MovieHeader().TimeScale();
    std::uint64_t const mediaScale = TimeScale();
    if (sampleDuration == 0 || movieScale == 0)
        return 0;
    // Multiplied in 128 bits, before the division, so that neither overflow nor early rounding
    // spoils the result.
    unsigned __int128 const duration =
        static_cast<unsigned __int128>(Movie().MovieHeader().Duration()) * mediaScale / movieScale;
    return static_cast<std::uint64_t>(duration / sampleDuration);
}

// Start of the first edit in whole frames: a mediaTime of 2002 with a sample duration of 1001
// gives 2. Later edits are ignored.
std::int64_t WexoFileClip::OriginInFrames() const
{
    std::int64_t const sampleDuration = SampleDuration();
    AssertionCheck(videoEditList_ != nullptr, "box specialisation", -302);
    if (sampleDuration == 0)
        return 0;
    return videoEditList_->Entries().front().mediaTime / sampleDuration;
}

MovieBoxSpecialisation const& WexoFileClip::Movie() const
{
    AssertionCheck(movie_ != nullptr, "box specialisation", -302);
    return *movie_;
}

TrackBoxSpecialisation const& WexoFileClip::VideoTrack() const
{
    AssertionCheck(videoTrack_ != nullptr, "box specialisation", -302);
    return *videoTrack_;
}

SampleTableBoxSpecialisation const& WexoFileClip::VideoSampleTable() const
{
    AssertionCheck(videoTable_ != nullptr, "box specialisation", -302);
    return *videoTable_;
}

SampleDescriptionsBoxSpecialisation const& WexoFileClip::VideoSampleDescriptions() const
{
    AssertionCheck(videoDescriptions_ != nullptr, "box specialisation", -302);
    return *videoDescriptions_;
}

SampleTableBoxSpecialisation const& WexoFileClip::AudioSampleTable(std::size_t track) const
{
    // Tracks count from 0 among the sound tracks alone. Before Open the list is empty, so any
    // index throws -303.
    AssertionCheck(track < audioTables_.size(), "soun TrackBoxSpecialisation", -303);
    return *audioTables_[track];
}

} // namespace nsWexoFile
