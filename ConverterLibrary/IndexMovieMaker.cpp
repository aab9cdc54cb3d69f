/*
 * Builds a movie whose samples refer by offset and size to bytes inside an MXF file. A helper
 * opens the file, a converter chosen for it answers formats and time scales, and a sample table
 * read through that converter answers where each sample lies. The timecode, video and sound tracks
 * are then added in turn; for picture and sound, descriptors are queued from the table and drained
 * in batches into the media. Steps must run in that order, and several check it. Failures travel
 * as exceptions up to prepare and squirtMXFIntoMovie, which turn them into statuses. The toolkit
 * binding and virtual clip factory are shared by the whole process.
 */
#include "ConverterLibrary/IndexMovieMaker.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/GDProxyConverters.h"
#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoConverterFactory.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"
#include "ConverterLibrary/UTF16Text.h"

#include "Foundation/Exception.h"
#include "Foundation/InstallLayout.h"
#include "Foundation/SharedLibrary.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Samples.h"
#include "ZentSDK/API/ZentSDKException.h"
#include "ZentSDK/API/ZentStreamFactory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

using namespace QuickTime;

namespace {

// A null boundToolkit means that no toolkit is there. This table has static storage, so the
// pointer to it stays good whenever restoreToolkitClass puts it back.
PaldToolkitClass const linkedToolkit{&PaldObjCAPI::createWithFile, &LumoConverterFactory::refusalOfFile};
std::atomic<PaldToolkitClass const*> boundToolkit{&linkedToolkit};

// The disc library is opened when a virtual clip's stream is first asked
// for, not with the engine: it brings the XML parser and what that pulls in
// (its network and Unicode libraries, some thirty shared objects), whose
// loading, binding and set-up took about 15 ms of the start of every
// conversion, which reads no virtual clip. Its factory under its plain name,
// or why it could not be had.
struct DiscLibrary {
    decltype(&ZentStreamWithVirtualClip) streamWithVirtualClip = nullptr;
    std::string failure;
};

DiscLibrary const& discLibrary()
{
    // Initialised once, even when several threads arrive together. A failed opening is remembered
    // too: later calls get the same reason and do not try again.
    static DiscLibrary const library = [] {
        DiscLibrary opened;
        // It lies among the installation's libraries, beside the engine.
        std::string const path = Foundation::InstallLayout::librariesFolder() + "/" SKIFFA_DISC_LIBRARY;
        // The handle is not kept or closed: the function pointer taken from it is used for the
        // rest of the process, so the library has to stay loaded.
        if (void* const handle = Foundation::openSharedLibrary(path, opened.failure))
            opened.streamWithVirtualClip = reinterpret_cast<decltype(&ZentStreamWithVirtualClip)>(
                Foundation::sharedLibrarySymbol(handle, "ZentStreamWithVirtualClip", opened.failure));
        return opened;
    }();
    return library;
}

std::mutex virtualClipFactoryLock;
// Callers hold virtualClipFactoryLock while they touch the returned reference; the function itself
// takes no lock.
VirtualClipStreamFactory& virtualClipFactory()
{
    static VirtualClipStreamFactory factory;
    return factory;
}

// Being noreturn lets fileHelperForDataReference end in a call to it without a value to return.
[[noreturn]] void fail(OSErr status, std::string const& reason)
{
    Pald::throwMovieConversionException(status, reason);
}

// For broken preconditions: whatever the step, the status is paramErr (-50), and the step's name
// is the reason.
void check(bool condition, char const* step)
{
    if (!condition)
        fail(paramErr, step);
}

void checkStatus(OSStatus status, char const* step)
{
    if (status != noErr)
        fail(static_cast<OSErr>(status), step);
}

// Copies the bytes, so the result does not depend on the handle staying in place. A handle is a
// pointer to a pointer: both a null handle and one whose block is gone (null inside) give empty
// data. The length comes from the handle itself, as nothing in the block states it.
Foundation::Data bytesOf(QTDataReference const& reference)
{
    Handle const handle = reference.dataRef();
    if (handle == nullptr || *handle == nullptr)
        return {};
    auto const* const first = reinterpret_cast<std::uint8_t const*>(*handle);
    return Foundation::Data(first, first + GetHandleSize(handle));
}

// Sample tables are released however a batch ends.
struct SampleTableOwner {
    QTMutableSampleTableRef table = nullptr;
    ~SampleTableOwner()
    {
        if (table != nullptr)
            QTSampleTableRelease(table);
    }
};

} // namespace

// --- file access ------------------------------------------------------------------

std::optional<std::string> FileHelper::path()
{
    // Only a helper made from a reference has to resolve anything; one made from a path already
    // has path_ set. A reference of another type leaves the path empty, and supported() then
    // answers false.
    if (!path_ && dataReference_ && dataReferenceTypeFromQTDataReference(*dataReference_) == AliasDataHandlerSubType)
        path_ = LumoExtensions::resolveAlias(bytesOf(*dataReference_));
    return path_;
}

std::shared_ptr<QTDataReference> FileHelper::dataReference()
{
    // A reference handed in by the caller is returned as it came, so the movie's media refer to
    // the file just as the client did. Only a helper made from a path has one built, once.
    if (!dataReference_ && path_)
        dataReference_ = QTDataReference::dataReferenceWithReferenceToFile(*path_);
    return dataReference_;
}

std::shared_ptr<PaldMXF> FileHelper::mxf()
{
    // The toolkit is needed only for the first opening: once mxf_ is set it is returned even if
    // the binding has since been taken away. isOpen() and stop() go by mxf_ as well.
    PaldToolkitClass const* const toolkit = IndexMovieMaker::toolkitClass();
    if (!mxf_ && toolkit != nullptr)
        mxf_ = toolkit->createWithFile(path().value_or(std::string()));
    return mxf_;
}

bool FileHelper::supported()
{
    PaldToolkitClass const* const toolkit = IndexMovieMaker::toolkitClass();
    std::optional<std::string> const where = path();
    // refusalOfFile gives something when the file is refused and nothing when it is accepted,
    // hence the negation. The answer is not kept, so each call asks the toolkit again.
    return toolkit != nullptr && where && !toolkit->refusalOfFile(*where);
}

std::optional<std::string> VirtualFileHelper::path()
{
    if (!path_ && dataReference_ &&
        dataReferenceTypeFromQTDataReference(*dataReference_) == VirtualClipDataHandlerSubType) {
        Foundation::Data const bytes = bytesOf(*dataReference_);
        // Halving rounds down, so an odd last byte is dropped: 7 bytes give 3 units, and 6 bytes
        // are copied. Copying also avoids reading 16-bit units from byte data that may not be
        // aligned for them.
        std::u16string units(bytes.size() / 2, u'\0');
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        path_ = UTF16Text::toUTF8(units);
    }
    return path_;
}

std::shared_ptr<QTDataReference> VirtualFileHelper::dataReference()
{
    if (!dataReference_ && path_) {
        std::u16string const units = UTF16Text::fromUTF8(*path_);
        // Two bytes for each UTF-16 unit and no terminator, the layout path() reads back: "/a"
        // makes a handle of 4 bytes. The handle's size is thus the only record of the path's
        // length.
        Handle const handle = NewHandle(static_cast<Size>(units.size() * 2));
        // Nothing is cached on this way out, so a later call tries again. The maker's prepare
        // steps test for the null and raise.
        if (handle == nullptr)
            return nullptr;
        if (!units.empty())
            std::memcpy(*handle, units.data(), units.size() * 2);
        dataReference_ = std::make_shared<QTDataReference>(handle, "zENT");
    }
    return dataReference_;
}

std::shared_ptr<PaldMXF> VirtualFileHelper::mxf()
{
    // Goes to PaldObjCAPI directly and not through the toolkit binding, so replacing or removing
    // the toolkit does not affect virtual clips; their replaceable part is the stream factory.
    if (!mxf_)
        mxf_ = PaldObjCAPI::createWithStream(IndexMovieMaker::streamWithVirtualClip(path().value_or(std::string())));
    return mxf_;
}

// The reference holds its type as text, such as "zENT"; as a code it can be compared with the
// handler subtype constants and passed to AddMediaDataRef.
OSType dataReferenceTypeFromQTDataReference(QTDataReference const& dataReference)
{
    return LumoExtensions::stringToOSType(dataReference.dataRefType());
}

// --- the maker ----------------------------------------------------------------------

PaldToolkitClass const* IndexMovieMaker::toolkitClass()
{
    return boundToolkit.load();
}

// Only the pointer is stored. The table it points to must outlive its use here, until another is
// set or restoreToolkitClass is called.
void IndexMovieMaker::setToolkitClass(PaldToolkitClass const* toolkit)
{
    boundToolkit.store(toolkit);
}

void IndexMovieMaker::restoreToolkitClass()
{
    boundToolkit.store(&linkedToolkit);
}

void IndexMovieMaker::setVirtualClipStreamFactory(VirtualClipStreamFactory factory)
{
    std::lock_guard const lock(virtualClipFactoryLock);
    virtualClipFactory() = std::move(factory);
}

std::shared_ptr<PaldMXFStream> IndexMovieMaker::streamWithVirtualClip(std::string const& path)
{
    VirtualClipStreamFactory factory;
    {
        // The factory is copied under the lock and called after the lock is let go. A slow factory
        // then blocks nobody, one that itself sets a new factory does not deadlock on this
        // non-recursive mutex, and a replacement made meanwhile cannot destroy the one being run.
        std::lock_guard const lock(virtualClipFactoryLock);
        factory = virtualClipFactory();
    }
    if (factory)
        return factory(path);
    DiscLibrary const& library = discLibrary();
    if (library.streamWithVirtualClip == nullptr)
        throw Foundation::Exception(ZentSDKException::Name,
                                    "Exception creating stream for clip: the disc library is not available: " +
                                        library.failure);
    return library.streamWithVirtualClip(path);
}

std::optional<std::string> IndexMovieMaker::refusalOfFile(std::string const& path)
{
    PaldToolkitClass const* const toolkit = toolkitClass();
    // An empty answer means that the file is accepted, so a missing toolkit has to be answered
    // with a reason.
    if (toolkit == nullptr)
        return "No toolkit to open the file with";
    return toolkit->refusalOfFile(path);
}

IndexMovieMaker::IndexMovieMaker() = default;

IndexMovieMaker::IndexMovieMaker(std::shared_ptr<FileHelper> file, Movie movie) : file_(std::move(file)), movie_(movie)
{
}

IndexMovieMaker::~IndexMovieMaker() = default;

// Opens nothing yet: the path is only stored, and the file is first touched in loadFile. A bad
// path therefore shows up as a status from prepare, not here.
std::shared_ptr<IndexMovieMaker> IndexMovieMaker::withFilePath(std::string const& path, Movie movie)
{
    return std::make_shared<IndexMovieMaker>(std::make_shared<FileHelper>(path), movie);
}

std::shared_ptr<IndexMovieMaker> IndexMovieMaker::withVirtualPath(std::string const& path, Movie movie)
{
    return std::make_shared<IndexMovieMaker>(std::make_shared<VirtualFileHelper>(path), movie);
}

std::shared_ptr<IndexMovieMaker> IndexMovieMaker::withDataReference(std::shared_ptr<QTDataReference> dataReference,
                                                                    Movie movie)
{
    return std::make_shared<IndexMovieMaker>(fileHelperForDataReference(std::move(dataReference)), movie);
}

std::shared_ptr<FileHelper> IndexMovieMaker::fileHelperForDataReference(std::shared_ptr<QTDataReference> dataReference)
{
    check(dataReference != nullptr, "Unsupported data reference (null)");
    // The type is read before the reference is moved into a helper. Each move sits in a branch
    // that returns, so the reference is still whole for the message at the end.
    OSType const type = dataReferenceTypeFromQTDataReference(*dataReference);
    if (type == AliasDataHandlerSubType)
        return std::make_shared<FileHelper>(std::move(dataReference));
    if (type == VirtualClipDataHandlerSubType)
        return std::make_shared<VirtualFileHelper>(std::move(dataReference));
    fail(paramErr, "Unsupported data reference " + dataReference->dataRefType());
}

// Rethrows the failure to sort it by type. A Foundation exception gives the "status" in its user
// info, or -19 if it has none; anything else, such as a failed allocation, gives -19.
int IndexMovieMaker::statusOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (Foundation::Exception const& e) {
        Foundation::Value const& status = Foundation::valueForKey(e.userInfo(), "status");
        return status.isNull() ? -19 : static_cast<int>(status.integerValue());
    } catch (...) {
        return -19;
    }
}

int IndexMovieMaker::prepare()
{
    try {
        // Checked inside the try, so a missing movie comes back as a status like other failures.
        // prepareInternal is virtual: a derived maker can change the steps and keep this
        // translation of exceptions.
        check(movie_ != nullptr, "prepare");
        prepareInternal();
        return 0;
    } catch (...) {
        return statusOf(std::current_exception());
    }
}

