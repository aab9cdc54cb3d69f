// The accessor families over small value types shaped like the layer's.
#include "ZentSDK/TestSupport/TestDocument.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/XMLException.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace ZENTCORE::GDXML;
using TestDocument::TestEmptyElement;
using TestDocument::TestValue;

namespace {

// The exception carries the line of this one throw, not the caller's, so the tests tell failures
// apart by message.
[[noreturn]] void fail(char const* message)
{
    throw XMLException(__FILE__, __LINE__, message);
}

// An integer with a set flag.
class NumberValue {
public:
    // Goes through getValue, so an unset number throws instead of being written as 0.
    std::wstring toString() const { return std::to_wstring(getValue()); }
    void fromString(std::wstring const& text)
    {
        // The text is checked before anything is stored, so a refused one leaves both value and
        // flag alone. Without the check std::stoi would read "1x" as 1.
        if (text.empty() || text.find_first_not_of(L"-0123456789") != std::wstring::npos)
            fail("invalid string");
        setValue(std::stoi(text));
    }
    bool isEmpty() const { return !set_; }
    // Only the flag is reset: value_ keeps its old number, which getValue refuses to hand out
    // until the next set.
    void clear() { set_ = false; }
    int getValue() const
    {
        if (!set_)
            fail("value is not set");
        return value_;
    }
    void setValue(int value) { value_ = value, set_ = true; }

private:
    int value_ = 0;
    bool set_ = false;
};

// A value whose own setter checks its argument and that offers an unchecked
// one for raw setters.
class CheckedValue : public NumberValue {
public:
    // Hides the base's non-virtual setValue, so the check applies to calls made on a CheckedValue,
    // while the base's own fromString keeps calling the base's setter.
    void setValue(int value)
    {
        if (value < 0)
            fail("invalid value");
        NumberValue::setValue(value);
    }
    // The qualified call goes past the check above: -1 is stored and counts as set.
    void setUnchecked(int value) { NumberValue::setValue(value); }
};

// Two bytes with a set flag, written as four hexadecimal digits.
class TwoBytes {
public:
    std::wstring toString() const
    {
        // An unset value throws here, through getAsVector and getValue, before any digit is
        // formatted.
        std::vector<unsigned char> const bytes = getAsVector();
        // Room for four digits and the terminator that swprintf writes.
        wchar_t text[5];
        std::swprintf(text, 5, L"%02X%02X", bytes[0], bytes[1]);
        return text;
    }
    void fromString(std::wstring const& text)
    {
        // Exactly four hexadecimal digits are let through, so std::stoul can neither fail nor
        // exceed 0xFFFF, and the value always fits the two bytes.
        if (text.size() != 4 || text.find_first_not_of(L"0123456789ABCDEFabcdef") != std::wstring::npos)
            fail("hexBinary, invalid character");
        unsigned const value = std::stoul(text, nullptr, 16);
        // High byte first: "beef" becomes 0xBEEF, stored as 0xBE, 0xEF and written back by
        // toString as BEEF.
        unsigned char const bytes[] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        setValue(bytes);
    }
    bool isEmpty() const { return !set_; }
    void clear() { bytes_ = {}, set_ = false; }
    std::vector<unsigned char> getAsVector() const { return {getValue(), getValue() + 2}; }
    void setFromVector(std::vector<unsigned char> const& bytes)
    {
        // An empty vector is refused rather than padded to two zero bytes, which would look like a
        // real value.
        if (bytes.empty())
            fail("invalid value");
        // Zeroed first so that a short vector is padded and no byte of the former value survives:
        // {0xAB} over 12 34 gives AB 00. Bytes after the second are dropped.
        bytes_ = {};
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 2), bytes_.begin());
        set_ = true;
    }
    // The pointer leads into this object's own array: it is valid only while the object lives, and
    // a later set or clear changes what it shows.
    unsigned char const* getValue() const
    {
        if (!set_)
            fail("value is not set");
        return bytes_.data();
    }
    // No length comes with the pointer, so the caller must provide at least two readable bytes;
    // only null is detected.
    void setValue(unsigned char const* bytes)
    {
        if (bytes == nullptr)
            fail("invalid pointer");
        std::copy_n(bytes, 2, bytes_.begin()), set_ = true;
    }

