// A clip or edit-list identifier: "C" or "E" and four digits, not "0000".
#pragma once

#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/XML/DataTypes/StringType.h"

namespace ZENTCORE::GDXML {

class IdType : public StringType {
public:
    // Any other text throws "invalid id" and keeps the old value.
    void fromString(std::wstring const& text) override
    {
        if (!PATH::isCanonical(text))
            throw XMLException(__FILE__, __LINE__, "invalid id");
        StringType::fromString(text);
    }
};

} // namespace ZENTCORE::GDXML