void IndexMovieMaker::prepareInternal()
{
    // loadFile makes the converter that readIndex needs. loadFile also insists that neither
    // converter nor table exists yet, so a maker is prepared once: after a success, or a failure
    // in readIndex, another prepare fails.
    loadFile();
    readIndex();
}

int IndexMovieMaker::squirtMXFIntoMovie()
{
    try {
        check(movie_ != nullptr && converter_ != nullptr, "squirtMXFIntoMovie");
        // Tested before a track is touched, so a file with an empty index leaves the movie's
        // tracks as they were.
        if (!sampleTable_ || sampleTable_->indexCount() <= 0)
            fail(-19, "processIndexTable: empty index table");
        addTimecodeTrack();
        prepareVideoMedia();
        processIndexTableForVideo();
        // Each pass takes at least one and at most 20000 samples off the queue, so the loop ends:
        // 45000 samples go in as batches of 20000, 20000 and 5000.
        while (!videoSamples_.empty())
            addVideoSamplesToMedia();
        closeVideoMedia();
        if (wantAudio_) {
            prepareAudioMedia();
            processIndexTableForAudio();
            while (anyAudioSamplesRemaining())
                addAudioSamplesToMedia();
            closeAudioMedia();
        }
        return 0;
    } catch (...) {
        return statusOf(std::current_exception());
    }
}

void IndexMovieMaker::stop()
{
    // isOpen() is asked first because mxf() would otherwise open the file just to stop it.
    if (file_ && file_->isOpen())
        if (std::shared_ptr<PaldMXFStream> const stream = file_->mxf()->stream())
            stream->kill();
}

void IndexMovieMaker::loadFile()
{
    check(!sampleTable_ && !converter_ && file_ != nullptr, "loadFile");
    // Asked before mxf(), so that a refused file is not opened. Virtual clips always pass here,
    // and trouble with them comes out of mxf() instead.
    check(file_->supported(), "Not a supported MXF file.");
    std::shared_ptr<PaldMXF> const mxf = file_->mxf();
    check(mxf != nullptr, "Not a supported MXF file.");
    std::optional<Foundation::Dictionary> const& metadata = mxf->userMetadata();
    // The proxy's converter is made here and not by the factory. A clip without user metadata does
    // not count as a proxy and goes to the factory.
    bool const proxy = metadata && Foundation::valueForKey(*metadata, "EssenceFormat").integerValue() == 3;
    if (proxy)
        converter_ = std::make_shared<MXFGDProxyConverter>(LumoConverter::Importers{mxf});
    else
        converter_ = LumoConverterFactory::createWithImporters({mxf});
    check(converter_ != nullptr, "Unsupported codec");
    // Having a converter is not enough: it may still refuse the clip's particular format, and then
    // its own words become the reason.
    if (std::optional<std::string> const refusal = converter_->formatRefusal())
        fail(paramErr, *refusal);
    // A null movie is allowed here, though prepare rejects it, so a caller of this step alone can
    // load a file just to look at it. The scale is set before tracks are added, as their media are
    // made with the same one.
    if (movie_ != nullptr)
        SetMovieTimeScale(movie_, converter_->getMovieTimescale());
}

void IndexMovieMaker::readIndex()
{
    check(!sampleTable_ && converter_ != nullptr, "readIndex");
    // Assigned only when the whole read succeeds; a read that raises, for instance after stop(),
    // leaves sampleTable_ null.
    sampleTable_ = LumoSampleTable::sampleTableWithConverter(*converter_);
}