private:
    std::array<unsigned char, 2> bytes_{};
    bool set_ = false;
};

// Puts each accessor family on a member of its own, so a test can change one without touching the
// others. The macros generate the accessors; entries() is added by hand to give the tests the
// vector itself.
class SampleElement : public GenericXMLElement {
public:
    SampleElement() : GenericXMLElement(L"Sample") {}
    ~SampleElement() override = default;

    // The first argument becomes part of the accessor names: Count gives isCountEmpty,
    // getCountAsString, getCountValue, setCount and clearCount.
    ZENT_XML_VALUE_FAMILY(Count, count_, NumberValue, int)
    ZENT_XML_VALUE_FAMILY(Checked, checked_, CheckedValue, int)
    ZENT_XML_HEX_FAMILY(Id, id_, TwoBytes)
    ZENT_XML_TEXT_FAMILY(Label, label_, TestValue)
    // A document that names the object getValueObject and its text getValue.
    ZENT_XML_IS_EMPTY(isValueEmpty, value_)
    ZENT_XML_SET_TEXT(setValue, value_)
    ZENT_XML_GET_OBJECT(getValueObject, value_, TestValue)
    ZENT_XML_GET_TEXT_OR_EMPTY(getValue, value_)
    ZENT_XML_CHILD_FAMILY(test, Child, TestEmptyElement, child_)
    ZENT_XML_LIST_FAMILY(Entry, TestEmptyElement, entries_)

    std::vector<std::shared_ptr<TestEmptyElement>> const& entries() const { return entries_; }

private:
    NumberValue count_;
    CheckedValue checked_;
    TwoBytes id_;
    TestValue label_;
    TestValue value_;
    std::shared_ptr<TestEmptyElement> child_;
    std::vector<std::shared_ptr<TestEmptyElement>> entries_;
};

} // namespace

