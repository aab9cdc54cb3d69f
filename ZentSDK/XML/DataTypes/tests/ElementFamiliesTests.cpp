// The value types in the accessor families of an element, as the documents
// hold them: a refused text never changes the element, a raw time stamp is
// stored as given, an enumeration's raw value is 0 when not set.
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/DataTypes/DataTypes.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsWithScanType.h"

#include <gtest/gtest.h>

using namespace ZENTCORE::GDXML;

namespace {

// Pairs the value, hexadecimal and text accessor macros with value types that fail in different
// ways; the setters and getters called in the tests come from these macros.
class SampleElement {
public:
    virtual ~SampleElement() = default;

    ZENT_XML_VALUE_FAMILY(Dur, dur_, IntegerType<unsigned int>, unsigned int)
    ZENT_XML_VALUE_FAMILY(Fps, fps_, FpsType, NS_FPS::FpsTypeValue)
    ZENT_XML_VALUE_FAMILY(CreatedAt, createdAt_, DateTimeType, _ZENT_TIMESTAMP)
    ZENT_XML_VALUE_FAMILY(Umid, umid_, UmidType, UMID)
    ZENT_XML_VALUE_FAMILY(RecFps, recFps_, NS_NRTMETA::NumericalFpsType, double)
    ZENT_XML_HEX_FAMILY(MediaId, mediaId_, HexBinaryType<16>)
    ZENT_XML_TEXT_FAMILY(Title, title_, StringType)
    ZENT_XML_TEXT_FAMILY(CaptureFps, captureFps_, NS_NRTMETA::NumericalFpsWithScanType)

private:
    IntegerType<unsigned int> dur_;
    FpsType fps_;
    DateTimeType createdAt_;
    UmidType umid_;
    NS_NRTMETA::NumericalFpsType recFps_;
    HexBinaryType<16> mediaId_;
    StringType title_;
    NS_NRTMETA::NumericalFpsWithScanType captureFps_;
};

} // namespace

TEST(ValueTypesInElements, RefusedTextsLeaveTheElementAsItWas)
{
    SampleElement e;
    e.setDur(25u);
    e.setFps(NS_FPS::FPS_25P);
    // 2004 is a leap year, so this 29 February is accepted, while the one in 2006 below is
    // refused.
    e.setCreatedAt(std::wstring(L"2004-02-29T10:00:00+09:00"));
    e.setMediaId(std::wstring(L"00112233445566778899AABBCCDDEEFF"));
    e.setRecFps(29.97);
    e.setCaptureFps(std::wstring(L"59.94i"));

    // The sign and digit are well formed, so this fails on range, not syntax: an unsigned type
    // takes a minus sign only before zero.
    EXPECT_EQ(xmlFailure([&] { e.setDur(std::wstring(L"-1")); }), "value exceeds the limit");
    EXPECT_EQ(xmlFailure([&] { e.setFps(std::wstring(L"25P")); }), "invalid string");
    EXPECT_EQ(xmlFailure([&] { e.setCreatedAt(std::wstring(L"2006-02-29T00:00:00Z")); }), "day out of range");
    // The odd length is padded to FF FF G0, so HexBinaryType has already replaced two bytes when
    // the third pair throws. The element keeps its old value only because its setter parses into a
    // copy.
    EXPECT_EQ(xmlFailure([&] { e.setMediaId(std::wstring(L"FFFFG")); }), "hexBinary, invalid character");
    EXPECT_EQ(xmlFailure([&] { e.setRecFps(std::wstring(L"59.9")); }), "numercial fps, invalid fraction digits");
    EXPECT_EQ(xmlFailure([&] { e.setCaptureFps(std::wstring(L"25.5p")); }), "numercial fps, invalid fraction digits");

    EXPECT_EQ(e.getDurValue(), 25u);
    EXPECT_EQ(e.getFpsAsString(), L"25p");
    // The offset is applied on reading, and the text comes back in UTC: 10:00 at +09:00 is 01:00Z.
    EXPECT_EQ(e.getCreatedAtAsString(), L"2004-02-29T01:00:00Z");
    EXPECT_EQ(e.getMediaIdAsString(), L"00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(e.getRecFpsAsString(), L"29.97");
    EXPECT_EQ(e.getCaptureFpsAsString(), L"59.94i");
}

TEST(ValueTypesInElements, RawValues)
{
    SampleElement e;
    // An unset enumeration gives its zero value, whereas the integer and the string below throw
    // when read unset.
    EXPECT_EQ(e.getFpsValue(), NS_FPS::FPS_NOT_SET);
    EXPECT_EQ(xmlFailure([&] { e.getDurValue(); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { e.getTitleAsString(); }), "value is not set");

    // A caller's time stamp goes in unchecked; the value's own setter checks.
    _ZENT_TIMESTAMP const unchecked{0, 2007, 2, 29, 0, 0, 0, 0};
    // 2007 has no 29 February, yet the date comes back unaltered, which shows that the element's
    // raw setter stores it without the check made by DateTimeType::setValue.
    e.setCreatedAt(unchecked);
    EXPECT_EQ(e.getCreatedAtAsString(), L"2007-02-29T00:00:00Z");
    DateTimeType checked;
    EXPECT_EQ(xmlFailure([&] { checked.setValue(unchecked); }), "invalid time stamp value");

    UMID extended(UMID::Extended);
    e.setUmid(extended);
    EXPECT_EQ(e.getUmidValue().size(), 32u);
    // Two digits a byte put byte 12, the length byte, at digits 24 and 25; it reads 13 because
    // setValue turns the extended UMID into a basic one.
    EXPECT_EQ(e.getUmidAsString().substr(24, 2), L"13");

    EXPECT_EQ(xmlFailure([&] { e.setRecFps(1000.0); }), "value exceeds the limit");
    // Nothing was stored before the refused number, so the member must still be unset, not hold a
    // partial value.
    EXPECT_TRUE(e.isRecFpsEmpty());
    e.setRecFps(59.94);
    EXPECT_DOUBLE_EQ(e.getRecFpsValue(), 59.94);

    // The family also takes and returns the whole value object, which gives access to methods of
    // the type such as isDropFrameRate.
    e.setFps(FpsType(NS_FPS::FPS_29_97P));
    EXPECT_TRUE(e.getFps().isDropFrameRate());
    e.clearFps();
    EXPECT_TRUE(e.isFpsEmpty());
}