void IndexMovieMaker::addTimecodeTrack()
{
    std::optional<Foundation::Dictionary> const& metadata = converter_->userMetadata();
    // No metadata, or no edit rate below, means no timecode track and is not an error. Timecode
    // tracks the movie already has are then left alone, since removing them comes after both
    // tests.
    if (!metadata)
        return;
    Foundation::Value const& numerator = Foundation::valueForKey(*metadata, "EditRateNumerator");
    Foundation::Value const& denominator = Foundation::valueForKey(*metadata, "EditRateDenominator");
    if (numerator.isNull() || denominator.isNull())
        return;
    Lumo::RemoveTracksOfType(movie_, TimeCodeMediaType);
    PaldLtcChanges table;
    // Clips without this metadata, or with no changes in it, leave the table empty and take the
    // continuous branch below.
    if (std::shared_ptr<PaldNRTMetadata> const nrt = file_->mxf()->nrtMetadata())
        table = nrt->ltcChanges();
    auto const num = static_cast<int>(numerator.integerValue());
    auto const den = static_cast<int>(denominator.integerValue());
    if (!table.empty())
        // The index's edit units bound the table's runs (a movie is made
        // from an index; without one read, nothing does).
        AddTimecodeTrackToMovieUsingLtcChanges(movie_, std::move(table), num, den, sampleTable_ ? sampleTable_->indexCount() : -1);
    else {
        // As long as the pictures the index gives, where it gives fewer than
        // the clip's duration (a cut file).
        std::int64_t duration = Foundation::valueForKey(*metadata, "Duration").integerValue();
        // With a Duration of 1500 and 1200 index entries the track covers 1200; with 1600 entries
        // it stays at 1500.
        if (sampleTable_ && sampleTable_->indexCount() >= 0)
            duration = std::min(duration, sampleTable_->indexCount());
        AddTimecodeTrackToMovieAssumingContinuousTimecode(
            movie_, Foundation::valueForKey(*metadata, "StartTimecode").integerValue(),
            Foundation::valueForKey(*metadata, "IsDropFrame").boolValue(), duration, num, den);
    }
}

void IndexMovieMaker::prepareVideoMedia()
{
    MatrixRecord identity;
    SetIdentityMatrix(&identity);
    SetMovieMatrix(movie_, &identity);
    // Track sizes are 16.16 fixed point: a width of 1920 becomes 0x07800000. The last argument is
    // the volume, zero as this track has no sound.
    videoTrack_ = NewMovieTrack(movie_, IntToFixed(converter_->getMovieDisplayWidth()),
                                IntToFixed(converter_->getMovieDisplayHeight()), 0);
    if (videoTrack_ == nullptr)
        fail(GetMoviesError(), "NewMovieTrack");
    SetTrackLayer(videoTrack_, 0);
    // The media gets the movie's time scale, which the sample tables also use, so sample durations
    // need no conversion between them.
    videoMedia_ = NewTrackMedia(videoTrack_, VideoMediaType, converter_->getMovieTimescale(), nullptr, 0);
    if (videoMedia_ == nullptr)
        fail(GetMoviesError(), "NewTrackMedia");
    std::shared_ptr<QTDataReference> const reference = file_->dataReference();
    check(reference != nullptr, "AddMediaDataRef");
    short index = 0;
    checkStatus(AddMediaDataRef(videoMedia_, &index, reference->dataRef(),
                                dataReferenceTypeFromQTDataReference(*reference)),
                "AddMediaDataRef");
    // Kept for the sample descriptions made later: a sample finds its file through the
    // dataRefIndex in its description.
    videoDataRefIndex_ = index;
    videoSamples_.clear();
}

void IndexMovieMaker::prepareAudioMedia()
{
    if (!wantAudio_)
        return;
    check(converter_ != nullptr && file_ != nullptr, "prepareAudioMedia");
    std::shared_ptr<QTDataReference> const reference = file_->dataReference();
    check(reference != nullptr, "prepareAudioMedia");
    int const tracks = IndexMovieMakerUtils::getMovieAudioTrackCount(*converter_);
    for (int k = 0; k < tracks; ++k) {
        IndexMovieSoundTrack record;
        record.sequenceGenerator = IndexMovieMakerUtils::sequenceGenerator(*converter_);
        record.bytesPerSoundSample = IndexMovieMakerUtils::bytesPerSoundSample(*converter_);
        // No width or height, and 0x100 is full volume (1.0 in 8.8 fixed point).
        record.track = NewMovieTrack(movie_, 0, 0, 0x100);
        if (record.track == nullptr)
            fail(GetMoviesError(), "NewMovieTrack");
        std::lock_guard<std::recursive_mutex> const lock(syncString_);
        // Recorded before the media is made, so that if a step below fails removeAudioTracks still
        // finds the track and disposes of it. The lock is held to the end of the pass because the
        // reference to the new element is used until then.
        soundMedia_.push_back(record);
        IndexMovieSoundTrack& added = soundMedia_.back();
        // The time scale is the sample rate, so one unit of media time is one audio frame;
        // addAudioSamplesToMedia relies on this when it uses sample counts as times.
        added.media = NewTrackMedia(added.track, SoundMediaType, converter_->getMovieSoundSampleRate(), nullptr, 0);
        if (added.media == nullptr)
            fail(GetMoviesError(), "NewTrackMedia");
        short index = 0;
        checkStatus(AddMediaDataRef(added.media, &index, reference->dataRef(),
                                    dataReferenceTypeFromQTDataReference(*reference)),
                    "AddMediaDataRef");
        added.dataRef = index;
        added.sampleDesc = IndexMovieMakerUtils::getSoundSampleDescriptionForIndexMovie(*converter_);
        check(added.sampleDesc && added.sampleDesc->handle() != nullptr, "prepareAudioMedia");
        (*reinterpret_cast<SampleDescriptionHandle>(added.sampleDesc->handle()))->dataRefIndex = index;
    }
    // Queue k belongs to soundMedia_[k]. The flag is set last, so the later audio steps refuse to
    // run after a preparation that failed half way.
    audioSamples_.assign(soundMedia_.size(), {});
    audioPrepared_ = true;
}

