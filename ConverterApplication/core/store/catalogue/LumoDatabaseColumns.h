// The columns a caller may name, per table, as the schema has them: a name
// that comes from a dictionary's keys or a filter is spliced into a
// statement only when it is one of these.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace LumoDatabaseColumns {

inline constexpr std::string_view mediaInfo[] = {"ID", "UMIDID", "OWNERID", "PATH", "DISCID", "TYPE", "PROXYID"};
// The searchable copy of a clip's metadata; CHANGED has its own mode.
inline constexpr std::string_view clipMetadataSearchable[] = {"FILENAME", "TITLE",  "CREATOR",
                                                              "COMMENT",  "STATUS", "KEYFRAME"};
inline constexpr std::string_view clipMarkers[] = {"UMIDID", "FRAMECOUNT", "STATUS", "LABEL"};
// DISCID is the key.
inline constexpr std::string_view discInfoWritable[] = {"NAME",          "LASTMOUNTED",      "FILESYSTEMPATH",
                                                        "FILESYSTEMALIAS", "ISOMBRASTRUCTURE", "DISPLAYNAME"};
inline constexpr std::string_view discMetadataSearchable[] = {
    "ASCIITITLE", "INTERNATIONALTITLE", "ASCIISUBTITLE", "INTERNATIONALSUBTITLE", "DESCRIPTION", "USERDISCID",
    "USERDATETYPE", "USERDATE", "KEYFRAMECLIPID", "KEYFRAME", "MIDUNIDREF"};

inline bool contains(std::span<std::string_view const> columns, std::string const& name)
{
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

// Raises "Unknown column '<name>' of table <table>" for a name not listed.
void check(std::span<std::string_view const> columns, std::string const& name, char const* table);

} // namespace LumoDatabaseColumns
