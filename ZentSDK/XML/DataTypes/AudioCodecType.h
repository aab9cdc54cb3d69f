// The sample coding of an audio channel.
#pragma once

#include "ZentSDK/XML/DataTypes/DataTypeTexts.h"
#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML {

namespace NS_AUDIOCODEC {

// Numbers the sample codings and ties each to the text it has in a document. The texts come from
// the shared constants, while parsing, writing and the failure messages come from EnumeratedType.
// The tests compare the stored number directly, so an unset value or a number past the last text
// makes them false and does not throw.
enum AudioCodecTypeValue : std::uint32_t {
    AUDIOCODEC_NOT_SET = 0,
    AUDIOCODEC_LPCM16 = 1,
    AUDIOCODEC_LPCM24,
    AUDIOCODEC_NONLPCM16,
    AUDIOCODEC_NONLPCM24,
    AUDIOCODEC_A_LAW,
};

// Must keep the enumerators' order, since the number is the index plus 1: "NonLPCM16" at index 2
// reads as 3, AUDIOCODEC_NONLPCM16.
inline constexpr wchar_t const* Texts[] = {
    NS_DATATYPES::DT_AUDIOCODEC_LPCM16,     NS_DATATYPES::DT_AUDIOCODEC_LPCM24, NS_DATATYPES::DT_AUDIOCODEC_NON_LPCM16,
    NS_DATATYPES::DT_AUDIOCODEC_NON_LPCM24, NS_DATATYPES::DT_AUDIOCODEC_A_LAW,
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_AUDIOCODEC

class AudioCodecType : public EnumeratedType<NS_AUDIOCODEC::AudioCodecTypeValue, NS_AUDIOCODEC::Table> {
public:
    using EnumeratedType::EnumeratedType;

    virtual bool isLPCM() const
    {
        return value_ == NS_AUDIOCODEC::AUDIOCODEC_LPCM16 || value_ == NS_AUDIOCODEC::AUDIOCODEC_LPCM24;
    }
    virtual bool isNonLPCM() const
    {
        return value_ == NS_AUDIOCODEC::AUDIOCODEC_NONLPCM16 || value_ == NS_AUDIOCODEC::AUDIOCODEC_NONLPCM24;
    }
    virtual bool isALaw() const { return value_ == NS_AUDIOCODEC::AUDIOCODEC_A_LAW; }
    virtual bool is16Bit() const
    {
        return value_ == NS_AUDIOCODEC::AUDIOCODEC_LPCM16 || value_ == NS_AUDIOCODEC::AUDIOCODEC_NONLPCM16;
    }
    virtual bool is24Bit() const
    {
        return value_ == NS_AUDIOCODEC::AUDIOCODEC_LPCM24 || value_ == NS_AUDIOCODEC::AUDIOCODEC_NONLPCM24;
    }
    // 16, 24 or 8 (A-law); 0, not an error, when not set.
    virtual unsigned int getBitsPerSample() const
    {
        // The three tests exclude each other, so their order does not matter. A number past the
        // last text also falls through to 0.
        if (is16Bit())
            return 16;
        if (is24Bit())
            return 24;
        if (isALaw())
            return 8;
        return 0;
    }
};

} // namespace ZENTCORE::GDXML
