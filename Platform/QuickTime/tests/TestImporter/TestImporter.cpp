// A movie import component for the tests, loaded from its folder like any
// component: it makes a reference movie of a DV file (one picture track
// whose samples are references into the file), at once, or over a few
// idles when the client allows them, asking for each next idle 100 ms
// ahead. Besides the import calls it has three of its own for the
// registry's tests: 100 counts calls in the instance's storage, 101 throws
// inside a handler (the entry turns that into paramErr and a log line),
// 102 throws out of the entry itself (which an entry must never do; the
// registry's guard catches it).
#include "QuickTime/QuickTime.h"

#include "Foundation/Exception.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

using namespace QuickTime;

namespace {

// These must differ from the other selectors in the handler table, since the dispatch takes the
// first row that matches.
constexpr SInt16 countSelector = 100;
constexpr SInt16 throwInsideSelector = 101;
constexpr SInt16 throwOutSelector = 102;
constexpr int batches = 3;

// The state of one open instance, from importOpen to importClose. The import call fills it in, and
// the idle calls carry on from there.
struct Importer {
    long calls = 0;
    // Stays at the error state until an import has set up its track.
    long loadState = kMovieLoadStateError;
    IdleManager idleManager = nullptr;
    Movie movie = nullptr;
    Track track = nullptr;
    // Null until an import has made its media; importIdle takes that as a sign that there is
    // nothing to continue.
    Media media = nullptr;
    ImageDescriptionHandle description = nullptr;
    std::uint64_t frameSize = 0;
    // Together with the scales importDataRef chooses this gives the picture rate: 2500 / 100 is 25
    // a second, 2997 / 100 is 29.97.
    TimeValue frameDuration = 100;
    long framesTotal = 0;
    // Also the index of the next frame to add; times frameDuration it is the media time where the
    // next batch begins.
    long framesAdded = 0;

