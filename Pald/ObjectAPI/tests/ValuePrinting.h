// Readable values in test failure messages.
#pragma once

#include "Foundation/Value.h"

#include <chrono>
#include <ostream>

namespace Foundation {

// GoogleTest finds a PrintTo with this signature by argument-dependent lookup, hence its place in
// namespace Foundation. The visitor needs a call operator for every alternative that storage() can
// hold.
inline void PrintTo(Value const& value, std::ostream* out)
{
    struct Printer {
        std::ostream* out;
        void operator()(std::monostate) const { *out << "null"; }
        void operator()(bool v) const { *out << (v ? "true" : "false"); }
        void operator()(std::int64_t v) const { *out << v; }
        void operator()(double v) const { *out << v; }
        void operator()(std::string const& v) const { *out << '"' << v << '"'; }
        void operator()(Data const& v) const { *out << "<" << v.size() << " bytes>"; }
        void operator()(Date const& v) const
        {
            *out << std::chrono::duration_cast<std::chrono::seconds>(v.time_since_epoch()).count() << " s";
        }
        void operator()(Array const& v) const
        {
            *out << "[";
            // The separator follows each element, the last one too, so an array of 1 and 2 prints
            // as [1, 2, ] and an empty one as [].
            for (Value const& element : v) {
                PrintTo(element, out);
                *out << ", ";
            }
            *out << "]";
        }
        void operator()(Dictionary const& v) const
        {
            *out << "{";
            for (auto const& [key, element] : v) {
                *out << key << ": ";
                // Goes back through PrintTo, so nested arrays and dictionaries print to their full
                // depth.
                PrintTo(element, out);
                *out << ", ";
            }
            *out << "}";
        }
    };
    std::visit(Printer{out}, value.storage());
}

} // namespace Foundation
