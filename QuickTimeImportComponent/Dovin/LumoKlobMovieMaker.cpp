/*
 * Builds a reference movie for a card clip: its sample tables point into the clip's own file, so
 * no picture or sound is copied. klobClipTables gathers the clip's sizes, offsets and flags into a
 * plain record, and addKlobReferenceTracks turns that record into a video track and, for 48 kHz
 * sound, a sound track. LumoKlobMovieMaker runs both from make() and then adds a timecode track if
 * the clip's XML yields one. A reader must be set before make(), and referenceMovie hands the
 * finished movie over.
 */
#include "QuickTimeImportComponent/Dovin/LumoKlobMovieMaker.h"

#include "QuickTimeImportComponent/Dovin/nsErrorChecking.h"

#include "ConverterLibrary/ImageExtensions.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoLtcChangeTable.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"
#include "ConverterLibrary/MediaSamples.h"
#include "ConverterLibrary/MovieFormats.h"
#include "ConverterLibrary/SoundDescriptions.h"
#include "Foundation/Exception.h"
#include "Foundation/UTF8.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/QuickTime.h"
#include "QuickTime/Samples.h"
#include "WexoFile/WexoException.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>

using namespace QuickTime;
using nsErrorChecking::ThrowIfFail;

namespace {

// 48000 is 0xBB80, held here in the upper 16 bits as an unsigned 16.16 value; a signed one could
// not hold it.
constexpr std::uint32_t rate48kHz = 0xBB800000;

// Closes what a failed build leaves open.
struct StorageCloser {
    // Null means nothing to close. The normal path clears this before it closes the storage
    // itself, so the storage is not closed twice.
    DataHandler handler = nullptr;
    ~StorageCloser()
    {
        if (handler != nullptr)
            CloseMovieStorage(handler);
    }
};
struct TableReleaser {
    // Cleared after the explicit release on the normal path, so the destructor acts just when a
    // step throws before that.
    QTMutableSampleTableRef table = nullptr;
    ~TableReleaser()
    {
        if (table != nullptr)
            QTSampleTableRelease(table);
    }
};

UniqueHandle<ImageDescription> imageSampleDescription(std::uint32_t codec, int codedWidth, int trackHeight)
{
    Handle const handle = NewHandleClear(sizeof(ImageDescription));
    ThrowIfFail(handle != nullptr, "imageSampleDescription - out of memory");
    // The handle has an owner from here on, so a throw from a later property call still frees it.
    UniqueHandle<ImageDescription> description(reinterpret_cast<ImageDescription**>(handle));
    // This refers straight into the handle's block. Setting a property can resize the handle and
    // move the block, so the plain fields are filled first and the reference is not used after
    // that.
    ImageDescription& record = **description;
    record.idSize = sizeof(ImageDescription);
    record.cType = codec;
    record.dataRefIndex = 1;
    record.vendor = fourCC("appl");
    record.temporalQuality = 512;
    record.spatialQuality = 512;
    record.width = static_cast<SInt16>(codedWidth);
    record.height = static_cast<SInt16>(trackHeight);
    // 72 dots per inch as a 16.16 value: 0x48 is 72.
    record.hRes = 0x00480000;
    record.vRes = 0x00480000;
    record.frameCount = 1;
    record.depth = 24;
    record.clutID = -1;
    // The properties are passed by address with their size, hence these 32-bit copies. Unlike the
    // record's 16-bit fields, they hold a larger size uncut.
    SInt32 const width = codedWidth;
    SInt32 const height = trackHeight;
    ThrowIfFail(static_cast<long>(ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                                                 kICMImageDescriptionPropertyID_EncodedWidth,
                                                                 sizeof width, &width)),
                "ICMImageDescriptionSetProperty (width)");
    ThrowIfFail(static_cast<long>(ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                                                 kICMImageDescriptionPropertyID_EncodedHeight,
                                                                 sizeof height, &height)),
                "ICMImageDescriptionSetProperty (height)");
    struct Extension {
        QTPropertyID property;
        void const* record;
        ByteCount size;
        char const* text;
    };
    Extension const extensions[] = {
        {kICMImageDescriptionPropertyID_CleanAperture, Klob::ClearApertureForCodec(codec), sizeof(Pald::CleanAperture),
         "ICMImageDescriptionSetProperty (clap)"},
        {kICMImageDescriptionPropertyID_PixelAspectRatio, Klob::PixelAspectRatioForCodec(codec),
         sizeof(Pald::PixelAspectRatio), "ICMImageDescriptionSetProperty (pasp)"},
        {kICMImageDescriptionPropertyID_NCLCColorInfo, Pald::ColorInfoForCodec(codec), sizeof(Pald::ColorInfo),
         "ICMImageDescriptionSetProperty (nclc)"},
        {kICMImageDescriptionPropertyID_FieldInfo, Klob::FieldInfoForCodec(codec), sizeof(Pald::FieldInfo),
         "ICMImageDescriptionSetProperty (fiel)"},
    };
    // A null record means the codec has no such extension, and the description is left without it.
    for (Extension const& extension : extensions)
        if (extension.record != nullptr)
            ThrowIfFail(static_cast<long>(ICMImageDescriptionSetProperty(description.get(),
                                                                         kQTPropertyClass_ImageDescription,
                                                                         extension.property, extension.size,
                                                                         extension.record)),
                        extension.text);
    return description;
}

