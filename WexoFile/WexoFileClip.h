// The reader of one card clip file: it checks the box structure the card
// edition uses (one video track with an edit list, one or more 16-bit
// sound tracks of one or two channels, the metadata document), derives the
// edit rate, reads the metadata, and builds once a table of where every
// frame's picture and sound lie. It then serves that table and reads one
// frame's essence, the sound as 16-bit little-endian samples per channel.
//
// Chunk n of every track covers the same frames. A picture lies at its
// chunk's offset plus the sizes of the pictures before it in the chunk; a
// frame's sound at its sound chunk's offset plus the 48 kHz samples of the
// chunk's earlier frames, by the edit rate's cadence.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "KLV/Identifiers.h"
#include "KLV/MXFTypes.h"
#include "WexoFile/FrameParameters.h"
#include "WexoFile/NRTReader.h"
#include "WexoFile/WexoBox.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace nsWexoFile {

inline constexpr MXFRational er24000_1001{24000, 1001};
inline constexpr MXFRational er25_1{25, 1};
inline constexpr MXFRational er30000_1001{30000, 1001};
inline constexpr MXFRational er50_1{50, 1};
inline constexpr MXFRational er60000_1001{60000, 1001};
inline constexpr MXFRational RATE_23_98{24000, 1001};
inline constexpr MXFRational RATE_25{25, 1};
inline constexpr MXFRational RATE_29_97{30000, 1001};
inline constexpr MXFRational RATE_50{50, 1};
inline constexpr MXFRational RATE_59_94{60000, 1001};

// One sound track's description.
struct AudioTrackDescriptor {
    std::uint16_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    // The raw 16.16 value; 48 kHz is 0xBB800000.
    std::uint32_t sampleRate = 0;
};

// 1 for 24000/1001; 2 and 3 for 25/1 progressive and interlaced; 4 and 5
// for 30000/1001; 6 for 50/1; 7 for 60000/1001; 0 for any other rate.
int FrameRate(MXFRational rate, bool progressive);
// 25/1 and 50/1 when the scale and duration give them, else the two as
// they stand.
MXFRational CalcEditRate(unsigned timeScale, unsigned sampleDuration);
// The 48 kHz cadence: samples in frame n and the first sample of frame n;
// "valid frame rate" (contract) at another rate.
unsigned get48kHzSampleCount(MXFRational const& rate, unsigned frame);
std::uint64_t get48kHzSampleOffset(MXFRational const& rate, unsigned frame);
// Bytes of one channel's sound in frame n.
unsigned getAES3SoundSize(MXFRational const& rate, unsigned bitsPerSample, unsigned frame);

class WexoFileClip {
public:
    // Opens nothing; `nrtPath` names a metadata file to read instead of the
    // embedded one (empty for none).
    WexoFileClip(std::wstring const& path, std::wstring const& nrtPath);
    ~WexoFileClip();
    WexoFileClip(WexoFileClip const&) = delete;
    WexoFileClip& operator=(WexoFileClip const&) = delete;

    // Reads and checks the boxes and the metadata (WexoException; -301 when
    // the file cannot be opened).
    void Open();
    // Builds the frame table and opens the essence stream (-307). Once,
    // after Open.
    void InitialiseEssence();

    // The frame's parameters; the format must be MPEGHD (contract
    // "GetVideoFrameParams Essence Format Supported"/"... Unknown"); a frame
    // past the last fails with -304.
    void GetFrameParameters(unsigned index, PaldEssenceFormat::Enum format,
                            nsFrameParameters::FrameParameters& out) const;
    // The frame's picture into `video` and its sound into one buffer per
    // channel, in track order. Fewer buffers than channels (or an empty one)
    // fail with -301 writing nothing; so does a track of other than one or
    // two channels ("1 or 2 Channels per track"); any failure while reading
    // is "Unexpected Error" (-301). Tracks of another rate than 48 kHz give
    // silence.
    void GetFrameData(unsigned index, PaldEssenceFormat::Enum format, std::shared_ptr<WexoFileBuffer>& video,
                      std::vector<std::shared_ptr<WexoFileBuffer>>& audio);

    int FrameRate() const;
    // The longest GOP of the clip's format (contract "supported video
    // resolution for GOP" for formats without one).
    int MaxGOP() const;
    static unsigned char* InitialiseBuffer(std::vector<unsigned char>& buffer, unsigned const& size);

