// The value branch of the value objects: one value of T, and for the plain
// values a set flag beside it. Values are copied whole; copies are independent.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataTypeInterface.h"
#include "ZentSDK/XML/XMLException.h"

#include <cstdint>

namespace ZENTCORE::GDXML {

template <class T>
class GenericDataType : public GenericDataTypeInterface {
public:
    // A scalar starts at zero rather than undefined: nothing reads it before
    // it is set, but a copy of an unset object must not copy garbage.
    GenericDataType() : value_() {}
    explicit GenericDataType(T const& value) : value_(value) {}

protected:
    T value_;
};

template <class T>
class GenericValueDataType : public GenericDataType<T> {
public:
    GenericValueDataType() = default;
    GenericValueDataType(T const& value, bool isSet) : GenericDataType<T>(value), isSet_(isSet) {}

    bool isEmpty() const override { return !isSet_; }
    // The stored value stays; only the flag drops.
    void clear() override { isSet_ = false; }

protected:
    // The value, or "value is not set" with the caller's file and line.
    T const& held(char const* file, std::uint32_t line) const
    {
        if (!isSet_)
            throw XMLException(file, line, "value is not set");
        return this->value_;
    }
    void store(T const& value)
    {
        this->value_ = value;
        isSet_ = true;
    }

    bool isSet_ = false;
};

} // namespace ZENTCORE::GDXML
