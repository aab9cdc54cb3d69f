// The movie source of an export: a QuickTime movie that an editing
// application rendered, checked at open as one the disc formats can carry
// (D-10, DV or MPEG HD pictures, 48 kHz mono sound tracks, an optional
// timecode track), described in master metadata and handed to the toolkit's
// writing driver one edit unit after another. It never seeks. Progress and
// failures go to the callback the export run gives it.
#pragma once

#include "API/PaldAPI.h"
#include "KLV/Assertion.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QuickTime {
struct MovieRecord;
struct MediaRecord;
} // namespace QuickTime
class TimecodeCalculator;
class PaldDefaultMetadata;

// A movie-layer call that answered a status other than noErr: the text is
// "assertion failure: " + the call's text + " (" + status + ")", or the
// sentence of a refusal of the movie when one is given.
class quicktime_failure : public util::assertion_failure {
public:
    quicktime_failure(std::string const& call, long code);
    quicktime_failure(std::string const& call, long code, std::string words);
    long code() const { return code_; }

private:
    long code_;
};

// Throw quicktime_failure for a non-zero status, or for the movie layer's
// last error.
void checkQuickTimeResult(long status, char const* call);
void checkMoviesError(char const* call);

// A source buffer over a byte vector from a start offset; the movie source
// keeps one per essence stream and reuses it from one edit unit to the next.
class VectorBuffer : public PaldSourceBuffer {
public:
    unsigned char const* data() const override { return bytes.data() + offset; }
    unsigned long size() const override { return static_cast<unsigned long>(bytes.size() - offset); }

    std::vector<unsigned char> bytes;
    std::size_t offset = 0;
};

// The SMPTE 12M time stamp of a content package: each setter checks its
// value ("valid tens": hours and frames below 40, minutes and seconds below
// 80) and writes it in BCD, keeping the flag bits around it.
namespace TimeStamp {
void setHours(SMPTE326MDateTime& stamp, unsigned value);
void setMinutes(SMPTE326MDateTime& stamp, unsigned value);
void setSeconds(SMPTE326MDateTime& stamp, unsigned value);
void setFrames(SMPTE326MDateTime& stamp, unsigned value);
} // namespace TimeStamp

// An AES3 channel status block: professional use, the emphasis code in bits
// 2-4 and the sampling frequency (0, 48000, 44100 or 32000; any other fails
// "valid sampling_frequency").
AES3ChannelStatusData channelStatus(unsigned emphasis, unsigned samplingFrequency);

// The D-10 sound element of one edit unit (SMPTE 331M): the five-frame
// sequence number, the sample count, the channel-valid flags, then eight
// 32-bit words per sample with the channel number and the 24-bit sample.
// `channels` holds little-endian samples of `bytesPerSample` (2 or 3) bytes,
// at most eight channels; missing channels carry silence. `sequence` is the
// element's first byte.
void buildAES3Element(std::vector<unsigned char>& element, unsigned char sequence,
                      std::vector<std::shared_ptr<VectorBuffer>> const& channels, unsigned bytesPerSample);

class MovieSource : public PaldSource {
public:
    using Callback = PaldSourceCallback;

    // Anamorphic as the export request gives it: 1 yes, 0 no, 2 not given
    // (pictures pass unpatched).
    enum Anamorphic : int { AnamorphicNo = 0, AnamorphicYes = 1, AnamorphicNotGiven = 2 };

    MovieSource();
    ~MovieSource() override;
    MovieSource(MovieSource const&) = delete;
    MovieSource& operator=(MovieSource const&) = delete;

    std::shared_ptr<PaldMasterMetadata> getMasterMetadata() override;
    bool isSeekable() override { return false; }
    void seek(long long editUnit) override;
    bool nextEditUnit() override;
    SMPTE326MDateTime getTimestamp() override;
    UMID getSystemData() override;
    std::vector<unsigned char> getExtraData() override { return {}; }
    std::shared_ptr<PaldSourceBuffer> getD10PictureBuffer() override;
    std::shared_ptr<PaldSourceBuffer> getD10SoundBuffer() override;
    std::shared_ptr<PaldSourceBuffer> getDVBuffer() override;
    std::shared_ptr<PaldSourceBuffer> getMPEGHDBuffer() override;
    std::shared_ptr<PaldSourceBuffer> getAES3ChannelBuffer(unsigned channel) override;
    void open(PaldProductIdentification const& identification, std::string const& path, bool anamorphic,
              Callback* callback, bool log) override;
    // The same with the request's anamorphic value (Anamorphic).
    void open(PaldProductIdentification const& identification, std::string const& path, int anamorphic,
              Callback* callback, bool log);

private:
    struct SoundChannel {
        QuickTime::MediaRecord* media;
        std::shared_ptr<VectorBuffer> buffer;
    };

    void check(PaldProductIdentification const& identification);
    void checkTimecode();
    void readEditUnit();
    void readPicture(std::int64_t decodeTime);
    void readSound(long long editUnit);
    void patchPicture();
    long samplesOf(long long editUnit) const;
    long long firstSampleOf(long long editUnit) const;
    void requireData() const;
    void report(std::exception const& failure);

    bool log_ = false;
    int anamorphic_ = AnamorphicNotGiven;
    QuickTime::MovieRecord* movie_ = nullptr;
    std::string path_;
    std::unique_ptr<TimecodeCalculator> calculator_;
    std::shared_ptr<PaldDefaultMetadata> metadata_;
    bool littleEndianSound_ = true;
    long long videoSampleCount_ = 0;
    long long counter_ = -1;
    UMID systemData_;
    QuickTime::MediaRecord* videoMedia_ = nullptr;
    std::shared_ptr<VectorBuffer> videoBuffer_;
    QuickTime::MediaRecord* timecodeMedia_ = nullptr;
    // The last edit unit whose time code the timecode track gave, and its
    // time there: the units past the track's end count on from it.
    long long timecodeUnit_ = -1;
    std::int64_t timecodeTime_ = 0;
    SMPTE326MDateTime timeStamp_{};
    std::vector<SoundChannel> soundChannels_;
    // The channels a DV clip carries past the movie's tracks: silence.
    std::vector<std::shared_ptr<VectorBuffer>> silentChannels_;
    std::shared_ptr<VectorBuffer> d10SoundBuffer_;
    Callback* callback_ = nullptr;
    long long sampleDuration_ = 0;
    unsigned bytesPerSample_ = 0;
    // Bytes the movie's media data can hold: no sample claims more.
    std::uint64_t dataFileSize_ = 0;
};