// Samples per chunk of each of `chunks` chunks (from 0): the last run of
// the table that starts at or before it; 0 when none does. In one pass over
// the runs and one over the chunks: a look-up per chunk through every run
// took as long as chunks times runs, even for a well-formed table.
std::vector<std::uint32_t> samplesInChunks(std::vector<KlobClipTables::SampleRun> const& runs, std::size_t chunks)
{
    // Marks a chunk where no run starts. The largest size_t cannot be a real index into the runs.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    // The last run of the table that starts at each chunk.
    std::vector<std::size_t> startingAt(chunks, none);
    // Run numbers count chunks from 1, so a run at chunk 0 or past the last chunk is passed over.
    // When two runs name the same chunk, the later entry overwrites the earlier.
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (runs[i].firstChunk >= 1 && runs[i].firstChunk - 1 < chunks)
            startingAt[runs[i].firstChunk - 1] = i;
    std::vector<std::uint32_t> samples(chunks, 0);
    std::size_t latest = none;
    // With four chunks and the runs (1, 10) and (3, 4), the result is 10, 10, 4, 4. The index
    // comparison matters for an unsorted table: with the same runs listed as (3, 4), (1, 10), the
    // entry for chunk 1 comes later in the table, so it stays in force and all four chunks get 10.
    for (std::size_t k = 0; k < chunks; ++k) {
        if (startingAt[k] != none && (latest == none || startingAt[k] > latest))
            latest = startingAt[k];
        if (latest != none)
            samples[k] = runs[latest].samplesPerChunk;
    }
    return samples;
}

// Puts all of the media at the track's start, at normal rate. Empty media is left out without an
// error.
void insertWholeMedia(Track track, Media media)
{
    TimeValue64 const duration = GetMediaDisplayDuration(media);
    if (duration == 0)
        return;
    // Display offsets can move the first picture away from time 0, so the start is asked for and
    // not assumed.
    TimeValue64 const start = GetMediaDisplayStartTime(media);
    constexpr TimeValue64 largest = std::numeric_limits<TimeValue>::max();
    // InsertMediaIntoTrack takes 32-bit times, so the 64-bit values are checked before the casts
    // can cut them.
    ThrowIfFail(start >= std::numeric_limits<TimeValue>::min() && start <= largest && duration <= largest,
                "InsertMediaIntoTrack");
    ThrowIfFail(static_cast<long>(InsertMediaIntoTrack(track, 0, static_cast<TimeValue>(start),
                                                       static_cast<TimeValue>(duration), fixed1)),
                "InsertMediaIntoTrack");
}

} // namespace

