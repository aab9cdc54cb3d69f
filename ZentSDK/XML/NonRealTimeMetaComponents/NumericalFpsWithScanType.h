// A frame rate followed by its scan letter: "59.94i" interlaced, "29.97p"
// progressive. The rate may be missing: "p" alone.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataTypeInterface.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsType.h"

#include <string>

namespace ZENTCORE::GDXML::NS_NRTMETA {

class NumericalFpsWithScanType : public GenericDataTypeInterface {
public:
    NumericalFpsWithScanType() = default;

    // The rate's text when it has one, then "p" or "i".
    std::wstring toString() const override
    {
        if (!isSet_)
            throw XMLException(__FILE__, __LINE__, "value is not set");
        return (rate_.isEmpty() ? std::wstring() : rate_.toString()) + (progressive_ ? L'p' : L'i');
    }

    // The last character is the scan, the rest (if any) the rate. The empty
    // text throws "numerical fps with scan, empty string", a last character
    // other than "i" or "p" "numerical fps with scan, invalid scan type", a
    // bad rate what NumericalFpsType::fromString throws; then the scan and
    // the part of the rate already read are kept and the set flag is as it
    // was.
    void fromString(std::wstring const& text) override
    {
        if (text.empty())
            throw XMLException(__FILE__, __LINE__, "numerical fps with scan, empty string");
        wchar_t const scan = text.back();
        if (scan != L'i' && scan != L'p')
            throw XMLException(__FILE__, __LINE__, "numerical fps with scan, invalid scan type");
        progressive_ = scan == L'p';
        if (text.size() > 1)
            rate_.fromString(text.substr(0, text.size() - 1));
        else
            rate_.clear();
        isSet_ = true;
    }

    bool isEmpty() const override { return !isSet_; }
    void clear() override
    {
        isSet_ = false;
        rate_.clear();
    }

private:
    bool isSet_ = false;
    bool progressive_ = false;
    NumericalFpsType rate_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
