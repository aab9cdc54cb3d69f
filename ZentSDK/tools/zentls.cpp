// zentls: lists the entries of a disc folder's volume that match a pattern,
// one line each:
//
//   NAME <tab> ATTRIBUTES <tab> SIZE <tab> CREATED <tab> ACCESSED <tab> WRITTEN
//
// with the attribute bits in hexadecimal ("0x40000001"), the size in bytes
// and the three stamps as ISO 8601 date-times ("2009-04-01T12:34:56.000Z",
// "-" for a stamp the entry does not have).
//
//   zentls [--canonical] [--data-item] DISC PATTERN
//
// DISC is mounted read-only with clips and edit lists named by their aliases
// (by their ids with --canonical), the clips sized as zentcat --data-item
// writes them with --data-item. PATTERN is a path in the volume whose
// components may hold wildcards ("Clip/*.MXF", "General/*"). A pattern that
// matches nothing and every other failure print the library's last error
// and exit with a code other than zero; the end of the listing is silent.
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/tools/ZentTool.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

char const Program[] = "zentls";

// timeZone is the minutes to add to the stored time for UTC; there is no
// year 0, so a stamp of year 0 is no stamp.
std::string isoDateTime(_ZENT_TIMESTAMP const& stamp)
{
    if (stamp.year == 0)
        return "-";
    char text[48];
    int const offset = -stamp.timeZone;
    int const written = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", stamp.year,
                                      stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second,
                                      stamp.milliseconds);
    std::string result(text, static_cast<std::size_t>(written));
    if (offset == 0)
        return result + "Z";
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    return result + text;
}

void print(_ZENT_FIND_DATA const& record)
{
    std::string const name = util::narrow(std::wstring(record.name, std::char_traits<wchar_t>::length(record.name)));
    std::printf("%s\t0x%08x\t%llu\t%s\t%s\t%s\n", name.c_str(), static_cast<unsigned>(record.attributes),
                static_cast<unsigned long long>(record.size), isoDateTime(record.creationTime).c_str(),
                isoDateTime(record.lastAccessTime).c_str(), isoDateTime(record.lastWriteTime).c_str());
}

// One line per match; the end of the search is -3000, anything else a
// failure.
int list(std::int32_t volume, std::string const& pattern)
{
    _ZENT_FIND_DATA record;
    std::int32_t const find = _ZENT_FindFirstFile(volume, util::widen(pattern).c_str(), &record);
    if (find == _ZENT_NO_HANDLE)
        return zenttool::fail(Program, pattern);
    do
        print(record);
    while (_ZENT_FindNextFile(find, &record) == _ZENT_SUCCESS);
    int const result = _ZENT_GetLastError() == -3000 ? zenttool::Succeeded : zenttool::fail(Program, pattern);
    _ZENT_FindClose(find);
    if (std::fflush(stdout) != 0) {
        std::perror(Program);
        return zenttool::Failed;
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    return zenttool::run(argc, argv, Program, "[--canonical] [--data-item] DISC PATTERN", true, list);
}
