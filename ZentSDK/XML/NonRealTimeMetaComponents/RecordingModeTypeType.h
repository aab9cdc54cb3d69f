// How the camera recorded: continuously, at intervals, frame by frame, or
// at another speed.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace NS_RECORDINGMODE {

enum RecordingModeTypeTypeValue : std::uint32_t {
    RECORDINGMODE_NOT_SET = 0,
    RECORDINGMODE_NORMAL = 1,
    RECORDINGMODE_INTERVALREC,
    RECORDINGMODE_FRAMEREC,
    RECORDINGMODE_SLOWANDQUICKMOTION,
};

inline constexpr wchar_t const* Texts[] = {
    L"normal",
    L"intervalRec",
    L"frameRec",
    L"slowAndQuickMotion",
};
inline constexpr EnumTable Table{.texts = Texts, .invalidPrefix = L"RecordingMode type=\""};

} // namespace NS_RECORDINGMODE

class RecordingModeTypeType
    : public EnumeratedType<NS_RECORDINGMODE::RecordingModeTypeTypeValue, NS_RECORDINGMODE::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
