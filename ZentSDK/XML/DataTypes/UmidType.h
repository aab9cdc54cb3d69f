// A basic UMID (32 bytes). Its long text is all 32 bytes as 64 upper-case
// hexadecimal digits; its short text is bytes 10 to 31 as 44 digits, without
// the fixed ten-byte label.
#pragma once

#include "KLV/Identifiers.h"
#include "ZentSDK/XML/DataTypes/GenericDataType.h"
#include "ZentSDK/XML/HexCharUtil.h"

#include <cstddef>
#include <string>

namespace ZENTCORE::GDXML {

class UmidType : public GenericValueDataType<UMID> {
public:
    // Not set, holding the form of a fresh basic UMID (its label, material
    // type 0x0F, length and zero instance) with a zero material number. An
    // unset UMID is never read or written, and reading one keeps only its
    // label: drawing a material number here, for every UMID of every
    // element a document reader makes, only to replace it, cost a UUID each.
    UmidType() : GenericValueDataType<UMID>(unsetForm(), false) {}

    std::wstring toString() const override { return hexText(held(__FILE__, __LINE__).data(), 32); }

    // 64 digits: the first 20 (the label) are dropped unexamined and the rest
    // read as the short text; any other length is taken as the short text.
    void fromString(std::wstring const& text) override { fromShortString(text.size() == 64 ? text.substr(20) : text); }

    virtual std::wstring toShortString() const { return hexText(held(__FILE__, __LINE__).data() + 10, 22); }

    // Exactly 44 hexadecimal digits of either case, else "invalid string
    // length" or "invalid character", leaving the value as it was. The held
    // UMID becomes basic with its bytes 0 to 9 kept and bytes 10 to 31 read.
    virtual void fromShortString(std::wstring const& text)
    {
        if (text.size() != 44)
            throw XMLException(__FILE__, __LINE__, "invalid string length");
        // Read aside first: a refused text leaves the value as it was.
        unsigned char read[22];
        for (std::size_t i = 0; i < 22; ++i) {
            int const high = hexDigitValue(text[2 * i]);
            int const low = hexDigitValue(text[2 * i + 1]);
            if (high < 0 || low < 0)
                throw XMLException(__FILE__, __LINE__, "invalid character");
            read[i] = static_cast<unsigned char>(high * 16 + low);
        }
        value_.setKind(UMID::Basic);
        for (std::size_t i = 0; i < 22; ++i)
            value_[10 + i] = read[i];
        isSet_ = true;
    }

    virtual UMID const& getValue() const { return held(__FILE__, __LINE__); }
    // An extended UMID keeps its first 32 bytes, with length byte 0x13.
    virtual void setValue(UMID const& umid)
    {
        UMID basic = umid;
        basic.setKind(UMID::Basic);
        store(basic);
    }

private:
    static UMID const& unsetForm()
    {
        static UMID const form = [] {
            static constexpr unsigned char head[13] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01,
                                                       0x05, 0x01, 0x01, 0x0F, 0x23, 0x13};
            UMID made(UMID::Basic);
            for (std::size_t i = 0; i < sizeof head; ++i)
                made[i] = head[i];
            return made;
        }();
        return form;
    }
};

} // namespace ZENTCORE::GDXML
