// Plain accessors of keyed records: catalogue rows, keyed by upper-case
// column names, and the workspace's records of running applications. Each
// answers the value under its key, or the null value. The table is the
// declaration: one row per accessor, in the namespace of its family.
#pragma once

#include "Foundation/Value.h"

// One row is X(family, accessor, key), and the macro passed as X decides what a row becomes. The
// row for mediaPath, for example, yields LumoClipInfoAccessors::mediaPath(record), which looks up
// "PATH". Accessor names must be unique within a family, while keys may repeat: "DISCID" and
// "KEYFRAME" each serve two families. Every row but the last ends in a backslash, so a row added
// at the end needs one put on the row before it. The key must match the record's spelling exactly,
// as nothing here changes its case.
#define LUMO_RECORD_ACCESSORS(X)                                                                                    \
    X(LumoClipInfoAccessors, mediaID, "ID")                                                                         \
    X(LumoClipInfoAccessors, mediaUMIDID, "UMIDID")                                                                 \
    X(LumoClipInfoAccessors, mediaPath, "PATH")                                                                     \
    X(LumoClipInfoAccessors, mediaProxyID, "PROXYID")                                                               \
    X(LumoClipInfoAccessors, mediaOwnerID, "OWNERID")                                                               \
    X(LumoDiscInfoAccessors, discUniqueID, "DISCID")                                                                \
    X(LumoDiscInfoAccessors, discName, "NAME")                                                                      \
    X(LumoDiscInfoAccessors, discFileSystemPath, "FILESYSTEMPATH")                                                  \
    X(LumoDiscInfoAccessors, discFileSystemAlias, "FILESYSTEMALIAS")                                                \
    X(LumoDiscMetadataAccessors, discMetaUniqueID, "DISCID")                                                        \
    X(LumoDiscMetadataAccessors, discMetaAsciiTitle, "ASCIITITLE")                                                  \
    X(LumoDiscMetadataAccessors, discMetaInternationalTitle, "INTERNATIONALTITLE")                                  \
    X(LumoDiscMetadataAccessors, discMetaDescription, "DESCRIPTION")                                                \
    X(LumoDiscMetadataAccessors, discMetaAsciiSubtitle, "ASCIISUBTITLE")                                            \
    X(LumoDiscMetadataAccessors, discMetaInternationalSubtitle, "INTERNATIONALSUBTITLE")                            \
    X(LumoDiscMetadataAccessors, discMetaMidunIdRef, "MIDUNIDREF")                                                  \
    X(LumoDiscMetadataAccessors, discMetaUserDiscId, "USERDISCID")                                                  \
    X(LumoDiscMetadataAccessors, discMetaKeyframClipId, "KEYFRAMECLIPID")                                           \
    X(LumoDiscMetadataAccessors, discMetaKeyframe, "KEYFRAME")                                                      \
    X(LumoClipMetadataAccessors, clipFilename, "FILENAME")                                                          \
    X(LumoClipMetadataAccessors, clipTitle, "TITLE")                                                                \
    X(LumoClipMetadataAccessors, clipCreator, "CREATOR")                                                            \
    X(LumoClipMetadataAccessors, clipComment, "COMMENT")                                                            \
    X(LumoClipMetadataAccessors, clipStatus, "STATUS")                                                              \
    X(LumoClipMetadataAccessors, clipKeyframe, "KEYFRAME")                                                          \
    X(LumoClipPropertiesAccessors, inOutPoints, "INOUTPOINTS")                                                      \
    X(LumoFinalCutProIntegrationAccessors, applicationPath, "NSApplicationPath")                                    \
    X(LumoFinalCutProIntegrationAccessors, applicationBundleID, "NSApplicationBundleIdentifier")

// Turns one row into a complete inline function in its family's namespace. The namespace is opened
// anew for each row, which C++ allows, so rows of a family add up to one namespace and need not
// stand together. The function is inline because the header may be included by several sources,
// which would otherwise each define it. It passes on the reference valueForKey gives without
// copying, so a caller should copy a value it wants to keep longer than the record.
#define LUMO_RECORD_ACCESSOR(family, name, key)                                                                     \
    namespace family {                                                                                              \
    inline Foundation::Value const& name(Foundation::Dictionary const& record)                                      \
    {                                                                                                               \
        return Foundation::valueForKey(record, key);                                                                \
    }                                                                                                               \
    }
// The expansion needs no semicolon, since each row ends with the closing brace of its namespace.
// Only the row macro is undefined afterwards; the table stays defined, so a source that includes
// this header can expand it again with a macro of its own, for instance to list the keys.
LUMO_RECORD_ACCESSORS(LUMO_RECORD_ACCESSOR)
#undef LUMO_RECORD_ACCESSOR

// The typed accessors of catalogue rows (made in the catalogue's
// LumoCatalogueRowAccessors.cpp): numbers read 0 when absent.
#include <cstdint>
#include <optional>

namespace LumoClipInfoAccessors {
// A text is read as a signed decimal (0 when it is none).
std::uint64_t mediaDiscID(Foundation::Dictionary const& record);
// As 0 also stands for an absent column, a caller cannot tell a row without a type from one that
// stores 0.
std::int32_t mediaType(Foundation::Dictionary const& record);
} // namespace LumoClipInfoAccessors
namespace LumoClipMetadataAccessors {
// The unarchived METADATAARCHIVE.
std::optional<Foundation::Value> clipMetadata(Foundation::Dictionary const& record);
bool clipChanged(Foundation::Dictionary const& record);
} // namespace LumoClipMetadataAccessors
namespace LumoClipPropertiesAccessors {
// A row without the column and a row that stores 0 give the same answer here. A caller that must
// tell them apart has to look at the record itself.
std::int32_t channelsBitmap(Foundation::Dictionary const& record);
// The same holds for the balance: 0 may be a stored value or a missing one.
float channelsBalance(Foundation::Dictionary const& record);
std::int32_t nextSubclip(Foundation::Dictionary const& record);
} // namespace LumoClipPropertiesAccessors
namespace LumoDiscIDAccessors {
std::int32_t discType(Foundation::Dictionary const& record);
} // namespace LumoDiscIDAccessors
namespace LumoDiscInfoAccessors {
// DISPLAYNAME unless it is empty or absent, else NAME.
Foundation::Value const& discDisplayName(Foundation::Dictionary const& record);
// Optional, unlike the numbers, so that a row without a date is not mistaken for one with a real,
// very early date.
std::optional<Foundation::Date> discLastMountDate(Foundation::Dictionary const& record);
std::int32_t discLayout(Foundation::Dictionary const& record);
} // namespace LumoDiscInfoAccessors
