/*
 * Turns a QuickTime movie of D-10, DV or MPEG HD pictures into a sequence of edit units, each a
 * picture with its time stamp and sound. Opening runs check(), which throws on a movie that does
 * not fit and otherwise leaves its description in metadata_. After that nextEditUnit() fills the
 * shared buffers in decode order and the getters hand them out until the next call. counter_ is
 * the state they share: -1 closed or failed, 0 opened but nothing read, above 0 a unit is ready.
 * Callers must let go of a unit's buffers before asking for the next, because the readers check
 * that they hold the only reference.
 */
#include "Export/MovieSource.h"

#include "FrontEnd/PaldMasterMetadata.h"
#include "QuickTime/QuickTime.h"
#include "Timecode/TimecodeCalculator.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

using namespace QuickTime;
using util::assertion_check;
using util::assertion_fail;

// The status goes into the text and is also kept as a number, so that report() can hand it to the
// callback by itself. A call text of "GetMediaSample2() succeeded (video sample)" with status -50
// becomes "GetMediaSample2() succeeded (video sample) (-50)".
quicktime_failure::quicktime_failure(std::string const& call, long code)
    : util::assertion_failure(call + " (" + std::to_string(code) + ")"), code_(code)
{
}

// The same failure with a sentence for the user, which is passed on to the base class beside the
// technical text.
quicktime_failure::quicktime_failure(std::string const& call, long code, std::string words)
    : util::assertion_failure(call + " (" + std::to_string(code) + ")", std::move(words)), code_(code)
{
}

namespace {

// The checks of the movie that refuse it: a movie of a kind the disc
// formats cannot carry, or one whose tracks do not agree. The sentence says
// what the movie is and what this system exports instead; the condition
// stays readable as check().
void refuseUnless(bool holds, char const* check, char const* words)
{
    // Throws rather than returning a result, so a check can use what an earlier one established: a
    // pointer checked for null on one line is followed on the next.
    if (!holds)
        throw util::assertion_failure(check, words);
}

// The sentences below stand apart because several checks give the same answer: pictureRate, for
// one, serves the time scale, the sample duration and the final rate lookup alike.
constexpr char notAMovie[] =
    "The file is not a movie this system reads: it exports QuickTime movies of D-10, DV or MPEG HD pictures";
constexpr char noPictures[] = "The movie has no picture track: this system exports movies of D-10, DV or MPEG HD pictures";
constexpr char pictureRate[] =
    "The movie's picture rate is not one this system exports: it exports movies of 23.98, 25 or 29.97 pictures a "
    "second (720-line MPEG HD also of 50 or 59.94), each picture as long as the others";
constexpr char soundRate[] =
    "A sound track of the movie is not sampled at 48 kHz: this system exports movies whose sound is 48 kHz";
constexpr char soundForm[] =
    "A sound track of the movie is not uncompressed PCM of 16 or 24 bits: this system exports movies whose sound "
    "tracks are 16- or 24-bit PCM";
constexpr char channelsPerTrack[] =
    "A movie whose sound tracks carry several channels each is not a movie this system exports: it exports "
    "movies with one channel per sound track";
constexpr char damagedD10[] =
    "A D-10 picture of the movie is damaged: it is neither an MPEG-2 frame nor one element whose length fits its "
    "sample";
constexpr char sampleSizes[] =
    "The movie's sound tracks differ in sample size: this system exports movies whose sound tracks are all 16-bit "
    "or all 24-bit";

} // namespace

void checkQuickTimeResult(long status, char const* call)
{
    if (status != noErr)
        throw quicktime_failure(call, status);
}

void checkMoviesError(char const* call)
{
    // For toolbox calls that return no status of their own. The toolbox keeps one current error,
    // so this must come right after the call it is about; another toolbox call in between could
    // replace it.
    checkQuickTimeResult(GetMoviesError(), call);
}

namespace TimeStamp {
namespace {
// Writes units + tens x 16 into the low bits of the byte and keeps the
// flag bits above `tensMask`.
void setBCD(SMPTE326MDateTime& stamp, std::size_t index, unsigned value, unsigned limit, unsigned char fieldMask)
{
    // Each limit matches its mask: below 40 the tens need two bits (39 gives 0x39, within 0x3F),
    // below 80 they need three (79 gives 0x79, within 0x7F). A larger value would lose tens in the
    // masking below, so it is refused here.
    assertion_check(value < limit, "valid tens");
    // 29 becomes 9 + 2 x 16 = 41, which is 0x29: the decimal digits read as hexadecimal ones.
    unsigned char const bcd = static_cast<unsigned char>((value % 10) + (value / 10) * 16);
    stamp[index] = static_cast<unsigned char>((stamp[index] & ~fieldMask) | (bcd & fieldMask));
}
} // namespace

// The fields lie in bytes 1 to 4 as frames, seconds, minutes, hours. The bits outside each mask
// survive from one edit unit to the next: the drop-frame bit 0x40 of byte 1 is set once in check()
// and relies on that, while the pair flags have to be cleared as well as set in nextEditUnit().
void setHours(SMPTE326MDateTime& stamp, unsigned value) { setBCD(stamp, 4, value, 40, 0x3F); }
void setMinutes(SMPTE326MDateTime& stamp, unsigned value) { setBCD(stamp, 3, value, 80, 0x7F); }
void setSeconds(SMPTE326MDateTime& stamp, unsigned value) { setBCD(stamp, 2, value, 80, 0x7F); }
void setFrames(SMPTE326MDateTime& stamp, unsigned value) { setBCD(stamp, 1, value, 40, 0x3F); }
} // namespace TimeStamp

AES3ChannelStatusData channelStatus(unsigned emphasis, unsigned samplingFrequency)
{
    AES3ChannelStatusData status;
    // The emphasis takes bits 2 to 4 above a fixed lowest bit: emphasis 1, as check() passes it,
    // gives 0x01 | 0x04 = 0x05.
    status[0] = static_cast<unsigned char>(0x01 | ((emphasis & 0x07) << 2));
    status.setSamplingFrequency(static_cast<std::uint16_t>(samplingFrequency));
    // The cast above keeps 16 bits only. A frequency that lost bits there is caught here, before
    // the status is returned.
    assertion_check(samplingFrequency <= 0xFFFF, "valid sampling_frequency");
    return status;
}

namespace {

// Eight words of each sample, channel 0 to 7, from the channels' sample
// bytes (nullptr: a silent channel). The sample width is fixed here so that
// the loop over samples carries no choice.
template <unsigned BytesPerSample>
void writeAES3Words(unsigned char* word, std::array<unsigned char const*, 8> const& sources, unsigned long n)
{
    for (unsigned long i = 0; i < n; ++i)
        for (unsigned ch = 0; ch < 8; ++ch, word += 4) {
            // A channel without a source keeps 0, so its word still carries its channel number and
            // the element keeps its eight words a sample.
            std::uint32_t sample = 0;
            if (unsigned char const* const s = sources[ch]; s != nullptr) {
                unsigned char const* const p = s + i * BytesPerSample;
                sample = p[0] | (std::uint32_t{p[1]} << 8);
                if constexpr (BytesPerSample == 3)
                    sample |= std::uint32_t{p[2]} << 16;
                else
                    sample <<= 8;
            }
            // The channel number takes the low three bits and the 24-bit sample starts at bit 4.
            // The 16-bit sample 0x1234 on channel 2 is first widened to 0x123400, then gives
            // 0x01234002, stored low byte first as 02 40 23 01.
            std::uint32_t const value = ch | (sample << 4);
            word[0] = static_cast<unsigned char>(value);
            word[1] = static_cast<unsigned char>(value >> 8);
            word[2] = static_cast<unsigned char>(value >> 16);
            word[3] = static_cast<unsigned char>(value >> 24);
        }
}

} // namespace

// Interleaves up to eight mono buffers into one element: a four-byte header, then eight 32-bit
// words a sample. The first channel sets the sample count and the others must be at least as long.
// The samples must be little-endian already, which readSound() sees to. With no channels the count
// is 0 and only the header results, which is why nextEditUnit() builds the element of a movie
// without sound itself.
void buildAES3Element(std::vector<unsigned char>& element, unsigned char sequence,
                      std::vector<std::shared_ptr<VectorBuffer>> const& channels, unsigned bytesPerSample)
{
    assertion_check(channels.size() <= 8, "valid channel count");
    assertion_check(bytesPerSample == 2 || bytesPerSample == 3, "valid bytes per sample");
    unsigned long const n = channels.empty() ? 0 : channels[0]->size() / bytesPerSample;
    // Value-initialised to null pointers: the channels beyond those given are the silent ones for
    // writeAES3Words().
    std::array<unsigned char const*, 8> sources{};
    for (std::size_t ch = 0; ch < channels.size(); ++ch) {
        assertion_check(channels[ch]->size() >= n * bytesPerSample, "got expected size");
        sources[ch] = channels[ch]->data();
    }
    // Every byte is written below: the element of the unit before is only
    // resized, not cleared.
    element.resize(4 + 32 * n);
    element[0] = sequence;
    // The sample count goes in low byte first: 1920 is 0x0780, stored as 80 07. The element is
    // then 4 + 32 x 1920 = 61444 bytes long.
    element[1] = static_cast<unsigned char>(n & 0xFF);
    element[2] = static_cast<unsigned char>((n >> 8) & 0xFF);
    // One bit for each channel given, from the lowest up: four channels give 0xFF >> 4 = 0x0F,
    // eight give 0xFF, none gives 0.
    element[3] = static_cast<unsigned char>(0xFF >> (8 - channels.size()));
    if (bytesPerSample == 3)
        writeAES3Words<3>(element.data() + 4, sources, n);
    else
        writeAES3Words<2>(element.data() + 4, sources, n);
}

