// A truth value written "true" or "false".
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataType.h"

namespace ZENTCORE::GDXML {

class BooleanType : public GenericValueDataType<bool> {
public:
    BooleanType() = default;

    std::wstring toString() const override { return held(__FILE__, __LINE__) ? L"true" : L"false"; }

    // Exactly "true" or "false", case included; the empty text throws
    // "invalid string length", any other "invalid string".
    void fromString(std::wstring const& text) override
    {
        if (text.empty())
            throw XMLException(__FILE__, __LINE__, "invalid string length");
        if (text == L"true")
            store(true);
        else if (text == L"false")
            store(false);
        else
            throw XMLException(__FILE__, __LINE__, "invalid string");
    }

    virtual bool getValue() const { return held(__FILE__, __LINE__); }
    virtual void setValue(bool value) { store(value); }
};

} // namespace ZENTCORE::GDXML
