// Free text: any text, the empty text included.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataType.h"

#include <string>

namespace ZENTCORE::GDXML {

class StringType : public GenericValueDataType<std::wstring> {
public:
    StringType() = default;

    std::wstring toString() const override { return held(__FILE__, __LINE__); }
    void fromString(std::wstring const& text) override { store(text); }
    // The text goes with the flag.
    void clear() override
    {
        value_.clear();
        isSet_ = false;
    }
};

} // namespace ZENTCORE::GDXML
