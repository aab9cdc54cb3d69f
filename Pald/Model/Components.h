// The timeline material below a track: components, segments, sequences,
// source clips and timecode components.
#pragma once

#include "KLV/Identifiers.h"
#include "Model/MetadataObject.h"

#include <cstdint>

// Has to stand before the class, whose friend declaration refers to ClassInfo<Component>.
PALD_CLASS_INFO(Component)

class Component : public MetadataObject {
    // Lets the property table in the source file name dataDefinition_ and duration_ directly.
    friend struct ClassInfo<Component>;

public:
    PALD_REQUIRED(Component, KLVKey, dataDefinition, DataDefinition)
    PALD_OPTIONAL(Component, std::int64_t, duration, Duration)

protected:
    // Protected, and there is no create(), so a Component comes into being only as part of a
    // derived object.
    Component() = default;
};

PALD_CLASS_INFO(Segment)

class Segment : public Component {
    friend struct ClassInfo<Segment>;

protected:
    Segment() = default;
};

PALD_CLASS_INFO(Sequence)

class Sequence : public Segment {
    friend struct ClassInfo<Sequence>;

public:
    static std::shared_ptr<Sequence> create();
    // The item type is Component, so by type a sequence may hold source clips, timecode components
    // and even further sequences.
    PALD_STRONG_ARRAY(Sequence, Component, components, Components, Component)

protected:
    Sequence() = default;
};

PALD_CLASS_INFO(SourceReference)

class SourceReference : public Segment {
    friend struct ClassInfo<SourceReference>;

public:
    PALD_REQUIRED(SourceReference, UMID, sourcePackageID, SourcePackageID)
    PALD_REQUIRED(SourceReference, std::uint32_t, sourceTrackID, SourceTrackID)

protected:
    // Picks the basic form of UMID explicitly, so a new reference already holds that form before a
    // package identifier is set.
    SourceReference() : sourcePackageID_(UMID::Basic) {}
};

PALD_CLASS_INFO(SourceClip)

class SourceClip : public SourceReference {
    friend struct ClassInfo<SourceClip>;

public:
    static std::shared_ptr<SourceClip> create();
    // A signed 64-bit position, the same type as the duration inherited from Component.
    PALD_REQUIRED(SourceClip, std::int64_t, startPosition, StartPosition)

protected:
    SourceClip() = default;
};

PALD_CLASS_INFO(TimecodeComponent)

class TimecodeComponent : public Segment {
    friend struct ClassInfo<TimecodeComponent>;

public:
    static std::shared_ptr<TimecodeComponent> create();
    PALD_REQUIRED(TimecodeComponent, std::int64_t, startTimecode, StartTimecode)
    PALD_REQUIRED(TimecodeComponent, std::uint16_t, roundedTimecodeBase, RoundedTimecodeBase)
    PALD_REQUIRED(TimecodeComponent, bool, dropFrame, DropFrame)

protected:
    TimecodeComponent() = default;
};

// The factories mirror the class hierarchy: the second argument is the factory of the class's
// base, so SourceClipFactory leads through SourceReferenceFactory and SegmentFactory to
// ComponentFactory. Classes without create() use AbstractClassFactory, the others ClassFactory. A
// new class needs a factory that names its direct base's factory, or the properties of the level
// between would be left out of the chain.
class ComponentFactory : public AbstractClassFactory<Component, MetadataObjectFactory> {};
class SegmentFactory : public AbstractClassFactory<Segment, ComponentFactory> {};
class SequenceFactory : public ClassFactory<Sequence, SegmentFactory> {};
class SourceReferenceFactory : public AbstractClassFactory<SourceReference, SegmentFactory> {};
class SourceClipFactory : public ClassFactory<SourceClip, SourceReferenceFactory> {};
class TimecodeComponentFactory : public ClassFactory<TimecodeComponent, SegmentFactory> {};