    // Only the description belongs to the importer. The movie, track and media are left alone, as
    // they have to outlive the component instance.
    ~Importer()
    {
        if (description != nullptr)
            DisposeHandle(reinterpret_cast<Handle>(description));
    }
};

// The instance's storage: a block of one pointer, to the importer.
using Storage = Importer**;

// DV frames of 625/50 (the header's DSF bit set) or 525/60 systems.
struct DVFile {
    std::uint64_t frameSize;
    long frames;
    bool pal;
};

// Gives nothing for a file that cannot be opened, is shorter than four bytes, starts with another
// byte or is not a whole number of frames. A file of 1440000 bytes has 10 frames with the system
// bit set and 12 with it clear.
std::optional<DVFile> dvFile(std::string const& path)
{
    FILE* const file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    unsigned char header[4] = {};
    bool const read = std::fread(header, 1, 4, file) == 4;
    std::fclose(file);
    struct stat info {};
    if (!read || header[0] != 0x1F || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    bool const pal = header[3] & 0x80;
    std::uint64_t const frameSize = pal ? 144000 : 120000;
    auto const size = static_cast<std::uint64_t>(info.st_size);
    // An empty file would pass the remainder test, so it is refused by itself.
    if (size == 0 || size % frameSize != 0)
        return std::nullopt;
    return DVFile{frameSize, static_cast<long>(size / frameSize), pal};
}

// Tells the movie's client of a change by running a wired action on the movie. If the container or
// one of its atoms cannot be made, the notice is dropped and the import goes on.
void movieChanged(Movie movie)
{
    QTAtomContainer actions = nullptr;
    if (QTNewAtomContainer(&actions) != noErr)
        return;
    QTAtom action = 0;
    // Written byte by byte, so the atom's content does not depend on the host's byte order.
    std::uint8_t const changed[4] = {0, 0, 0x04, 0x0D};
    if (QTInsertChild(actions, kParentAtomIsContainer, kAction, 1, 0, 0, nullptr, &action) == noErr &&
        QTInsertChild(actions, action, kWhichAction, 1, 0, 4, changed, nullptr) == noErr)
        MovieExecuteWiredActions(movie, 0, actions);
    QTDisposeAtomContainer(actions);
}

// Adds the next frames as references into the file and shows them.
OSErr addFrames(Importer& importer, long count)
{
    // Cuts the last batch to the frames that are left: 10 frames in batches of 4 go in as 4, 4 and
    // 2.
    long const end = std::min(importer.framesTotal, importer.framesAdded + count);
    for (long i = importer.framesAdded; i < end; ++i)
        if (OSErr const status = AddMediaSampleReference(
                importer.media, static_cast<long>(static_cast<std::uint64_t>(i) * importer.frameSize),
                static_cast<unsigned long>(importer.frameSize), importer.frameDuration,
                reinterpret_cast<SampleDescriptionHandle>(importer.description), 1, 0, nullptr);
            status != noErr)
            return status;
    // Both values need the old framesAdded, so they come before its update. For the second batch
    // of 4 frames from is 400 and duration 400.
    TimeValue const from = importer.framesAdded * importer.frameDuration;
    TimeValue const duration = (end - importer.framesAdded) * importer.frameDuration;
    importer.framesAdded = end;
    // A start of -1 appends to the end of the track, so batches follow one another without gaps.
    return InsertMediaIntoTrack(importer.track, -1, from, duration, fixed1);
}

// ---- handlers ---------------------------------------------------------------------

ComponentResult importOpen(Handle, ComponentInstance self)
{
    // The component manager keeps the storage as a Handle, so the importer is reached through a
    // small block that holds its pointer. Once it is set, the dispatch receives it with each call
    // and passes it on as the handler's first argument.
    auto const storage = reinterpret_cast<Storage>(NewPtrClear(sizeof(Importer*)));
    if (storage == nullptr)
        return MemError();
    *storage = new Importer;
    SetComponentInstanceStorage(self, reinterpret_cast<Handle>(storage));
    return noErr;
}

ComponentResult importClose(Storage storage, ComponentInstance)
{
    // Storage is null when the open failed before setting it. The importer goes first, since its
    // pointer lives in the block freed after it.
    if (storage != nullptr) {
        delete *storage;
        DisposePtr(reinterpret_cast<Ptr>(storage));
    }
    return noErr;
}

// Declared ahead because the handler table names this function and the function searches that
// table.
ComponentResult importCanDo(Storage, SInt16 selector);

ComponentResult importVersion(Storage)
{
    // The high word is the interface version, 2, and the low word the implementation's, 3.
    return 0x00020003;
}

ComponentResult importCount(Storage storage)
{
    // The count is kept per instance and starts at 1, so two open instances count apart.
    return ++(*storage)->calls;
}

ComponentResult importThrow(Storage)
{
    throw std::runtime_error("thrown inside a handler");
}

ComponentResult importValidate(Storage storage, FSSpec const* file, Handle, Boolean* valid)
{
    // A file that is not DV is no error here: the call succeeds and valid says no.
    if (storage == nullptr || file == nullptr || valid == nullptr)
        return paramErr;
    *valid = dvFile(file->path).has_value();
    return noErr;
}

ComponentResult importDataRef(Storage storage, Handle dataRef, OSType dataRefType, Movie movie, Track, Track*,
                              TimeValue, TimeValue* addedDuration, long inFlags, long* outFlags)
{
    if (storage == nullptr || dataRef == nullptr || movie == nullptr)
        return paramErr;
    // The import makes its own track, so a client that insists on a given one is refused before
    // the movie is touched.
    if (inFlags & movieImportMustUseTrack)
        return invalidTrack;
    // Result flags are added to what the caller passed in, here and below; bits already set stay
    // set.
    if (outFlags != nullptr)
        *outFlags |= movieImportResultUsedMultipleTracks;
    if (addedDuration != nullptr)
        *addedDuration = 0;
    Importer& importer = **storage;
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(*dataRef);
    std::optional<std::string> const path =
        AliasRecordPath(std::span<std::uint8_t const>(bytes, static_cast<std::size_t>(GetHandleSize(dataRef))));
    std::optional<DVFile> const dv = path ? dvFile(*path) : std::nullopt;
    // Only an alias to a DV file is taken. The complete flag goes out along with the error, so a
    // client does not wait for idles that would bring nothing.
    if (dataRefType != AliasDataHandlerSubType || !dv) {
        if (outFlags != nullptr)
            *outFlags |= movieImportResultComplete;
        return paramErr;
    }
    importer.movie = movie;
    importer.frameSize = dv->frameSize;
    importer.framesTotal = dv->frames;
    int const height = dv->pal ? 576 : 480;
    TimeScale const scale = dv->pal ? 2500 : 2997;
    // Movie and media share one scale, so a frame lasts 100 units in both and
    // importGetMaxLoadedTime needs no conversion.
    SetMovieTimeScale(movie, scale);
    importer.track = NewMovieTrack(movie, IntToFixed(720), IntToFixed(height), 0);
    importer.media = NewTrackMedia(importer.track, VideoMediaType, scale, nullptr, 0);
    short index = 0;
    // The media was made without a data reference. The index given here goes into the description
    // below and ties the samples to the DV file.
    if (OSErr const status = AddMediaDataRef(importer.media, &index, dataRef, dataRefType); status != noErr)
        return status;
    // Kept in the importer rather than freed here, because later idles add samples with the same
    // description.
    importer.description = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    ImageDescription& d = **importer.description;
    d.idSize = sizeof(ImageDescription);
    d.cType = dv->pal ? fourCC("dvcp") : fourCC("dvc ");
    d.dataRefIndex = index;
    d.width = 720;
    d.height = static_cast<SInt16>(height);
    d.hRes = d.vRes = IntToFixed(72);
    d.frameCount = 1;
    d.depth = 24;
    d.clutID = -1;
    // With idles allowed, the call returns with the track still empty; importIdle then adds all
    // the frames.
    if (inFlags & movieImportWithIdle) {
        importer.loadState = kMovieLoadStateLoading;
        if (outFlags != nullptr)
            *outFlags |= movieImportResultNeedIdles;
        return noErr;
    }
    OSErr const status = addFrames(importer, importer.framesTotal);
    importer.loadState = status == noErr ? kMovieLoadStateComplete : kMovieLoadStateError;
    if (outFlags != nullptr)
        *outFlags |= movieImportResultComplete;
    return status;
}

ComponentResult importFile(Storage storage, FSSpec const* file, Movie movie, Track targetTrack, Track* usedTrack,
                           TimeValue atTime, TimeValue* addedDuration, long inFlags, long* outFlags)
{
    if (file == nullptr)
        return paramErr;
    // Turns the file into an alias reference, so both import calls share one path. The storage and
    // movie are checked there; this call only guards the file it reads itself.
    std::vector<std::uint8_t> const alias = NewAliasRecord(file->path);
    Handle const dataRef = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
    ComponentResult const status = importDataRef(storage, dataRef, AliasDataHandlerSubType, movie, targetTrack,
                                                 usedTrack, atTime, addedDuration, inFlags, outFlags);
    DisposeHandle(dataRef);
    return status;
}

ComponentResult importIdle(Storage storage, long, long* outFlags)
{
    if (storage == nullptr || (*storage)->media == nullptr)
        return paramErr;
    Importer& importer = **storage;
    // Rounds up so that three idles are always enough: 10 frames make batches of 4, 4 and 2. A
    // movie of 2 frames is done after two idles.
    OSErr const status = addFrames(importer, (importer.framesTotal + batches - 1) / batches);
    movieChanged(importer.movie);
    // A failure also ends the import, so the client is told it is complete and no further idle is
    // asked for.
    bool const done = status != noErr || importer.framesAdded == importer.framesTotal;
    importer.loadState = status != noErr ? kMovieLoadStateError
                         : done          ? kMovieLoadStateComplete
                                         : kMovieLoadStatePlaythroughOK;
    if (outFlags != nullptr)
        *outFlags |= done ? movieImportResultComplete : movieImportResultNeedIdles;
    // Each idle asks for the next one, 100/1000 of a second ahead, only while frames remain.
    if (!done && importer.idleManager != nullptr)
        QTIdleManagerSetNextIdleTimeDelta(importer.idleManager, 100, 1000);
    return status;
}

ComponentResult importGetLoadState(Storage storage, long* loadState)
{
    if (storage == nullptr || loadState == nullptr)
        return paramErr;
    *loadState = (*storage)->loadState;
    return noErr;
}

ComponentResult importGetMaxLoadedTime(Storage storage, TimeValue* time)
{
    if (storage == nullptr || time == nullptr)
        return paramErr;
    *time = (*storage)->framesAdded * (*storage)->frameDuration;
    return noErr;
}

ComponentResult importSetIdleManager(Storage storage, IdleManager im)
{
    if (storage == nullptr)
        return paramErr;
    (*storage)->idleManager = im;
    // Asks for the first idle as soon as the manager is known; after that importIdle renews the
    // request itself.
    return QTIdleManagerSetNextIdleTimeDelta(im, 100, 1000);
}

ComponentResult importSetAuxiliaryData(Storage storage, Handle, OSType)
{
    // Accepts auxiliary data without using it.
    return storage == nullptr ? ComponentResult{paramErr} : ComponentResult{noErr};
}

// A row with a null function names a selector that has no handler; the lookups pass over it.
struct Handler {
    SInt16 selector;
    ComponentFunctionUPP function;
};

std::array<Handler, 15> const& handlers()
{
    // Built once, on the first call, and shared by all instances, so it must hold nothing that
    // belongs to one of them.
    static std::array<Handler, 15> const table{{
        {kComponentOpenSelect, NewComponentFunctionUPP(importOpen)},
        {kComponentCloseSelect, NewComponentFunctionUPP(importClose)},
        {kComponentCanDoSelect, NewComponentFunctionUPP(importCanDo)},
        {kComponentVersionSelect, NewComponentFunctionUPP(importVersion)},
        {kMovieImportFileSelect, NewComponentFunctionUPP(importFile)},
        {kMovieImportSetAuxiliaryDataSelect, NewComponentFunctionUPP(importSetAuxiliaryData)},
        {kMovieImportValidateSelect, NewComponentFunctionUPP(importValidate)},
        {kMovieImportDataRefSelect, NewComponentFunctionUPP(importDataRef)},
        {kMovieImportIdleSelect, NewComponentFunctionUPP(importIdle)},
        {kMovieImportGetLoadStateSelect, NewComponentFunctionUPP(importGetLoadState)},
        {kMovieImportGetMaxLoadedTimeSelect, NewComponentFunctionUPP(importGetMaxLoadedTime)},
        {kMovieImportSetIdleManagerSelect, NewComponentFunctionUPP(importSetIdleManager)},
        {countSelector, NewComponentFunctionUPP(importCount)},
        {throwInsideSelector, NewComponentFunctionUPP(importThrow)},
        {throwOutSelector, nullptr},
    }};
    return table;
}

ComponentResult importCanDo(Storage, SInt16 selector)
{
    // Searches the table the dispatch uses, so the answer follows it when a row is added. Selector
    // 102 is answered with 0, as its row has no function.
    for (Handler const& handler : handlers())
        if (handler.selector == selector && handler.function != nullptr)
            return 1;
    return 0;
}

} // namespace

// C linkage keeps the exported name unmangled, so it can be found by name in the loaded component.
extern "C" ComponentResult TestImporterDispatch(ComponentParameters* params, Handle storage)
{
    // Has to stand before the try block; inside it the exception would be caught and turned into
    // paramErr.
    if (params->what == throwOutSelector)
        throw std::runtime_error("thrown out of the entry");
    try {
        for (Handler const& handler : handlers())
            if (handler.selector == params->what && handler.function != nullptr)
                return CallComponentFunctionWithStorage(storage, params, handler.function);
    } catch (std::exception const& failure) {
        Foundation::log("Exception in TestImporter.component: %s", failure.what());
        return paramErr;
    }
    // Reached when no row with a function matches; the storage has not been used by then.
    return badComponentSelector;
}