// Turns a clip's composition offset into a display offset in the movie's own time units, by way of
// whole frames. The clip's sample duration must not be 0; addKlobReferenceTracks checks that
// before it calls.
std::int64_t klobDisplayOffset(std::int32_t compositionOffset, std::uint32_t clipSampleDuration,
                               std::int32_t sampleDuration)
{
    // The offset counts in whole clip frames (as an unsigned number).
    std::uint64_t const frames = static_cast<std::uint32_t>(compositionOffset) / clipSampleDuration;
    // The cast to signed comes before the subtraction, so frame 0 gives -1 and not a huge number.
    // With both durations at 1001, an offset of 2002 is 2 frames and gives 1001, while an offset
    // of 0 gives -1001.
    return (static_cast<std::int64_t>(frames) - 1) * sampleDuration;
}

// Tells whether the pictures are displaced by differing numbers of frames. Offsets are compared as
// whole frames: at a duration of 1001, 1001 and 1500 both count as 1 and do not differ, while 1001
// and 3003 do. An empty list gives false, and front() is then not reached.
bool klobReordered(std::vector<std::int32_t> const& compositionOffsets, std::uint32_t clipSampleDuration)
{
    auto const frames = [clipSampleDuration](std::int32_t offset) {
        return static_cast<std::uint32_t>(offset) / clipSampleDuration;
    };
    return std::any_of(compositionOffsets.begin(), compositionOffsets.end(), [&](std::int32_t offset) {
        return frames(offset) != frames(compositionOffsets.front());
    });
}

// Copies out what the tracks need, so addKlobReferenceTracks works from plain values and does not
// touch the clip.
KlobClipTables klobClipTables(nsWexoFile::WexoFileClip const& clip, std::string const& path)
{
    KlobClipTables tables;
    tables.path = path;
    MXFRational const rate = clip.EditRate();
    tables.editRateNumerator = rate.numerator;
    tables.editRateDenominator = rate.denominator;
    tables.progressive = clip.IsProgressive();
    tables.trackWidth = clip.TrackWidth();
    tables.trackHeight = clip.TrackHeight();
    tables.codedWidth = static_cast<int>(clip.VideoWidth());
    tables.maxBitRate = clip.MaxBitRate();
    tables.clipSampleDuration = clip.SampleDuration();
    std::size_t const samples = clip.VideoSampleSizes().size();
    tables.pictures.reserve(samples);
    // Stops at the smaller of the two counts. If that leaves fewer pictures than composition
    // offsets, addKlobReferenceTracks refuses the clip.
    for (std::size_t i = 0; i < samples && i < clip.NumberOfFrames(); ++i) {
        nsFrameParameters::FrameParameters frame;
        clip.GetFrameParameters(static_cast<unsigned>(i), PaldEssenceFormat::MPEGHD, frame);
        tables.pictures.push_back({frame.videoOffset, frame.videoSize, frame.flags});
    }
    tables.compositionOffsets = clip.CompositionOffsets();
    // Without a descriptor the sound stays unset and the movie gets pictures alone. Otherwise the
    // first audio track is taken, so the descriptor at the front and the index 0 below have to
    // mean the same track.
    if (!clip.AudioDescriptors().empty()) {
        nsWexoFile::AudioTrackDescriptor const& first = clip.AudioDescriptors().front();
        KlobClipTables::Sound sound;
        sound.sampleRate = first.sampleRate;
        sound.channels = first.channels;
        sound.bitsPerSample = first.bitsPerSample;
        sound.chunkOffsets = clip.AudioChunkOffsets(0);
        for (nsWexoFile::SampleToChunk const& run : clip.AudioSampleToChunks(0))
            sound.runs.push_back({run.firstChunk, run.samplesPerChunk});
        tables.sound = std::move(sound);
    }
    return tables;
}

// Creates the tracks on a storage in memory, adds the sample references, points the media at the
// clip's file, and at last writes the movie into the storage. The order matters: the written movie
// has to carry the final data references and edits. A failed step throws.
std::shared_ptr<QTDataReference> addKlobReferenceTracks(Movie movie, KlobClipTables const& tables)
{
    int const format = Pald::GetMovieFormatFromEditRate(tables.editRateNumerator, tables.editRateDenominator);
    // The zero duration is refused here because klobReordered and klobDisplayOffset divide by it.
    ThrowIfFail(format != 0 && tables.clipSampleDuration != 0, "Unknown Ombra Wexo movie format");
    // Picture i takes composition offset i further down, so lists of different length cannot be
    // paired. The log gives both counts, which the exception text does not.
    if (tables.pictures.size() != tables.compositionOffsets.size()) {
        Foundation::log("Composition offsets does not match number of samples: %d vs. %d",
                        static_cast<int>(tables.pictures.size()), static_cast<int>(tables.compositionOffsets.size()));
        ThrowIfFail(false, "video_samples.size() == video_offsets.size()");
    }
    std::shared_ptr<QTDataReference> const storage = Lumo::handleDataReference();
    ThrowIfFail(storage != nullptr, "handleDataReference");
    std::shared_ptr<QTDataReference> const fileRef = QTDataReference::dataReferenceWithReferenceToFile(tables.path);
    ThrowIfFail(fileRef != nullptr, "dataReferenceWithReferenceToFile");
    TimeScale const timeScale = Pald::GetTimescaleFromMovieFormat(format);
    int const sampleDuration = Pald::GetSampleDurationFromMovieFormat(format);

    // The rate has to match exactly. A clip without sound takes the same path as one at another
    // rate, including the log line.
    bool const withSound = tables.sound && tables.sound->sampleRate == rate48kHz;
    if (!withSound)
        Foundation::log("Audio is not 48KHz - ignoring");

    // This call returns no status, so its error is fetched at once, before another toolbox call
    // can replace it.
    SetMovieActive(movie, false);
    ThrowIfFail(static_cast<long>(GetMoviesError()), "SetMovieActive");
    SetMovieTimeScale(movie, timeScale);
    ThrowIfFail(static_cast<long>(GetMoviesError()), "SetMovieTimeScale");

    Track videoTrack = nullptr;
    Track soundTrack = nullptr;
    // Whole pixels as 16.16 values (a file's sizes wrap as the field does).
    auto const fixedOf = [](int pixels) { return static_cast<Fixed>(static_cast<std::uint32_t>(pixels) << 16); };
    // A width of 1920 goes in as 0x07800000. The media gets the movie's own time scale, so picture
    // durations mean the same in both.
    ThrowIfFail(static_cast<long>(Lumo::addTrackToMovie(movie, fixedOf(tables.trackWidth), fixedOf(tables.trackHeight),
                                                        0, timeScale, VideoMediaType, *storage, &videoTrack)),
                "addTrackToMovie");
    if (withSound)
        ThrowIfFail(static_cast<long>(
                        Lumo::addTrackToMovie(movie, 0, 0, 0x0100, 48000, SoundMediaType, *storage, &soundTrack)),
                    "addTrackToMovie");

    std::uint32_t const codec =
        Klob::GetCodecForCharacteristics(tables.codedWidth, tables.trackHeight, static_cast<int>(tables.maxBitRate),
                                         tables.editRateNumerator, tables.editRateDenominator, tables.progressive);
    // A codec of 0 means that nothing matches the clip's size, bit rate and frame rate, so no
    // description can be made.
    ThrowIfFail(codec != 0, "imageSampleDescription - unknown codec");
    UniqueHandle<ImageDescription> const image = imageSampleDescription(codec, tables.codedWidth, tables.trackHeight);

    // The sound as its track holds it: its own channels, 16-bit samples.
    unsigned const bytesPerSample = withSound ? (tables.sound->bitsPerSample + 7) / 8 : 0;
    UniqueHandle<SoundDescription> sound;
    if (withSound) {
        SoundDescriptionHandle made = nullptr;
        // Bits were rounded up to whole bytes: 16 gives 2 and 20 gives 3. Two channels of 2 bytes
        // make a frame of 4 bytes.
        Klob::GetFullAudioDescription(48000.0, tables.sound->channels * bytesPerSample, tables.sound->channels,
                                      bytesPerSample * 8, &made);
        // Takes ownership before the check, which also catches a call that left the handle null.
        sound.reset(made);
        ThrowIfFail(sound != nullptr, "soundSampleDescriptionStereo()");
    }

    Media const videoMedia = GetTrackMedia(videoTrack);
    Media const soundMedia = withSound ? GetTrackMedia(soundTrack) : nullptr;
    StorageCloser storageHandler;
    // Opened for writing as well, because the finished movie is stored here at the end.
    ThrowIfFail(static_cast<long>(OpenMovieStorage(storage->dataRef(),
                                                   LumoExtensions::stringToOSType(storage->dataRefType()),
                                                   kDataHCanRead | kDataHCanWrite, &storageHandler.handler)),
                "OpenMovieStorage");

    TableReleaser table;
    // The table uses the media's time scale, so sampleDuration and the display offsets go in
    // unconverted.
    ThrowIfFail(static_cast<long>(QTSampleTableCreateMutable(kCFAllocatorDefault, GetMediaTimeScale(videoMedia),
                                                             nullptr, &table.table)),
                "QTSampleTableCreateMutable");
    // Filled in by the next call; each sample reference below names its description by this ID.
    QTSampleDescriptionID descriptionID = 0;
    ThrowIfFail(static_cast<long>(QTSampleTableAddSampleDescription(
                    table.table, reinterpret_cast<SampleDescriptionHandle>(image.get()), 0, &descriptionID)),
                "QTSampleTableAddSampleDescription");
    // Less one frame would show the pictures of a clip without reordering a
    // frame before the media starts, which no track can insert.
    bool const reordered = klobReordered(tables.compositionOffsets, tables.clipSampleDuration);
    for (std::size_t i = 0; i < tables.pictures.size(); ++i) {
        KlobClipTables::Picture const& picture = tables.pictures[i];
        // Checked before the casts: a negative size would turn into a huge ByteCount, and an
        // offset above the signed maximum into a negative one.
        ThrowIfFail(picture.size >= 0 && picture.offset <= std::numeric_limits<SInt64>::max(),
                    "QTSampleTableAddSampleReferences");
        ThrowIfFail(static_cast<long>(QTSampleTableAddSampleReferences(
                        table.table, static_cast<SInt64>(picture.offset), static_cast<ByteCount>(picture.size),
                        sampleDuration,
                        reordered ? klobDisplayOffset(tables.compositionOffsets[i], tables.clipSampleDuration,
                                                      sampleDuration)
                                  : 0,
                        1,
                        picture.flags, descriptionID, nullptr)),
                    "QTSampleTableAddSampleReferences");
    }

    if (withSound) {
        // Widened before the multiplication, so neither this product nor the chunk size below is
        // worked out in 32 bits.
        std::uint64_t const frameBytes = std::uint64_t{tables.sound->channels} * bytesPerSample;
        std::vector<std::uint32_t> const perChunk =
            samplesInChunks(tables.sound->runs, tables.sound->chunkOffsets.size());
        for (std::size_t k = 0; k < tables.sound->chunkOffsets.size(); ++k) {
            std::uint32_t const n = perChunk[k];
            // A chunk that no run covers gets no reference and no silence in its place: the next
            // chunk's sound follows straight on.
            if (n == 0)
                continue;
            std::uint64_t const size = frameBytes * n;
            // The record holds the size in 32 bits, so a larger chunk is refused and not cut
            // short.
            ThrowIfFail(size <= std::numeric_limits<UInt32>::max() &&
                            tables.sound->chunkOffsets[k] <= std::numeric_limits<SInt64>::max(),
                        "AddMediaSampleReferences64");
            SampleReference64Record record;
            record.dataOffset = static_cast<SInt64>(tables.sound->chunkOffsets[k]);
            record.dataSize = static_cast<UInt32>(size);
            // One sample here is a frame across all channels. A chunk of 2002 samples at 4 bytes a
            // frame has a size of 8008 and lasts 2002 units.
            record.durationPerSample = 1;
            record.numberOfSamples = n;
            record.sampleFlags = 0;
            ThrowIfFail(static_cast<long>(AddMediaSampleReferences64(
                            soundMedia, reinterpret_cast<SampleDescriptionHandle>(sound.get()), 1, &record, nullptr)),
                        "AddMediaSampleReferences64");
        }
    }

    // Adds the whole table, counted from sample 1. The media then has the references, so the table
    // can be released right after.
    ThrowIfFail(static_cast<long>(AddSampleTableToMedia(videoMedia, table.table, 1,
                                                        QTSampleTableGetNumberOfSamples(table.table), nullptr)),
                "AddSampleTableToMedia");
    QTSampleTableRelease(table.table);
    table.table = nullptr;
    OSType const fileType = LumoExtensions::stringToOSType(fileRef->dataRefType());
    // Data reference 1 has meant the storage in memory until now. The offsets added above are
    // positions in the clip's file, so the reference has to be switched before the movie is
    // written, or a reader would look for the samples in the storage.
    ThrowIfFail(static_cast<long>(SetMediaDataRef(videoMedia, 1, fileRef->dataRef(), fileType)), "SetMediaDataRef");
    insertWholeMedia(videoTrack, videoMedia);
    if (withSound) {
        ThrowIfFail(static_cast<long>(SetMediaDataRef(soundMedia, 1, fileRef->dataRef(), fileType)),
                    "SetMediaDataRef");
        insertWholeMedia(soundTrack, soundMedia);
    }

    // Comes after the data references and the edits, since it writes the movie as it stands at
    // this moment.
    ThrowIfFail(static_cast<long>(UpdateMovieInStorage(movie, storageHandler.handler)), "UpdateMovieInStorage");
    DataHandler const handler = storageHandler.handler;
    // Cleared before the close, so that a close that reports an error is not repeated by the
    // destructor.
    storageHandler.handler = nullptr;
    ThrowIfFail(static_cast<long>(CloseMovieStorage(handler)), "CloseMovieStorage");
    return storage;
}

