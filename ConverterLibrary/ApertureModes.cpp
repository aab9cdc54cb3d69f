/*
 * Prepares a movie's video tracks for an aperture mode and then switches the movie to it.
 * UpdateApertureDimensionsAndSetMode joins the steps: proxy movies are left alone, missing track
 * dimensions are filled in, and the mode follows only when that answered noErr. Both changing
 * steps first test the system version through one process-wide query, guarded by queryLock, which
 * a ScopedGestaltQuery replaces for its lifetime.
 */
#include "ConverterLibrary/ApertureModes.h"

#include "ConverterLibrary/AutoRelease.h"

#include "QuickTime/Descriptions.h"
#include "QuickTime/Properties.h"

#include <mutex>

namespace Pald {

using namespace QuickTime;

namespace {

std::mutex queryLock;
// Hands out a reference to shared state, so callers hold queryLock for as long as they use it.
GestaltQuery& currentQuery()
{
    static GestaltQuery query = Gestalt;
    return query;
}

GestaltQuery exchangeQuery(GestaltQuery query)
{
    std::lock_guard<std::mutex> lock(queryLock);
    // After the swap the parameter holds the former query, which the scope keeps for putting back.
    std::swap(currentQuery(), query);
    return query;
}

SInt32 versionFor(GestaltQuery const& query, OSType selector)
{
    SInt32 version = 0;
    if (query(selector, &version) != noErr)
        return 0;
    return version;
}

// The video tracks of the movie, from 1.
QuickTime::Track videoTrack(Movie movie, long index)
{
    return GetMovieIndTrackType(movie, index, VideoMediaType, movieTrackMediaType);
}

bool hasApertureModeDimensions(QuickTime::Track track, bool& has)
{
    Boolean value = 0;
    if (QTGetTrackProperty(track, kQTPropertyClass_Visual, kQTVisualPropertyID_HasApertureModeDimensions,
            sizeof value, &value, nullptr)
        != noErr)
        return false;
    has = value != 0;
    return true;
}

} // namespace

bool ApertureModeAvailable()
{
    GestaltQuery query;
    {
        std::lock_guard<std::mutex> lock(queryLock);
        // Copied under the lock and called after it is released, so a slow query does not hold up
        // a scope being opened or closed.
        query = currentQuery();
    }
    // Both comparisons are strict: a system answer of 0x1050 is not enough, 0x1051 is.
    return versionFor(query, gestaltQuickTime) > 0x07100000 || versionFor(query, gestaltSystemVersion) > 0x1050;
}

ScopedGestaltQuery::ScopedGestaltQuery(GestaltQuery query) : previous_(exchangeQuery(std::move(query))) {}

// Puts back what this scope found, so nested scopes must end in the reverse order of their
// creation.
ScopedGestaltQuery::~ScopedGestaltQuery()
{
    exchangeQuery(std::move(previous_));
}

OSStatus SetMovieApertureMode(Movie movie, OSType mode)
{
    if (!ApertureModeAvailable())
        return paramErr;
    return QTSetMovieProperty(movie, kQTPropertyClass_Visual, kQTVisualPropertyID_ApertureMode, sizeof mode, &mode);
}

OSStatus UpdateMovieApertureDimensions(Movie movie)
{
    if (!ApertureModeAvailable())
        return paramErr;
    OSStatus status = noErr;
    for (long index = 1; QuickTime::Track const track = videoTrack(movie, index); ++index) {
        bool has = false;
        // A track whose property cannot be read is passed over, and so is one that already has
        // dimensions.
        if (hasApertureModeDimensions(track, has) && !has)
            status = SetTrackApertureModeDimensionsUsingSampleDescription(track, nullptr);
    }
    return status;
}

bool IsProxyMovieAndDoesntHaveApertureModeExtensions(Movie movie)
{
    if (movie == nullptr)
        return false;
    for (long index = 1; QuickTime::Track const track = videoTrack(movie, index); ++index) {
        AutoRelease<SampleDescriptionHandle> const description(
            reinterpret_cast<SampleDescriptionHandle>(NewHandle(0)));
        if (description.get() == nullptr)
            continue;
        GetMediaSampleDescription(GetTrackMedia(track), 1, description.get());
        // The size test comes before the cast handle is read as an ImageDescription, since a
        // shorter description has no such fields.
        if (GetMoviesError() != noErr
            || GetHandleSize(reinterpret_cast<Handle>(description.get())) < static_cast<Size>(sizeof(ImageDescription))
            || (**description.get()).dataFormat != fourCC("mp4v"))
            continue;
        FieldInfoImageDescriptionExtension2 fieldInfo{};
        // Only the status counts here; the field values are not looked at. The first 'mp4v' track
        // without the extension settles the answer for the whole movie.
        if (ICMImageDescriptionGetProperty(reinterpret_cast<ImageDescriptionHandle>(description.get()),
                kQTPropertyClass_ImageDescription, kICMImageDescriptionPropertyID_FieldInfo, sizeof fieldInfo,
                &fieldInfo, nullptr)
            != noErr)
            return true;
    }
    return false;
}

OSStatus UpdateApertureDimensionsAndSetMode(Movie movie, OSType mode)
{
    // Tested before the availability check, so a proxy movie answers noErr even where aperture
    // modes are missing.
    if (IsProxyMovieAndDoesntHaveApertureModeExtensions(movie))
        return noErr;
    OSStatus const status = UpdateMovieApertureDimensions(movie);
    return status == noErr ? SetMovieApertureMode(movie, mode) : status;
}

} // namespace Pald
