// Identifiers of clips and edit lists and the paths that a mounted volume
// shows for them. Every separator is "/".
#pragma once

#include <string>

namespace ZENTCORE::PATH {

inline constexpr wchar_t DEFAULT_PATH_DELIMITER = L'/';
inline constexpr wchar_t SYSTEM_PATH_DELIMITER = L'/';

// File-name suffix of a clip's proxy sub-stream file.
inline constexpr wchar_t ProxySuffix[] = L"S01.MXF";

// Exactly five characters: "C" or "E", then four decimal digits, not "0000".
bool isCanonical(std::wstring const& id);
// Not empty and starting with "C".
bool isClipId(std::wstring const& id);

// Virtual paths of a clip or edit list shown under `name` (canonical or an
// alias). A delimiter other than "/" is a programming error: SDKException -1.
std::wstring LyrnClipPath(std::wstring const& name, wchar_t delimiter);           // /Clip/<name>.MXF
std::wstring LyrnProxyPath(std::wstring const& name, wchar_t delimiter);          // /Sub/<name>S01.MXF
std::wstring LyrnClipNRTMetaPath(std::wstring const& name, wchar_t delimiter);    // /Clip/<name>M01.XML
std::wstring LyrnEditlistRelatives(std::wstring const& name, wchar_t delimiter);  // /Edit/<name>

} // namespace ZENTCORE::PATH
