/*
 * Reads card clips frame by frame and converts them into QuickTime samples. The importer wraps a
 * file reader and gives out metadata, frame essence and index lookups; the random and sequential
 * readers both pull their frames through it. The converter chooses the codec from the metadata and
 * uses the lookups to widen a displayed range to the frames that must be decoded. The importer
 * keeps its frame buffers and inverse offset table between calls and drops them when its reader is
 * replaced. Wexo failures met while reading metadata, frames or frame parameters leave as
 * Foundation exceptions.
 */
#include "ConverterApplication/core/media/movies/LumoKlobImporter.h"

#include "ConverterLibrary/EssenceBytes.h"
#include "ConverterLibrary/MXFMedia.h"
#include "QuickTime/Movies.h"
#include "ConverterLibrary/ImageExtensions.h"
#include "ConverterLibrary/MovieFormats.h"
#include "ConverterLibrary/SoundDescriptions.h"
#include "Foundation/Exception.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "QuickTimeImportComponent/Dovin/LumoKlobWexoFileReader.h"
#include "WexoFile/WexoException.h"
#include "WexoFile/WexoFileClip.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace LumoKlobCodec {

std::uint32_t movieCodecForMetadata(Foundation::Dictionary const& metadata)
{
    namespace Md = PaldMXFUserMetadataAccessors;
    // Values below 0 or above the int range become 0 instead of being cut to some other number by
    // the cast.
    auto const number = [](Foundation::Value const& value) {
        long long const whole = value.integerValue();
        return whole < 0 || whole > std::numeric_limits<int>::max() ? 0 : static_cast<int>(whole);
    };
    bool const progressive = Md::progressive(metadata);
    int height = number(Md::displayHeight(metadata));
    // For interlaced clips metadataOf stores the height of one field, while the codec lookup is
    // given the full frame: 540 becomes 1080 again. The bound keeps the doubling from overflowing.
    if (!progressive && height <= std::numeric_limits<int>::max() / 2)
        height *= 2;
    return Klob::GetCodecForCharacteristics(number(Md::displayWidth(metadata)), height, number(Md::bitRate(metadata)),
                                            number(Md::editRateNumerator(metadata)),
                                            number(Md::editRateDenominator(metadata)), progressive);
}

} // namespace LumoKlobCodec

std::shared_ptr<PaldMXF> LumoKlobImporterFactory::standinImporterWithDuration(long long duration)
{
    return std::make_shared<LumoKlobStandinImporter>(duration);
}

std::shared_ptr<PaldMXF> LumoKlobImporterFactory::importerWithPath(std::string const& path)
{
    // An importer whose reader is null still answers: it has no metadata, a duration of 0 and no
    // frames.
    return std::make_shared<LumoKlobImporterImpl>(LumoKlobWexoFileReader::readerWithPath(path));
}

// --- the readers ------------------------------------------------------------------------

namespace {

using Foundation::Data;
using Foundation::Dictionary;
using Foundation::Value;

[[noreturn]] void klobImporterFailure(std::string const& reason)
{
    throw Foundation::Exception("exception", reason);
}

class LumoKlobRandomReader : public PaldMXFRandomReader {
public:
    // The reader shares ownership of the importer, so the importer lives at least as long as a
    // reader made from it. The delegate, by contrast, is a plain pointer that is not owned and
    // must outlive the reading.
    explicit LumoKlobRandomReader(std::shared_ptr<LumoKlobImporterImpl> importer) : importer_(std::move(importer)) {}