std::optional<IndexMovieVideoSample> IndexMovieMaker::videoSampleAtIndex(std::uint32_t i)
{
    check(sampleTable_ != nullptr, "videoSampleAtIndex");
    int const frames = sampleTable_->pictureFrameCountForIndex(i);
    // An index entry without picture frames gives no sample, so there can be fewer samples than
    // index entries.
    if (frames == 0)
        return std::nullopt;
    long const sampleDuration = converter_->getMovieSampleDuration();
    IndexMovieVideoSample sample;
    sample.dataOffset = static_cast<std::int64_t>(sampleTable_->pictureOffsetForIndex(i));
    sample.dataSize = static_cast<long>(sampleTable_->pictureSizeForIndex(i));
    sample.frameCount = frames;
    // With a sample duration of 1001, an entry of one frame lasts 1001 units and one of 12 frames
    // lasts 12012. A display offset of 2 frames becomes 2002.
    sample.duration = frames * sampleDuration;
    sample.displayOffset = static_cast<std::int64_t>(sampleTable_->displayOffsetForIndex(i)) * sampleDuration;
    sample.flags = static_cast<long>(sampleTable_->sampleFlagsForIndex(i));
    return sample;
}

IndexMovieSoundSample IndexMovieMaker::audioSampleAtIndex(std::uint32_t i, std::size_t track)
{
    IndexMovieSoundSample sample;
    sample.dataOffset = static_cast<std::int64_t>(sampleTable_->soundOffsetForIndex(i, static_cast<std::uint16_t>(track)));
    // The count is asked for each entry because it need not be constant: 48000 Hz at 30000/1001
    // entries a second is 1601.6 audio frames each, which whole counts can only meet by varying.
    // at() raises for a track that was not prepared.
    sample.samples = static_cast<long>(soundMedia_.at(track).sequenceGenerator->samplesForIndex(i));
    return sample;
}

void IndexMovieMaker::processIndexTableForVideo()
{
    check(sampleTable_ != nullptr, "processIndexTableForVideo");
    std::int64_t const count = sampleTable_->indexCount();
    if (count <= 0)
        fail(-19, "processIndexTable: empty index table");
    // The whole index is queued before anything is added to the media, in index order, which is
    // also the order the batches keep.
    for (std::int64_t i = 0; i < count; ++i)
        if (std::optional<IndexMovieVideoSample> const sample = videoSampleAtIndex(static_cast<std::uint32_t>(i)))
            videoSamples_.push_back(*sample);
}

void IndexMovieMaker::processIndexTableForAudio()
{
    if (!wantAudio_)
        return;
    check(sampleTable_ != nullptr && audioPrepared_ && converter_ != nullptr, "processIndexTableForAudio");
    std::int64_t const count = sampleTable_->indexCount();
    if (count <= 0)
        fail(-19, "processIndexTable: empty index table");
    // Each entry goes to every track's queue, even with zero samples, so the queues stay equally
    // long and in index order.
    for (std::int64_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < soundMedia_.size(); ++k)
            audioSamples_[k].push_back(audioSampleAtIndex(static_cast<std::uint32_t>(i), k));
}

