// The input an audio channel was recorded from.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML {

namespace NS_AUDIOPORT {

// Numbers the audio inputs and ties each to its document text by position, so enumerators and
// texts must stay in the same order; the behaviour is that of EnumeratedType.
enum AudioPortTypeValue : std::uint32_t {
    AUDIOPORT_NOT_SET = 0,
    AUDIOPORT_AES_EBU = 1,
    AUDIOPORT_ANALOG,
    AUDIOPORT_DIRECT,
    AUDIOPORT_K_TRUNK,
    AUDIOPORT_MXF,
    AUDIOPORT_SDI,
    AUDIOPORT_SDTI,
    AUDIOPORT_SDTI_CP,
    AUDIOPORT_OTHERS,
};

inline constexpr wchar_t const* Texts[] = {
    L"AES-EBU", L"ANALOG", L"DIRECT", L"K-TRUNK", L"MXF", L"SDI", L"SDTI", L"SDTI-CP", L"OTHERS",
};
// With no plain message set, an unknown text XYZ throws audioPortType="XYZ" invalid.
inline constexpr EnumTable Table{.texts = Texts, .invalidPrefix = L"audioPortType=\""};

} // namespace NS_AUDIOPORT

class AudioPortType : public EnumeratedType<NS_AUDIOPORT::AudioPortTypeValue, NS_AUDIOPORT::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML
