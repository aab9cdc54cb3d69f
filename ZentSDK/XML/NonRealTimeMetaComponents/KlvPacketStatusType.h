// How a KLV packet of the clip's table holds from its frame on.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace NS_KLVPACKET {

enum KlvPacketStatusTypeValue : std::uint32_t {
    KLVPACKET_NOT_SET = 0,
    KLVPACKET_NONE = 1,
    KLVPACKET_START,
    KLVPACKET_SPOT,
    KLVPACKET_OVER,
};

inline constexpr wchar_t const* Texts[] = {
    L"none",
    L"start",
    L"spot",
    L"over",
};
inline constexpr EnumTable Table{.texts = Texts, .invalidPrefix = L"KlvPacket status=\""};

} // namespace NS_KLVPACKET

class KlvPacketStatusType : public EnumeratedType<NS_KLVPACKET::KlvPacketStatusTypeValue, NS_KLVPACKET::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