// ---- the maker ---------------------------------------------------------------------------

LumoKlobMovieMaker::LumoKlobMovieMaker() : ownMovie_(true) {}

LumoKlobMovieMaker::LumoKlobMovieMaker(Movie movie) : movie_(movie) {}

// Disposes of the movie just while ownMovie_ is set: make() sets it for a movie it created, and
// referenceMovie() clears it on handing the movie over.
LumoKlobMovieMaker::~LumoKlobMovieMaker()
{
    if (movie_ != nullptr && ownMovie_)
        DisposeMovie(movie_);
}

void LumoKlobMovieMaker::setReader(std::shared_ptr<LumoKlobWexoFileReader> reader)
{
    reader_ = std::move(reader);
}

void LumoKlobMovieMaker::make()
{
    // A second call after a success returns here; otherwise it would add the tracks to the same
    // movie again.
    if (done_)
        return;
    // Remembers whether the movie came from outside. movie_ itself stays unchanged until the build
    // has succeeded, so the destructor never sees a movie that a failure has already disposed of.
    Movie const target = movie_;
    Movie const movie = target != nullptr ? target : NewMovie(0);
    std::string failure;
    try {
        ThrowIfFail(movie != nullptr && reader_ != nullptr, "NewMovie");
        std::shared_ptr<nsWexoFile::WexoFileClip> const clip = reader_->wexoFile();
        ThrowIfFail(clip != nullptr, "wexoFile");
        addKlobReferenceTracks(movie, klobClipTables(*clip, reader_->path()));
        // May be null, in which case addTimecodeTrack returns at once and the movie simply has no
        // timecode.
        std::unique_ptr<Foundation::XMLDocument> const document = nonRealtimeXML(*clip);
        addTimecodeTrack(movie, document.get());
        done_ = true;
    } catch (nsWexoException::WexoException const& exception) {
        std::string_view text = exception.what();
        // The prefix is cut so that the message carries the cause alone: "Condition Failure- bad
        // size" ends as "Exception reading Ombra Wexo clip: bad size".
        constexpr std::string_view prefix = "Condition Failure- ";
        if (text.substr(0, prefix.size()) == prefix)
            text.remove_prefix(prefix.size());
        failure = "Exception reading Ombra Wexo clip: " + std::string(text);
    } catch (Foundation::Exception const&) {
        // These exceptions pass on unchanged. A movie created here is disposed of first, while one
        // given by the caller remains the caller's to deal with.
        if (target == nullptr && movie != nullptr)
            DisposeMovie(movie);
        throw;
    } catch (...) {
        failure = "Unknown exception reading Ombra Wexo clip";
    }
    // A handler above has set the text. Clean-up and the new exception come after the handlers, so
    // both kinds of failure share them.
    if (!failure.empty()) {
        if (target == nullptr && movie != nullptr)
            DisposeMovie(movie);
        LumoExtensions::throwString(failure);
    }
    SetMovieActive(movie, false);
    if (target == nullptr) {
        // The maker keeps the movie it made until referenceMovie hands it over.
        movie_ = movie;
        ownMovie_ = true;
    }
}

