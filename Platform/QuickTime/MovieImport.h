// The movie import component interface: what a client asks of a component
// of type 'eat ' that makes movies of files it knows. Each call goes to
// the instance as a parameter block with the selector below and the call's
// parameters (without the instance) in order.
#pragma once

#include "QuickTime/Components.h"
#include "QuickTime/Files.h"
#include "QuickTime/IdleManager.h"
#include "QuickTime/Movies.h"

namespace QuickTime {

using MovieImportComponent = ComponentInstance;
inline constexpr OSType MovieImportType = fourCC("eat ");

enum : SInt16 {
    kMovieImportFileSelect = 2,
    kMovieImportSetAuxiliaryDataSelect = 9,
    kMovieImportValidateSelect = 14,
    kMovieImportDataRefSelect = 16,
    kMovieImportIdleSelect = 23,
    kMovieImportValidateDataRefSelect = 24,
    kMovieImportGetLoadStateSelect = 25,
    kMovieImportGetMaxLoadedTimeSelect = 26,
    kMovieImportSetIdleManagerSelect = 30,
};

// Flags the client gives.
enum : long {
    movieImportMustUseTrack = 1 << 2,
    movieImportWithIdle = 1 << 4,
};

// Flags the component answers.
enum : long {
    movieImportResultUsedMultipleTracks = 1 << 3,
    movieImportResultNeedIdles = 1 << 5,
    movieImportResultComplete = 1 << 6,
};

// Load states of a movie being imported.
enum : long {
    kMovieLoadStateError = -1,
    kMovieLoadStateLoading = 1000,
    kMovieLoadStateLoaded = 2000,
    kMovieLoadStatePlayable = 10000,
    kMovieLoadStatePlaythroughOK = 20000,
    kMovieLoadStateComplete = 100000,
};

ComponentResult MovieImportFile(MovieImportComponent ci, FSSpec const* theFile, Movie theMovie, Track targetTrack,
                                Track* usedTrack, TimeValue atTime, TimeValue* addedDuration, long inFlags,
                                long* outFlags);
ComponentResult MovieImportSetAuxiliaryData(MovieImportComponent ci, Handle data, OSType handleType);
ComponentResult MovieImportValidate(MovieImportComponent ci, FSSpec const* theFile, Handle theData, Boolean* valid);
ComponentResult MovieImportDataRef(MovieImportComponent ci, Handle dataRef, OSType dataRefType, Movie theMovie,
                                   Track targetTrack, Track* usedTrack, TimeValue atTime, TimeValue* addedDuration,
                                   long inFlags, long* outFlags);
ComponentResult MovieImportIdle(MovieImportComponent ci, long inFlags, long* outFlags);
ComponentResult MovieImportGetLoadState(MovieImportComponent ci, long* importerLoadState);
ComponentResult MovieImportGetMaxLoadedTime(MovieImportComponent ci, TimeValue* time);
ComponentResult MovieImportSetIdleManager(MovieImportComponent ci, IdleManager im);

} // namespace QuickTime
