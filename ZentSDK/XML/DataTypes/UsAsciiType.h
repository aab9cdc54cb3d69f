// Text of US-ASCII characters only (the empty text included).
#pragma once

#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/HexCharUtil.h"

namespace ZENTCORE::GDXML {

class UsAsciiType : public StringType {
public:
    // A character from 128 up throws "invalid character" and keeps the old value.
    void fromString(std::wstring const& text) override
    {
        if (!isUsAscii(text))
            throw XMLException(__FILE__, __LINE__, "invalid character");
        StringType::fromString(text);
    }
};

} // namespace ZENTCORE::GDXML