// Builds the movie if need be and gives it away. The maker then starts afresh: with movie_ null
// and done_ false, a further call creates a new movie from the same reader.
std::shared_ptr<QTMovie> LumoKlobMovieMaker::referenceMovie()
{
    make();
    std::shared_ptr<QTMovie> wrapper = LumoMovieUtilities::movieWithQuickTimeMovie(movie_, true, false, nullptr);
    // Forgotten only once the wrapper exists. If wrapping throws, the maker still holds the movie,
    // and its destructor disposes of one it owns.
    movie_ = nullptr;
    done_ = false;
    ownMovie_ = false;
    return wrapper;
}

std::unique_ptr<Foundation::XMLDocument> LumoKlobMovieMaker::nonRealtimeXML(nsWexoFile::WexoFileClip const& clip)
{
    return nonRealtimeXML(clip.NRT().xml);
}

// Yields null for bytes that are not UTF-8, for blank text and for text without the closing tag,
// so a clip without usable XML is not an error.
std::unique_ptr<Foundation::XMLDocument> LumoKlobMovieMaker::nonRealtimeXML(std::vector<unsigned char> const& xml)
{
    std::string_view text(reinterpret_cast<char const*>(xml.data()), xml.size());
    if (!Foundation::isUTF8(text))
        return nullptr;
    std::size_t const start = text.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string_view::npos)
        return nullptr;
    text.remove_prefix(start);
    constexpr std::string_view closing = "</NonRealTimeMeta>";
    std::size_t const end = text.find(closing);
    if (end == std::string_view::npos)
        return nullptr;
    // Parses up to and including the closing tag, so filler after it never reaches the parser. The
    // tag is 18 characters long: found at 500, it makes the first 518 bytes the document.
    return Foundation::XMLDocument::parse(text.substr(0, end + closing.size()));
}

