/*
 * Imports a card clip in a single call: importDataReference checks the reference, then has a maker
 * fill the caller's movie. The calls about loading progress and idling answer paramErr, while
 * setIdleManager accepts its argument and ignores it. The factory makes a fresh importer on each
 * call.
 */
#include "QuickTimeImportComponent/Dovin/Doviner.h"

#include "QuickTimeImportComponent/Dovin/LumoKlobMovieMaker.h"

#include "QuickTime/MovieImport.h"

using namespace QuickTime;

long Doviner::getMaxLoadedTime(TimeValue*)
{
    return paramErr;
}

long Doviner::getLoadState(long*)
{
    return paramErr;
}

long Doviner::setIdleManager(IdleManager)
{
    return noErr;
}

long Doviner::idleWithFlags(long, long*)
{
    return paramErr;
}

long Doviner::importDataReference(std::shared_ptr<QTDataReference> dataReference, Movie movie, long, long* outFlags)
{
    if (!dataReference || movie == nullptr || dataReference->dataRefType() != QTDataReferenceTypeFile)
        return paramErr;
    std::optional<std::string> const path = dataReference->referenceFile();
    if (!path)
        return paramErr;
    LumoKlobMovieMakerFactory::movieMakerWithPath(*path, movie)->make();
    // Reached only once make() has returned, as a failure there throws past it. The bit is OR-ed
    // in, which keeps the others.
    if (outFlags != nullptr)
        *outFlags |= movieImportResultComplete;
    return noErr;
}

long Doviner::validate(std::optional<std::string> const& path, Boolean* valid)
{
    if (!path || valid == nullptr)
        return paramErr;
    *valid = true;
    return noErr;
}

std::shared_ptr<MovieImporter> DovinerFactory::createMovieImporter()
{
    return std::make_shared<Doviner>();
}
