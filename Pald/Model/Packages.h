// Packages (the material timeline and the file sources) and their tracks.
#pragma once

#include "KLV/Identifiers.h"
#include "Model/Components.h"
#include "Model/GenericDescriptor.h"
#include "Model/MetadataObject.h"

#include <cstdint>
#include <string>

// Models a package as the owner of an array of tracks and a track as the owner of one segment; a
// source package owns a descriptor as well. The property macros generate members and accessors,
// ClassInfo describes them, and the factory classes repeat the inheritance tree of the set
// classes. A new property therefore needs both its macro line here and an entry in the
// properties() list of the same class.
PALD_CLASS_INFO(Track)

class Track : public MetadataObject {
    // Needed to form pointers to private members such as trackID_ in the property list.
    friend struct ClassInfo<Track>;

public:
    // A new track has trackID 0 and neither number nor name, so ask hasTrackNumber() or
    // hasTrackName() before reading those. segment() is null until a segment is set.
    PALD_REQUIRED(Track, std::uint32_t, trackID, TrackID)
    PALD_OPTIONAL(Track, std::uint32_t, trackNumber, TrackNumber)
    PALD_OPTIONAL(Track, std::wstring, trackName, TrackName)
    PALD_STRONG(Track, Segment, segment, Segment)

protected:
    // The macros end in a public section; without the protected label the constructor would be
    // public and create() could be bypassed.
    Track() = default;
};

PALD_CLASS_INFO(TimelineTrack)

class TimelineTrack : public Track {
    friend struct ClassInfo<TimelineTrack>;

public:
    static std::shared_ptr<TimelineTrack> create();
    PALD_REQUIRED(TimelineTrack, MXFRational, editRate, EditRate)
    PALD_REQUIRED(TimelineTrack, std::int64_t, origin, Origin)

protected:
    TimelineTrack() = default;
};

PALD_CLASS_INFO(StaticTrack)

class StaticTrack : public Track {
    friend struct ClassInfo<StaticTrack>;

public:
    static std::shared_ptr<StaticTrack> create();

protected:
    StaticTrack() = default;
};

PALD_CLASS_INFO(GenericPackage)

class GenericPackage : public MetadataObject {
    friend struct ClassInfo<GenericPackage>;

public:
    // The element name Track yields getTrack(i), insertTrack(i, child) and appendTrack(child),
    // while the plural yields countTracks().
    PALD_REQUIRED(GenericPackage, UMID, packageUID, PackageUID)
    PALD_OPTIONAL(GenericPackage, std::wstring, name, Name)
    PALD_REQUIRED(GenericPackage, MXFTimestamp, packageCreationDate, PackageCreationDate)
    PALD_REQUIRED(GenericPackage, MXFTimestamp, packageModifiedDate, PackageModifiedDate)
    PALD_STRONG_ARRAY(GenericPackage, Track, tracks, Tracks, Track)

protected:
    // Not defaulted, because it stamps both dates.
    GenericPackage();
};

PALD_CLASS_INFO(MaterialPackage)

class MaterialPackage : public GenericPackage {
    friend struct ClassInfo<MaterialPackage>;

public:
    static std::shared_ptr<MaterialPackage> create();

protected:
    MaterialPackage() = default;
};

PALD_CLASS_INFO(SourcePackage)

class SourcePackage : public GenericPackage {
    friend struct ClassInfo<SourcePackage>;

public:
    static std::shared_ptr<SourcePackage> create();
    PALD_STRONG(SourcePackage, GenericDescriptor, descriptor, Descriptor)

protected:
    SourcePackage() = default;
};

// Track has no create(), so it takes the abstract factory template; the two concrete track
// factories name this one as their base.
class TrackFactory : public AbstractClassFactory<Track, MetadataObjectFactory> {};
class TimelineTrackFactory : public ClassFactory<TimelineTrack, TrackFactory> {};
class StaticTrackFactory : public ClassFactory<StaticTrack, TrackFactory> {};
class GenericPackageFactory : public AbstractClassFactory<GenericPackage, MetadataObjectFactory> {};
class MaterialPackageFactory : public ClassFactory<MaterialPackage, GenericPackageFactory> {};
class SourcePackageFactory : public ClassFactory<SourcePackage, GenericPackageFactory> {};
