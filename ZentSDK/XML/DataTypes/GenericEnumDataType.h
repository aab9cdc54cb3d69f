// The enumeration branch of the value objects. An enumeration holds one
// number of its value enumeration E: 0 means not set, 1 to n name its texts
// in order. Two values are equal when their numbers are.
//
// Every enumeration class is EnumeratedType over a table: its texts, the
// message its fromString throws for a text it does not know, and where that
// message comes from. The value enumeration and the table live in the
// enumeration's own namespace; a class with nothing of its own is then:
//     namespace NS_METAKIND {
//     enum MetaKindTypeValue : std::uint32_t { METAKIND_NOT_SET = 0, METAKIND_GD_META = 1, METAKIND_GD_PP };
//     inline constexpr wchar_t const* Texts[] = {L"GD-Meta", L"GD-PP"};
//     inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};
//     } // namespace NS_METAKIND
//     class MetaKindType : public EnumeratedType<NS_METAKIND::MetaKindTypeValue, NS_METAKIND::Table> {
//     public:
//         using EnumeratedType::EnumeratedType;
//     };
// In an element, an enumeration is a value family whose raw value is the
// value enumeration: ZENT_XML_VALUE_FAMILY(Fps, fps_, FpsType, NS_FPS::FpsTypeValue).
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataType.h"

#include <cstdint>
#include <span>
#include <string>

namespace ZENTCORE::GDXML {

template <class E>
class GenericEnumDataType : public GenericDataType<E> {
public:
    GenericEnumDataType() : GenericDataType<E>(static_cast<E>(0)) {}
    // Any number, so that `FpsType fps = NS_FPS::FPS_25P;` reads naturally.
    GenericEnumDataType(E value) : GenericDataType<E>(value) {}

    // The text of the value; throws what toCString throws.
    std::wstring toString() const override { return toCString(); }
    bool isEmpty() const override { return this->value_ == 0; }
    void clear() override { this->value_ = static_cast<E>(0); }

    // The class's own text constant; "value is not set" for 0 or a number
    // past the last text.
    virtual wchar_t const* toCString() const = 0;
    // The number, 0 when not set; never throws.
    virtual E getValue() const { return this->value_; }
    // Stores the number as it is (0 unsets): the raw setters of the elements.
    void setValue(E value) { this->value_ = value; }

    friend bool operator==(GenericEnumDataType const& a, GenericEnumDataType const& b) { return a.value_ == b.value_; }
    // By number, so that values can be kept in ordered sets (the rates of an
    // edit list).
    friend bool operator<(GenericEnumDataType const& a, GenericEnumDataType const& b) { return a.value_ < b.value_; }
};

// A further text that reads as a value, never written.
struct EnumAlias {
    wchar_t const* text;
    std::uint32_t value;
};

struct EnumTable {
    // The texts of the values 1 to n.
    std::span<wchar_t const* const> texts;
    // The message for an unknown text: this plain one, or, when it is null,
    // invalidPrefix, the text itself, a double quote and " invalid"
    // (fileType="XYZ" invalid).
    char const* invalid = nullptr;
    wchar_t const* invalidPrefix = nullptr;
    char const* notSet = "value is not set";
    std::span<EnumAlias const> aliases = {};
    // The failures name the class's header: the place of the table. (Not a
    // std::source_location: GCC 12 cannot link one held by an inline
    // variable that several files use.)
    char const* file = __builtin_FILE();
    std::uint32_t line = __builtin_LINE();
};

template <class E, EnumTable const& table>
class EnumeratedType : public GenericEnumDataType<E> {
public:
    using GenericEnumDataType<E>::GenericEnumDataType;

    wchar_t const* toCString() const override
    {
        auto const number = static_cast<std::uint32_t>(this->value_);
        if (number == 0 || number > table.texts.size())
            throw XMLException(table.file, table.line, table.notSet);
        return table.texts[number - 1];
    }

    // Exact, whole and case-sensitive; an unknown text, the empty one
    // included, throws the class's message and leaves the value as it was.
    void fromString(std::wstring const& text) override
    {
        for (std::size_t i = 0; i < table.texts.size(); ++i) {
            if (text == table.texts[i]) {
                this->value_ = static_cast<E>(i + 1);
                return;
            }
        }
        for (EnumAlias const& alias : table.aliases) {
            if (text == alias.text) {
                this->value_ = static_cast<E>(alias.value);
                return;
            }
        }
        if (table.invalid != nullptr)
            throw XMLException(table.file, table.line, table.invalid);
        throw XMLException(table.file, table.line, table.invalidPrefix + text + L"\" invalid");
    }

protected:
    // The number when it names a text, else 0: what the derived tests work on.
    std::uint32_t known() const
    {
        auto const number = static_cast<std::uint32_t>(this->value_);
        return number <= table.texts.size() ? number : 0;
    }
    // The number, or the class's "not set" message for 0 or an unknown number.
    std::uint32_t knownOrThrow() const
    {
        std::uint32_t const number = known();
        if (number == 0)
            throw XMLException(table.file, table.line, table.notSet);
        return number;
    }
};

} // namespace ZENTCORE::GDXML
