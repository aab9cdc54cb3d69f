// The video coding of a clip.
#pragma once

#include "ZentSDK/XML/DataTypes/DataTypeTexts.h"
#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace ZENTCORE::GDXML {

namespace NS_VIDEOCODEC {

enum VideoCodecTypeValue : std::uint32_t {
    VIDEOCODEC_NOT_SET = 0,
    VIDEOCODEC_DV25DATA_411 = 1,
    VIDEOCODEC_DV25DATA_420,
    VIDEOCODEC_MIVO30,
    VIDEOCODEC_MIVO40,
    VIDEOCODEC_MIVO50,
    VIDEOCODEC_MPEG2HD25CBR_1440_1080_MP_H_14,
    VIDEOCODEC_MPEG2HD12_5CBR_1440_540_MP_H_14,
    VIDEOCODEC_MPEG2HD17_5_1440_1080_MP_HL,
    VIDEOCODEC_MPEG2HD25_1440_1080_MP_HL,
    VIDEOCODEC_MPEG2HD35_1440_1080_MP_HL,
    VIDEOCODEC_MPEG2HD8_75_1440_540_MP_HL,
    VIDEOCODEC_MPEG2HD12_5_1440_540_MP_HL,
    VIDEOCODEC_MPEG2HD17_5_1440_540_MP_HL,
    VIDEOCODEC_MPEG2HD35_1280_720_MP_HL,
    VIDEOCODEC_MPEG2HD35_1920_1080_MP_HL,
    VIDEOCODEC_MPEG2HD35_1920_1080_422P_HL,
    VIDEOCODEC_MPEG2HD50_1920_1080_422P_HL,
    VIDEOCODEC_MPEG2HD25_1920_540_422P_HL,
    VIDEOCODEC_MPEG2HD50CBR_1920_1080_422P_HL,
    VIDEOCODEC_MPEG2HD25CBR_1920_540_422P_HL,
    VIDEOCODEC_MPEG2HD50_1280_720_422P_HL,
    VIDEOCODEC_MPEG2HD50CBR_1280_720_422P_HL,
    VIDEOCODEC_GD_PROXY_VIDEO,
};

inline constexpr auto Texts = NS_DATATYPES::afterVideoCodecs(std::array<wchar_t const*, 6>{
    L"MPEG2HD25_1920_540_422P@HL",
    L"MPEG2HD50CBR_1920_1080_422P@HL",
    L"MPEG2HD25CBR_1920_540_422P@HL",
    L"MPEG2HD50_1280_720_422P@HL",
    L"MPEG2HD50CBR_1280_720_422P@HL",
    NS_DATATYPES::DT_VIDEOCODEC_GD_PROXY_VIDEO,
});

// Also read as the 1440x1080 long-GOP 25 Mb/s coding, which is always
// written with "H-14".
inline constexpr EnumAlias Aliases[] = {{L"MPEG2HD25CBR_1440_1080_MP@H14L", VIDEOCODEC_MPEG2HD25CBR_1440_1080_MP_H_14}};

// Per value: bits per second, the MPEG-2 profile_and_level_indication byte
// (0x85 4:2:2 at main level, 0x46 main at high-1440, 0x44 main at high, 0x82
// 4:2:2 at high; 0 where the coding is not MPEG-2), and whether the picture
// has 540 lines.
struct CodecFacts {
    std::uint32_t bitRate;
    unsigned char profileAndLevel;
    bool lines540;
};
inline constexpr CodecFacts Facts[] = {
    {25000000, 0, false},    {25000000, 0, false},    {30000000, 0x85, false}, {40000000, 0x85, false},
    {50000000, 0x85, false}, {25000000, 0x46, false}, {12500000, 0x46, true},  {17500000, 0x44, false},
    {25000000, 0x44, false}, {35000000, 0x44, false}, {8750000, 0x44, true},   {12500000, 0x44, true},
    {17500000, 0x44, true},  {35000000, 0x44, false}, {35000000, 0x44, false}, {35000000, 0x82, false},
    {50000000, 0x82, false}, {25000000, 0x82, true},  {50000000, 0x82, false}, {25000000, 0x82, true},
    {50000000, 0x82, false}, {50000000, 0x82, false}, {1500000, 0, false},
};
static_assert(std::size(Facts) == std::size(Texts));

inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string", .aliases = Aliases};

} // namespace NS_VIDEOCODEC

class VideoCodecType : public EnumeratedType<NS_VIDEOCODEC::VideoCodecTypeValue, NS_VIDEOCODEC::Table> {
public:
    using EnumeratedType::EnumeratedType;

    // The family tests are false when no value is set.
    virtual bool isMivo() const
    {
        return value_ >= NS_VIDEOCODEC::VIDEOCODEC_MIVO30 && value_ <= NS_VIDEOCODEC::VIDEOCODEC_MIVO50;
    }
    virtual bool isDV() const
    {
        return value_ == NS_VIDEOCODEC::VIDEOCODEC_DV25DATA_411 || value_ == NS_VIDEOCODEC::VIDEOCODEC_DV25DATA_420;
    }
    virtual bool isSD() const { return isMivo() || isDV(); }
    virtual bool isMPEG2HD() const
    {
        return value_ >= NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD25CBR_1440_1080_MP_H_14 &&
               value_ <= NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD50CBR_1280_720_422P_HL;
    }
    virtual bool isProxy() const { return value_ == NS_VIDEOCODEC::VIDEOCODEC_GD_PROXY_VIDEO; }
    // Bits per second; "value is not set" when not set.
    virtual std::uint32_t getBitRate() const { return NS_VIDEOCODEC::Facts[knownOrThrow() - 1].bitRate; }
    // "irrelevant video codec" for DV and the proxy, "value is not set" when
    // not set.
    virtual unsigned char getProfileAndLevel() const
    {
        unsigned char const code = NS_VIDEOCODEC::Facts[knownOrThrow() - 1].profileAndLevel;
        if (code == 0)
            throw XMLException(__FILE__, __LINE__, "irrelevant video codec");
        return code;
    }
    virtual bool is540Line() const { return known() != 0 && NS_VIDEOCODEC::Facts[known() - 1].lines540; }
};

} // namespace ZENTCORE::GDXML
