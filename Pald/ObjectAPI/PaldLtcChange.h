// One entry of a clip's LTC change table as its readers hold it: the form
// of the table's dictionaries without a dictionary's cost, for a table may
// hold a million entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PaldLtcChange {
    // The int value of the attribute "frameCount".
    std::int64_t frameCount = 0;
    // The texts of "value" and "status"; an entry without a value carries
    // no status either.
    std::optional<std::string> value;
    std::optional<std::string> status;

    bool operator==(PaldLtcChange const&) const = default;
};

using PaldLtcChanges = std::vector<PaldLtcChange>;

// A table read where it is held, an entry at a time, without a copy of it:
// the source calls the visitor with each entry in order until the visitor
// answers false.
using PaldLtcChangeVisitor = std::function<bool(PaldLtcChange&)>;
using PaldLtcChangeSource = std::function<void(PaldLtcChangeVisitor const&)>;
