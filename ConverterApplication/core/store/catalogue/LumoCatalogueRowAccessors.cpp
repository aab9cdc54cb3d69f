/*
 * Turns catalogue records, dictionaries keyed by column name, into typed answers about clips and
 * discs. Each function looks up its key anew on every call and keeps no state. Numeric fields are
 * converted and narrowed to the type returned, while the metadata archive and the mount date are
 * checked for kind first and may answer nothing.
 */
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/support/LumoRecordAccessors.h"

#include <cmath>
#include <charconv>

using Foundation::Dictionary;
using Foundation::Value;
using Foundation::valueForKey;

namespace {

std::int32_t int32At(Dictionary const& record, char const* key)
{
    // The cast wraps and does not clamp: 4294967297 would read as 1.
    return static_cast<std::int32_t>(valueForKey(record, key).integerValue());
}

} // namespace

namespace LumoClipInfoAccessors {

std::uint64_t mediaDiscID(Dictionary const& record)
{
    Value const& value = valueForKey(record, "DISCID");
    // The ID may be stored as a number or as text; only text needs the parsing below.
    if (!value.is<std::string>())
        return static_cast<std::uint64_t>(value.integerValue());
    std::string const& text = value.as<std::string>();
    std::size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos)
        return 0;
    // from_chars accepts neither leading white space nor a plus sign, so both are skipped first: "
    // +42" parses as 42.
    if (text[start] == '+')
        ++start;
    std::int64_t parsed = 0;
    // The result code is not looked at: text without digits, or past the signed 64-bit range,
    // leaves 0, and trailing characters are ignored. A negative number wraps in the cast, so "-1"
    // becomes 18446744073709551615.
    std::from_chars(text.data() + start, text.data() + text.size(), parsed);
    return static_cast<std::uint64_t>(parsed);
}

std::int32_t mediaType(Dictionary const& record)
{
    return int32At(record, "TYPE");
}

} // namespace LumoClipInfoAccessors

namespace LumoClipMetadataAccessors {

std::optional<Value> clipMetadata(Dictionary const& record)
{
    Value const& archive = valueForKey(record, "METADATAARCHIVE");
    if (!archive.is<Foundation::Data>())
        return std::nullopt;
    // Decoded afresh on each call, so a caller that needs several entries should keep the result.
    return LumoCatalogueArchives::unarchiveObjectWithCompressedData(archive.as<Foundation::Data>());
}

bool clipChanged(Dictionary const& record)
{
    return valueForKey(record, "CHANGED").integerValue() != 0;
}

} // namespace LumoClipMetadataAccessors

namespace LumoClipPropertiesAccessors {

std::int32_t channelsBitmap(Dictionary const& record)
{
    return int32At(record, "AUDIOCHANNELS");
}

float channelsBalance(Dictionary const& record)
{
    return static_cast<float>(valueForKey(record, "AUDIOBALANCE").realValue());
}

std::int32_t nextSubclip(Dictionary const& record)
{
    return int32At(record, "NEXTSUBCLIP");
}

} // namespace LumoClipPropertiesAccessors

namespace LumoDiscIDAccessors {

std::int32_t discType(Dictionary const& record)
{
    return int32At(record, "TYPE");
}

} // namespace LumoDiscIDAccessors

namespace LumoDiscInfoAccessors {

Value const& discDisplayName(Dictionary const& record)
{
    Value const& display = valueForKey(record, "DISPLAYNAME");
    // An empty or non-text display name counts as none. The answer is a reference, not a copy, so
    // the record must outlive its use.
    if (display.is<std::string>() && !display.as<std::string>().empty())
        return display;
    return discName(record);
}

std::optional<Foundation::Date> discLastMountDate(Dictionary const& record)
{
    Value const& seconds = valueForKey(record, "LASTMOUNTED");
    // SQLite may hand back whole seconds as an integer, so both number kinds are taken; text is
    // not parsed.
    if (!seconds.is<double>() && !seconds.is<std::int64_t>())
        return std::nullopt;
    // A catalogue is a file: a value past what the clock's nanoseconds hold
    // (about 2262 either way of 1970), or not a number, is no date.
    double const since1970 = seconds.realValue() + 978307200.0;
    // Written as a negated <= because NaN fails every comparison and is so refused too. The bound
    // of 9.0e9 seconds is 9.0e18 nanoseconds, just under the signed 64-bit limit of about 9.22e18,
    // so the cast below cannot overflow.
    if (!(std::fabs(since1970) <= 9.0e9))
        return std::nullopt;
    // Stored seconds count from 1 January 2001: a stored 0 becomes 978307200 seconds after 1970.
    return Foundation::Date(
        std::chrono::duration_cast<Foundation::Date::duration>(std::chrono::duration<double>(since1970)));
}

std::int32_t discLayout(Dictionary const& record)
{
    return int32At(record, "ISOMBRASTRUCTURE");
}

} // namespace LumoDiscInfoAccessors
