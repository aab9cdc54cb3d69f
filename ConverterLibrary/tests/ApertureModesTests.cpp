/*
 * Tests when aperture modes count as available, and what updating a movie's aperture dimensions
 * and setting its mode leave behind. An older system is imitated by swapping the Gestalt answers
 * for the life of a scope object; outside such a scope the movie layer's own answers hold. Each
 * test builds small movies in memory from image descriptions, calls the functions, then reads mode
 * and dimensions back through the QuickTime property calls.
 */
#include "ConverterLibrary/ApertureModes.h"
#include "ConverterLibrary/ImageExtensions.h"

#include "WrittenMovies.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <map>

using namespace QuickTime;

namespace {

// Gestalt answers of a system of these versions (a missing one fails).
Pald::GestaltQuery systemOf(std::map<OSType, SInt32> answers)
{
    // The map is captured by value, so the query can outlive the argument it was made from. An
    // unknown selector returns its error and leaves the response untouched.
    return [answers](OSType selector, SInt32* response) -> OSErr {
        auto const found = answers.find(selector);
        if (found == answers.end())
            return gestaltUndefSelectorErr;
        *response = found->second;
        return noErr;
    };
}

// Both versions sit exactly on the limits, which are not enough: the newest system that still
// lacks the modes.
Pald::GestaltQuery const olderSystem = systemOf({{gestaltQuickTime, 0x07100000}, {gestaltSystemVersion, 0x1050}});

OSType movieMode(Movie movie)
{
    OSType mode = 0;
    EXPECT_EQ(QTGetMovieProperty(movie, kQTPropertyClass_Visual, kQTVisualPropertyID_ApertureMode, sizeof mode, &mode,
                  nullptr),
        noErr);
    return mode;
}

bool hasDimensions(QuickTime::Track track)
{
    Boolean has = 0;
    EXPECT_EQ(QTGetTrackProperty(track, kQTPropertyClass_Visual, kQTVisualPropertyID_HasApertureModeDimensions,
                  sizeof has, &has, nullptr),
        noErr);
    return has != 0;
}

FixedPoint productionDimensions(QuickTime::Track track)
{
    FixedPoint dimensions;
    EXPECT_EQ(QTGetTrackProperty(track, kQTPropertyClass_Visual, kQTVisualPropertyID_ProductionApertureDimensions,
                  sizeof dimensions, &dimensions, nullptr),
        noErr);
    return dimensions;
}

template <class Record>
void setExtension(ImageDescriptionOwner const& description, QTPropertyID id, Record const& record)
{
    // ASSERT_EQ needs a function that returns void, and a failure leaves this helper only; the
    // caller runs on with the failure recorded. The size passed is that of Record, so the argument
    // must have the very type that the property expects.
    ASSERT_EQ(ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription, id, sizeof record,
                  &record),
        noErr);
}

// A DV picture of 625 lines described with its extensions.
ImageDescriptionOwner dvDescription()
{
    ImageDescriptionOwner description = imageDescription(fourCC("dvcp"), 720, 576);
    setExtension(
        description, kICMImageDescriptionPropertyID_CleanAperture, Pald::ImageExtensions::DV_625.cleanAperture);
    setExtension(description, kICMImageDescriptionPropertyID_PixelAspectRatio,
        Pald::ImageExtensions::DV_625.pixelAspectRatio4x3);
    setExtension(description, kICMImageDescriptionPropertyID_FieldInfo, Pald::ImageExtensions::DV_625.fieldInfo);
    return description;
}

} // namespace

TEST(ApertureModes, AvailableAfterVersionSevenOneOrTenFive)
{
    // Either version is enough by itself, and both comparisons are strict: 0x07100000 and 0x1050
    // do not pass, 0x07110000 or 0x1051 does. A selector without an answer counts as not new
    // enough.
    struct Case {
        char const* name;
        Pald::GestaltQuery query;
        bool available;
    } const cases[] = {
        {"7.1 on 10.5", olderSystem, false},
        {"7.1.1 on 10.5", systemOf({{gestaltQuickTime, 0x07110000}, {gestaltSystemVersion, 0x1050}}), true},
        {"7.0 on 10.5.1", systemOf({{gestaltQuickTime, 0x07000000}, {gestaltSystemVersion, 0x1051}}), true},
        {"7.1 and no system version", systemOf({{gestaltQuickTime, 0x07100000}}), false},
        {"no version at all", systemOf({}), false},
        {"later system only", systemOf({{gestaltSystemVersion, 0x1060}}), true},
        // Signed comparisons: a version with the top bit set is negative.
        {"top bit set", systemOf({{gestaltQuickTime, static_cast<SInt32>(0x80000000u)}, {gestaltSystemVersion, 0}}),
            false},
    };
    for (Case const& c : cases) {
        // Lives for one turn of the loop, so that the check after the loop meets the movie layer's
        // own answers again.
        Pald::ScopedGestaltQuery const scope(c.query);
        EXPECT_EQ(Pald::ApertureModeAvailable(), c.available) << c.name;
    }
    // The movie layer's own answers are those of a later system.
    EXPECT_TRUE(Pald::ApertureModeAvailable());
}

