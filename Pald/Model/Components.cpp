/*
 * Gives each timeline class its name, set key and property table. A table holds just what its own
 * class declares, so the full description of a source clip is spread over the tables of
 * SourceClip, SourceReference, Segment and Component. Component, Segment and SourceReference have
 * no create(); the concrete classes do.
 */
#include "Model/Components.h"

#include "Labels/CommonLabels.h"

char const* const ClassInfo<Component>::name = "Component";
KLVKey const& ClassInfo<Component>::setKey()
{
    return ComponentKey;
}
std::vector<PropertySpec<Component>> ClassInfo<Component>::properties()
{
    return {
        valueProperty("Component.dataDefinition", ComponentDataDefinition, 0x0201, &Component::dataDefinition_),
        valueProperty("Component.duration", ComponentDuration, 0x0202, &Component::duration_),
    };
}

char const* const ClassInfo<Segment>::name = "Segment";
KLVKey const& ClassInfo<Segment>::setKey()
{
    return SegmentKey;
}
std::vector<PropertySpec<Segment>> ClassInfo<Segment>::properties()
{
    // Segment declares no property, but it is still a level of the hierarchy with its own key and
    // factory, so it needs a table, even an empty one.
    return {};
}

std::shared_ptr<Sequence> Sequence::create()
{
    return std::shared_ptr<Sequence>(new Sequence());
}
char const* const ClassInfo<Sequence>::name = "Sequence";
KLVKey const& ClassInfo<Sequence>::setKey()
{
    return SequenceKey;
}
std::vector<PropertySpec<Sequence>> ClassInfo<Sequence>::properties()
{
    // The entry has one name for the array and one for a single item, and it passes
    // insertComponent beside the member, so the class's own way of adding an item travels with the
    // description.
    return {strongArrayProperty("Sequence.components", "Sequence.component", SequenceComponents, 0x1001,
                                &Sequence::components_, &Sequence::insertComponent)};
}

char const* const ClassInfo<SourceReference>::name = "SourceReference";
KLVKey const& ClassInfo<SourceReference>::setKey()
{
    return SourceReferenceKey;
}
std::vector<PropertySpec<SourceReference>> ClassInfo<SourceReference>::properties()
{
    return {
        valueProperty("SourceReference.sourcePackageID", SourceReferenceSourcePackageID, 0x1101,
                      &SourceReference::sourcePackageID_),
        valueProperty("SourceReference.sourceTrackID", SourceReferenceSourceTrackID, 0x1102,
                      &SourceReference::sourceTrackID_),
    };
}

std::shared_ptr<SourceClip> SourceClip::create()
{
    return std::shared_ptr<SourceClip>(new SourceClip());
}
char const* const ClassInfo<SourceClip>::name = "SourceClip";
KLVKey const& ClassInfo<SourceClip>::setKey()
{
    return SourceClipKey;
}
std::vector<PropertySpec<SourceClip>> ClassInfo<SourceClip>::properties()
{
    // One entry is enough: the package and track come from SourceReference's table, the data
    // definition and duration from Component's.
    return {valueProperty("SourceClip.startPosition", SourceClipStartPosition, 0x1201, &SourceClip::startPosition_)};
}

std::shared_ptr<TimecodeComponent> TimecodeComponent::create()
{
    return std::shared_ptr<TimecodeComponent>(new TimecodeComponent());
}
char const* const ClassInfo<TimecodeComponent>::name = "TimecodeComponent";
KLVKey const& ClassInfo<TimecodeComponent>::setKey()
{
    return TimecodeComponentKey;
}
std::vector<PropertySpec<TimecodeComponent>> ClassInfo<TimecodeComponent>::properties()
{
    using X = TimecodeComponent;
    // The base is a whole number of frames per second, so material at 30000/1001 is counted with
    // base 30, and dropFrame says whether frame numbers are skipped to keep up with the clock.
    return {
        valueProperty("TimecodeComponent.startTimecode", TimecodeComponentStartTimecode, 0x1501, &X::startTimecode_),
        valueProperty("TimecodeComponent.roundedTimecodeBase", TimecodeComponentRoundedTimecodeBase, 0x1502,
                      &X::roundedTimecodeBase_),
        valueProperty("TimecodeComponent.dropFrame", TimecodeComponentDropFrame, 0x1503, &X::dropFrame_),
    };
}