void IndexMovieMaker::addVideoSamplesToMedia()
{
    check(videoTrack_ != nullptr && videoMedia_ != nullptr && converter_ != nullptr && file_ != nullptr,
          "addVideoSamplesToMedia");
    long frames = 0;
    // With nothing queued the call changes nothing, so it may be repeated freely.
    if (!videoSamples_.empty()) {
        UniqueHandle<ImageDescription> description = converter_->getPictureSampleDescription(nullptr);
        check(description != nullptr, "addVideoSamplesToMedia");
        (**description).dataRefIndex = videoDataRefIndex_;
        // Ownership passes from the unique handle to LumoHandle, which keeps the description alive
        // while the table is built and frees it even if a step raises.
        std::shared_ptr<LumoHandle> const owned =
            LumoHandle::handleWithHandle(reinterpret_cast<Handle>(description.release()));
        auto const descriptionHandle = reinterpret_cast<SampleDescriptionHandle>(owned->handle());

        SampleTableOwner table;
        checkStatus(QTSampleTableCreateMutable(kCFAllocatorDefault, converter_->getMovieTimescale(), nullptr,
                                               &table.table),
                    "QTSampleTableCreateMutable");
        QTSampleDescriptionID id = 0;
        checkStatus(QTSampleTableAddSampleDescription(table.table, descriptionHandle, 0, &id),
                    "QTSampleTableAddSampleDescription");
        // Read before the table is added: the difference from the reading afterwards is the media
        // time this batch fills. With 20000 samples of 1001 units, the first batch runs from 0 for
        // 20020000 and the next starts at 20020000.
        TimeValue64 const before = GetMediaDecodeDuration(videoMedia_);
        long taken = 0;
        for (; taken < maxIndexBlocksToAddPerIdle() && taken < static_cast<long>(videoSamples_.size()); ++taken) {
            IndexMovieVideoSample const& sample = videoSamples_[static_cast<std::size_t>(taken)];
            checkStatus(QTSampleTableAddSampleReferences(table.table, sample.dataOffset,
                                                         static_cast<ByteCount>(sample.dataSize), sample.duration,
                                                         sample.displayOffset, 1,
                                                         static_cast<MediaSampleFlags>(sample.flags), id, nullptr),
                        "QTSampleTableAddSampleReferences");
            // Counts frames and not samples, as one sample may hold several frames.
            frames += sample.frameCount;
        }
        // Sample numbers start at 1. Each reference above describes one sample, so the number
        // taken is also the number of samples to add.
        checkStatus(AddSampleTableToMedia(videoMedia_, table.table, 1, taken, nullptr), "AddSampleTableToMedia");
        videoSamples_.erase(videoSamples_.begin(), videoSamples_.begin() + taken);
        videoBatches_.push_back(taken);
        TimeValue64 const after = GetMediaDecodeDuration(videoMedia_);
        // A track start of -1 appends at the end of the track.
        insertMediaIntoTrack(videoTrack_, VideoMediaType, -1, static_cast<TimeValue>(before),
                             static_cast<TimeValue>(after - before));
    }
    totalVideoFrames_ += frames;
}

void IndexMovieMaker::addAudioSamplesToMedia()
{
    if (!wantAudio_)
        return;
    check(audioPrepared_ && !soundMedia_.empty() && converter_ != nullptr, "addAudioSamplesToMedia");
    for (std::size_t k = 0; k < soundMedia_.size(); ++k) {
        std::deque<IndexMovieSoundSample>& pending = audioSamples_[k];
        if (pending.empty())
            continue;
        IndexMovieSoundTrack& track = soundMedia_[k];
        SampleTableOwner table;
        // The movie's time scale: a sound sample lasts one audio frame
        // whatever the table says.
        checkStatus(QTSampleTableCreateMutable(kCFAllocatorDefault, converter_->getMovieTimescale(), nullptr,
                                               &table.table),
                    "QTSampleTableCreateMutable");
        QTSampleDescriptionID id = 0;
        checkStatus(QTSampleTableAddSampleDescription(
                        table.table, reinterpret_cast<SampleDescriptionHandle>(track.sampleDesc->handle()), 0, &id),
                    "QTSampleTableAddSampleDescription");
        long taken = 0;
        std::int64_t samples = 0;
        for (; taken < maxIndexBlocksToAddPerIdle() && taken < static_cast<long>(pending.size()); ++taken) {
            IndexMovieSoundSample const& sample = pending[static_cast<std::size_t>(taken)];
            // Entries without sound are taken off the queue but add no reference. The others add
            // one reference for their whole run of samples, each lasting 1 unit.
            if (sample.samples > 0)
                checkStatus(QTSampleTableAddSampleReferences(table.table, sample.dataOffset,
                                                             static_cast<ByteCount>(track.bytesPerSoundSample), 1, 0,
                                                             sample.samples, 0, id, nullptr),
                            "QTSampleTableAddSampleReferences");
            samples += sample.samples;
        }
        // Removed before the test for silence, so that a batch without sound still shortens the
        // queue; otherwise the loop in squirtMXFIntoMovie would not end.
        pending.erase(pending.begin(), pending.begin() + taken);
        if (samples == 0)
            continue;
        // Counted in audio frames and not in queue entries: five entries of 1602, 1601, 1602, 1601
        // and 1602 make 8008 samples.
        checkStatus(AddSampleTableToMedia(track.media, table.table, 1, samples, nullptr), "AddSampleTableToMedia");
        // The total before this batch is where it starts in the media, so the total is raised only
        // afterwards.
        insertMediaIntoTrack(track.track, SoundMediaType, -1, static_cast<TimeValue>(track.totalSamplesAdded),
                             static_cast<TimeValue>(samples));
        track.totalSamplesAdded += samples;
    }
}

