/*
 * Turns typed import calls into dispatches on a component instance, each pairing one selector with
 * its arguments. The functions keep no state and check nothing: null pointers and flags go on as
 * given, and the result of the dispatch is returned as it comes.
 */
#include "QuickTime/MovieImport.h"

namespace QuickTime {

using detail::callComponentWith;

ComponentResult MovieImportFile(MovieImportComponent ci, FSSpec const* theFile, Movie theMovie, Track targetTrack,
                                Track* usedTrack, TimeValue atTime, TimeValue* addedDuration, long inFlags,
                                long* outFlags)
{
    // The arguments must keep the signature's order, since the component takes them from the block
    // by position.
    return callComponentWith(ci, kMovieImportFileSelect, theFile, theMovie, targetTrack, usedTrack, atTime,
                             addedDuration, inFlags, outFlags);
}

ComponentResult MovieImportSetAuxiliaryData(MovieImportComponent ci, Handle data, OSType handleType)
{
    return callComponentWith(ci, kMovieImportSetAuxiliaryDataSelect, data, handleType);
}

ComponentResult MovieImportValidate(MovieImportComponent ci, FSSpec const* theFile, Handle theData, Boolean* valid)
{
    return callComponentWith(ci, kMovieImportValidateSelect, theFile, theData, valid);
}

ComponentResult MovieImportDataRef(MovieImportComponent ci, Handle dataRef, OSType dataRefType, Movie theMovie,
                                   Track targetTrack, Track* usedTrack, TimeValue atTime, TimeValue* addedDuration,
                                   long inFlags, long* outFlags)
{
    // The data reference fills two places, handle then type, where a file fills one. So theMovie
    // is third here but second under kMovieImportFileSelect, and one handler can't read both
    // blocks alike.
    return callComponentWith(ci, kMovieImportDataRefSelect, dataRef, dataRefType, theMovie, targetTrack, usedTrack,
                             atTime, addedDuration, inFlags, outFlags);
}

ComponentResult MovieImportIdle(MovieImportComponent ci, long inFlags, long* outFlags)
{
    return callComponentWith(ci, kMovieImportIdleSelect, inFlags, outFlags);
}

ComponentResult MovieImportGetLoadState(MovieImportComponent ci, long* importerLoadState)
{
    // The state travels through the pointer, apart from the returned status of the call itself.
    return callComponentWith(ci, kMovieImportGetLoadStateSelect, importerLoadState);
}

ComponentResult MovieImportGetMaxLoadedTime(MovieImportComponent ci, TimeValue* time)
{
    return callComponentWith(ci, kMovieImportGetMaxLoadedTimeSelect, time);
}

ComponentResult MovieImportSetIdleManager(MovieImportComponent ci, IdleManager im)
{
    return callComponentWith(ci, kMovieImportSetIdleManagerSelect, im);
}

} // namespace QuickTime