    // What the movie maker and the application read of the clip, after Open
    // (the frame count after InitialiseEssence).
    std::wstring const& Path() const { return path_; }
    MXFRational EditRate() const { return editRate_; }
    std::size_t NumberOfFrames() const { return frames_.size(); }
    unsigned NumberOfChannels() const { return totalChannels_; }
    std::vector<AudioTrackDescriptor> const& AudioDescriptors() const { return audioDescriptors_; }
    int VideoResolution() const { return videoResolution_; }
    NRTReader const& NRT() const { return nrt_; }
    bool IsProgressive() const { return nrt_.progressive; }
    bool IsDropFrame() const { return nrt_.dropFrame; }
    UMID const& Umid() const { return nrt_.umid; }
    unsigned StartTimecode() const { return nrt_.startTimecode; }

    // The video track header's size in whole pixels.
    int TrackWidth() const;
    int TrackHeight() const;
    // The "mp4v" description's width, height and maximum bit rate ("Video
    // Sample", -305, without one).
    unsigned VideoWidth() const;
    unsigned VideoHeight() const;
    std::uint32_t MaxBitRate() const;
    // The video media's time scale and sample duration.
    std::uint32_t TimeScale() const;
    std::uint32_t SampleDuration() const;
    std::vector<std::int32_t> const& VideoSampleSizes() const;
    std::vector<unsigned char> const& DependencyBytes() const;
    // One per sample in decode order, and the "ctts" entries as stored.
    std::vector<std::int32_t> const& CompositionOffsets() const;
    std::vector<CompositionOffsetEntry> const& CompositionOffsetEntries() const;
    // Sample numbers from 1.
    std::vector<std::int64_t> const& SyncSamples() const;
    std::vector<std::uint64_t> const& VideoChunkOffsets() const;
    std::vector<SampleToChunk> const& VideoSampleToChunks() const;
    // Of sound track `track` (file order).
    std::vector<std::uint64_t> const& AudioChunkOffsets(std::size_t track) const;
    std::vector<SampleToChunk> const& AudioSampleToChunks(std::size_t track) const;
    // The movie's duration in the video media's time scale, in frames.
    std::uint64_t DurationInFrames() const;
    // The first edit's media time in frames.
    std::int64_t OriginInFrames() const;

    MovieBoxSpecialisation const& Movie() const;
    TrackBoxSpecialisation const& VideoTrack() const;
    SampleTableBoxSpecialisation const& VideoSampleTable() const;
    SampleDescriptionsBoxSpecialisation const& VideoSampleDescriptions() const;
    SampleTableBoxSpecialisation const& AudioSampleTable(std::size_t track) const;

private:
    void readMovieBox();
    // Exactly `size` bytes of the essence stream from `offset`, within the file.
    bool readEssence(std::uint64_t offset, std::uint64_t size, std::vector<unsigned char>& into);

    std::wstring path_;
    std::shared_ptr<std::ifstream> stream_;
    std::wstring nrtPath_;
    WexoBox movieBox_{false};
    MovieBoxSpecialisation* movie_ = nullptr;
    MovieHeaderBoxSpecialisation* movieHeader_ = nullptr;
    TrackBoxSpecialisation* videoTrack_ = nullptr;
    EditListBoxSpecialisation* videoEditList_ = nullptr;
    MediaHeaderBoxSpecialisation* videoMediaHeader_ = nullptr;
    SampleTableBoxSpecialisation* videoTable_ = nullptr;
    SampleDescriptionsBoxSpecialisation* videoDescriptions_ = nullptr;
    TimeToSampleBoxSpecialisation* videoTimeToSample_ = nullptr;
    std::vector<SampleTableBoxSpecialisation*> audioTables_;
    std::vector<nsFrameParameters::FrameParameters> frames_;
    int videoResolution_ = 0;
    MXFRational editRate_{0, 0};
    std::vector<AudioTrackDescriptor> audioDescriptors_;
    unsigned totalChannels_ = 0;
    NRTReader nrt_;
    std::shared_ptr<std::ifstream> essenceStream_;
    std::uint64_t fileSize_ = 0;
    std::vector<unsigned char> soundBytes_;
};

} // namespace nsWexoFile
