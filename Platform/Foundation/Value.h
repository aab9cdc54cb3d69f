// Open-ended values: what crosses a library boundary or is stored as a
// property list, keyed by name (null, Boolean, integer, real, string, data,
// date, array, dictionary). Data values share their octets (Data.h), so a
// copied dictionary copies no picture.
#pragma once

#include "Foundation/Data.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace Foundation {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Date = std::chrono::system_clock::time_point;

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary>;

    Value() = default;
    Value(bool v) : storage_(v) {}
    Value(int v) : storage_(static_cast<std::int64_t>(v)) {}
    Value(unsigned v) : storage_(static_cast<std::int64_t>(v)) {}
    Value(long v) : storage_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : storage_(static_cast<std::int64_t>(v)) {}
    Value(unsigned long v) : storage_(static_cast<std::int64_t>(v)) {}
    Value(unsigned long long v) : storage_(static_cast<std::int64_t>(v)) {}
    Value(double v) : storage_(v) {}
    Value(char const* v) : storage_(std::string(v)) {}
    Value(std::string v) : storage_(std::move(v)) {}
    Value(Data v) : storage_(std::move(v)) {}
    Value(Date v) : storage_(v) {}
    Value(Array v) : storage_(std::move(v)) {}
    Value(Dictionary v) : storage_(std::move(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    template <class T>
    bool is() const
    {
        return std::holds_alternative<T>(storage_);
    }
    // The held value; a value of another kind throws std::bad_variant_access.
    template <class T>
    T const& as() const
    {
        return std::get<T>(storage_);
    }
    template <class T>
    T& as()
    {
        return std::get<T>(storage_);
    }
    // Numbers of either kind, as the caller wants them; 0 for anything else.
    std::int64_t integerValue() const;
    double realValue() const;
    bool boolValue() const;

    Storage const& storage() const { return storage_; }
    friend bool operator==(Value const& a, Value const& b) { return a.storage_ == b.storage_; }

private:
    Storage storage_;
};

// The value under a key, or null when the dictionary has none.
Value const& valueForKey(Dictionary const& dictionary, std::string const& key);

} // namespace Foundation
