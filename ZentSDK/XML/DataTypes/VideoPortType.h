// The input the video was recorded from.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML {

namespace NS_VIDEOPORT {

enum VideoPortTypeValue : std::uint32_t {
    VIDEOPORT_NOT_SET = 0,
    VIDEOPORT_ANALOG_COMPONENT = 1,
    VIDEOPORT_ANALOG_COMPOSITE,
    VIDEOPORT_DIGITAL_COMPONENT,
    VIDEOPORT_DIGITAL_COMPOSITE,
    VIDEOPORT_DIRECT,
    VIDEOPORT_K_TRUNK,
    VIDEOPORT_MXF,
    VIDEOPORT_SDTI,
    VIDEOPORT_SDTI_CP,
    VIDEOPORT_OTHERS,
};

// Index i holds the text of value i + 1: L"SDTI-CP" at index 8 is VIDEOPORT_SDTI_CP, which is 9.
// Inserting or moving an entry on one side only would shift the meaning of those after it, and no
// assertion here compares the two lists.
inline constexpr wchar_t const* Texts[] = {
    L"ANALOG-COMPONENT",
    L"ANALOG-COMPOSITE",
    L"DIGITAL-COMPONENT",
    L"DIGITAL-COMPOSITE",
    L"DIRECT",
    L"K-TRUNK",
    L"MXF",
    L"SDTI",
    L"SDTI-CP",
    L"OTHERS",
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_VIDEOPORT

class VideoPortType : public EnumeratedType<NS_VIDEOPORT::VideoPortTypeValue, NS_VIDEOPORT::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML
