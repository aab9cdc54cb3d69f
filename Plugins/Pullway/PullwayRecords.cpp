/*
 * Reads typed values out of loosely typed records. Each named accessor fetches its key through
 * PullwayRecord::field and then converts the result, so a record of the wrong kind and a value of
 * the wrong kind take the same path and end as none, or as false for the two source flags. The
 * code holds no state apart from one constant null value.
 */
#include "PullwayRecords.h"

#include <cmath>

namespace PullwayRecord {

std::optional<std::int64_t> integerValue(Foundation::Value const& value)
{
    if (value.is<std::int64_t>())
        return value.as<std::int64_t>();
    if (value.is<bool>())
        return value.as<bool>() ? 1 : 0;
    // The range is tested before the cast because converting a real outside it is undefined. 3.0
    // gives 3, 2.5 fails the trunc test and 1e300 the range test.
    if (value.is<double>()) {
        double const real = value.as<double>();
        // 2^63 is the first double beyond the range.
        if (std::isfinite(real) && real == std::trunc(real) && real >= -9223372036854775808.0 &&
            real < 9223372036854775808.0)
            return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

std::optional<bool> booleanValue(Foundation::Value const& value)
{
    if (value.is<bool>())
        return value.as<bool>();
    if (value.is<std::int64_t>())
        return value.as<std::int64_t>() != 0;
    // Wholeness does not matter here: 2.5 has no integer value but reads as true.
    if (value.is<double>())
        return value.as<double>() != 0.0;
    return std::nullopt;
}

Foundation::Value const& field(Foundation::Value const& record, std::string const& key)
{
    // Static because the function answers a reference, which a local value would leave dangling.
    // The other return refers into the record, so the record must outlive its use.
    static Foundation::Value const none;
    if (!record.is<Foundation::Dictionary>())
        return none;
    return Foundation::valueForKey(record.as<Foundation::Dictionary>(), key);
}

std::optional<std::string> stringField(Foundation::Value const& record, std::string const& key)
{
    Foundation::Value const& value = field(record, key);
    if (!value.is<std::string>())
        return std::nullopt;
    return value.as<std::string>();
}

} // namespace PullwayRecord

namespace PullwaySource {

std::optional<std::int64_t> sourceID(Foundation::Value const& source)
{
    return PullwayRecord::integerValue(PullwayRecord::field(source, "sourceID"));
}

std::optional<std::string> displayName(Foundation::Value const& source)
{
    return PullwayRecord::stringField(source, "displayName");
}

bool online(Foundation::Value const& source)
{
    return PullwayRecord::booleanValue(PullwayRecord::field(source, "online")).value_or(false);
}

bool available(Foundation::Value const& source)
{
    return PullwayRecord::booleanValue(PullwayRecord::field(source, "available")).value_or(false);
}

} // namespace PullwaySource

namespace PullwayFile {

std::optional<std::int64_t> fileID(Foundation::Value const& file)
{
    return PullwayRecord::integerValue(PullwayRecord::field(file, "fileID"));
}

std::optional<std::int64_t> sourceID(Foundation::Value const& file)
{
    return PullwayRecord::integerValue(PullwayRecord::field(file, "sourceID"));
}

std::optional<std::string> displayName(Foundation::Value const& file)
{
    return PullwayRecord::stringField(file, "displayName");
}

std::optional<Foundation::Dictionary> displayProperties(Foundation::Value const& file)
{
    // Answered as a copy, which stays valid when the record goes.
    Foundation::Value const& value = PullwayRecord::field(file, "displayProperties");
    if (!value.is<Foundation::Dictionary>())
        return std::nullopt;
    return value.as<Foundation::Dictionary>();
}

std::optional<std::string> thumbnailPath(Foundation::Value const& file)
{
    return PullwayRecord::stringField(file, "thumbnailPath");
}

} // namespace PullwayFile
