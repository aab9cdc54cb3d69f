// Plain accessors of keyed records: catalogue rows, keyed by upper-case
// column names, and the workspace's records of running applications. Each
// answers the value under its key, or the null value. The table is the
// declaration: one row per accessor, in the namespace of its family.
#pragma once

#include "Foundation/Value.h"

// Turns a table of family, name and key rows into inline functions that read one value out of a
// Foundation::Dictionary. LUMO_RECORD_ACCESSORS hands each row to whatever macro it is given as X,
// and LUMO_RECORD_ACCESSOR is the X that writes the function. The functions share no state and
// check no types, so a caller tests the kind of value before using it. Two families may read the
// same key, as "KEYFRAME" is read for discs and for clips, because the namespace keeps the names
// apart. Each row but the last needs its trailing backslash, and a line comment between rows would
// swallow the rows after it.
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

// The row (LumoClipInfoAccessors, mediaID, "ID") becomes LumoClipInfoAccessors::mediaID(record),
// which returns valueForKey(record, "ID"). Each row reopens its namespace, so rows of one family
// need not stand together, but a name may occur only once in a family. The functions are inline
// because several source files may include this header. They hand back a reference, so a caller
// that needs the value after the record has changed or gone must copy it. A misspelt key still
// compiles and shows up only as a null value at run time.
#define LUMO_RECORD_ACCESSOR(family, name, key)                                                                     \
    namespace family {                                                                                              \
    inline Foundation::Value const& name(Foundation::Dictionary const& record)                                      \
    {                                                                                                               \
        return Foundation::valueForKey(record, key);                                                                \
    }                                                                                                               \
    }
// This one expansion defines the functions. The row macro is dropped right after it, while the
// table macro stays defined for code that includes the header.
LUMO_RECORD_ACCESSORS(LUMO_RECORD_ACCESSOR)
#undef LUMO_RECORD_ACCESSOR
