// The records the browse server answers, read as another process may have
// written them: every value is checked for its kind, and a value that is
// missing or of another kind reads as none, so that no record raises.
#pragma once

#include "Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace PullwayRecord {

// An integer from a number of any kind (a real only when it is whole and
// in range); none otherwise.
std::optional<std::int64_t> integerValue(Foundation::Value const& value);
// A truth value from a number of any kind; none otherwise.
std::optional<bool> booleanValue(Foundation::Value const& value);
// The record's value for the key when the record is a dictionary; null
// otherwise.
Foundation::Value const& field(Foundation::Value const& record, std::string const& key);
std::optional<std::string> stringField(Foundation::Value const& record, std::string const& key);

} // namespace PullwayRecord

namespace PullwaySource {

std::optional<std::int64_t> sourceID(Foundation::Value const& source);
std::optional<std::string> displayName(Foundation::Value const& source);
bool online(Foundation::Value const& source);
bool available(Foundation::Value const& source);

} // namespace PullwaySource

namespace PullwayFile {

std::optional<std::int64_t> fileID(Foundation::Value const& file);
std::optional<std::int64_t> sourceID(Foundation::Value const& file);
std::optional<std::string> displayName(Foundation::Value const& file);
// None when the record has none or it is no dictionary.
std::optional<Foundation::Dictionary> displayProperties(Foundation::Value const& file);
std::optional<std::string> thumbnailPath(Foundation::Value const& file);

} // namespace PullwayFile