TEST(ApertureModes, ModeAndDimensionsOnlyWhereTheSystemHasThem)
{
    for (bool available : {true, false}) {
        SCOPED_TRACE(available ? "available" : "older system");
        // Optional, because the older answers must last for the whole turn, yet be in place in the
        // second turn only.
        std::optional<Pald::ScopedGestaltQuery> scope;
        if (!available)
            scope.emplace(olderSystem);
        OwnedMovie owner;
        ImageDescriptionOwner const description = dvDescription();
        QuickTime::Track const video = addVideoTrack(owner.movie, description);
        // A track without pictures beside the video track: the update has to get past it and still
        // return noErr.
        QuickTime::Track const sound = NewMovieTrack(owner.movie, 0, 0, 0x100);
        NewTrackMedia(sound, SoundMediaType, 48000, handleDataReference().handle(), HandleDataHandlerSubType);

        EXPECT_EQ(Pald::UpdateMovieApertureDimensions(owner.movie), available ? noErr : paramErr);
        EXPECT_EQ(hasDimensions(video), available);
        EXPECT_EQ(Pald::SetMovieApertureMode(owner.movie, kQTApertureMode_ProductionAperture),
            available ? noErr : paramErr);
        // On the older system the refused call must also leave the mode at its starting value,
        // Classic.
        EXPECT_EQ(movieMode(owner.movie), available ? kQTApertureMode_ProductionAperture : kQTApertureMode_Classic);
        if (available) {
            // 720 pixels of 59:54 make 786.67 square pixels.
            FixedPoint const production = productionDimensions(video);
            // The tolerance is one step of a 16.16 Fixed, as 786.67 has no exact value there. Only
            // the width is stretched; the height stays at 576.
            EXPECT_NEAR(FixedToDouble(production.x), 720.0 * 59 / 54, 1.0 / 65536);
            EXPECT_EQ(production.y, IntToFixed(576));
            Fixed width = 0, height = 0;
            // With the production mode set, the track's ordinary dimensions follow the production
            // aperture.
            GetTrackDimensions(video, &width, &height);
            EXPECT_EQ(width, production.x);
            // Nothing more to do for a track that has its dimensions.
            EXPECT_EQ(Pald::UpdateMovieApertureDimensions(owner.movie), noErr);
        }
    }
    // Without a movie there is nothing to update, which is no error, but a mode has nowhere to go,
    // which is one. Both run with the system's own answers, as the scope ended with the loop.
    EXPECT_EQ(Pald::UpdateMovieApertureDimensions(nullptr), noErr);
    EXPECT_NE(Pald::SetMovieApertureMode(nullptr, kQTApertureMode_ProductionAperture), noErr);
}

TEST(ApertureModes, ProxyMoviesWithoutFieldInformationKeepTheirDimensions)
{
    // A proxy is told by two things together: the mp4v codec and no field information. The second
    // and third cases each change one of them, and that is enough to lose the exemption.
    struct Case {
        char const* name;
        OSType codec;
        bool withFieldInfo;
        bool proxy;
    } const cases[] = {
        {"MPEG-4 proxy", fourCC("mp4v"), false, true},
        {"MPEG-4 proxy with field information", fourCC("mp4v"), true, false},
        {"DV", fourCC("dvcp"), false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedMovie owner;
        ImageDescriptionOwner const description = imageDescription(c.codec, 352, 240);
        // Given to every case, so that the codec and the field information are all that sets the
        // cases apart.
        setExtension(description, kICMImageDescriptionPropertyID_PixelAspectRatio,
            Pald::ImageExtensions::GDProxy_525.pixelAspectRatio4x3);
        if (c.withFieldInfo)
            setExtension(description, kICMImageDescriptionPropertyID_FieldInfo, Pald::ImageExtensions::Progressive);
        QuickTime::Track const track = addVideoTrack(owner.movie, description);
        EXPECT_EQ(Pald::IsProxyMovieAndDoesntHaveApertureModeExtensions(owner.movie), c.proxy);
        // Leaving a proxy alone counts as success: the status is noErr in every case, and only the
        // dimensions and the mode show whether anything was done.
        EXPECT_EQ(Pald::UpdateApertureDimensionsAndSetMode(owner.movie, kQTApertureMode_CleanAperture), noErr);
        EXPECT_EQ(hasDimensions(track), !c.proxy);
        EXPECT_EQ(movieMode(owner.movie), c.proxy ? kQTApertureMode_Classic : kQTApertureMode_CleanAperture);
    }
    OwnedMovie empty;
    // With no track to judge by, or no movie, the answer is no.
    EXPECT_FALSE(Pald::IsProxyMovieAndDoesntHaveApertureModeExtensions(empty.movie));
    EXPECT_FALSE(Pald::IsProxyMovieAndDoesntHaveApertureModeExtensions(nullptr));
    // A failed update leaves the mode alone.
    Pald::ScopedGestaltQuery const older(olderSystem);
    EXPECT_EQ(Pald::UpdateApertureDimensionsAndSetMode(empty.movie, kQTApertureMode_CleanAperture), paramErr);
    EXPECT_EQ(movieMode(empty.movie), kQTApertureMode_Classic);
}
