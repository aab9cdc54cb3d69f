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

// Where the documents and the files of each clip and edit list lie in a disc
// folder. Every path is as absolute or relative as `root`; an empty root gives
// paths relative to the disc folder, beginning with "/".
std::wstring DrelMidunPath(std::wstring const& root);                            // <root>/MIDUN
std::wstring DrelClprPath(std::wstring const& root);                             // MIDUN/CLPR
std::wstring DrelEdtrPath(std::wstring const& root);                             // MIDUN/EDTR
std::wstring DrelIndexPath(std::wstring const& root);                            // MIDUN/INDEX.XML
std::wstring DrelAliasListPath(std::wstring const& root);                        // MIDUN/ALIAS.XML
std::wstring DrelDiscMetaPath(std::wstring const& root);                         // MIDUN/DISCMETA.XML
std::wstring DrelClipDirPath(std::wstring const& root, std::wstring const& clipId); // CLPR/<clip>
std::wstring DrelEditDirPath(std::wstring const& root, std::wstring const& editId); // EDTR/<edit list>
// In the clip's folder: <clip>V01.MXF, <clip>A01.MXF ... (channel counted
// from 0; the two digits are those of channel + 1, modulo 100), <clip>S01.MXF
// and <clip>I01.PPN.
std::wstring DrelVideoPath(std::wstring const& root, std::wstring const& clipId);
std::wstring DrelAudioPath(std::wstring const& root, std::wstring const& clipId, unsigned int channel);
std::wstring DrelSubStreamPath(std::wstring const& root, std::wstring const& clipId);
std::wstring DrelPictPtrPath(std::wstring const& root, std::wstring const& clipId);
// <id>M01.XML and <id>R01.BIM in the clip's folder when isClipId(id), else in
// the edit list's.
std::wstring DrelNRTMetaPath(std::wstring const& root, std::wstring const& id);
std::wstring DrelRTMetaPath(std::wstring const& root, std::wstring const& id);
// Not empty, and the file it names opens for reading inside the disc folder
// `root` (links followed only while they stay inside it, see ConfinedOpen.h).
bool DrelFileExists(std::wstring const& root, std::wstring const& path);

// Not empty and starting with "E".
bool isEditlistId(std::wstring const& id);
// Not canonical: an alias name.
bool isArbitrary(std::wstring const& id);
// The folders of the virtual tree, by exact name ("clip" is none of them).
bool isClipDirectory(std::wstring const& name);
bool isEditDirectory(std::wstring const& name);
bool isSubDirectory(std::wstring const& name);
bool isGeneralDirectory(std::wstring const& name);
// Root documents and extensions, ignoring ASCII case.
bool isAliasListFile(std::wstring const& name);    // ALIAS.XML
bool isMediaProfileFile(std::wstring const& name); // MEDIAPRO.XML
bool isSMILExtension(std::wstring const& name);    // .SMI
bool isXMLExtension(std::wstring const& name);     // .XML
bool isMXFExtension(std::wstring const& name);     // .MXF
// From the last "." of the whole string on ("" without one), and what comes
// before it (the whole string without one). Folder parts are not told
// apart: the extension of "a.b/c" is ".b/c".
std::wstring getExtension(std::wstring const& path);
std::wstring removeExtension(std::wstring const& path);

std::wstring DrelGeneralPath(std::wstring const& root);                               // <root>/General
std::wstring DrelEditlistPath(std::wstring const& root, std::wstring const& editId); // EDTR/<id>/<id>E01.SMI
// The root and a path relative to it, with a "/" between them unless one of
// them already has it there; a "/" is never removed, so "/" + "/MIDUN" keeps
// both and an empty root gives "/" + relative.
std::wstring DrelFullPath(std::wstring const& root, std::wstring const& relative);

// Folders of the virtual tree and the files of an edit list; same delimiter
// rule as the clip paths.
std::wstring LyrnClipDirPath(wchar_t delimiter);    // /Clip
std::wstring LyrnEditDirPath(wchar_t delimiter);    // /Edit
std::wstring LyrnSubDirPath(wchar_t delimiter);     // /Sub
std::wstring LyrnGeneralDirPath(wchar_t delimiter); // /General
// /Edit/<name>E01.SMI for a canonical name, /Edit/<name>.SMI for any other.
std::wstring LyrnEditlistPath(std::wstring const& name, wchar_t delimiter);
std::wstring LyrnEditlistNRTMetaPath(std::wstring const& name, wchar_t delimiter); // /Edit/<name>M01.XML

} // namespace ZENTCORE::PATH
