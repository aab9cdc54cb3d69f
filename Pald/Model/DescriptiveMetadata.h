// Event tracks and descriptive metadata: events with a position and a comment,
// comment markers that own an annotation, DM segments and DM source clips that
// name the tracks they describe. Nothing in the toolkit makes or reads them;
// they are kept so that files carrying them are read and written whole.
#pragma once

#include "KLV/MXFTypes.h"
#include "Model/Components.h"
#include "Model/Packages.h"

#include <cstdint>
#include <string>
#include <vector>

// The target type of a DM segment's framework. The model has no framework
// class, so a framework set of a file is not recognised and the segment's
// reference to it stays unresolved.
class DescriptiveMetadataFramework : public MetadataObject {
protected:
    DescriptiveMetadataFramework() = default;
};

PALD_CLASS_INFO(Event)

class Event : public Segment {
    friend struct ClassInfo<Event>;

public:
    PALD_OPTIONAL(Event, std::int64_t, position, Position)
    PALD_OPTIONAL(Event, std::wstring, comment, Comment)

protected:
    Event() = default;
};

PALD_CLASS_INFO(CommentMarker)

class CommentMarker : public Event {
    friend struct ClassInfo<CommentMarker>;

public:
    static std::shared_ptr<CommentMarker> create();

    PALD_OPTIONAL_STRONG(CommentMarker, SourceReference, annotation, Annotation)

protected:
    CommentMarker() = default;
};

PALD_CLASS_INFO(DMSegment)

class DMSegment : public CommentMarker {
    friend struct ClassInfo<DMSegment>;

public:
    static std::shared_ptr<DMSegment> create();

    PALD_OPTIONAL(DMSegment, std::vector<std::uint32_t>, targetTrackIDs, TargetTrackIDs)
    PALD_OPTIONAL_STRONG(DMSegment, DescriptiveMetadataFramework, dmFramework, DMFramework)

protected:
    DMSegment() = default;
};

PALD_CLASS_INFO(DMSourceClip)

class DMSourceClip : public SourceClip {
    friend struct ClassInfo<DMSourceClip>;

public:
    static std::shared_ptr<DMSourceClip> create();

    PALD_OPTIONAL(DMSourceClip, std::vector<std::uint32_t>, targetTrackIDs, TargetTrackIDs)

protected:
    DMSourceClip() = default;
};

PALD_CLASS_INFO(EventTrack)

class EventTrack : public Track {
    friend struct ClassInfo<EventTrack>;

public:
    static std::shared_ptr<EventTrack> create();

    PALD_REQUIRED(EventTrack, MXFRational, editRate, EditRate)
    PALD_OPTIONAL(EventTrack, std::int64_t, origin, Origin)

protected:
    EventTrack() = default;
};

class EventFactory : public AbstractClassFactory<Event, SegmentFactory> {};
class CommentMarkerFactory : public ClassFactory<CommentMarker, EventFactory> {};
class DMSegmentFactory : public ClassFactory<DMSegment, CommentMarkerFactory> {};
class DMSourceClipFactory : public ClassFactory<DMSourceClip, SourceClipFactory> {};
class EventTrackFactory : public ClassFactory<EventTrack, TrackFactory> {};
