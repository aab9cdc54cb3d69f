// The system-component attribute of an edit list: the video codings of
// MediaObjectKindType (1 to 18), the sub-stream, or audio only.
#pragma once

#include "ZentSDK/XML/DataTypes/DataTypeTexts.h"
#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <array>
#include <cstdint>

namespace ZENTCORE::GDXML {

namespace NS_SYSCOMPATTR {

// Values 1 to 17 agree number for number with those of VideoCodecType, but from 18 on the two
// part: the proxy is 18 here and 23 there, where 18 is a 1920x540 MPEG-2 coding. A number can't be
// carried from one enumeration to the other without mapping that upper range.
enum SysCompAttrTypeValue : std::uint32_t {
    SYSCOMPATTR_NOT_SET = 0,
    SYSCOMPATTR_DV25DATA_411 = 1,
    SYSCOMPATTR_DV25DATA_420,
    SYSCOMPATTR_MIVO30,
    SYSCOMPATTR_MIVO40,
    SYSCOMPATTR_MIVO50,
    SYSCOMPATTR_MPEG2HD25CBR_1440_1080_MP_H_14,
    SYSCOMPATTR_MPEG2HD12_5CBR_1440_540_MP_H_14,
    SYSCOMPATTR_MPEG2HD17_5_1440_1080_MP_HL,
    SYSCOMPATTR_MPEG2HD25_1440_1080_MP_HL,
    SYSCOMPATTR_MPEG2HD35_1440_1080_MP_HL,
    SYSCOMPATTR_MPEG2HD8_75_1440_540_MP_HL,
    SYSCOMPATTR_MPEG2HD12_5_1440_540_MP_HL,
    SYSCOMPATTR_MPEG2HD17_5_1440_540_MP_HL,
    SYSCOMPATTR_MPEG2HD35_1280_720_MP_HL,
    SYSCOMPATTR_MPEG2HD35_1920_1080_MP_HL,
    SYSCOMPATTR_MPEG2HD35_1920_1080_422P_HL,
    SYSCOMPATTR_MPEG2HD50_1920_1080_422P_HL,
    SYSCOMPATTR_GD_PROXY_VIDEO,
    SYSCOMPATTR_GD_SUBSTREAM,
    SYSCOMPATTR_AUDIOONLY,
};

// afterVideoCodecs supplies the texts of the 17 shared codings, so the three given here land at
// indexes 17 to 19 and belong to values 18 to 20; their order must follow the enumerators.
inline constexpr auto Texts = NS_DATATYPES::afterVideoCodecs(std::array<wchar_t const*, 3>{
    NS_DATATYPES::DT_VIDEOCODEC_GD_PROXY_VIDEO,
    NS_DATATYPES::DT_SUBSTREAMCODEC_GD_SUBSTREAM,
    NS_DATATYPES::DT_AUDIOONLY_AUDIOONLY,
});
inline constexpr EnumTable Table{.texts = Texts, .invalid = "sysCompAttrType, invalid string"};

} // namespace NS_SYSCOMPATTR

class SysCompAttrType : public EnumeratedType<NS_SYSCOMPATTR::SysCompAttrTypeValue, NS_SYSCOMPATTR::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML
