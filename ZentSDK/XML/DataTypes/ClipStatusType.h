// The mark a user gave a clip.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML {

namespace NS_CLIPSTATUS {

// Numbers the clip marks, ties each to its document text by position, and adds one test for each
// mark.
enum ClipStatusTypeValue : std::uint32_t {
    CLIPSTATUS_NOT_SET = 0,
    CLIPSTATUS_OK = 1,
    CLIPSTATUS_NG,
    CLIPSTATUS_KEEP,
    CLIPSTATUS_NONE,
};

// Matched with case: "none" reads as 4, while "None" throws and leaves the value as it was.
inline constexpr wchar_t const* Texts[] = {
    L"OK",
    L"NG",
    L"KEEP",
    L"none",
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_CLIPSTATUS

class ClipStatusType : public EnumeratedType<NS_CLIPSTATUS::ClipStatusTypeValue, NS_CLIPSTATUS::Table> {
public:
    using EnumeratedType::EnumeratedType;

    // Each is false when no value is set.
    virtual bool isOK() const { return value_ == NS_CLIPSTATUS::CLIPSTATUS_OK; }
    virtual bool isNG() const { return value_ == NS_CLIPSTATUS::CLIPSTATUS_NG; }
    virtual bool isKeep() const { return value_ == NS_CLIPSTATUS::CLIPSTATUS_KEEP; }
    // True for the stored mark "none", number 4, which counts as a value: isEmpty is false then,
    // unlike for 0.
    virtual bool isNone() const { return value_ == NS_CLIPSTATUS::CLIPSTATUS_NONE; }
};

} // namespace ZENTCORE::GDXML
