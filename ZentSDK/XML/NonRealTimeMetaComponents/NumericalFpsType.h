// A frame rate written as a decimal number with up to three integer digits
// and, when it has a fraction, exactly two fraction digits ("29.97", "25").
// It is held in hundredths of a frame per second (29.97 is 2997), so at most
// 999.99.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/DecimalDigits.h"

#include <cmath>
#include <string>

namespace ZENTCORE::GDXML::NS_NRTMETA {

class NumericalFpsType : public GenericValueDataType<unsigned int> {
public:
    NumericalFpsType() = default;

    // The whole part, then "." and two digits when the hundredths are not
    // 0: 2500 is "25", 2950 "29.50", 105 "1.05".
    std::wstring toString() const override
    {
        unsigned int const hundredths = held(__FILE__, __LINE__);
        std::wstring text = std::to_wstring(hundredths / 100);
        if (unsigned int const fraction = hundredths % 100; fraction != 0) {
            text += L'.';
            text += static_cast<wchar_t>(L'0' + fraction / 10);
            text += static_cast<wchar_t>(L'0' + fraction % 10);
        }
        return text;
    }

    // The last "." splits the text. Failures: "numerical fps, empty string",
    // "numerical fps, invalid decimal point" (a "." first), "numerical fps,
    // too many integer digits" (four or more before the point), "numercial
    // fps, invalid fraction digits" (not exactly two after it), and the digit
    // reader's. The value is as it was after a failure in the integer part;
    // after one in the fraction it holds the integer part, set.
    void fromString(std::wstring const& text) override
    {
        if (text.empty())
            throw XMLException(__FILE__, __LINE__, "numerical fps, empty string");
        std::size_t const point = text.rfind(L'.');
        if (point == 0)
            throw XMLException(__FILE__, __LINE__, "numerical fps, invalid decimal point");
        std::wstring const integer = text.substr(0, point);
        if (integer.size() > 3)
            throw XMLException(__FILE__, __LINE__, "numerical fps, too many integer digits");
        std::uint32_t const whole = readDecimalDigits(integer);
        if (whole > 999)
            throw XMLException(__FILE__, __LINE__, "numerical fps, integer value exceeds the limit");
        store(whole * 100);
        if (point == std::wstring::npos)
            return;
        std::wstring const fraction = text.substr(point + 1);
        if (fraction.size() != 2)
            throw XMLException(__FILE__, __LINE__, "numercial fps, invalid fraction digits");
        std::uint32_t const hundredths = readDecimalDigits(fraction);
        if (hundredths > 99)
            throw XMLException(__FILE__, __LINE__, "numerical fps, too many fraction digits");
        store(whole * 100 + hundredths);
    }

    // Frames per second; "value is not set" when not set.
    virtual double getValue() const { return held(__FILE__, __LINE__) / 100.0; }
    // Rounded to hundredths: below 0 throws "negative value", 1000 and above
    // (or no number at all) "value exceeds the limit".
    virtual void setValue(double fps)
    {
        double const hundredths = std::floor(fps * 100.0 + 0.5);
        if (hundredths < 0)
            throw XMLException(__FILE__, __LINE__, "negative value");
        if (!(hundredths < 100000))
            throw XMLException(__FILE__, __LINE__, "value exceeds the limit");
        store(static_cast<unsigned int>(hundredths));
    }
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
