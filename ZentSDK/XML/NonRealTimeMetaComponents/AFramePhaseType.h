// The A-frame phase of a pull-down: a two-digit frame and an optional
// one-digit suffix, 0 or 1 ("07", "07-1").
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataTypeInterface.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/DecimalDigits.h"

#include <string>

namespace ZENTCORE::GDXML::NS_NRTMETA {

class AFramePhaseType : public GenericDataTypeInterface {
public:
    AFramePhaseType() = default;

    std::wstring toString() const override
    {
        if (frame_.isEmpty())
            throw XMLException(__FILE__, __LINE__, "value is not set");
        unsigned int const frame = frame_.getValue();
        std::wstring text{static_cast<wchar_t>(L'0' + frame / 10), static_cast<wchar_t>(L'0' + frame % 10)};
        if (!suffix_.isEmpty())
            text += L'-' + std::to_wstring(suffix_.getValue());
        return text;
    }

    // The last "-" splits frame and suffix. Failures: "AFramePhase empty
    // string", "AFramePhase no frame digit" (a "-" first), "AFramePhase no
    // suffix digit" (a "-" last), "invalid number of digits" (a frame of
    // other than two digits, a suffix of other than one), "value exceeds the
    // limit" (a suffix above 1), and the digit reader's. A frame read before
    // a bad suffix stays.
    void fromString(std::wstring const& text) override
    {
        if (text.empty())
            throw XMLException(__FILE__, __LINE__, "AFramePhase empty string");
        std::size_t const dash = text.rfind(L'-');
        if (dash == 0)
            throw XMLException(__FILE__, __LINE__, "AFramePhase no frame digit");
        if (dash == text.size() - 1)
            throw XMLException(__FILE__, __LINE__, "AFramePhase no suffix digit");
        std::wstring const frame = text.substr(0, dash);
        if (frame.size() != 2)
            throw XMLException(__FILE__, __LINE__, "invalid number of digits");
        std::uint32_t const frameNumber = readDecimalDigits(frame);
        if (frameNumber >= 100)
            throw XMLException(__FILE__, __LINE__, "value exceeds the limit");
        frame_.setValue(frameNumber);
        if (dash == std::wstring::npos) {
            suffix_.clear();
            return;
        }
        std::wstring const suffix = text.substr(dash + 1);
        if (suffix.size() != 1)
            throw XMLException(__FILE__, __LINE__, "invalid number of digits");
        std::uint32_t const suffixNumber = readDecimalDigits(suffix);
        if (suffixNumber >= 2)
            throw XMLException(__FILE__, __LINE__, "value exceeds the limit");
        suffix_.setValue(suffixNumber);
    }

    bool isEmpty() const override { return frame_.isEmpty(); }
    void clear() override
    {
        frame_.clear();
        suffix_.clear();
    }

private:
    IntegerType<unsigned int> frame_;
    IntegerType<unsigned int> suffix_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
