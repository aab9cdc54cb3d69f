/*
 * Makes tracks and packages and describes their stored properties, with one ClassInfo
 * specialization per class. Each properties() list binds names, keys and numbers to member
 * pointers and covers just what its own class declares, so the description of a timeline track is
 * complete only together with the list of Track. Entries for children also carry the setter or
 * insert method, because children are attached through those and not by plain assignment.
 */
#include "Model/Packages.h"

#include "Labels/CommonLabels.h"
#include "Model/Timestamps.h"

char const* const ClassInfo<Track>::name = "Track";
KLVKey const& ClassInfo<Track>::setKey()
{
    return TrackKey;
}
std::vector<PropertySpec<Track>> ClassInfo<Track>::properties()
{
    // Value entries need just a member pointer. The segment entry adds setSegment, since writing
    // to segment_ directly would bypass replaceChild.
    return {
        valueProperty("Track.trackID", TrackTrackID, 0x4801, &Track::trackID_),
        valueProperty("Track.trackNumber", TrackTrackNumber, 0x4804, &Track::trackNumber_),
        valueProperty("Track.trackName", TrackTrackName, 0x4802, &Track::trackName_),
        strongProperty("Track.segment", TrackSegment, 0x4803, &Track::segment_, &Track::setSegment),
    };
}

std::shared_ptr<TimelineTrack> TimelineTrack::create()
{
    // The constructor is protected, so std::make_shared could not reach it; a static member can
    // call new and hands the object to a shared_ptr at once.
    return std::shared_ptr<TimelineTrack>(new TimelineTrack());
}
char const* const ClassInfo<TimelineTrack>::name = "TimelineTrack";
KLVKey const& ClassInfo<TimelineTrack>::setKey()
{
    return TimelineTrackKey;
}
std::vector<PropertySpec<TimelineTrack>> ClassInfo<TimelineTrack>::properties()
{
    // The list could not name &Track::trackID_: this ClassInfo is a friend of TimelineTrack alone,
    // and friendship is not inherited.
    return {
        valueProperty("TimelineTrack.editRate", TimelineTrackEditRate, 0x4B01, &TimelineTrack::editRate_),
        valueProperty("TimelineTrack.origin", TimelineTrackOrigin, 0x4B02, &TimelineTrack::origin_),
    };
}

std::shared_ptr<StaticTrack> StaticTrack::create()
{
    return std::shared_ptr<StaticTrack>(new StaticTrack());
}
char const* const ClassInfo<StaticTrack>::name = "StaticTrack";
KLVKey const& ClassInfo<StaticTrack>::setKey()
{
    return StaticTrackKey;
}
std::vector<PropertySpec<StaticTrack>> ClassInfo<StaticTrack>::properties()
{
    // StaticTrack adds no property, so its trackID, trackNumber, trackName and segment are
    // described by ClassInfo<Track>.
    return {};
}

GenericPackage::GenericPackage()
{
    // Required properties have no absent state, so both dates get a value here. They come from two
    // separate calls; don't count on them being equal in a new package.
    packageCreationDate_ = currentTimestamp();
    packageModifiedDate_ = currentTimestamp();
}
char const* const ClassInfo<GenericPackage>::name = "GenericPackage";
KLVKey const& ClassInfo<GenericPackage>::setKey()
{
    return GenericPackageKey;
}
std::vector<PropertySpec<GenericPackage>> ClassInfo<GenericPackage>::properties()
{
    using X = GenericPackage;
    return {
        valueProperty("GenericPackage.packageUID", GenericPackagePackageUID, 0x4401, &X::packageUID_),
        valueProperty("GenericPackage.name", GenericPackageName, 0x4402, &X::name_),
        valueProperty("GenericPackage.packageCreationDate", GenericPackagePackageCreationDate, 0x4405,
                      &X::packageCreationDate_),
        valueProperty("GenericPackage.packageModifiedDate", GenericPackagePackageModifiedDate, 0x4404,
                      &X::packageModifiedDate_),
        strongArrayProperty("GenericPackage.tracks", "GenericPackage.track", GenericPackageTracks, 0x4403,
                            &X::tracks_, &X::insertTrack),
    };
}

std::shared_ptr<MaterialPackage> MaterialPackage::create()
{
    return std::shared_ptr<MaterialPackage>(new MaterialPackage());
}
char const* const ClassInfo<MaterialPackage>::name = "MaterialPackage";
KLVKey const& ClassInfo<MaterialPackage>::setKey()
{
    return MaterialPackageKey;
}
std::vector<PropertySpec<MaterialPackage>> ClassInfo<MaterialPackage>::properties()
{
    return {};
}

std::shared_ptr<SourcePackage> SourcePackage::create()
{
    return std::shared_ptr<SourcePackage>(new SourcePackage());
}
char const* const ClassInfo<SourcePackage>::name = "SourcePackage";
KLVKey const& ClassInfo<SourcePackage>::setKey()
{
    return SourcePackageKey;
}
std::vector<PropertySpec<SourcePackage>> ClassInfo<SourcePackage>::properties()
{
    // A new source package has a null descriptor_, and descriptor() returns that null without any
    // check.
    return {strongProperty("SourcePackage.descriptor", SourcePackageDescriptor, 0x4701, &SourcePackage::descriptor_,
                           &SourcePackage::setDescriptor)};
}