// Timecode is optional: a missing document or an empty change table leaves the movie as it is.
void LumoKlobMovieMaker::addTimecodeTrack(Movie movie, Foundation::XMLDocument const* document)
{
    if (movie == nullptr || document == nullptr || reader_ == nullptr)
        return;
    // Read outside the try block below, so a failure here goes up to make() and fails the whole
    // build, unlike a failure to add the track.
    Foundation::Array const table = LumoLtcChangeTable::ltcChangeTableFromXML(*document);
    if (table.empty())
        return;
    MXFRational const rate = reader_->wexoFile()->EditRate();
    try {
        AddTimecodeTrackToMovieUsingLtcChanges(movie, table, rate.numerator, rate.denominator,
                                               static_cast<std::int64_t>(reader_->wexoFile()->NumberOfFrames()));
    } catch (...) {
        // The movie goes on without a timecode track.
    }
}

// ---- the factory -------------------------------------------------------------------------

std::shared_ptr<LumoKlobMovieMaker> LumoKlobMovieMakerFactory::movieMakerWithPath(std::string const& path,
                                                                                  Movie movie)
{
    // With a null movie, make() creates one of its own and owns it until referenceMovie() is
    // called.
    auto maker = std::make_shared<LumoKlobMovieMaker>(movie);
    maker->setReader(LumoKlobWexoFileReader::readerWithPath(path));
    return maker;
}

std::shared_ptr<LumoKlobMovieMaker> LumoKlobMovieMakerFactory::movieMakerWithPath(std::string const& path)
{
    return movieMakerWithPath(path, nullptr);
}
