// The texts the bound fields of the clip and source views show for values
// the models answer: a clip's frame rate with its capture rate, a source's
// locked state, and the clips table's byte counts, flags and durations.
// Stateless class operations.
#pragma once

#include "Foundation/Value.h"

#include <optional>
#include <string>

class LumoDisplayMetadata;

class LumoFrameRateDisplayTransformer {
public:
    // Of a clip's display metadata: the edit rate's display text, with the
    // capture rate in parentheses when there is one ("25i (50i)"); nothing
    // for anything else or no edit rate.
    static std::optional<std::string> classTransformedValue(LumoDisplayMetadata const* value);
};

class LumoSourceLockedStateTransformer {
public:
    // A number: yes "Read only", no "Read & Write" (localised); nothing for
    // anything else.
    static std::optional<std::string> transformedValue(std::optional<Foundation::Value> const& value);
};

class LumoFileSizeFormatter {
public:
    // A number's byte count with its unit; "---" for anything else.
    static std::string stringForObjectValue(std::optional<Foundation::Value> const& value);
};

class LumoBooleanFormatter {
public:
    // A number: "Yes" when true, nothing when false; "---" for anything else.
    static std::optional<std::string> stringForObjectValue(std::optional<Foundation::Value> const& value);
};

class LumoDurationFormatter {
public:
    // A dictionary's "display" text, "---" without one; "---" for anything
    // else.
    static std::string stringForObjectValue(std::optional<Foundation::Value> const& value);
};
