/*
 * Describes event tracks and descriptive metadata by name, set key and property table. The classes
 * form two branches and a track: DMSegment builds on CommentMarker and Event, DMSourceClip builds
 * on SourceClip, and EventTrack extends Track. A table covers its own level, so a DM segment's
 * position and comment are found in Event's table. Event has no create() and exists through its
 * derived classes.
 */
#include "Model/DescriptiveMetadata.h"

#include "Labels/CommonLabels.h"

char const* const ClassInfo<Event>::name = "Event";
KLVKey const& ClassInfo<Event>::setKey()
{
    return EventKey;
}
std::vector<PropertySpec<Event>> ClassInfo<Event>::properties()
{
    return {
        valueProperty("Event.position", EventPosition, 0x0601, &Event::position_),
        valueProperty("Event.comment", EventComment, 0x0602, &Event::comment_),
    };
}

std::shared_ptr<CommentMarker> CommentMarker::create()
{
    return std::shared_ptr<CommentMarker>(new CommentMarker());
}
char const* const ClassInfo<CommentMarker>::name = "CommentMarker";
KLVKey const& ClassInfo<CommentMarker>::setKey()
{
    return CommentMarkerKey;
}
std::vector<PropertySpec<CommentMarker>> ClassInfo<CommentMarker>::properties()
{
    // The closing false is passed for both strong properties here, and both are declared optional
    // in the class. The setter is handed over beside the member.
    return {strongProperty("CommentMarker.annotation", CommentMarkerAnnotation, 0x0901, &CommentMarker::annotation_,
                           &CommentMarker::setAnnotation, false)};
}

std::shared_ptr<DMSegment> DMSegment::create()
{
    return std::shared_ptr<DMSegment>(new DMSegment());
}
char const* const ClassInfo<DMSegment>::name = "DMSegment";
KLVKey const& ClassInfo<DMSegment>::setKey()
{
    return DMSegmentKey;
}
std::vector<PropertySpec<DMSegment>> ClassInfo<DMSegment>::properties()
{
    // The entries are not in tag order, 0x6102 coming before 0x6101, so nothing should assume that
    // a table is sorted by tag.
    return {
        valueProperty("DMSegment.targetTrackIDs", DMSegmentTargetTrackIDs, 0x6102, &DMSegment::targetTrackIDs_),
        strongProperty("DMSegment.dmFramework", DMSegmentDMFramework, 0x6101, &DMSegment::dmFramework_,
                       &DMSegment::setDMFramework, false),
    };
}

std::shared_ptr<DMSourceClip> DMSourceClip::create()
{
    return std::shared_ptr<DMSourceClip>(new DMSourceClip());
}
char const* const ClassInfo<DMSourceClip>::name = "DMSourceClip";
KLVKey const& ClassInfo<DMSourceClip>::setKey()
{
    return DMSourceClipKey;
}
std::vector<PropertySpec<DMSourceClip>> ClassInfo<DMSourceClip>::properties()
{
    // Same member name as in DMSegment but a separate property with its own label and tag, 0x6103
    // instead of 0x6102, because the two classes share no base that declares it.
    return {valueProperty("DMSourceClip.targetTrackIDs", DMSourceClipTargetTrackIDs, 0x6103,
                          &DMSourceClip::targetTrackIDs_)};
}

std::shared_ptr<EventTrack> EventTrack::create()
{
    return std::shared_ptr<EventTrack>(new EventTrack());
}
char const* const ClassInfo<EventTrack>::name = "EventTrack";
KLVKey const& ClassInfo<EventTrack>::setKey()
{
    return EventTrackKey;
}
std::vector<PropertySpec<EventTrack>> ClassInfo<EventTrack>::properties()
{
    // The edit rate is required and the origin optional.
    return {
        valueProperty("EventTrack.editRate", EventTrackEditRate, 0x4901, &EventTrack::editRate_),
        valueProperty("EventTrack.origin", EventTrackOrigin, 0x4902, &EventTrack::origin_),
    };
}