namespace {

// What a picture's four-character code alone decides about the clip. check() copies a row into the
// metadata, but maxGOP only for MPEG HD; the DV and D-10 rows hold 0 there. The default of 1080
// lines lets only the 720-line rows name theirs, and those are the rows that may run at 50 or
// 59.94 pictures a second.
struct CodecRow {
    OSType codec;
    PaldEssenceFormat::Enum format;
    std::uint32_t bitRate;
    bool progressive;
    std::uint8_t profileAndLevel;
    std::uint16_t maxGOP;
    // Of an MPEG HD frame.
    std::uint32_t lines = 1080;
};

// The array's size must equal the number of rows. A size too large would add rows of zeros, and
// check() uses code 0 for a sample description too short to read, which would then be found here
// instead of being refused.
constexpr std::array<CodecRow, 28> codecs{{
    {fourCC("dvc "), PaldEssenceFormat::DV, 25000000, false, 0, 0},
    {fourCC("dvcp"), PaldEssenceFormat::DV, 25000000, false, 0, 0},
    {fourCC("hdv2"), PaldEssenceFormat::MPEGHD, 25000000, false, 0x46, 15},
    {fourCC("hdv3"), PaldEssenceFormat::MPEGHD, 25000000, false, 0x46, 12},
    {fourCC("hdv6"), PaldEssenceFormat::MPEGHD, 25000000, true, 0x46, 12},
    {fourCC("hdv7"), PaldEssenceFormat::MPEGHD, 25000000, true, 0x46, 12},
    {fourCC("hdv8"), PaldEssenceFormat::MPEGHD, 25000000, true, 0x46, 15},
    {fourCC("mx3n"), PaldEssenceFormat::D10, 30000000, false, 0x85, 0},
    {fourCC("mx3p"), PaldEssenceFormat::D10, 30000000, false, 0x85, 0},
    {fourCC("mx4n"), PaldEssenceFormat::D10, 40000000, false, 0x85, 0},
    {fourCC("mx4p"), PaldEssenceFormat::D10, 40000000, false, 0x85, 0},
    {fourCC("mx5n"), PaldEssenceFormat::D10, 50000000, false, 0x85, 0},
    {fourCC("mx5p"), PaldEssenceFormat::D10, 50000000, false, 0x85, 0},
    {fourCC("xdv2"), PaldEssenceFormat::MPEGHD, 35000000, false, 0x44, 15},
    {fourCC("xdv3"), PaldEssenceFormat::MPEGHD, 35000000, false, 0x44, 12},
    {fourCC("xdv6"), PaldEssenceFormat::MPEGHD, 35000000, true, 0x44, 12},
    {fourCC("xdv7"), PaldEssenceFormat::MPEGHD, 35000000, true, 0x44, 12},
    {fourCC("xdv8"), PaldEssenceFormat::MPEGHD, 35000000, true, 0x44, 15},
    {fourCC("xd5b"), PaldEssenceFormat::MPEGHD, 50000000, false, 0x82, 15},
    {fourCC("xd5c"), PaldEssenceFormat::MPEGHD, 50000000, false, 0x82, 12},
    {fourCC("xd5d"), PaldEssenceFormat::MPEGHD, 50000000, true, 0x82, 12},
    {fourCC("xd5e"), PaldEssenceFormat::MPEGHD, 50000000, true, 0x82, 12},
    {fourCC("xd5f"), PaldEssenceFormat::MPEGHD, 50000000, true, 0x82, 15},
    {fourCC("xd54"), PaldEssenceFormat::MPEGHD, 50000000, true, 0x82, 12, 720},
    {fourCC("xd55"), PaldEssenceFormat::MPEGHD, 50000000, true, 0x82, 12, 720},
    {fourCC("xd51"), PaldEssenceFormat::MPEGHD, 50000000, true, 0x82, 15, 720},
    {fourCC("xd5a"), PaldEssenceFormat::MPEGHD, 50000000, true, 0x82, 12, 720},
    {fourCC("xd59"), PaldEssenceFormat::MPEGHD, 50000000, true, 0x82, 15, 720},
}};

// A media's time scale and sample duration together name the rate. Neither is enough alone: at
// time scale 2997 a duration of 125 means 23.98 pictures a second and one of 100 means 29.97.
struct RateRow {
    TimeScale timeScale;
    long long sampleDuration;
    MXFRational editRate;
};

// The file's numbers are rounded and the edit rate is the exact fraction: 23976 / 1000 is 23.976,
// while 24000 / 1001 is 23.976023... The rest of the class compares and computes with the
// fraction. The time scales listed here are also the ones check() admits before it looks up the
// pair.
constexpr std::array<RateRow, 7> rates{{
    {23976, 1000, {24000, 1001}},
    {2997, 125, {24000, 1001}},
    {2997, 100, {30000, 1001}},
    {25, 1, {25, 1}},
    {2500, 100, {25, 1}},
    {5000, 100, {50, 1}},
    {5994, 100, {60000, 1001}},
}};

// The sound of five pictures at 29.97 and at 59.94 a second.
constexpr std::array<long, 5> ntscSamples{1602, 1601, 1602, 1601, 1602};
// Running sums of the table above: 1602, then + 1601 = 3203, + 1602 = 4805, + 1601 = 6406, and the
// last 1602 completes the 8008 samples that firstSampleOf() counts for five pictures. A change to
// one table needs the other changed with it, or units would overlap or leave gaps.
constexpr std::array<long, 5> ntscFirstSamples{0, 1602, 3203, 4805, 6406};
// A picture at 59.94 a second lasts 48000 x 1001 / 60000 = 800.8 samples, so four of 801 and one
// of 800 make the whole number 4004 in five pictures.
constexpr std::array<long, 5> ntsc60Samples{801, 801, 801, 801, 800};
constexpr std::array<long, 5> ntsc60FirstSamples{0, 801, 1602, 2403, 3204};

bool isRate(MXFRational const& rate, std::int32_t numerator, std::int32_t denominator)
{
    // Compares the terms as they stand, without reducing them: 50/2 would not match 25/1. That is
    // enough because check() takes the edit rate from the table of rates, where each rate has one
    // spelling.
    return rate.numerator == numerator && rate.denominator == denominator;
}

// A description handle that disposes of itself.
struct DescriptionHandle {
    // Starts empty and is sized by the toolbox call that fills it. An object of this type must not
    // be copied: both copies would dispose of the same handle.
    Handle handle = NewHandle(0);
    ~DescriptionHandle() { DisposeHandle(handle); }
    SampleDescriptionHandle description() const { return reinterpret_cast<SampleDescriptionHandle>(handle); }
    std::size_t size() const { return static_cast<std::size_t>(GetHandleSize(handle)); }
    template <class Record>
    Record const* as() const
    {
        // The description comes from the movie file and may be shorter than the record its version
        // calls for, so the size is checked before the cast and a short one gives nullptr. The
        // pointer leads into the handle's block and is good only while the handle lives and is not
        // resized.
        return size() >= sizeof(Record) ? reinterpret_cast<Record const*>(*handle) : nullptr;
    }
};

std::uint32_t bigEndian32(unsigned char const* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The value of an 'enda' atom among the atoms of a 'wave' extension, if
// there is one: the walk stops at an atom shorter than its header, of type
// 0, or running past the extension.
std::optional<bool> endaLittleEndian(SoundDescriptionHandle description)
{
    Handle wave = nullptr;
    // The extension arrives in a handle that belongs to this function from here on. It is disposed
    // of after the walk, which leaves its loop by break and never by return.
    if (GetSoundDescriptionExtension(description, &wave, fourCC("wave")) != noErr || wave == nullptr)
        return std::nullopt;
    std::optional<bool> little;
    auto const* bytes = reinterpret_cast<unsigned char const*>(*wave);
    std::size_t const size = static_cast<std::size_t>(GetHandleSize(wave));
    // The subtraction is unsigned and cannot wrap: `at` grows only by sizes already checked
    // against what is left, so it stays at or below the extension's size. The minimum atom size of
    // 8 also makes each step move forward, so the walk ends.
    for (std::size_t at = 0; size - at >= 8;) {
        std::uint32_t const atomSize = bigEndian32(bytes + at);
        std::uint32_t const type = bigEndian32(bytes + at + 4);
        if (atomSize < 8 || type == 0 || atomSize > size - at)
            break;
        // The value is the two big-endian bytes after the eight-byte header: 00 00 00 0A, 'enda',
        // 00 01 is an atom of ten bytes saying little-endian. If there were several, the last
        // would hold.
        if (type == fourCC("enda") && atomSize >= 10)
            little = ((bytes[at + 8] << 8) | bytes[at + 9]) != 0;
        at += atomSize;
    }
    DisposeHandle(wave);
    return little;
}

// Swaps the first and last byte of every sample: big-endian samples become
// little-endian. The width is fixed so that the loop is a plain one.
template <std::size_t BytesPerSample>
void swapEnds(std::vector<unsigned char>& bytes)
{
    unsigned char* p = bytes.data();
    // For 24-bit samples 12 34 56 becomes 56 34 12: the middle byte stays where it is, so one swap
    // serves both widths. Bytes short of a whole sample at the end would be left alone;
    // readSound() checks that there are none.
    for (std::size_t n = bytes.size() / BytesPerSample; n != 0; --n, p += BytesPerSample)
        std::swap(p[0], p[BytesPerSample - 1]);
}

// The largest file that holds a media's samples: no sample can claim more
// bytes than that.
std::uint64_t dataFileSize(Media media, std::string const& moviePath)
{
    // Files that cannot be examined, and references that are not aliases, add nothing to the
    // maximum. The result may therefore be 0, and readPicture() then refuses any sample that
    // claims bytes.
    std::uint64_t largest = 0;
    auto const consider = [&](std::string const& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            largest = std::max<std::uint64_t>(largest, static_cast<std::uint64_t>(info.st_size));
    };
    // The movie file is considered first, so that its size still counts when the data references
    // cannot be listed.
    consider(moviePath);
    short count = 0;
    if (GetMediaDataRefCount(media, &count) != noErr)
        return largest;
    for (short index = 1; index <= count; ++index) {
        Handle reference = nullptr;
        OSType type = 0;
        if (GetMediaDataRef(media, index, &reference, &type, nullptr) != noErr || reference == nullptr)
            continue;
        if (type == AliasDataHandlerSubType) {
            auto const* bytes = reinterpret_cast<std::uint8_t const*>(*reference);
            if (auto const path = AliasRecordPath({bytes, static_cast<std::size_t>(GetHandleSize(reference))}))
                consider(*path);
        }
        // Each reference is disposed of here within its own turn, after the path has been taken
        // out of it.
        DisposeHandle(reference);
    }
    return largest;
}

} // namespace

MovieSource::MovieSource() : systemData_(UMID::Extended) {}

MovieSource::~MovieSource()
{
    // The media kept in videoMedia_, timecodeMedia_ and soundChannels_ are parts of this movie and
    // end with it, so they are not disposed of separately.
    if (movie_ != nullptr)
        DisposeMovie(movie_);
}

void MovieSource::report(std::exception const& failure)
{
    if (callback_ == nullptr)
        return;
    // Only a QuickTime failure has a status to pass on; any other is reported with code 0. The
    // type is found at run time because the callers catch every std::exception alike.
    if (auto const* quickTime = dynamic_cast<quicktime_failure const*>(&failure))
        callback_->error(quickTime->what(), quickTime->code());
    else
        callback_->error(failure.what(), 0);
}

void MovieSource::open(PaldProductIdentification const& identification, std::string const& path, bool anamorphic,
                       Callback* callback, bool log)
{
    // This form can say only yes or no, and both have patchPicture() rewrite the aspect flags. A
    // caller who wants the pictures left as they are must use the other form with a value that is
    // neither of the two.
    open(identification, path, anamorphic ? int{AnamorphicYes} : int{AnamorphicNo}, callback, log);
}

void MovieSource::open(PaldProductIdentification const& identification, std::string const& path, int anamorphic,
                       Callback* callback, bool log)
{
    // These members are set before check() because it reads them: the path to open the movie, the
    // anamorphic choice for the aspect ratio, log_ for its message about timecode. The callback
    // must be in place for report().
    log_ = log;
    anamorphic_ = anamorphic;
    path_ = path;
    callback_ = callback;
    try {
        check(identification);
    } catch (std::exception const& failure) {
        // A refused movie is both reported to the callback and thrown to the caller. With counter_
        // at -1 nextEditUnit() returns false and the getters fail their checks, whatever check()
        // had already stored.
        counter_ = -1;
        report(failure);
        throw;
    }
}

// Examines the movie from the outside in: file, picture track, lengths, sound tracks, timecode.
// The description is built in a local object and reaches metadata_ only after the picture and
// sound checks have passed, and counter_ becomes 0 as the very last step, so a movie refused half
// way never counts as open.
void MovieSource::check(PaldProductIdentification const& identification)
{
    counter_ = -1;
    auto metadata = std::make_shared<PaldDefaultMetadata>();
    metadata->productIdentification = identification;

    // The movie itself.
    std::vector<std::uint8_t> const alias = NewAliasRecord(path_);
    if (alias.empty())
        throw quicktime_failure("NewMovieFromFile() succeeded", fnfErr, "The movie file cannot be found");
    Handle reference = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
    Movie movie = nullptr;
    OSErr const opened = NewMovieFromDataRef(&movie, newMovieActive, nullptr, reference, AliasDataHandlerSubType);
    // Disposed of before the status is looked at, so that the reference is released when opening
    // fails too.
    DisposeHandle(reference);
    if (opened != noErr)
        throw quicktime_failure("NewMovieFromFile() succeeded", opened,
                                opened == fnfErr ? "The movie file cannot be found" : notAMovie);
    // The movie opened before is given up only now that the new one has opened. If opening fails,
    // movie_ still holds the old one for the destructor.
    if (movie_ != nullptr)
        DisposeMovie(movie_);
    movie_ = movie;

    // Video.
    Track const videoTrack = GetMovieIndTrackType(movie_, 1, VideoMediaType, movieTrackMediaType);
    // The first picture track is the one exported; any further ones are not looked at.
    refuseUnless(videoTrack != nullptr, "has video track", noPictures);
    videoMedia_ = GetTrackMedia(videoTrack);
    refuseUnless(videoMedia_ != nullptr, "has video track", noPictures);
    // The toolbox answers -1 when no media lies at that movie time, as with an empty edit at the
    // start of the track; the check below turns that into a refusal.
    TimeValue const originTime = TrackTimeToMediaTime(0, videoTrack);
    refuseUnless(originTime >= 0, "video track origin corresponds to media",
                 "The movie's picture track starts before its first picture: this system exports movies whose "
                 "picture track starts with its pictures");
    Fixed width = 0;
    Fixed height = 0;
    GetTrackDimensions(videoTrack, &width, &height);
    char const* const noSize = "The movie's picture track has no size: this system exports movies of D-10, DV or MPEG HD "
                              "pictures";
    refuseUnless(width > 0, "positive width", noSize);
    refuseUnless(height > 0, "positive height", noSize);
    // 14:9 lies half way between 4:3 (12:9) and 16:9. A track of 1024 x 576 gives 9216 against
    // 8064 and is wide, one of 720 x 576 gives 6480 and is not. The dimensions are 16.16
    // fixed-point numbers; the scale cancels out, but the products need 64 bits.
    bool const wide = std::int64_t{width} * 9 >= std::int64_t{height} * 14;
    // AnamorphicYes makes any track 16:9. AnamorphicNo does not work the other way: a track that
    // is wide by its dimensions stays 16:9.
    metadata->aspectRatio = wide || anamorphic_ == AnamorphicYes ? MXFRational{16, 9} : MXFRational{4, 3};

    TimeScale const timeScale = GetMediaTimeScale(videoMedia_);
    refuseUnless(timeScale == 25 || timeScale == 2500 || timeScale == 2997 || timeScale == 23976 ||
                     timeScale == 5000 || timeScale == 5994,
                 "valid media time scale", pictureRate);
    videoSampleCount_ = GetMediaSampleCount(videoMedia_);
    TimeValue64 const decodeDuration = GetMediaDecodeDuration(videoMedia_);
    // Both numbers are checked to be positive before the remainder is taken, so there is no
    // division by zero here, and sampleDuration_ is at least 1 wherever it divides later. For
    // example 300 pictures in 30000 units at scale 2997 last 100 units each.
    refuseUnless(videoSampleCount_ > 0 && decodeDuration > 0 && decodeDuration % videoSampleCount_ == 0,
                 "valid media duration/sample count", pictureRate);
    sampleDuration_ = decodeDuration / videoSampleCount_;
    // The origin counts the pictures shown before the track starts, from
    // the first one the media shows: a movie whose pictures are shown from
    // a later time than they are decoded (ffmpeg's long-GOP movies show
    // their first picture one frame in, and start the track there) has
    // none before it.
    TimeValue64 const shownFrom = GetMediaDisplayStartTime(videoMedia_);
    refuseUnless(originTime >= shownFrom, "video track origin corresponds to media",
                 "The movie's picture track starts before its first picture: this system exports movies whose "
                 "picture track starts with its pictures");
    refuseUnless((originTime - shownFrom) % sampleDuration_ == 0, "valid media time origin/sample duration",
                 "The movie's picture track starts part way into a picture: this system exports movies that start "
                 "with a whole picture");
    // Counted in pictures: with a sample duration of 100, pictures shown from 100 and a track
    // starting at 300, the origin is 2. nextEditUnit() still delivers those two pictures and gives
    // them time codes before the start.
    metadata->origin = (originTime - shownFrom) / sampleDuration_;
    auto const rate = std::find_if(rates.begin(), rates.end(), [&](RateRow const& row) {
        return row.timeScale == timeScale && row.sampleDuration == sampleDuration_;
    });
    refuseUnless(rate != rates.end(), "valid time scale/frame duration", pictureRate);
    metadata->editRate = rate->editRate;

    long const descriptions = GetMediaSampleDescriptionCount(videoMedia_);
    refuseUnless(descriptions >= 1, "at least one video sample description",
                 "The movie's picture track describes no pictures: this system exports movies of D-10, DV or MPEG HD "
                 "pictures");
    OSType codec = 0;
    for (long index = 1; index <= descriptions; ++index) {
        DescriptionHandle description;
        GetMediaSampleDescription(videoMedia_, index, description.description());
        auto const* record = description.as<SampleDescription>();
        // A description too short for its record counts as code 0, which no row of the codec table
        // has, so it is refused either as a change of kind or as an unsupported codec.
        OSType const format = record != nullptr ? record->dataFormat : 0;
        if (index == 1)
            codec = format;
        else
            refuseUnless(format == codec, "consistent video codec",
                         "The movie's pictures change kind part way: this system exports movies whose pictures "
                         "are all of one kind, D-10, DV or MPEG HD");
    }
    auto const row =
        std::find_if(codecs.begin(), codecs.end(), [&](CodecRow const& candidate) { return candidate.codec == codec; });
    refuseUnless(row != codecs.end(), "supported video codec",
                 "The movie's pictures are not D-10, DV or MPEG HD, the kinds of picture this system exports");
    metadata->essenceFormat = row->format;
    metadata->bitRate = row->bitRate;
    metadata->progressive = row->progressive;
    metadata->profileAndLevel = row->profileAndLevel;
    metadata->pictureLines = row->lines;
    // D-10 pictures come at 25 and 29.97 a second only.
    refuseUnless(row->format != PaldEssenceFormat::D10 || isRate(rate->editRate, 25, 1) ||
                     isRate(rate->editRate, 30000, 1001),
                 "valid frame rate",
                 "A D-10 movie of 23.98 pictures a second is not a movie this system exports: D-10 clips are of 25 or "
                 "29.97 pictures a second");
    // Only 720-line pictures come at 50 and 59.94 a second.
    refuseUnless(row->lines == 720 || (timeScale != 5000 && timeScale != 5994), "valid time scale/frame duration",
                 pictureRate);
    if (row->format == PaldEssenceFormat::MPEGHD) {
        metadata->maxGOP = row->maxGOP;
        metadata->bPictureCount = 2;
    }
    // New buffers for each movie: a caller still holding a picture of an earlier movie keeps that
    // one, and the check for a single reference in readPicture() starts fresh.
    videoBuffer_ = std::make_shared<VectorBuffer>();
    dataFileSize_ = dataFileSize(videoMedia_, path_);
    if (row->format == PaldEssenceFormat::D10)
        d10SoundBuffer_ = std::make_shared<VectorBuffer>();

    // The next lines divide the movie's duration by a sample duration in the picture media's
    // units, which makes sense only if both scales are the same.
    refuseUnless(GetMovieTimeScale(movie_) == timeScale, "consistent movie time scale",
                 "The movie is timed on another scale than its pictures: this system exports movies timed as their "
                 "picture track is");
    TimeValue const movieDuration = GetMovieDuration(movie_);
    refuseUnless(movieDuration % sampleDuration_ == 0, "valid movie duration/video sample duration",
                 "The movie's length is not a whole number of pictures: this system exports movies that end with a "
                 "whole picture");
    // Two seconds in units of the time scale: at 2500 that is 5000 units, or 50 pictures of 100.
    refuseUnless(movieDuration >= 2 * static_cast<TimeValue>(timeScale), "movie duration must be greater than 2 seconds",
                 "The movie is shorter than two seconds: this system exports movies of two seconds or more");
    metadata->duration = movieDuration / sampleDuration_;

    // Sound: one mono track per channel.
    soundChannels_.clear();
    metadata->channelCount = 0;
    metadata->quantizationBits = 0;
    for (long index = 1;; ++index) {
        Track const track = GetMovieIndTrackType(movie_, index, SoundMediaType, movieTrackMediaType);
        if (track == nullptr)
            break;
        Media const media = GetTrackMedia(track);
        refuseUnless(media != nullptr, "expected time scale",
                     "A sound track of the movie holds no sound: this system exports movies whose sound tracks "
                     "each hold one channel of 48 kHz PCM");
        // Stored before the remaining checks, so that a size of 1 further down marks the first
        // track, whose sample width and byte order the later tracks must match.
        soundChannels_.push_back({media, std::make_shared<VectorBuffer>()});
        refuseUnless(GetMediaTimeScale(media) == 48000, "expected time scale", soundRate);
        refuseUnless(GetMediaSampleDescriptionCount(media) == 1, "only one sound sample description per track",
                     "A sound track of the movie changes its form part way: this system exports movies whose sound "
                     "tracks keep one form throughout");
        DescriptionHandle description;
        GetMediaSampleDescription(media, 1, description.description());
        auto const* sound = description.as<SoundDescription>();
        refuseUnless(sound != nullptr, "recognized SoundDescription.version", soundForm);
        unsigned bytes = 0;
        char const* consistency = nullptr;
        bool little = false;
        // Each branch checks one version of the description and leaves the sample width in
        // `bytes`. A description that names version 1 or 2 but is too short for it gives a null
        // pointer, matches none of the branches and ends in the refusal at the bottom.
        if (auto const* v1 = sound->version == 1 ? description.as<SoundDescriptionV1>() : nullptr) {
            refuseUnless(v1->desc.numChannels == 1, "valid SoundDescription.numChannels", channelsPerTrack);
            // The rate is unsigned 16.16 fixed point: 48000 << 16 is 0xBB800000, which has its top
            // bit set and would not fit a signed 32-bit number.
            refuseUnless(v1->desc.sampleRate == (48000u << 16), "valid SoundDescription.sampleRate", soundRate);
            refuseUnless(v1->samplesPerPacket == 1, "valid SoundDescriptionV1.samplesPerPacket", soundForm);
            // Widened to 64 bits before multiplying, since the count is whatever the file says and
            // could overflow a narrower product.
            refuseUnless(std::int64_t{v1->bytesPerSample} * 8 >= v1->desc.sampleSize,
                         "valid SoundDescriptionV1.bytesPerSample", soundForm);
            refuseUnless(v1->bytesPerPacket >= v1->bytesPerSample, "valid SoundDescriptionV1.bytesPerPacket", soundForm);
            refuseUnless(v1->bytesPerPacket == 2 || v1->bytesPerPacket == 3,
                         "acceptable SoundDescriptionV1.bytesPerPacket", soundForm);
            bytes = v1->bytesPerPacket;
            consistency = "consistent SoundDescriptionV1.bytesPerPacket";
        } else if (auto const* v2 = sound->version == 2 ? description.as<SoundDescriptionV2>() : nullptr) {
            refuseUnless(v2->numAudioChannels == 1, "valid numAudioChannels", channelsPerTrack);
            refuseUnless(v2->audioSampleRate == 48000.0, "valid SoundDescriptionV2.audioSampleRate", soundRate);
            refuseUnless(std::uint64_t{v2->constBytesPerAudioPacket} * 8 >= v2->constBitsPerChannel,
                         "valid SoundDescriptionV2.constBytesPerAudioPacket", soundForm);
            refuseUnless(v2->constBytesPerAudioPacket == 2 || v2->constBytesPerAudioPacket == 3,
                         "acceptable SoundDescriptionV2.constBytesPerAudioPacket", soundForm);
            bytes = v2->constBytesPerAudioPacket;
            consistency = "consistent SoundDescriptionV2.constBytesPerAudioPacket";
            // A first reading from the version 2 flags. It holds only for the formats that do not
            // settle the byte order by their code, which is decided below.
            little = (v2->formatSpecificFlags & kAudioFormatFlagIsBigEndian) == 0;
        } else if (sound->version == 0) {
            // Uncompressed PCM as other programs describe it (ffmpeg among
            // them): the sample size alone gives the bytes per sample.
            refuseUnless(sound->numChannels == 1, "valid SoundDescription.numChannels", channelsPerTrack);
            refuseUnless(sound->sampleRate == (48000u << 16), "valid SoundDescription.sampleRate", soundRate);
            refuseUnless(sound->sampleSize == 16 || sound->sampleSize == 24, "acceptable SoundDescription.sampleSize",
                         soundForm);
            bytes = static_cast<unsigned>(sound->sampleSize / 8);
            consistency = "consistent SoundDescription.sampleSize";
        } else {
            refuseUnless(false, "recognized SoundDescription.version", soundForm);
        }
        if (soundChannels_.size() == 1)
            metadata->quantizationBits = bytes * 8;
        else
            refuseUnless(metadata->quantizationBits == bytes * 8, consistency, sampleSizes);

        // The byte order is decided in steps: the format code first, then an 'enda' atom, which
        // overrules it. 'sowt' is little-endian and 'twos' big-endian; 'lpcm' and 'in24' are
        // big-endian unless version 2 flags say otherwise. An 'in24' track of version 1 with an
        // 'enda' value of 1 thus ends as little-endian.
        OSType const format = sound->dataFormat;
        if (format == fourCC("lpcm") || format == fourCC("in24"))
            little = sound->version == 2 && little;
        else if (format == fourCC("sowt"))
            little = true;
        else if (format == fourCC("twos"))
            little = false;
        else
            refuseUnless(false, "recognized SoundDescription.dataFormat", soundForm);
        if (auto const enda = endaLittleEndian(reinterpret_cast<SoundDescriptionHandle>(description.handle)))
            little = *enda;
        if (soundChannels_.size() == 1)
            littleEndianSound_ = little;
        else
            refuseUnless(little == littleEndianSound_, "consistent endianness",
                         "The movie's sound tracks differ in byte order: this system exports movies whose sound "
                         "tracks all have one byte order");
        ++metadata->channelCount;
    }
    // The width of a sample as read from the movie, kept apart from metadata->quantizationBits,
    // which describes the clip. The two part ways below: a D-10 movie of four 16-bit tracks is
    // read with 2 bytes a sample and described as 24-bit. Without sound tracks this is 0 until the
    // branch for silent clips sets it.
    bytesPerSample_ = metadata->quantizationBits / 8;
    // No clip of these formats carries more than eight sound channels.
    refuseUnless(metadata->channelCount <= 8, "at most eight sound tracks",
                 "A movie of more than eight sound tracks is not a movie this system exports: its clips carry at most "
                 "eight sound channels, one a track");
    bool const d10 = metadata->essenceFormat == PaldEssenceFormat::D10;
    bool const dv = metadata->essenceFormat == PaldEssenceFormat::DV;
    // D-10 sound is four channels of up to 24 bits or eight of 16: a clip
    // of eight 24-bit channels is one this system would not read back.
    if (d10)
        refuseUnless(metadata->channelCount <= 4 || bytesPerSample_ == 2, "D-10 sound of eight channels is 16-bit",
                     "A D-10 movie with more than four sound tracks of 24 bits is not a movie this system exports: "
                     "D-10 clips carry four sound channels of up to 24 bits or eight of 16 bits");
    if (dv)
        refuseUnless(metadata->channelCount <= 4, "DV sound of at most four channels",
                     "A DV movie with more than four sound tracks is not a movie this system exports: DV clips carry "
                     "four sound channels");
    if (!d10 && !dv)
        refuseUnless(metadata->channelCount > 0, "MPEG HD sound of at least one channel",
                     "An MPEG HD movie without sound tracks is not a movie this system exports: its clips carry at "
                     "least one sound channel");
    // A clip carries four sound channels (D-10 also eight): a movie of
    // fewer tracks, or of none, is exported with the rest silent (a movie
    // without sound as four channels of the width its clips take). The
    // D-10 element's valid-channel flags still name only the movie's tracks.
    if (metadata->channelCount == 0 && (d10 || dv)) {
        // Nothing is read from the movie in this case; the width only sizes the silent DV buffers
        // and sets the bits in the description.
        bytesPerSample_ = d10 ? 3 : 2;
        metadata->quantizationBits = bytesPerSample_ * 8;
    }
    // A D-10 movie of two tracks is carried as 4 channels and one of six as 8; a DV movie is
    // carried as 4, and an MPEG HD movie keeps its own number.
    unsigned carried = metadata->channelCount;
    if (d10)
        carried = carried <= 4 ? 4u : 8u;
    // D-10 clips carry four channels of 24 bits or eight of 16; the AES3
    // word holds a 16-bit sample in the top of its 24 bits either way, so a
    // movie of four 16-bit tracks or fewer becomes four 24-bit channels with
    // the same words, read as 16-bit samples from the movie.
    if (d10 && carried == 4)
        metadata->quantizationBits = 24;
    else if (dv)
        carried = 4u;
    // Only DV needs buffers for the missing channels, because each channel is fetched by itself:
    // one track gives three silent ones. In D-10 the silent words are written into the element.
    // The loop needs channelCount to be the number of tracks still, so it must run before the
    // assignment of `carried`.
    silentChannels_.clear();
    if (dv)
        for (unsigned ch = metadata->channelCount; ch < carried; ++ch)
            silentChannels_.push_back(std::make_shared<VectorBuffer>());
    metadata->channelCount = carried;

    // checkTimecode() writes its results through metadata_, so the member has to be set before the
    // call.
    metadata_ = metadata;
    checkTimecode();
    metadata = metadata_;

    timeStamp_ = {};
    timeStamp_[0] = 0x81;
    // Set once for the whole movie: setFrames() writes only the bits under 0x3F and leaves this
    // one alone.
    if (metadata->dropFrame)
        timeStamp_[1] |= 0x40;
    // channelCount already includes the silent channels here, so they get a channel status as
    // well.
    if (metadata->essenceFormat == PaldEssenceFormat::DV || metadata->essenceFormat == PaldEssenceFormat::MPEGHD)
        metadata->fixedChannelStatusData.assign(metadata->channelCount, channelStatus(1, 48000));

    systemData_ = metadata->materialPackageUID;
    systemData_.setKind(UMID::Extended);
    // From here getMasterMetadata() answers, while the getters for a unit's data still refuse
    // until nextEditUnit() has read the first one.
    counter_ = 0;
}

// Chooses where the time stamps come from. Afterwards either timecodeMedia_ is set and each unit
// asks the track, or it is null and calculator_ counts from zero; nextEditUnit() tells the two
// apart by timecodeMedia_. The checks in the try block do not refuse the movie: their failures end
// in the handler below.
void MovieSource::checkTimecode()
{
    PaldDefaultMetadata& metadata = *metadata_;
    bool const ntsc = isRate(metadata.editRate, 30000, 1001) || isRate(metadata.editRate, 60000, 1001);
    metadata.dropFrame = ntsc;
    metadata.startTimecode = 0;
    // The nominal whole rate: 30000 / 1001 = 29.97 rounds to 30 and 24000 / 1001 to 24. Time code
    // counts in these, and the track's numFrames is compared with it.
    auto const framesPerSecond = static_cast<unsigned char>(
        std::lround(static_cast<double>(metadata.editRate.numerator) / metadata.editRate.denominator));
    timecodeMedia_ = nullptr;
    timecodeUnit_ = -1;
    calculator_.reset();
    try {
        Track const track = GetMovieIndTrackType(movie_, 1, TimeCodeMediaType, movieTrackMediaType);
        refuseUnless(track != nullptr, "timecode track is present", "The movie has no timecode track");
        Media const media = GetTrackMedia(track);
        refuseUnless(media != nullptr, "timecode track is present", "The movie's timecode track holds no timecode");
        TimeScale const scale = GetMediaTimeScale(videoMedia_);
        char const* const otherTiming = "The movie's timecode track is timed otherwise than its pictures";
        refuseUnless(GetMediaTimeScale(media) == scale, "consistent timecode time scale", otherTiming);
        // Both tracks start at movie time 0, where the video origin lies;
        // their media times there need not agree (ffmpeg starts the video
        // edit one frame into its media).
        refuseUnless(TrackTimeToMediaTime(0, track) >= 0, "consistent timecode origin",
                     "The movie's timecode track starts after its pictures");
        long frameNumber = 0;
        TimeCodeDef definition{};
        TimeCodeRecord record{};
        // Reads the time code at the very start, which yields the first frame number and the
        // definition that the checks below compare with the pictures.
        checkQuickTimeResult(TCGetTimeCodeAtTime(GetMediaHandler(media), 0, &frameNumber, &definition, &record, nullptr),
                             "TCGetTimeCodeAtTime() succeeded");
        refuseUnless(definition.numFrames == framesPerSecond, "consistent timecode frames per second", otherTiming);
        refuseUnless((definition.flags & tcCounter) == 0, "expected timecode type",
                     "The movie's timecode track counts frames, not hours, minutes, seconds and frames");
        refuseUnless(definition.fTimeScale == scale, "consistent timecode time scale", otherTiming);
        refuseUnless(definition.frameDuration == sampleDuration_, "consistent timecode frame duration", otherTiming);
        // Nothing is taken over from the track until it has passed every check, so the handler
        // finds the defaults set at the top.
        metadata.dropFrame = (definition.flags & tcDropFrame) != 0;
        metadata.startTimecode = frameNumber;
        timecodeMedia_ = media;
    } catch (std::exception const& failure) {
        // A movie without a usable timecode track still exports, with time
        // stamps counted from 00:00:00:00 at the video origin.
        auto const* const refusal = dynamic_cast<util::assertion_failure const*>(&failure);
        if (log_)
            std::printf("no timecode track used: %s\n", refusal != nullptr && refusal->isRefusal()
                                                            ? refusal->what()
                                                            : "The movie's first timecode cannot be read");
        timecodeMedia_ = nullptr;
        metadata.dropFrame = metadata.dropFrame && ntsc;
        metadata.startTimecode = 0;
        calculator_ = createTimecodeCalculator(framesPerSecond, metadata.dropFrame, static_cast<unsigned char>(1));
    }
}

std::shared_ptr<PaldMasterMetadata> MovieSource::getMasterMetadata()
{
    // Satisfied as soon as the movie is open, before any unit has been read.
    assertion_check(counter_ >= 0, "is initialized");
    return metadata_;
}

void MovieSource::seek(long long)
{
    // Units can be read forwards only, one after the other; any request for a position fails.
    assertion_fail("is seekable");
}

void MovieSource::requireData() const
{
    // Stricter than being open: 0 means no unit has been read yet, and -1 that the movie has ended
    // or failed, when the buffers no longer hold a valid unit.
    assertion_check(counter_ > 0, "has data");
}

SMPTE326MDateTime MovieSource::getTimestamp()
{
    requireData();
    return timeStamp_;
}

UMID MovieSource::getSystemData()
{
    requireData();
    return systemData_;
}

std::shared_ptr<PaldSourceBuffer> MovieSource::getD10PictureBuffer()
{
    requireData();
    assertion_check(metadata_->essenceFormat == PaldEssenceFormat::D10, "has D-10 essence");
    // The buffer itself is shared, not a copy, and the next unit is read into it. A caller that
    // still holds it then makes readPicture() fail its reference check instead of seeing the
    // picture change. The same goes for the other buffers a unit hands out.
    return videoBuffer_;
}

std::shared_ptr<PaldSourceBuffer> MovieSource::getD10SoundBuffer()
{
    requireData();
    assertion_check(metadata_->essenceFormat == PaldEssenceFormat::D10, "has D-10 essence");
    return d10SoundBuffer_;
}

std::shared_ptr<PaldSourceBuffer> MovieSource::getDVBuffer()
{
    requireData();
    assertion_check(metadata_->essenceFormat == PaldEssenceFormat::DV, "has DV essence");
    return videoBuffer_;
}

std::shared_ptr<PaldSourceBuffer> MovieSource::getMPEGHDBuffer()
{
    requireData();
    assertion_check(metadata_->essenceFormat == PaldEssenceFormat::MPEGHD, "has MPEG HD essence");
    return videoBuffer_;
}

std::shared_ptr<PaldSourceBuffer> MovieSource::getAES3ChannelBuffer(unsigned channel)
{
    requireData();
    assertion_check(metadata_->essenceFormat == PaldEssenceFormat::DV ||
                        metadata_->essenceFormat == PaldEssenceFormat::MPEGHD,
                    "has AES3 essence");
    // The silent channels are numbered on from the movie's own. A DV movie of two tracks has
    // channels 0 and 1 from the movie and takes 2 and 3 from silentChannels_[0] and [1]; channel 4
    // is in neither list and fails the check below.
    if (channel >= soundChannels_.size() && channel - soundChannels_.size() < silentChannels_.size())
        return silentChannels_[channel - soundChannels_.size()];
    assertion_check(channel < soundChannels_.size(), "valid channel");
    return soundChannels_[channel].buffer;
}

long MovieSource::samplesOf(long long editUnit) const
{
    // At 48 kHz a picture lasts 48000 / 25 = 1920 samples, 48000 x 1001 / 24000 = 2002, or 48000 /
    // 50 = 960. The other two rates give no whole number and go by a cycle of five pictures, so
    // there the length depends on the unit's number, which must not be negative.
    MXFRational const& rate = metadata_->editRate;
    if (isRate(rate, 25, 1))
        return 1920;
    if (isRate(rate, 24000, 1001))
        return 2002;
    if (isRate(rate, 30000, 1001))
        return ntscSamples[static_cast<std::size_t>(editUnit % 5)];
    if (isRate(rate, 50, 1))
        return 960;
    if (isRate(rate, 60000, 1001))
        return ntsc60Samples[static_cast<std::size_t>(editUnit % 5)];
    assertion_fail("valid frame rate");
}

long long MovieSource::firstSampleOf(long long editUnit) const
{
    MXFRational const& rate = metadata_->editRate;
    // Whole cycles of five pictures plus the place within the cycle: unit 7 starts at 1 x 8008 +
    // 3203 = 11211. Adding up samplesOf() for the units before it gives the same, which keeps the
    // sound free of gaps.
    if (isRate(rate, 30000, 1001))
        return editUnit / 5 * 8008 + ntscFirstSamples[static_cast<std::size_t>(editUnit % 5)];
    if (isRate(rate, 60000, 1001))
        return editUnit / 5 * 4004 + ntsc60FirstSamples[static_cast<std::size_t>(editUnit % 5)];
    // At the remaining rates each unit has the same length, so a product will do.
    return editUnit * samplesOf(editUnit);
}

// Reads the unit numbered counter_ and steps on only after its time stamp, picture and sound are
// all in place. Returns false at the end of the movie, or if none is open. A failure is reported,
// closes the source by setting counter_ to -1, and is thrown on.
bool MovieSource::nextEditUnit()
{
    if (counter_ < 0)
        return false;
    try {
        long long const c = counter_;
        if (log_)
            std::printf("nextEditUnit: %lld\n", c);
        TimeValue64 decodeTime = 0;
        // The toolbox numbers samples from 1 and the units here count from 0. The call returns no
        // status, so its error is fetched on the next line.
        SampleNumToMediaDecodeTime(videoMedia_, c + 1, &decodeTime, nullptr);
        // An error here is taken as the end of the pictures, not as a failure: nothing is thrown,
        // and the callback hears of it as progress of -1. Later calls return false at the top
        // without calling it again.
        if (GetMoviesError() != noErr) {
            counter_ = -1;
            if (callback_ != nullptr)
                callback_->progress(counter_, videoSampleCount_);
            return false;
        }

        unsigned hours = 0;
        unsigned minutes = 0;
        unsigned seconds = 0;
        unsigned frames = 0;
        if (timecodeMedia_ != nullptr) {
            long frameNumber = 0;
            TimeCodeDef definition{};
            TimeCodeRecord record{};
            MediaHandler const handler = GetMediaHandler(timecodeMedia_);
            // The unit's place among the pictures shown: the origin's
            // pictures, decoded before the first one shown, come before the
            // timecode track's start, as a camera's clip counts them.
            long long const shown = c - metadata_->origin;
            // For a picture before the origin the track is not asked, since the time would be
            // negative; the status is set as though the track had found nothing, which leads into
            // the branch below.
            HandlerError const found =
                shown < 0 ? timeNotInTrack
                          : TCGetTimeCodeAtTime(handler, static_cast<TimeValue>(shown * sampleDuration_), &frameNumber,
                                                &definition, &record, nullptr);
            // If the track has given no time code yet there is nothing to count on from, and the
            // status goes to the other branch, which throws.
            if ((found == timeNotInTrack || found == timeNotInMedia) && (shown < 0 || timecodeUnit_ >= 0)) {
                // A picture before the track's start counts back from its
                // first time code; one past its end (a long-GOP movie's last
                // pictures in stream order lie past the last one shown,
                // where its timecode track ends) counts on from the last one
                // the track gave, as its sound past a sound track's end is
                // silence.
                long long const fromUnit = shown < 0 ? metadata_->origin : timecodeUnit_;
                std::int64_t const fromTime = shown < 0 ? 0 : timecodeTime_;
                // Reads the time code at the known point again, because the definition and frame
                // number are needed to count from. With an origin of 2, unit 0 takes the first
                // frame number and adds 0 - 2. If unit 99 was the last one found, unit 101 adds 2
                // to its number.
                checkQuickTimeResult(TCGetTimeCodeAtTime(handler, static_cast<TimeValue>(fromTime), &frameNumber,
                                                         &definition, &record, nullptr),
                                     "TCGetTimeCodeAtTime() succeeded");
                frameNumber += static_cast<long>(c - fromUnit);
                // Counted back past midnight: the day before.
                definition.flags |= tc24HourMax;
                checkQuickTimeResult(TCFrameNumberToTimeCode(handler, frameNumber, &definition, &record),
                                     "TCFrameNumberToTimeCode() succeeded");
            } else {
                checkQuickTimeResult(found, "TCGetTimeCodeAtTime() succeeded");
                // Remembered only when the track itself gave the time code, so all units past its
                // end count from the same last real one.
                timecodeUnit_ = c;
                timecodeTime_ = shown * sampleDuration_;
            }
            // The top bit of the minutes is QuickTime's sign flag, not part of the number, and is
            // masked off. The remainder keeps the hours within a day.
            hours = record.t.hours % 24;
            minutes = record.t.minutes & 0x7F;
            seconds = record.t.seconds;
            frames = record.t.frames;
        } else {
            unsigned char h = 0, m = 0, s = 0, f = 0;
            // Negative for pictures before the origin. The remainder keeps that sign while
            // bringing the count into the range of an int, so normalizeTicks() may be given a
            // negative number.
            long long const ticks = metadata_->startTimecode + c - metadata_->origin;
            calculator_->timecodeFrom(
                calculator_->normalizeTicks(static_cast<int>(ticks % calculator_->ticksPerDay())), h, m, s, f,
                nullptr);
            hours = h;
            minutes = m;
            seconds = s;
            frames = f;
        }
        // Above 30 pictures a second the time stamp counts frame pairs (two
        // frame digits hold no more than 39), the second of a pair marked by
        // the field flag: the seconds' top bit at 59.94, the hours' at 50, as
        // in 30- and 25-frame time code.
        bool const pairs = metadata_->editRate.numerator > 30 * metadata_->editRate.denominator;
        TimeStamp::setHours(timeStamp_, hours);
        TimeStamp::setMinutes(timeStamp_, minutes);
        TimeStamp::setSeconds(timeStamp_, seconds);
        // Frame 37 at 50 a second becomes 18, with the flag set below because 37 is odd.
        TimeStamp::setFrames(timeStamp_, pairs ? frames / 2 : frames);
        if (pairs) {
            // This has to follow the setters' step: they leave the top bit as the unit before had
            // it, so it is written both ways here, to 1 for the second of a pair and to 0 for the
            // first.
            std::size_t const flagByte = isRate(metadata_->editRate, 50, 1) ? 4 : 2;
            timeStamp_[flagByte] =
                static_cast<unsigned char>((timeStamp_[flagByte] & 0x7F) | (frames % 2 != 0 ? 0x80 : 0));
        }
        if (log_) {
            for (std::size_t i = 1; i <= 4; ++i)
                assertion_check((timeStamp_[i] & 0x0F) <= 9, "valid decimal units");
            std::printf("%02u:%02u:%02u:%02u\n", hours, minutes, seconds, frames);
        }

        // The order matters: readPicture() sets the offset at which the picture starts, and
        // patchPicture() works from there. The sound must be read before the D-10 element is built
        // from it.
        readPicture(decodeTime);
        patchPicture();
        readSound(c);
        if (metadata_->essenceFormat == PaldEssenceFormat::D10) {
            MXFRational const& rate = metadata_->editRate;
            unsigned char sequence = 0;
            // At 29.97 the number runs 1 to 5 and names the place in the five-picture cycle, in
            // step with the `editUnit % 5` that picks the sample count. At 25 each unit has the
            // same length and the number stays 0.
            if (isRate(rate, 30000, 1001))
                sequence = static_cast<unsigned char>(c % 5 + 1);
            else if (!isRate(rate, 25, 1))
                assertion_fail("valid frame rate");
            std::vector<std::shared_ptr<VectorBuffer>> channels;
            // These copies are further references to the channel buffers. They are gone when this
            // block ends, before the next unit's readSound() checks for a single reference.
            for (SoundChannel const& channel : soundChannels_)
                channels.push_back(channel.buffer);
            // buildAES3Element() would take its sample count from the first channel and find none,
            // so the same layout is written here from samplesOf(). Byte 3 stays 0 as no channel is
            // valid, and each word holds just its channel number, 0 to 7 in turn.
            if (channels.empty()) {
                // No sound tracks: a silent element of this unit's length.
                d10SoundBuffer_->bytes.assign(4 + 32 * static_cast<std::size_t>(samplesOf(c)), 0);
                d10SoundBuffer_->bytes[0] = sequence;
                d10SoundBuffer_->bytes[1] = static_cast<unsigned char>(samplesOf(c) & 0xFF);
                d10SoundBuffer_->bytes[2] = static_cast<unsigned char>(samplesOf(c) >> 8);
                for (std::size_t w = 4; w < d10SoundBuffer_->bytes.size(); w += 4)
                    d10SoundBuffer_->bytes[w] = static_cast<unsigned char>(((w - 4) / 4) % 8);
            } else {
                buildAES3Element(d10SoundBuffer_->bytes, sequence, channels, bytesPerSample_);
            }
            d10SoundBuffer_->offset = 0;
        }

        // Moved on before the callback runs, so progress() reports the number of units finished
        // and can already fetch this one's data.
        counter_ = c + 1;
        if (callback_ != nullptr)
            callback_->progress(counter_, videoSampleCount_);
        return true;
    } catch (std::exception const& failure) {
        counter_ = -1;
        report(failure);
        throw;
    } catch (...) {
        // Something thrown that is not a std::exception has no text to report, but the source is
        // closed all the same.
        counter_ = -1;
        throw;
    }
}

void MovieSource::readPicture(std::int64_t decodeTime)
{
    // Someone still holding the last picture would have it overwritten beneath them, so a second
    // reference is an error here and not waited for.
    assertion_check(videoBuffer_.use_count() == 1, "primary essence buffer is available");
    ByteCount size = 0;
    // Asked first without a buffer, for the size alone; the second call below fetches the data.
    checkQuickTimeResult(GetMediaSample2(videoMedia_, nullptr, 0, &size, decodeTime, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, 1, nullptr, nullptr),
                         "GetMediaSample2() succeeded (video sample size)");
    // The size comes from the movie file: a claim past what its data file
    // holds is refused before the buffer grows.
    if (size > dataFileSize_)
        throw quicktime_failure("GetMediaSample2() succeeded (video sample size)", paramErr);
    std::vector<unsigned char>& bytes = videoBuffer_->bytes;
    bytes.resize(size);
    videoBuffer_->offset = 0;
    ByteCount got = 0;
    TimeValue64 sampleTime = 0;
    ItemCount count = 0;
    checkQuickTimeResult(GetMediaSample2(videoMedia_, bytes.data(), size, &got, decodeTime, &sampleTime, nullptr,
                                         nullptr, nullptr, nullptr, 1, &count, nullptr),
                         "GetMediaSample2() succeeded (video sample)");
    assertion_check(count == 1, "got expected number of samples (video)");
    assertion_check(got == size, "got expected size");
    // The toolbox returns the sample that covers the time asked for. That it starts exactly there
    // shows it is the picture that was meant.
    assertion_check(sampleTime == decodeTime, "got expected sample decode time");

    if (metadata_->essenceFormat == PaldEssenceFormat::D10) {
        // A sample that begins with an MPEG-2 start code is the frame itself
        // (writers that leave out the element header write it so): the
        // clip's element header is the writer's to add either way.
        if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1)
            return;
        // Otherwise one KLV item: a 16-byte key, a four-byte BER length, the
        // value.
        refuseUnless(bytes.size() >= 20 && bytes[16] == 0x83, "invalid BER length at start of D-10 frame", damagedD10);
        // The length is big-endian: 03 D0 90 is 250000, so the sample must hold at least 250020
        // bytes. Anything after the value is cut off, and the offset of 20 makes the buffer begin
        // at the picture itself.
        std::size_t const length = (std::size_t{bytes[17]} << 16) | (std::size_t{bytes[18]} << 8) | bytes[19];
        refuseUnless(length <= bytes.size() - 20, "invalid BER length at start of D-10 frame", damagedD10);
        bytes.resize(20 + length);
        videoBuffer_->offset = 20;
    }
}

void MovieSource::patchPicture()
{
    // Any other value means the pictures keep the flags they came with. MPEG HD pictures are left
    // as they are in every case, since neither branch below is for them.
    if (anamorphic_ != AnamorphicNo && anamorphic_ != AnamorphicYes)
        return;
    bool const anamorphic = anamorphic_ == AnamorphicYes;
    unsigned char* data = videoBuffer_->bytes.data() + videoBuffer_->offset;
    std::size_t const size = videoBuffer_->size();
    if (metadata_->essenceFormat == PaldEssenceFormat::D10) {
        assertion_check(size > 4, "valid MPEG-2 frame buffer");
        // The aspect ratio is in the sequence header, so a frame that does not begin with one is
        // left alone. It is the upper half of byte 7, where MPEG-2 has 2 for 4:3 and 3 for 16:9;
        // the lower half is the frame rate and is kept. 0x23 becomes 0x33.
        if (data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xB3) {
            assertion_check(size > 7, "valid MPEG-2 sequence_header");
            data[7] = static_cast<unsigned char>((data[7] & 0x0F) | ((anamorphic ? 3 : 2) << 4));
        }
    } else if (metadata_->essenceFormat == PaldEssenceFormat::DV) {
        // A DV frame is a row of sequences of 12000 bytes, each with its own copy of the flag, and
        // all of them are changed so that they agree. The offset never passes the size, so the
        // unsigned subtraction cannot wrap; a shorter rest at the end is not touched.
        for (std::size_t sequence = 0; size - sequence >= 12000; sequence += 12000) {
            unsigned char* const block = data + sequence;
            assertion_check(block[0] < 32, "valid DV Header Block");
            // The pack lies in a different place in even and odd sequences, told apart by the
            // lowest bit of the sequence number in the header. In blocks of 80 bytes, 248 is byte
            // 8 of block 3 and 453 is byte 53 of block 5. The next line makes sure that the pack
            // is really there.
            unsigned char* const pack = block + ((block[1] & 0x10) != 0 ? 248 : 453);
            assertion_check(pack[0] == 0x61, "valid DV VAUX Source Control Pack");
            // The code for a wide picture depends on the system named in the same pack: 2 for
            // system 0 and 7 for system 1. For other values the sequence is passed over. Only the
            // three lowest bits of the byte are replaced: 0xC8 becomes 0xCA for a wide picture of
            // system 0.
            unsigned const system = pack[3] & 0x03;
            unsigned mode = 0;
            if (system == 0)
                mode = anamorphic ? 2 : 0;
            else if (system == 1)
                mode = anamorphic ? 7 : 0;
            else
                continue;
            pack[2] = static_cast<unsigned char>((pack[2] & ~0x07) | mode);
        }
    }
}

void MovieSource::readSound(long long editUnit)
{
    // Without any channel there is nothing to size. A D-10 movie without sound takes this way, and
    // its silent element is made in nextEditUnit().
    long const n = soundChannels_.empty() && silentChannels_.empty() ? 0 : samplesOf(editUnit);
    long long const first = soundChannels_.empty() ? 0 : firstSampleOf(editUnit);
    std::size_t const bytesPerSample = bytesPerSample_;
    for (SoundChannel& channel : soundChannels_) {
        assertion_check(channel.buffer.use_count() == 1, "sound essence buffer is available");
        std::vector<unsigned char>& bytes = channel.buffer->bytes;
        // Filled with zeros before reading, not after: whatever the track does not supply is then
        // already silent, and zeros stay zeros when the bytes are swapped.
        bytes.assign(static_cast<std::size_t>(n) * bytesPerSample, 0);
        channel.buffer->offset = 0;
        // The samples of one unit may lie in more than one chunk: read until
        // all are there or the track has ended (its missing tail is silence).
        long done = 0;
        // If a unit of 1920 samples starts at 3840 and the first call returns 1000, the next asks
        // for 920 from 4840 and writes them behind the others.
        while (done < n) {
            ByteCount got = 0;
            TimeValue64 sampleTime = 0;
            ItemCount count = 0;
            std::size_t const at = static_cast<std::size_t>(done) * bytesPerSample;
            OSErr const status = GetMediaSample2(channel.media, bytes.data() + at, bytes.size() - at, &got,
                                                 first + done, &sampleTime, nullptr, nullptr, nullptr, nullptr,
                                                 static_cast<ItemCount>(n - done), &count, nullptr);
            // The track ends before this unit does. That is no failure: the loop stops and the
            // rest of the buffer keeps its zeros, as does the whole buffer for units that lie
            // entirely past the end.
            if (status == invalidTime) {
                if (log_)
                    std::printf("zero filling audio\n");
                break;
            }
            checkQuickTimeResult(status, "GetMediaSample2() succeeded (audio)");
            // At least one sample has to come back, or the loop would not move forward; more than
            // asked for would not match the space left in the buffer.
            assertion_check(count >= 1 && count <= static_cast<ItemCount>(n - done),
                            "got expected number of samples (audio)");
            assertion_check(got == count * bytesPerSample, "got expected size");
            assertion_check(sampleTime == first + done, "got expected sample decode time");
            done += static_cast<long>(count);
        }
        // Done once the whole unit is there, so that no sample is swapped twice. What follows, the
        // element writer and the getters, gets little-endian samples whatever the movie holds.
        if (!littleEndianSound_) {
            assertion_check(bytes.size() % bytesPerSample == 0, "got whole samples");
            if (bytesPerSample == 2)
                swapEnds<2>(bytes);
            else
                swapEnds<3>(bytes);
        }
    }
    for (std::shared_ptr<VectorBuffer> const& silent : silentChannels_) {
        // Made anew for each unit because the length may change from one to the next, as at 29.97
        // between 1602 and 1601 samples.
        silent->bytes.assign(static_cast<std::size_t>(n) * bytesPerSample, 0);
        silent->offset = 0;
    }
}