bool IndexMovieMaker::anyAudioSamplesRemaining() const
{
    for (std::deque<IndexMovieSoundSample> const& pending : audioSamples_)
        if (!pending.empty())
            return true;
    return false;
}

void IndexMovieMaker::insertMediaIntoTrack(QuickTime::Track track, OSType mediaType, TimeValue trackStart, TimeValue mediaTime,
                                           TimeValue mediaDuration)
{
    // Widened to 64 bits so that the sums and differences below do not overflow the 32-bit time
    // type.
    std::int64_t time = mediaTime;
    std::int64_t duration = mediaDuration;
    // Trims the batch to the part of the clip that is presented; timecode and Quartz Composer
    // media are put in whole. For a presented range of 2002 to 9009, a batch at 0 lasting 10010
    // first loses 2002, leaving 8008 from 2002, and is then cut at the end to 7007.
    if (mediaType != TimeCodeMediaType && mediaType != kQTQuartzComposerMediaType) {
        IndexMovieMakerUtils::CorrectedRange const range =
            IndexMovieMakerUtils::correctedStartEndTimes(*converter_, mediaType);
        // A batch that starts exactly at the end passes this test, is cut to a duration of zero
        // below and adds no edit either.
        if (time > range.endTime)
            return;
        if (time < range.startTime) {
            // A start far past the batch (a clip's time from its file) may
            // lie further from it than 64 bits reach: nothing of it shows.
            std::int64_t skipped = 0;
            if (__builtin_sub_overflow(range.startTime, time, &skipped) || skipped >= duration)
                return;
            duration -= skipped;
            time = range.startTime;
        }
        if (time + duration > range.endTime)
            duration = range.endTime - time;
        // A batch wholly before the presented part (precharge) adds no edit.
        if (duration <= 0)
            return;
    }
    // Only the media range was trimmed, not trackStart: with -1 the kept parts follow one another
    // in the track without a gap. The last argument is a media rate of 1.0.
    checkStatus(InsertMediaIntoTrack(track, trackStart, static_cast<TimeValue>(time), static_cast<TimeValue>(duration),
                                     fixed1),
                "InsertMediaIntoTrack");
}

void IndexMovieMaker::removeVideoTrack()
{
    std::lock_guard<std::recursive_mutex> const lock(syncString_);
    if (videoTrack_ != nullptr)
        DisposeMovieTrack(videoTrack_);
    // The media goes with its track, so it is only forgotten here and not disposed of separately.
    // With both null, addVideoSamplesToMedia raises until prepareVideoMedia has run again.
    videoTrack_ = nullptr;
    videoMedia_ = nullptr;
}

void IndexMovieMaker::removeAudioTracks()
{
    std::lock_guard<std::recursive_mutex> const lock(syncString_);
    for (IndexMovieSoundTrack const& track : soundMedia_)
        if (track.track != nullptr)
            DisposeMovieTrack(track.track);
    // Tracks and queues are cleared together, as they are matched by position. With the flag down,
    // the audio steps raise until prepareAudioMedia has run again.
    soundMedia_.clear();
    audioSamples_.clear();
    audioPrepared_ = false;
}
