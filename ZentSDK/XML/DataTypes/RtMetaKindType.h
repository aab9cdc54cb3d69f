// The kind of a clip's real-time metadata: basic, camera, or ancillary data
// packets of a fixed size per frame.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>
#include <string_view>

namespace ZENTCORE::GDXML {

namespace NS_RTMETAKIND {

enum RtMetaKindTypeValue : std::uint32_t {
    RTMETAKIND_NOT_SET = 0,
    RTMETAKIND_BASIC = 1,
    RTMETAKIND_S436M_ANC512,
    RTMETAKIND_S436M_ANC1024,
    RTMETAKIND_S436M_ANC1536,
    RTMETAKIND_S436M_ANC2048,
    RTMETAKIND_S436M_ANC2560,
    RTMETAKIND_S436M_ANC3072,
    RTMETAKIND_S436M_ANC3584,
    RTMETAKIND_S436M_ANC4096,
    RTMETAKIND_S436M_ANC4608,
    RTMETAKIND_S436M_ANC5120,
    RTMETAKIND_S436M_ANC5632,
    RTMETAKIND_CAMERAMETA,
};

inline constexpr wchar_t const* Texts[] = {
    L"basic",         L"s436m_anc512",  L"s436m_anc1024", L"s436m_anc1536", L"s436m_anc2048",
    L"s436m_anc2560", L"s436m_anc3072", L"s436m_anc3584", L"s436m_anc4096", L"s436m_anc4608",
    L"s436m_anc5120", L"s436m_anc5632", L"cameraMeta",
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_RTMETAKIND

class RtMetaKindType : public EnumeratedType<NS_RTMETAKIND::RtMetaKindTypeValue, NS_RTMETAKIND::Table> {
public:
    using EnumeratedType::EnumeratedType;

    // Bytes of ancillary data per frame: the number that ends the text
    // ("s436m_anc1024" is 1024), 0 for "basic" and "cameraMeta". "value is
    // not set" when not set.
    virtual std::uint64_t getS436MDataSize() const
    {
        std::wstring_view const text = toCString();
        std::uint64_t size = 0;
        for (wchar_t const c : text.substr(text.find_last_not_of(L"0123456789") + 1))
            size = size * 10 + static_cast<std::uint64_t>(c - L'0');
        return size;
    }
};

} // namespace ZENTCORE::GDXML