    void setDelegate(PaldMXFReaderDelegate* delegate) override { delegate_ = delegate; }
    PaldMXFReaderDelegate* delegate() const override { return delegate_; }
    // Returns false only when the delegate asks to stop. Running past the last frame ends the read
    // early and still counts as success, so callers may ask for more frames than there are.
    bool getEssenceStartingAtIndex(unsigned long long index, unsigned long long duration) override
    {
        for (unsigned long long n = 0; n < duration; ++n) {
            // Frame indexes are signed further down. Since n grows by one, this check also ends
            // the loop before index + n could wrap around.
            if (index + n > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                return true;
            std::optional<Dictionary> const essence = importer_->frameEssenceAtIndex(static_cast<long long>(index + n));
            if (!essence)
                return true;
            if (delegate_ != nullptr && !delegate_->editUnitDidEnd(*essence))
                return false;
        }
        return true;
    }
    std::optional<Dictionary> getEssenceAtIndex(unsigned long long index) override
    {
        if (index > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return importer_->frameEssenceAtIndex(static_cast<long long>(index));
    }

private:
    std::shared_ptr<LumoKlobImporterImpl> importer_;
    PaldMXFReaderDelegate* delegate_ = nullptr;
};

class LumoKlobSequentialReader : public PaldMXFSequentialReader {
public:
    explicit LumoKlobSequentialReader(std::shared_ptr<LumoKlobImporterImpl> importer) : random_(std::move(importer)) {}

    // Stays empty here; the metadata has to be asked of the importer itself.
    std::optional<Dictionary> const& userMetadata() const override { return none_; }
    void setDelegate(PaldMXFReaderDelegate* delegate) override { random_.setDelegate(delegate); }
    PaldMXFReaderDelegate* delegate() const override { return random_.delegate(); }
    bool checkSupported() override { return true; }
    PaldMXFMetadata readMetadata() override { return {}; }
    // The huge duration means "until there is no more": the random reader stops at the first index
    // without a frame, or when the delegate declines. The call blocks until then, and its result
    // is not passed on.
    void startReading() override { random_.getEssenceStartingAtIndex(0, std::numeric_limits<unsigned long long>::max()); }

private:
    LumoKlobRandomReader random_;
    std::optional<Dictionary> none_;
};

} // namespace

// --- the importer -------------------------------------------------------------------------

LumoKlobImporterImpl::LumoKlobImporterImpl(std::shared_ptr<LumoKlobWexoFileReader> reader) : reader_(std::move(reader))
{
}

LumoKlobImporterImpl::~LumoKlobImporterImpl() = default;

// Everything derived from the old clip must go with it, or the next lookup would use the previous
// card's offsets. Setting the same reader again keeps the cached state.
void LumoKlobImporterImpl::setReader(std::shared_ptr<LumoKlobWexoFileReader> reader)
{
    if (reader == reader_)
        return;
    reader_ = std::move(reader);
    video_.reset();
    audio_.clear();
    inverse_.clear();
    inverseMade_ = false;
}

std::optional<Dictionary> const& LumoKlobImporterImpl::userMetadata() const
{
    // The dictionary is rebuilt on each call into one member, so a reference from an earlier call
    // sees its content replaced. Clearing it first also leaves it empty if the rebuild throws.
    userMetadata_.reset();
    std::shared_ptr<nsWexoFile::WexoFileClip> const clip = reader_ ? reader_->wexoFile() : nullptr;
    if (!clip)
        return userMetadata_;
    try {
        userMetadata_ = metadataOf(*clip);
    } catch (nsWexoException::WexoException const& failure) {
        // A description the reader cannot take (a broken elementary stream
        // descriptor): the reader's own kind, as the engine reports its
        // failures.
        klobImporterFailure(failure.what());
    }
    return userMetadata_;
}

Dictionary LumoKlobImporterImpl::metadataOf(nsWexoFile::WexoFileClip const& clip)
{
    Dictionary md;
    MXFRational const rate = clip.EditRate();
    std::uint32_t const bitRate = clip.MaxBitRate();
    bool const progressive = clip.IsProgressive();
    unsigned const width = clip.VideoWidth();
    // Interlaced pictures are described by the height of one field, so 1080 lines are stored as
    // 540. movieCodecForMetadata relies on this and doubles the value back.
    unsigned const height = progressive ? clip.VideoHeight() : clip.VideoHeight() / 2;
    md["EssenceFormat"] = Value(2);
    md["ChannelCount"] = Value(clip.NumberOfChannels());
    // The reader hands every channel over as 16-bit samples, which the
    // engine's sound path asks the metadata for.
    md["QuantizationBits"] = Value(16);
    md["Duration"] = Value(static_cast<long long>(clip.DurationInFrames()));
    md["Origin"] = Value(static_cast<long long>(clip.OriginInFrames()));
    md["EditRateNumerator"] = Value(rate.numerator);
    md["EditRateDenominator"] = Value(rate.denominator);
    // A zero denominator gives a rate of 0.0 instead of a division by zero.
    md["EditRate"] = Value(rate.denominator != 0 ? double(rate.numerator) / double(rate.denominator) : 0.0);
    md["BitRate"] = Value(bitRate);
    // Main Profile at High Level for 35 Mb/s; High-1440 otherwise.
    md["ProfileAndLevel"] = Value(bitRate == 35000000 ? 0x44 : 0x46);
    md["IsProgressive"] = Value(progressive);
    md["IsDropFrame"] = Value(clip.IsDropFrame());
    md["PictureDescriptor"] = Value(Dictionary{{"DisplayWidth", Value(width)},
                                               {"DisplayHeight", Value(height)},
                                               {"StoredWidth", Value(width)},
                                               {"StoredHeight", Value(height)}});
    UMID const& umid = clip.Umid();
    std::size_t const length = umid.type() == UMID::Extended ? 64 : 32;
    std::vector<unsigned char> bytes(umid.bytes().begin(), umid.bytes().end());
    // The identifier has a fixed length by type, 64 bytes extended or 32 basic; shorter input is
    // filled up with zeros and longer input is cut.
    bytes.resize(length, 0);
    md["MaterialPackageUID"] = Value(Data(std::move(bytes)));
    return md;
}

long long LumoKlobImporterImpl::duration() const
{
    std::optional<Dictionary> const& md = userMetadata();
    return md ? PaldMXFUserMetadataAccessors::duration(*md).integerValue() : 0;
}

std::shared_ptr<PaldMXFSequentialReader> LumoKlobImporterImpl::createSequentialReader()
{
    // shared_from_this needs the importer to be owned by a shared_ptr already, as the factory
    // makes it; on a bare object it would throw.
    return std::make_shared<LumoKlobSequentialReader>(shared_from_this());
}

std::shared_ptr<PaldMXFRandomReader> LumoKlobImporterImpl::createRandomReader()
{
    return std::make_shared<LumoKlobRandomReader>(shared_from_this());
}

bool LumoKlobImporterImpl::frameExistsAtIndex(long long index)
{
    std::shared_ptr<nsWexoFile::WexoFileClip> const clip = reader_ ? reader_->wexoFile() : nullptr;
    // The sign is tested before the cast, since a negative index would otherwise turn into a huge
    // unsigned one.
    return clip && index >= 0 && static_cast<unsigned long long>(index) < clip->NumberOfFrames();
}

// Gives one stored frame as a dictionary, or nothing for an index outside the clip. The bytes are
// not copied: the dictionary's data objects share the buffers, which own() then checks on the next
// call.
std::optional<Dictionary> LumoKlobImporterImpl::frameEssenceAtIndex(long long index)
{
    if (!frameExistsAtIndex(index))
        return std::nullopt;
    std::shared_ptr<nsWexoFile::WexoFileClip> const clip = reader_->wexoFile();
    // A buffer whose bytes something still holds is left to it.
    auto const own = [](std::shared_ptr<nsWexoFile::WexoFileBuffer>& buffer) {
        if (!buffer || buffer.use_count() > 1)
            buffer = std::make_shared<nsWexoFile::WexoFileBuffer>();
    };
    own(video_);
    // One buffer per channel of the clip; new entries start null and are filled by own() just
    // below.
    audio_.resize(clip->NumberOfChannels());
    for (std::shared_ptr<nsWexoFile::WexoFileBuffer>& channel : audio_)
        own(channel);
    try {
        clip->GetFrameData(static_cast<unsigned>(index), PaldEssenceFormat::MPEGHD, video_, audio_);
    } catch (nsWexoException::WexoException const& failure) {
        // The reader's own kind, as the engine reports its failures.
        klobImporterFailure(failure.what());
    }
    auto const bytesOf = [](std::shared_ptr<nsWexoFile::WexoFileBuffer> const& buffer) {
        // The aliasing pointer makes the data object a co-owner of the buffer, which raises its
        // use count. While a caller still holds this frame, the next read therefore gets a new
        // buffer; once it is let go, the old one is reused.
        return Data(std::shared_ptr<void const>(buffer, buffer.get()), buffer->buffer.data(), buffer->buffer.size());
    };
    Dictionary essence;
    if (!video_->buffer.empty())
        essence["Picture"] = Value(bytesOf(video_));
    Foundation::Array sound;
    // Each channel keeps its place in the array, with empty data where it has no samples, so that
    // a position is still the channel number. An empty picture, in contrast, is left out of the
    // dictionary.
    for (std::shared_ptr<nsWexoFile::WexoFileBuffer> const& channel : audio_)
        sound.push_back(channel && !channel->buffer.empty() ? Value(bytesOf(channel)) : Value(Data()));
    essence["SoundChannels"] = Value(std::move(sound));
    return essence;
}

// --- the index table ------------------------------------------------------------------------

long long LumoKlobImporterImpl::countOfEditUnit()
{
    // The byte-level queries of the index table, this one and the five after it, always throw.
    // Only the inverse table and the two decode index lookups below are answered.
    klobImporterFailure("[LumoKlobImporter countOfEditUnit]");
}

std::int8_t LumoKlobImporterImpl::countOfElementPerEditUnit()
{
    klobImporterFailure("[LumoKlobImporter countOfElementPerEditUnit]");
}

long long LumoKlobImporterImpl::fileOffsetForEditUnit(long long, std::int8_t)
{
    klobImporterFailure("[LumoKlobImporter fileOffsetForEditUnit:element:]");
}

long long LumoKlobImporterImpl::byteCountForEditUnit(long long, std::int8_t)
{
    klobImporterFailure("[LumoKlobImporter byteCountForEditUnit:element:]");
}

std::uint8_t LumoKlobImporterImpl::flagsForEditUnit(long long)
{
    klobImporterFailure("[LumoKlobImporter flagsForEditUnit:]");
}

std::int8_t LumoKlobImporterImpl::displayOffsetForEditUnit(long long)
{
    klobImporterFailure("[LumoKlobImporter displayOffsetForEditUnit:]");
}

std::vector<std::int32_t> const& LumoKlobImporterImpl::inverseOffsetTable()
{
    // Made once per reader. Without a clip the empty table is returned but not marked as made, so
    // a later call tries again.
    if (inverseMade_)
        return inverse_;
    std::shared_ptr<nsWexoFile::WexoFileClip> const clip = reader_ ? reader_->wexoFile() : nullptr;
    if (!clip)
        return inverse_;
    inverse_ = inverseOffsetTable(clip->CompositionOffsets(), clip->SampleDuration(), clip->NumberOfFrames());
    inverseMade_ = true;
    return inverse_;
}

std::vector<std::int32_t> LumoKlobImporterImpl::inverseOffsetTable(std::vector<std::int32_t> const& offsets,
                                                                   std::int64_t sampleDuration, std::size_t frames)
{
    // Without offsets or a duration to count them in, every frame is shown
    // where it is stored.
    std::vector<std::int32_t> table(offsets.empty() ? frames : offsets.size(), 0);
    // With no duration to divide by, the zero-filled table goes back as it is, meaning no
    // reordering.
    if (sampleDuration <= 0)
        return table;
    auto const size = static_cast<std::int64_t>(offsets.size());
    for (std::int64_t i = 0; i < size; ++i) {
        // k is how many places later than stored a frame is shown. With a duration of 1001,
        // offsets 1001, 3003, 0, 0 give k = 0, 2, -1, -1, so the stored frames 0 to 3 are shown at
        // 0, 3, 1 and 2.
        std::int64_t const k = offsets[static_cast<std::size_t>(i)] / sampleDuration - 1;
        std::int64_t const display = i + k;
        if (display < 0 || display >= size)
            klobImporterFailure("storage to display index out of range");
        // Entered under the display position, the negated shift leads back to storage: the example
        // above yields 0, 1, 1, -2, and display 3 plus -2 is stored frame 1.
        table[static_cast<std::size_t>(display)] = static_cast<std::int32_t>(-k);
    }
    return table;
}

long long LumoKlobImporterImpl::prechargeDecodeIndexForDisplayIndex(long long displayIndex)
{
    std::vector<std::int32_t> const& table = inverseOffsetTable();
    // This also catches the empty table of an importer without a clip, so reader_ can be used
    // without a check afterwards.
    if (displayIndex < 0 || static_cast<unsigned long long>(displayIndex) >= table.size())
        klobImporterFailure("display index out of range");
    std::shared_ptr<nsWexoFile::WexoFileClip> const clip = reader_->wexoFile();
    // Sample numbers from 1, ascending.
    std::vector<std::int64_t> const& sync = clip->SyncSamples();
    long long const stored = displayIndex + table[static_cast<std::size_t>(displayIndex)];
    // Decoding begins at the second sync picture found going backwards, not the nearest. With sync
    // samples 1, 16 and 31, stored frame 35 meets index 30 first and then returns 15; stored frame
    // 20 meets only 15 and falls back to 0.
    int wanted = 2;
    // The start is held to the last frame of the clip, because the table is sized by the offsets
    // and these may number more than the frames. Frame 0 needs no test, being the answer when the
    // loop runs out.
    for (long long s = std::min<long long>(stored, static_cast<long long>(clip->NumberOfFrames()) - 1); s >= 1; --s) {
        nsFrameParameters::FrameParameters frame;
        try {
            clip->GetFrameParameters(static_cast<unsigned>(s), PaldEssenceFormat::MPEGHD, frame);
        } catch (nsWexoException::WexoException const& failure) {
            klobImporterFailure(failure.what());
        }
        // The sync list counts from 1 and s from 0, hence s + 1. A frame must both have picture
        // type 1 and be listed to count.
        if (frame.pictureType == 1 && std::ranges::binary_search(sync, s + 1) && --wanted == 0)
            return s;
    }
    return 0;
}

long long LumoKlobImporterImpl::overrunDecodeIndexForDisplayIndex(long long displayIndex)
{
    std::vector<std::int32_t> const& table = inverseOffsetTable();
    if (displayIndex < 0 || static_cast<unsigned long long>(displayIndex) >= table.size())
        klobImporterFailure("display index out of range");
    // Decoding must reach the frame itself where it is stored later than shown, and never ends
    // before the display position. With the table 0, 1, 1, -2, display 1 gives 2 and display 3
    // gives 3.
    return std::max(displayIndex, displayIndex + table[static_cast<std::size_t>(displayIndex)]);
}

// --- the converter ---------------------------------------------------------------------------

namespace {

template <class Record>
std::optional<std::vector<std::uint8_t>> klobRecordOrRaise(Record const* record)
{
    if (record == nullptr)
        throw Foundation::Exception("Unknown codec", "Unknown codec");
    return EssenceBytes::ofRecord(record);
}

} // namespace

std::uint32_t LumoKlobConverter::getMovieCodec()
{
    std::optional<Dictionary> const& md = userMetadata();
    // Without metadata the codec is 0, which then goes into the same lookups as a real one.
    return md ? LumoKlobCodec::movieCodecForMetadata(*md) : 0;
}

std::optional<std::vector<std::uint8_t>> LumoKlobConverter::cleanAperture()
{
    return klobRecordOrRaise(Klob::ClearApertureForCodec(getMovieCodec()));
}

std::optional<std::vector<std::uint8_t>> LumoKlobConverter::pixelAspectRatio()
{
    return klobRecordOrRaise(Klob::PixelAspectRatioForCodec(getMovieCodec()));
}

std::optional<std::vector<std::uint8_t>> LumoKlobConverter::fieldInfo()
{
    return klobRecordOrRaise(Klob::FieldInfoForCodec(getMovieCodec()));
}

std::optional<std::string> LumoKlobConverter::codecName()
{
    // An unknown codec gives no name here, whereas the three record lookups above raise an
    // exception for it.
    char const* const name = Klob::CodecNameForCodec(getMovieCodec());
    return name ? std::optional<std::string>(name) : std::nullopt;
}

UniqueHandle<QuickTime::SoundDescription> LumoKlobConverter::getSoundSampleDescription(Dictionary const*)
{
    // The description is the same for every frame, so the argument is ignored. It is made once and
    // kept as bytes, from which each call builds a handle of its own for the caller.
    if (klobSoundDescription_.empty()) {
        QuickTime::SoundDescriptionHandle made = nullptr;
        QuickTime::OSStatus const status = Klob::GetFullAudioDescription(48000, 2, 1, 16, &made);
        if (status != 0 || made == nullptr)
            throw Foundation::Exception("Converter exception", "GetFullAudioDescription");
        UniqueHandle<QuickTime::SoundDescription> owner(made);
        klobSoundDescription_ = EssenceBytes::ofHandle(reinterpret_cast<QuickTime::Handle>(made));
    }
    return EssenceBytes::soundDescription(klobSoundDescription_);
}

std::vector<SoundSample> LumoKlobConverter::convertEssenceToSoundSamplesAndDescriptions(Essence const& essence)
{
    std::vector<SoundSample> channels = MXFMPEGHDConverter::convertEssenceToSoundSamplesAndDescriptions(essence);
    for (SoundSample& channel : channels) {
        // A view of the same memory as shared, so the copy has to be complete before shared and
        // keep are cleared below.
        std::span<std::uint8_t const> const bytes = channel.shared;
        channel.sample.resize(bytes.size());
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Swaps the two bytes of each 16-bit sample: 12 34 becomes 34 12. The samples go into
            // a buffer of the channel's own, which leaves the importer's shared bytes untouched.
            channel.sample[i] = bytes[i + 1];
            channel.sample[i + 1] = bytes[i];
        }
        channel.shared = {};
        channel.keep = Data();
        channel.description = getSoundSampleDescription(&essence);
    }
    return channels;
}

std::vector<TimecodeSample> LumoKlobConverter::convertEssenceToTimecodesAndDescriptions(Essence const& essence)
{
    // The frame number is simply the count of calls, so this must be called once per frame and in
    // display order. With an origin of 2 the first call asks for frame 2, which the generator's
    // shift brings back to 0.
    ++framesConverted_;
    // The timecode track runs in display order from the clip's first shown
    // picture: a card's "Origin" is its pictures' reordering delay, no
    // precharge before that picture, so the shift the generator applies
    // for it is given back.
    if (std::shared_ptr<PaldMXFTimecode> const timecode =
            synthesisedTimecodeForFrame(framesConverted_ - 1 + static_cast<std::uint64_t>(origin()))) {
        Dictionary synthesised;
        PaldMXFEssenceMutators::setTimecodes(synthesised, {timecode});
        // The base class gets a dictionary holding nothing but the made timecode, so the essence's
        // own timecodes play no part. They are used only when none could be made.
        return MXFMPEGHDConverter::convertEssenceToTimecodesAndDescriptions(synthesised);
    }
    return MXFMPEGHDConverter::convertEssenceToTimecodesAndDescriptions(essence);
}

// Leaves a gap of the given number of frames in each output track, so that the parts after an
// absent one keep their position. Nothing happens without output media or for 0 frames.
void LumoKlobConverter::standInForPlaceholder(std::uint64_t frames)
{
    std::vector<std::shared_ptr<MXFMedia>> const output = outputMedia();
    if (output.empty() || frames == 0)
        return;
    // What the parts before wrote goes into the tracks first (the storage's
    // own session stays open: ending it would finish the file).
    for (std::shared_ptr<MXFMedia> const& media : output)
        media->endMediaEdits();
    auto const movieTime = static_cast<std::int64_t>(frames) * getMovieSampleDuration();
    for (std::shared_ptr<MXFMedia> const& media : output) {
        QuickTime::Media const current = media->media();
        QuickTime::Track const track = media->track();
        if (current == nullptr || track == nullptr)
            continue;
        QuickTime::TimeScale const movieScale = QuickTime::GetMovieTimeScale(QuickTime::GetTrackMovie(track));
        QuickTime::TimeScale const mediaScale = QuickTime::GetMediaTimeScale(current);
        if (movieScale <= 0 || mediaScale <= 0)
            continue;
        // InsertMediaIntoTrack takes the duration in the media's time scale, while movieTime is in
        // the movie's. For 50 frames of 1001 at a movie scale of 30000, a sound media at 48000
        // gets 50050 * 48000 / 30000 = 80080. Multiplying first keeps the division from losing
        // precision.
        std::int64_t const duration = movieTime * mediaScale / movieScale;
        if (duration <= 0 || duration > std::numeric_limits<QuickTime::TimeValue>::max())
            throw Foundation::Exception("Converter exception", "Stand-in too long");
        // The first -1 appends at the end of the track, and the second inserts an empty edit
        // instead of media samples.
        QuickTime::OSErr const status =
            QuickTime::InsertMediaIntoTrack(track, -1, -1, static_cast<QuickTime::TimeValue>(duration), QuickTime::fixed1);
        if (status != QuickTime::noErr)
            throw Foundation::Exception("Converter exception", "InsertMediaIntoTrack (stand-in)");
    }
    // Opened again for all media only after every gap is in place, so that the next part's samples
    // can be added.
    for (std::shared_ptr<MXFMedia> const& media : output)
        media->beginMediaEdits();
}

FrameRange LumoKlobConverter::displayToDecodeFrameRange(FrameRange display)
{
    // A card importer's display indexes count from the first picture shown
    // (its inverse table has the edit's shift in it already), so no origin
    // moves them; an end in a stand-in stays where it is.
    std::shared_ptr<PaldMXF> const first = importerForDisplayFrame(display.start);
    std::shared_ptr<PaldMXF> const last = importerForDisplayFrame(display.end);
    // If either end belongs to no importer, the base class maps the whole range, and the two
    // corrections below are not set here.
    if (!first || !last)
        return MXFMPEGHDConverter::displayToDecodeFrameRange(display);
    FrameRange decode = display;
    if (std::shared_ptr<PaldMXFIndexTable> const table = first->placeholder() ? nullptr : first->indexTable()) {
        std::int64_t const start = startDisplayFrameForImporter(first.get());
        // The index table counts from the start of its own part, so the part's start is taken off
        // for the lookup and added again. For a part starting at 100, display frame 135 is looked
        // up as 35; an answer of 15 becomes 115.
        decode.start = start + table->prechargeDecodeIndexForDisplayIndex(display.start - start);
    }
    if (std::shared_ptr<PaldMXFIndexTable> const table = last->placeholder() ? nullptr : last->indexTable()) {
        std::int64_t const start = startDisplayFrameForImporter(last.get());
        decode.end = start + table->overrunDecodeIndexForDisplayIndex(display.end - start);
    }
    // The corrections record how far the range grew at either end: display start 135 with decode
    // start 115 gives 20 extra frames in front. Both are 0 where the range did not move.
    insertStartFrameCorrection_ = static_cast<std::int32_t>(display.start - decode.start);
    durationCorrection_ = decode.end - display.end;
    return decode;
}

namespace {

std::shared_ptr<LumoConverter> klobConverterFor(std::optional<Dictionary> const& metadata,
                                                std::function<std::shared_ptr<LumoConverter>()> const& make)
{
    if (!metadata)
        return nullptr;
    Value const& format = Foundation::valueForKey(*metadata, "EssenceFormat");
    // A missing or null format is refused like a wrong one. The value 2 is what the importer's
    // metadataOf writes.
    if (format.integerValue() != 2 || format.isNull()) {
        Foundation::log("Unknown essence format: %d", static_cast<int>(format.integerValue()));
        return nullptr;
    }
    return make();
}

} // namespace

std::shared_ptr<LumoConverter> LumoKlobConverterFactory::createWithImporters(
    std::vector<std::shared_ptr<PaldMXF>> const& importers)
{
    std::optional<Dictionary> metadata;
    for (std::shared_ptr<PaldMXF> const& importer : importers)
        if (importer && !importer->placeholder()) {
            metadata = importer->userMetadata();
            break;
        }
    return klobConverterFor(metadata, [&] { return std::make_shared<LumoKlobConverter>(importers); });
}

std::shared_ptr<LumoConverter> LumoKlobConverterFactory::createWithMetadata(Dictionary metadata)
{
    return klobConverterFor(metadata, [&] { return std::make_shared<LumoKlobConverter>(metadata); });
}