TEST(AttributeManipulators, ValueFamily)
{
    SampleElement e;
    EXPECT_TRUE(e.isCountEmpty());
    EXPECT_EQ(xmlFailure([&] { e.getCountAsString(); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { e.getCountValue(); }), "value is not set");

    e.setCount(std::wstring(L"12"));
    EXPECT_FALSE(e.isCountEmpty());
    EXPECT_EQ(e.getCountAsString(), L"12");
    EXPECT_EQ(xmlFailure([&] { e.setCount(std::wstring(L"1x")); }), "invalid string");
    EXPECT_EQ(e.getCountValue(), 12) << "a rejected text leaves the value";

    // The element's own value object goes back into its setter, which must leave the 12 in place.
    e.setCount(e.getCount());
    EXPECT_EQ(e.getCountValue(), 12);
    NumberValue other;
    other.setValue(7);
    e.setCount(other);
    EXPECT_EQ(e.getCountValue(), 7);
    e.setCount(-3);
    EXPECT_EQ(e.getCountValue(), -3);
    e.clearCount();
    EXPECT_TRUE(e.isCountEmpty());
}

// The same -1 is refused by the value's own setter and accepted by the element's raw one.
TEST(AttributeManipulators, RawSettersDoNotValidate)
{
    SampleElement e;
    CheckedValue direct;
    EXPECT_EQ(xmlFailure([&] { direct.setValue(-1); }), "invalid value");
    e.setChecked(-1);
    EXPECT_EQ(e.getCheckedValue(), -1);
}

TEST(AttributeManipulators, HexFamily)
{
    SampleElement e;
    EXPECT_EQ(xmlFailure([&] { e.getIdAsVector(); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { e.setId(static_cast<unsigned char const*>(nullptr)); }), "invalid pointer");
    EXPECT_EQ(xmlFailure([&] { e.setId(std::vector<unsigned char>{}); }), "invalid value");
    // None of the refused calls above may have set the flag.
    EXPECT_TRUE(e.isIdEmpty());

    e.setId(std::vector<unsigned char>{0xAB});
    EXPECT_EQ(e.getIdAsString(), L"AB00");
    unsigned char const bytes[] = {0x12, 0x34};
    e.setId(bytes);
    EXPECT_EQ(e.getIdAsVector(), (std::vector<unsigned char>{0x12, 0x34}));
    EXPECT_EQ(xmlFailure([&] { e.setId(std::wstring(L"12G4")); }), "hexBinary, invalid character");
    // The refused "12G4" has left 12 34 in place, so the second byte is still 0x34.
    EXPECT_EQ(e.getIdValue()[1], 0x34);
    e.setId(std::wstring(L"beef"));
    EXPECT_EQ(e.getIdAsString(), L"BEEF");
    e.clearId();
    EXPECT_TRUE(e.isIdEmpty());
}

TEST(AttributeManipulators, TextFamilyAndTheGetterThatNeverThrows)
{
    SampleElement e;
    EXPECT_EQ(xmlFailure([&] { e.getLabelAsString(); }), "value is not set");
    // Label and value are both unset here: the AsString getter throws, while the get-or-empty one
    // answers with an empty text.
    EXPECT_EQ(e.getValue(), L"");
    e.setLabel(std::wstring(L""));
    EXPECT_FALSE(e.isLabelEmpty()) << "the empty text is a value";
    EXPECT_EQ(xmlFailure([&] { e.setLabel(std::wstring(L"bad")); }), "invalid value");
    // The refused "bad" leaves the empty text set before it; had the label been cleared, this
    // getter would throw.
    EXPECT_EQ(e.getLabelAsString(), L"");
    e.setValue(L"text");
    EXPECT_EQ(e.getValue(), L"text");
    EXPECT_EQ(e.getValueObject().toString(), L"text");
    EXPECT_FALSE(e.isValueEmpty());
}

TEST(ChildElementManipulators, OneChild)
{
    SampleElement e;
    EXPECT_FALSE(e.testChild());
    EXPECT_EQ(e.getChild(), nullptr);
    auto const child = std::make_shared<TestEmptyElement>();
    e.setChild(child);
    EXPECT_TRUE(e.testChild());
    EXPECT_EQ(e.getChild(), child);
    e.clearChild();
    EXPECT_FALSE(e.testChild());
}

TEST(ChildElementManipulators, ListIsCheckedAtItsEnd)
{
    SampleElement e;
    auto const first = std::make_shared<TestEmptyElement>();
    e.push_backEntry(first);
    // A null entry is stored and counted like any other. The null from getEntry(1) is that entry
    // and the one from getEntry(2) means past the end, so only the count tells them apart.
    e.push_backEntry(nullptr);
    ASSERT_EQ(e.getNumberOfEntry(), 2u);
    EXPECT_EQ(e.getEntry(0), first);
    EXPECT_EQ(e.getEntry(1), nullptr);
    EXPECT_EQ(e.getEntry(2), nullptr);
    // The largest index there is: a bounds check that added one to it would wrap to 0 and let it
    // through.
    EXPECT_EQ(e.getEntry(static_cast<std::size_t>(-1)), nullptr);
    // Compared by address, since at() must return a reference to the stored entry and not a copy.
    // Unlike getEntry, it throws past the end.
    EXPECT_EQ(&Manipulators::at(e.entries(), 0), &e.entries()[0]);
    EXPECT_EQ(xmlFailure([&] { Manipulators::at(e.entries(), 2); }), "invalid parameter");
    e.clearEntry();
    EXPECT_EQ(e.getNumberOfEntry(), 0u);
}
