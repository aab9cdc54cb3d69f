/*
 * Opens movie files for their duration, time scale and poster, and builds, queries and alters
 * movies through the QuickTime C calls. A file is opened on the calling thread first and, after
 * two particular errors, again on the main thread; the poster is drawn on the main thread in
 * either case and handed back as picture bytes. Frame arithmetic rests on the length of the first
 * video sample, and the channel switches rest on the count read from a track's audio layout. The
 * two functions that add a track take it out again when a later step fails.
 */
#include "ConverterLibrary/LumoMovieUtilities.h"

#include "ConverterLibrary/ApertureModes.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/MediaSamples.h"

#include "Foundation/Bundle.h"
#include "Foundation/RunLoop.h"

#include "QuickTime/CoreAudio.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/Properties.h"
#include "QuickTime/QuickDraw.h"
#include "QuickTime/Samples.h"
#include "QuickTime/TimeCode.h"
#include "QuickTime/WiredActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace QuickTime;

namespace {

// An open refused because the handler may not run on this thread.
constexpr OSErr componentNotThreadSafeErr = -2098;
// Picture files begin with a header that holds nothing for pictures.
constexpr std::size_t pictureFileHeaderSize = 512;
// What frame arithmetic takes when the first video sample says nothing
// usable.
constexpr TimeValue64 fallbackSampleDuration = 100;

// Track indexes start at 1. A movie without a track of the type gives null, which the callers test
// for and which ends the loop in RemoveTracksOfType.
QuickTime::Track firstTrackOfType(Movie movie, OSType mediaType)
{
    return GetMovieIndTrackType(movie, 1, mediaType, movieTrackMediaType);
}

Media firstVideoMedia(QTMovie const& movie)
{
    QuickTime::Track const track = firstTrackOfType(movie.quickTimeMovie(), VideoMediaType);
    return track != nullptr ? GetTrackMedia(track) : nullptr;
}

// A time's value in another time scale (truncated); none for a time without
// a scale.
std::optional<std::int64_t> valueInScale(QTTime time, TimeScale scale)
{
    if (time.timeScale <= 0 || (time.flags & kQTTimeIsIndefinite) != 0)
        return std::nullopt;
    if (time.timeScale == scale)
        return time.timeValue;
    // The product is made in 128 bits, since a 64-bit value times a 32-bit scale can pass 64 bits.
    // Dividing last keeps the precision: 100 at scale 12800 becomes 100 * 1000 / 12800 = 7 at
    // scale 1000, where dividing first would give 0.
    __int128 const value = static_cast<__int128>(time.timeValue) * scale / time.timeScale;
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// A property of the track in a buffer of the size the track gives for it.
OSStatus readTrackProperty(QuickTime::Track track, QTPropertyClass propertyClass, QTPropertyID propertyID,
                           std::vector<std::uint8_t>& value)
{
    // The size is asked for first because properties differ in length; an audio layout grows with
    // its channel descriptions. After a failure the buffer holds nothing usable, so callers look
    // at the status before the bytes.
    ByteCount size = 0;
    OSStatus status = QTGetTrackPropertyInfo(track, propertyClass, propertyID, nullptr, &size, nullptr);
    if (status != noErr)
        return status;
    value.assign(size, 0);
    return QTGetTrackProperty(track, propertyClass, propertyID, size, value.data(), nullptr);
}

// The three 32-bit words a Core Audio channel layout begins with. The tag decides whether the
// bitmap, the descriptions or the tag itself tells the channels.
struct LayoutHeader {
    UInt32 tag = 0;
    UInt32 bitmap = 0;
    UInt32 descriptions = 0;
};

std::optional<LayoutHeader> layoutHeader(std::vector<std::uint8_t> const& layout)
{
    // A shorter buffer is refused before the copies at offsets 0, 4 and 8 could read past its end.
    if (layout.size() < AudioChannelLayoutHeaderSize)
        return std::nullopt;
    LayoutHeader header;
    std::memcpy(&header.tag, layout.data(), 4);
    std::memcpy(&header.bitmap, layout.data() + 4, 4);
    std::memcpy(&header.descriptions, layout.data() + 8, 4);
    return header;
}

void setSoundTracksMetering(QTMovie const& movie, bool on)
{
    // The status of each call is dropped, so a track that refuses the property does not keep the
    // others from being set.
    Boolean const value = on ? 1 : 0;
    for (auto const& track : movie.tracksOfMediaType(StringFromOSType(SoundMediaType)))
        QTSetTrackProperty(track->quickTimeTrack(), kQTPropertyClass_Audio, kQTAudioPropertyID_VolumeMeteringEnabled,
                           sizeof value, &value);
}

// A movie over the file at the path, opened without asking anyone about
// its references; the open's status.
OSErr openMovieFile(std::string const& path, Movie* movie)
{
    std::shared_ptr<QTDataReference> const reference = QTDataReference::dataReferenceWithReferenceToFile(path);
    if (!reference)
        return couldNotResolveDataRef;
    return NewMovieFromDataRef(movie, static_cast<short>(newMovieDontAskUnresolvedDataRefs), nullptr,
                               reference->dataRef(), AliasDataHandlerSubType);
}

// The temporary folder of this process's environment.
std::string temporaryFolder()
{
    // An empty TMPDIR counts as unset; otherwise the file template would name a file in the root
    // folder.
    char const* const folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

} // namespace

// ---- poster grabber ------------------------------------------------------------

LumoMovieUtilitiesPicGrabber::LumoMovieUtilitiesPicGrabber(Movie movie) : movie_(movie)
{
    // The mode is set on the caller's movie before the poster is taken, and nothing here puts the
    // earlier mode back.
    Pald::UpdateApertureDimensionsAndSetMode(movie_, kQTApertureMode_ProductionAperture);
}

// Copies the poster behind a zeroed header, so the result has the form of a picture file. Without
// a movie or a poster data_ is left as it was, which getMoviePoster takes as no poster.
void LumoMovieUtilitiesPicGrabber::grabPicData()
{
    if (movie_ == nullptr)
        return;
    PicHandle const picture = GetMoviePosterPict(movie_);
    if (picture == nullptr)
        return;
    // The pointer leads into the picture's own handle, so the bytes have to be copied before
    // KillPicture frees it.
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(*reinterpret_cast<Handle>(picture));
    Foundation::Data data(pictureFileHeaderSize, 0);
    data.insert(data.end(), bytes, bytes + GetHandleSize(reinterpret_cast<Handle>(picture)));
    KillPicture(picture);
    data_ = std::move(data);
}

// ---- movie files ------------------------------------------------------------------

std::optional<MovieProperties> LumoMovieUtilities::getMovieProperties(std::string const& path)
{
    // A missing file gives no properties at all, while a file that exists but does not open gives
    // a record with its fields unset.
    if (!LumoExtensions::fileExists(path))
        return std::nullopt;
    MovieProperties properties;
    Movie movie = nullptr;
    OSErr const status = openMovieFile(path, &movie);
    if (status == noErr) {
        // The wrapper is made without ownership of the movie, which is disposed by hand below. The
        // poster has to be taken before that, while the movie still exists.
        QTMovie const wrapper(movie, false);
        properties.duration = wrapper.duration().timeValue;
        properties.timescale = GetMovieTimeScale(movie);
        properties.poster = getMoviePoster(movie);
        DisposeMovie(movie);
    } else if ((status == componentNotThreadSafeErr || status == fnfErr) && !Foundation::RunLoop::isMainThread()) {
        // The request lives on this stack and is captured by reference, so the call must have
        // finished before the properties are read. The repeated call runs on the main thread,
        // where the isMainThread test stops it from coming here again.
        MoviePropertiesRequest request{path, std::nullopt};
        Foundation::performOnMain([&request] { private_getMoviePropertiesMainThread(request); }, true);
        return request.properties;
    }
    return properties;
}

void LumoMovieUtilities::private_getMoviePropertiesMainThread(MoviePropertiesRequest& request)
{
    // The request keeps its empty properties when the file is gone by now, and the waiting caller
    // returns them as none.
    if (std::optional<MovieProperties> properties = getMovieProperties(request.path))
        request.properties = std::move(properties);
}

// The grabber fills its data on the main thread, and the rest runs on the calling thread. The
// picture passes between them as plain bytes, not as a handle.
std::optional<Image> LumoMovieUtilities::getMoviePoster(Movie movie)
{
    LumoMovieUtilitiesPicGrabber grabber(movie);
    Foundation::performOnMain([&grabber] { grabber.grabPicData(); }, true);
    std::optional<Foundation::Data> const& data = grabber.data();
    // Data of exactly the header's 512 bytes means a picture without content, so it counts as
    // none.
    if (!data || data->size() <= pictureFileHeaderSize)
        return std::nullopt;
    // The header belongs to the file form alone, so the handle is made from the bytes after it. It
    // is disposed whether or not an image comes out.
    Handle const picture = NewHandleWithBytes(data->data() + pictureFileHeaderSize,
                                              static_cast<Size>(data->size() - pictureFileHeaderSize));
    if (picture == nullptr)
        return std::nullopt;
    std::optional<Image> image = ImageOfPicture(reinterpret_cast<PicHandle>(picture));
    DisposeHandle(picture);
    return image;
}

std::int64_t LumoMovieUtilities::movieDuration(MovieProperties const& properties)
{
    return properties.duration.value_or(0);
}

// Gives 0 when the movie did not open, so a caller must test the scale before dividing a duration
// by it.
std::int64_t LumoMovieUtilities::movieTimescale(MovieProperties const& properties)
{
    return properties.timescale.value_or(0);
}

std::optional<Image> LumoMovieUtilities::moviePoster(MovieProperties const& properties)
{
    return properties.poster;
}

// ---- making and pointing movies ---------------------------------------------------

void LumoMovieUtilities::triggerMovieChangedWiredAction(Movie movie)
{
    if (movie == nullptr)
        return;
    QTAtomContainer actions = nullptr;
    if (QTNewAtomContainer(&actions) != noErr)
        return;
    // The container holds one action atom, and that atom holds a child naming the action. The
    // first insertion has to succeed, since it supplies the parent for the second.
    QTAtom action = 0;
    OSErr status = QTInsertChild(actions, kParentAtomIsContainer, kAction, 1, 0, 0, nullptr, &action);
    if (status == noErr) {
        // Atom data is big-endian, so the code is written high byte first whatever the machine's
        // order: a code of 0x1802 would become 00 00 18 02.
        std::uint8_t const which[4] = {static_cast<std::uint8_t>(kActionMovieChanged >> 24),
                                       static_cast<std::uint8_t>(kActionMovieChanged >> 16),
                                       static_cast<std::uint8_t>(kActionMovieChanged >> 8),
                                       static_cast<std::uint8_t>(kActionMovieChanged)};
        status = QTInsertChild(actions, action, kWhichAction, 1, 0, sizeof which, which, nullptr);
    }
    if (status != noErr) {
        Foundation::log("QTInsertChild: %d", status);
    } else if (ComponentResult const result = MovieExecuteWiredActions(movie, 0, actions); result != noErr) {
        Foundation::log("MovieExecuteWiredActions: %d", static_cast<int>(result));
    }
    // Reached after success and failure alike once the container exists, so neither an insertion
    // nor an execution error leaks it.
    if (OSErr const disposed = QTDisposeAtomContainer(actions); disposed != noErr)
        Foundation::log("QTDisposeAtomContainer: %d", disposed);
}

// Points the first data reference of each matching media at the given one; the samples themselves
// are not touched. A forTrackType of 0 matches all tracks.
void LumoMovieUtilities::setMovie(Movie movie, QTDataReference const& dataReferences, OSType forTrackType)
{
    OSType const type = LumoExtensions::stringToOSType(dataReferences.dataRefType());
    long const count = GetMovieTrackCount(movie);
    for (long index = 1; index <= count; ++index) {
        QuickTime::Track const track = GetMovieIndTrack(movie, index);
        Media const media = GetTrackMedia(track);
        OSType mediaType = 0;
        GetMediaHandlerDescription(media, &mediaType, nullptr, nullptr);
        if (forTrackType == 0 || mediaType == forTrackType)
            SetMediaDataRef(media, 1, dataReferences.dataRef(), type);
    }
}

std::shared_ptr<QTDataReference> LumoMovieUtilities::handleDataReference()
{
    // The reference owns the handle that holds the empty one; the empty one
    // is kept beside it and goes with it.
    struct Held {
        // Members are destroyed in reverse order, so the reference goes before the empty handle it
        // was made from.
        UniqueHandle<> empty{NewHandle(0)};
        std::shared_ptr<QTDataReference> reference;
    };
    auto held = std::make_shared<Held>();
    if (!held->empty)
        return nullptr;
    held->reference = QTDataReference::dataReferenceWithReferenceToHandle(held->empty.get());
    if (!held->reference)
        return nullptr;
    // The returned pointer shares ownership of Held while pointing at the reference inside it. The
    // empty handle thus lives as long as the last copy a caller keeps.
    return std::shared_ptr<QTDataReference>(held, held->reference.get());
}

// Gives a movie stored in a new temporary file, or null with the status in outError. The file
// stays in place on success, as the movie's storage.
Movie LumoMovieUtilities::quicktimeMovieFromTempFile(DataHandler* outDataHandler, OSErr* outError)
{
    // This value is what the caller sees when the file itself cannot be made, since no QuickTime
    // call has run by then.
    OSErr status = -1;
    auto const report = [&](Movie movie) {
        if (outError != nullptr)
            *outError = status;
        return movie;
    };
    // Cleared first, so that a return before the storage is created does not leave the caller with
    // a stale handler.
    if (outDataHandler != nullptr)
        *outDataHandler = nullptr;
    // The file is made here, new and the owner's alone, and only then named
    // to the data handler: a name that only seemed free could already be
    // someone's file or link by the time it was opened.
    std::string path = temporaryFolder() + "/LumoMovieXXXXXX";
    // mkostemp replaces the X characters in the path itself, so from here on path names the real
    // file. The descriptor is closed at once because the storage is opened by reference.
    int const file = ::mkostemp(path.data(), O_CLOEXEC);
    if (file < 0)
        return report(nullptr);
    ::close(file);
    Movie movie = nullptr;
    std::shared_ptr<QTDataReference> const reference = QTDataReference::dataReferenceWithReferenceToFile(path);
    status = reference ? CreateMovieStorage(reference->dataRef(), AliasDataHandlerSubType, fourCC("TVOD"),
                                            smSystemScript, 0, outDataHandler, &movie)
                       : OSErr{paramErr};
    // Without a movie nothing else would refer to the file, so it is removed before the error is
    // reported.
    if (status != noErr) {
        ::unlink(path.c_str());
        return report(nullptr);
    }
    return report(movie);
}

std::shared_ptr<QTMovie> LumoMovieUtilities::editableEmptyMovie()
{
    // Nothing writes the storage through its handler: it is closed at once.
    Movie const movie = quicktimeMovieFromTempFile(nullptr, nullptr);
    if (movie == nullptr)
        return nullptr;
    // The wrapper is asked to dispose the movie when it is done. If no wrapper comes back,
    // ownership is still here and the movie is disposed below.
    std::shared_ptr<QTMovie> wrapper = movieWithQuickTimeMovie(movie, true, false, nullptr);
    if (!wrapper) {
        DisposeMovie(movie);
        return nullptr;
    }
    wrapper->setEditable(true);
    return wrapper;
}

std::shared_ptr<QTMovie> LumoMovieUtilities::movieWithQuickTimeMovie(Movie movie, bool disposeWhenDone, bool active,
                                                                     Foundation::Error* error)
{
    return QTMovie::movieWithQuickTimeMovie(movie, disposeWhenDone, active, error);
}

// ---- of a movie --------------------------------------------------------------------

long LumoMovieUtilities::countTracksOfType(QTMovie const& movie, OSType mediaType)
{
    // Asks for track 1, 2 and so on of the type until one is missing; the last index found is the
    // count.
    long count = 0;
    while (GetMovieIndTrackType(movie.quickTimeMovie(), count + 1, mediaType, movieTrackMediaType) != nullptr)
        ++count;
    return count;
}

void LumoMovieUtilities::enableTrackVolumeMonitoring(QTMovie const& movie)
{
    setSoundTracksMetering(movie, true);
}

void LumoMovieUtilities::disableTrackVolumeMonitoring(QTMovie const& movie)
{
    setSoundTracksMetering(movie, false);
}

unsigned LumoMovieUtilities::deviceChannelCount(QTMovie const& movie)
{
    Movie const quickTimeMovie = movie.quickTimeMovie();
    if (quickTimeMovie == nullptr)
        return 0;
    ByteCount size = 0;
    if (QTGetMoviePropertyInfo(quickTimeMovie, kQTPropertyClass_Audio, kQTAudioPropertyID_DeviceChannelLayout,
                               nullptr, &size, nullptr)
        != noErr)
        return 0;
    std::vector<std::uint8_t> layout(size, 0);
    if (QTGetMovieProperty(quickTimeMovie, kQTPropertyClass_Audio, kQTAudioPropertyID_DeviceChannelLayout, size,
                           layout.data(), nullptr)
        != noErr)
        return 0;
    std::optional<LayoutHeader> const header = layoutHeader(layout);
    if (!header)
        return 0;
    // A tag carries its channel count in the low 16 bits, so 0x650002 means 2. Tag 0 means the
    // layout lists its channels, and the number of descriptions is taken instead.
    return header->tag != 0 ? header->tag & 0xFFFF : header->descriptions;
}

bool LumoMovieUtilities::active(QTMovie const& movie)
{
    return movie.quickTimeMovie() != nullptr && GetMovieActive(movie.quickTimeMovie()) != 0;
}

void LumoMovieUtilities::setActive(QTMovie const& movie, bool active)
{
    if (movie.quickTimeMovie() != nullptr)
        SetMovieActive(movie.quickTimeMovie(), active);
}

// Bit i of the bitmap switches channel i of the track. An empty bitmap mutes the track and leaves
// its layout alone; any other unmutes it and writes a new layout.
void LumoMovieUtilities::setEnabledChannels(QTMovie const& movie, std::uint32_t bitmap, QTTrack const& track)
{
    Boolean const mute = bitmap == 0 ? 1 : 0;
    QTSetTrackProperty(track.quickTimeTrack(), kQTPropertyClass_Audio, kQTAudioPropertyID_Mute, sizeof mute, &mute);
    if (bitmap == 0)
        return;
    // The zeroed buffer already has tag 0, which says that the descriptions tell the channels.
    // What remains is their number at offset 8 and a label for each.
    unsigned const channels = countAudioChannelsOnTrack(movie, track);
    std::vector<std::uint8_t> layout(AudioChannelLayoutSize(channels), 0);
    std::memcpy(layout.data() + 8, &channels, 4);
    for (unsigned i = 0; i < channels; ++i) {
        // Enabled channels go left for even and right for odd indexes. With 4 channels, bitmap
        // 0b0101 gives left, unused, left, unused. The test against 32 comes first because
        // shifting a 32-bit value that far is undefined.
        UInt32 const label = i < 32 && (bitmap >> i & 1u) != 0
                                 ? (i % 2 == 0 ? kAudioChannelLabel_Left : kAudioChannelLabel_Right)
                                 : kAudioChannelLabel_Unused;
        // A layout of i descriptions ends where description i begins, so its size is the offset of
        // that description, whose first field is the label.
        std::memcpy(layout.data() + AudioChannelLayoutSize(i), &label, 4);
    }
    UInt32 tag = 0;
    UInt32 tagSize = sizeof tag;
    // When Core Audio knows a standard tag for these labels, it goes into the first word;
    // otherwise the tag stays 0 and the descriptions stand.
    if (AudioFormatGetProperty(kAudioFormatProperty_TagForChannelLayout, static_cast<UInt32>(layout.size()),
                               layout.data(), &tagSize, &tag)
            == noErr
        && tagSize == sizeof tag)
        std::memcpy(layout.data(), &tag, 4);
    QTSetTrackProperty(track.quickTimeTrack(), kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, layout.size(),
                       layout.data());
}

// Applies the same bitmap to each sound track, with bit 0 meaning the first channel of every track
// rather than of the movie as a whole.
void LumoMovieUtilities::setEnabledAudioChannels(QTMovie const& movie, std::uint32_t bitmap)
{
    for (auto const& track : movie.tracksOfMediaType(StringFromOSType(SoundMediaType))) {
        unsigned const channels = countAudioChannelsOnTrack(movie, *track);
        // Bits beyond the track's channels are cleared: 6 channels give the mask 0x3F, so bitmap
        // 0xC0 becomes 0 and mutes the track. From 32 channels on the mask is written out, as a
        // shift by 32 is undefined. A track whose count could not be read gets mask 0 and is
        // muted.
        std::uint32_t const mask = channels >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << channels) - 1;
        setEnabledChannels(movie, bitmap & mask, *track);
    }
}

// Reads the count in the way the layout's tag calls for. A failed or too short read is logged and
// gives 0, which a caller cannot tell from a track without channels.
unsigned LumoMovieUtilities::countAudioChannelsOnTrack(QTMovie const&, QTTrack const& track)
{
    std::vector<std::uint8_t> layout;
    OSStatus status =
        readTrackProperty(track.quickTimeTrack(), kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, layout);
    std::optional<LayoutHeader> const header = status == noErr ? layoutHeader(layout) : std::nullopt;
    if (!header) {
        Foundation::log("LumoMovieUtilities error in -countAudioChannelsOnTrack: %d",
                        static_cast<int>(status != noErr ? status : kQTPropertyBadValueSizeErr));
        return 0;
    }
    if (header->tag == kAudioChannelLayoutTag_UseChannelDescriptions)
        return header->descriptions;
    if (header->tag == kAudioChannelLayoutTag_UseChannelBitmap)
        return static_cast<unsigned>(std::popcount(header->bitmap));
    // A standard tag holds the count in its low 16 bits: 0x650002 gives 2.
    return header->tag & 0xFFFF;
}

// The length of the first video sample, in the movie's time scale, stands for that of all frames.
// A movie without video samples, a failed read or an oversized length gives the fallback, which is
// not converted to any scale.
TimeValue64 LumoMovieUtilities::sampleDuration(QTMovie const& movie)
{
    Media const media = firstVideoMedia(movie);
    if (media == nullptr || GetMediaSampleCount(media) <= 0)
        return fallbackSampleDuration;
    TimeValue64 duration = 0;
    // With no buffer and a size of 0 no sample data is fetched; the call asks about one sample at
    // decode time 0 and takes its duration.
    OSErr const status = GetMediaSample2(media, nullptr, 0, nullptr, 0, nullptr, &duration, nullptr, nullptr, nullptr,
                                         1, nullptr, nullptr);
    if (status != noErr) {
        Foundation::log("GetMediaSample2 returned an error %d", status);
        return fallbackSampleDuration;
    }
    if (duration >= 65536) {
        Foundation::log("GetMediaSample2 returned unlikely sampleDuration %lld", static_cast<long long>(duration));
        return fallbackSampleDuration;
    }
    // Callers count in the movie's time; the sample's duration is in its
    // media's, which differs in movies other programs write (ffmpeg's video
    // media at 12800 in a movie at 1000).
    TimeScale const mediaScale = GetMediaTimeScale(media);
    TimeScale const movieScale = GetMovieTimeScale(movie.quickTimeMovie());
    // Half the divisor is added to round to the nearest unit: 1001 at 24000 in a movie at 1000
    // gives (1001000 + 12000) / 24000 = 42, where truncation would give 41. The limit of 65536
    // above also keeps the product well within 64 bits.
    if (mediaScale > 0 && movieScale > 0 && mediaScale != movieScale)
        duration = (duration * movieScale + mediaScale / 2) / mediaScale;
    return duration;
}

TimeValue64 LumoMovieUtilities::lastTimeValue(QTMovie const& movie)
{
    // The start of the last frame, provided that it lasts as long as the first: a movie of 1000
    // units with samples of 40 gives 960.
    return movie.duration().timeValue - sampleDuration(movie);
}

// The time must already be in the movie's scale, as its own timeScale is not looked at. Frames
// count from 0 and the division truncates: time 100 with samples of 40 is frame 2.
std::int64_t LumoMovieUtilities::frameForTime(QTMovie const& movie, QTTime time)
{
    TimeValue64 duration = sampleDuration(movie);
    // A very short sample can also round down to 0 in the conversion: 1 at 12800 in a movie at
    // 1000 gives (1000 + 6400) / 12800 = 0.
    if (duration <= 0) {
        // A first sample that lasts nothing would divide by zero.
        Foundation::log("GetMediaSample2 returned unlikely sampleDuration %lld", static_cast<long long>(duration));
        duration = fallbackSampleDuration;
    }
    return time.timeValue / duration;
}

std::int64_t LumoMovieUtilities::currentFrame(QTMovie const& movie)
{
    return frameForTime(movie, movie.currentTime());
}

long LumoMovieUtilities::frameCount(QTMovie const& movie)
{
    Media const media = firstVideoMedia(movie);
    // Counts the samples stored in the first video track's media, whatever part of them the
    // track's edits use.
    return media != nullptr ? GetMediaSampleCount(media) : 0;
}

void LumoMovieUtilities::setTimecodeTrackVisibility(QTMovie const& movie, bool visible)
{
    Movie const quickTimeMovie = movie.quickTimeMovie();
    QuickTime::Track const track = firstTrackOfType(quickTimeMovie, TimeCodeMediaType);
    Media const media = track != nullptr ? GetTrackMedia(track) : nullptr;
    MediaHandler const handler = media != nullptr ? GetMediaHandler(media) : nullptr;
    if (handler == nullptr)
        return;
    // Hiding clears the display flag and leaves the track's size and position, which the next
    // showing works out again.
    if (!visible) {
        TCSetTimeCodeFlags(handler, 0, tcdfShowTimeCode);
        return;
    }
    // The picture's bounds without the timecode track, which an earlier
    // showing put below the picture: showing it again then puts it where
    // the first showing did.
    SetTrackEnabled(track, false);
    Rect bounds;
    GetMovieNaturalBoundsRect(quickTimeMovie, &bounds);

    TCTextOptions options{};
    TCGetDisplayOptions(handler, &options);
    // A Pascal string: the first byte is the length, 0x11 for 17 characters. A new name needs a
    // new length, and one starting with a hex digit would be swallowed by the escape.
    static unsigned char const fontName[] = "\x11LucidaGrande-Bold";
    short font = 0;
    GetFNum(fontName, &font);
    options.txFont = font;
    options.txSize = 18;
    options.foreColor = RGBColor{0x5300, 0x5300, 0x5300};
    options.backColor = RGBColor{0xCA00, 0xD100, 0xAD00};
    TCSetDisplayOptions(handler, &options);

    // GetFontInfo measures the font of the current port, so the port must be given the same font,
    // face and size before the track's height is taken from it.
    TextFont(options.txFont);
    TextFace(options.txFace);
    TextSize(options.txSize);
    FontInfo info{};
    GetFontInfo(&info);
    SetTrackDimensions(track, IntToFixed(bounds.right - bounds.left), IntToFixed(info.ascent + info.descent));

    MatrixRecord matrix;
    GetTrackMatrix(track, &matrix);
    // This element is the vertical shift. It moves the text strip down by the picture's height, to
    // 486 for a picture 486 high, and leaves the other elements as they were.
    matrix.matrix[2][1] = IntToFixed(bounds.bottom - bounds.top);
    SetTrackMatrix(track, &matrix);
    SetTrackEnabled(track, true);
    TCSetTimeCodeFlags(handler, tcdfShowTimeCode, tcdfShowTimeCode);
}

bool LumoMovieUtilities::timeWithinVideoTrackRange(QTMovie const& movie, QTTime time)
{
    Movie const quickTimeMovie = movie.quickTimeMovie();
    // Track offsets and durations are in the movie's scale, so the time is brought there first. A
    // time that cannot be converted lies in no track.
    std::optional<std::int64_t> const at = valueInScale(time, GetMovieTimeScale(quickTimeMovie));
    if (!at)
        return false;
    // The start of a range belongs to it and the end does not. Lying within one video track is
    // enough.
    for (long index = 1; QuickTime::Track const track = GetMovieIndTrackType(quickTimeMovie, index, VideoMediaType,
                                                                    movieTrackMediaType);
         ++index)
        if (*at >= GetTrackOffset(track) && *at < GetTrackDuration(track))
            return true;
    return false;
}

std::optional<Image> LumoMovieUtilities::frameImageAtTimeWithSizeCheck(QTMovie const& movie, QTTime time)
{
    // The limit applies to both sides and is itself allowed: 1920 by 1080 passes, while a width of
    // 2048 gives no image.
    constexpr int largest = 2000;
    std::optional<Image> image = movie.frameImageAtTime(time);
    if (!image || image->width <= 0 || image->height <= 0 || image->width > largest || image->height > largest)
        return std::nullopt;
    return image;
}

void LumoMovieUtilities::setApertureDimensionsAndMode(QTMovie& movie, std::string const& mode)
{
    // The QuickTime movie takes the mode as a four-character code and the wrapper takes it as
    // text. Both are set from the same string so that they agree.
    Pald::UpdateApertureDimensionsAndSetMode(movie.quickTimeMovie(), LumoExtensions::stringToOSType(mode));
    movie.setApertureMode(mode);
}

void LumoMovieUtilities::setPlayHints(QTMovie const& movie, long hints, long mask)
{
    // The mask names the hint bits to change; those outside it keep their state.
    SetMoviePlayHints(movie.quickTimeMovie(), hints, mask);
}

void LumoMovieUtilities::removeTracksOfType(QTMovie const& movie, std::string const& mediaType)
{
    Lumo::RemoveTracksOfType(movie.quickTimeMovie(), LumoExtensions::stringToOSType(mediaType));
}

void LumoMovieUtilities::removeTimecodeTracks(QTMovie const& movie)
{
    removeTracksOfType(movie, StringFromOSType(TimeCodeMediaType));
}

void LumoMovieUtilities::conformVideoTrackDimensions(QTMovie const& movie)
{
    std::vector<std::shared_ptr<QTTrack>> const tracks =
        movie.tracksOfMediaType(StringFromOSType(VideoMediaType));
    // The comparison is strict, so the first of several equally tall tracks wins. If no track has
    // a height above 0, nothing is copied.
    std::shared_ptr<QTTrack> tallest;
    Fixed tallestHeight = 0;
    for (auto const& track : tracks) {
        Fixed width = 0;
        Fixed height = 0;
        GetTrackDimensions(track->quickTimeTrack(), &width, &height);
        if (height > tallestHeight) {
            tallest = track;
            tallestHeight = height;
        }
    }
    if (!tallest)
        return;
    // The tallest track is in the list too and gets its own values back, which changes nothing. A
    // size that cannot be read from it is skipped by copyTrackProperty.
    for (auto const& track : tracks)
        for (QTPropertyID const property :
             {kQTVisualPropertyID_ProductionApertureDimensions, kQTVisualPropertyID_CleanApertureDimensions,
              kQTVisualPropertyID_ClassicApertureDimensions, kQTVisualPropertyID_EncodedPixelsDimensions})
            copyTrackProperty(*track, property, kQTPropertyClass_Visual, *tallest);
}

void LumoMovieUtilities::setTrackDimensions(QTMovie const& movie, double width, double height)
{
    // Goes over all the movie's tracks, not just the video ones.
    for (auto const& track : movie.tracks())
        SetTrackDimensions(track->quickTimeTrack(), DoubleToFixed(width), DoubleToFixed(height));
}

// ---- of a track ---------------------------------------------------------------------

void LumoMovieUtilities::copyTrackProperty(QTTrack const& track, QTPropertyID propertyID,
                                           QTPropertyClass propertyClass, QTTrack const& fromTrack)
{
    // The destination comes first in the parameters and the source last. A source without the
    // property leaves the destination as it was, and no error is reported.
    std::vector<std::uint8_t> value;
    if (readTrackProperty(fromTrack.quickTimeTrack(), propertyClass, propertyID, value) != noErr)
        return;
    QTSetTrackProperty(track.quickTimeTrack(), propertyClass, propertyID, value.size(), value.data());
}

// ---- plain calls -----------------------------------------------------------------

namespace Lumo {

// Makes the track and then its media over the given data reference. On failure the movie is left
// without the new track and outTrack is not written.
OSErr addTrackToMovie(Movie movie, Fixed width, Fixed height, short volume, TimeScale mediaTimeScale,
                      OSType mediaType, QTDataReference const& dataReference, QuickTime::Track* outTrack)
{
    QuickTime::Track const track = NewMovieTrack(movie, width, height, volume);
    // The creating calls report through GetMoviesError, so it is read directly after each. A null
    // track without an error still has to fail, hence invalidTrack.
    if (OSErr const status = GetMoviesError(); status != noErr || track == nullptr)
        return status != noErr ? status : OSErr{invalidTrack};
    NewTrackMedia(track, mediaType, mediaTimeScale, dataReference.dataRef(),
                  LumoExtensions::stringToOSType(dataReference.dataRefType()));
    if (OSErr const status = GetMoviesError(); status != noErr) {
        DisposeMovieTrack(track);
        return status;
    }
    if (outTrack != nullptr)
        *outTrack = track;
    return noErr;
}

// Appends count samples of equal length to the media, then places that stretch at the end of the
// track. If placing is refused, the samples remain in the media unused.
OSErr addSamplesToTrack(QuickTime::Track track, std::uint8_t const* data, ByteCount size, SampleDescriptionHandle description,
                        TimeValue durationPerSample, long count)
{
    Media const media = GetTrackMedia(track);
    if (media == nullptr)
        return GetMoviesError();
    OSErr status = BeginMediaEdits(media);
    if (status != noErr)
        return status;
    TimeValue64 decodeTime = 0;
    status = AddMediaSample2(media, data, size, durationPerSample, 0, description,
                             count > 0 ? static_cast<ItemCount>(count) : 0, 0, &decodeTime);
    // The edit session is closed even when adding failed, and the earlier error is the one kept.
    OSErr const ended = EndMediaEdits(media);
    if (status == noErr)
        status = ended;
    if (status != noErr)
        return status;
    // The insertion takes 32-bit times, so both values are checked before they are narrowed. For
    // 100 samples of 1001 units the stretch covers 100100.
    std::int64_t const covered = std::int64_t{durationPerSample} * count;
    if (decodeTime > std::numeric_limits<TimeValue>::max())
        return invalidTime;
    if (covered < 0 || covered > std::numeric_limits<TimeValue>::max())
        return invalidDuration;
    // A start of -1 asks QuickTime to insert at the end of the track.
    return InsertMediaIntoTrack(track, -1, static_cast<TimeValue>(decodeTime), static_cast<TimeValue>(covered),
                                fixed1);
}

std::shared_ptr<QTDataReference> handleDataReference()
{
    return LumoMovieUtilities::handleDataReference();
}

void RemoveTracksOfType(Movie movie, OSType mediaType)
{
    // Takes the first match each time, because removing a track shifts the indexes of those after
    // it; a counting loop would skip neighbours.
    while (QuickTime::Track const track = firstTrackOfType(movie, mediaType))
        DisposeMovieTrack(track);
}

// Adds a track whose one sample is a whole composition file, shown for the given duration. A
// missing composition throws, while other failures return a status; in both cases the track is
// removed first. The media uses the movie's time scale, so the duration needs no conversion.
OSErr AddPlaceholderTrackToMovie(Movie movie, Fixed width, Fixed height, TimeValue duration,
                                 std::string const& compositionName, QTDataReference const& dataReference,
                                 QuickTime::Track* outTrack)
{
    QuickTime::Track track = nullptr;
    OSErr status = addTrackToMovie(movie, width, height, 0, GetMovieTimeScale(movie), kQTQuartzComposerMediaType,
                                   dataReference, &track);
    if (status != noErr)
        return status;
    std::string const path = Foundation::Bundle::main().pathForResource(compositionName, "qtz");
    std::shared_ptr<QTDataReference> const composition =
        path.empty() ? nullptr : QTDataReference::dataReferenceWithReferenceToFile(path);
    if (!composition) {
        DisposeMovieTrack(track);
        LumoExtensions::throwString("Could not load composition '" + compositionName + "'");
    }
    Media const media = GetTrackMedia(track);
    struct stat info {};
    short index = 0;
    // The file's size is needed for the sample below. The composition joins the media as a further
    // data reference, and index receives its number.
    status = ::stat(path.c_str(), &info) != 0 ? detail::statusOfErrno(errno)
                                              : AddMediaDataRef(media, &index, composition->dataRef(),
                                                                AliasDataHandlerSubType);
    if (status == noErr) {
        SetTrackDimensions(track, width, height);
        // QuickTime draws lower layer numbers in front, so a high one keeps the placeholder behind
        // tracks with lower numbers.
        SetTrackLayer(track, 100);
        status = GetMoviesError();
    }
    if (status == noErr) {
        UniqueHandle<SampleDescription> const description(
            reinterpret_cast<SampleDescriptionHandle>(NewHandleClear(sizeof(SampleDescription))));
        if (!description)
            status = MemError();
        else {
            (**description).descSize = sizeof(SampleDescription);
            (**description).dataRefIndex = index;
            // The sample is a reference from offset 0 over st_size bytes, so nothing is copied
            // into the movie. The description's dataRefIndex is what ties it to the composition
            // file instead of to the reference the media was made with.
            status = AddMediaSampleReference(media, 0, static_cast<unsigned long>(info.st_size), duration,
                                             description.get(), 1, 0, nullptr);
        }
    }
    // The media holds just the one sample, so its whole duration is placed at the track's start.
    if (status == noErr)
        status = InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1);
    if (status != noErr) {
        DisposeMovieTrack(track);
        return status;
    }
    if (outTrack != nullptr)
        *outTrack = track;
    return noErr;
}

} // namespace Lumo
