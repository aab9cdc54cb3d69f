// Disc folders for mounting: what a volume shows beyond the clip reader's
// files. One call writes a whole disc folder:
//
//   <disc>/MIDUN/INDEX.XML      every clip and edit list, each clip with a
//                               subStream entry unless asked for none
//          DISCMETA.XML         with or without a UserDiscId, or any text
//          ALIAS.XML            when asked for: the aliases given (any value)
//          CLPR/<id>/<id>M01.XML, <id>S01.MXF (the proxy, a copy of an MXF)
//          EDTR/<id>/<id>E01.SMI, <id>M01.XML
//   <disc>/General/...          files given by relative path
//
// Clips with real essence come from the clip reader's test support
// (makeDiscClip, a spec such as discClipFixtureSpec names); clips of
// documents only get their INDEX.XML entry and their M01.XML, written with the
// library's own managers, and no essence. A document may be replaced by any
// text, to hold a mount against damaged ones. Everything is deterministic.
#pragma once

#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct DiscVolumeClip {
    std::wstring id = L"C0001";
    // Written to ALIAS.XML (when the disc has one) when set.
    std::optional<std::wstring> alias;
    // The M01.XML Title of a clip of documents only; none when empty.
    std::wstring title;
    // No M01.XML at all when false; `nrtMetaText` replaces its content.
    bool nrtMeta = true;
    std::optional<std::string> nrtMetaText;
    // Copied as the proxy <id>S01.MXF; no proxy file when empty.
    std::string proxyFile;
    // The clip's subStream entry in INDEX.XML.
    bool subStream = true;
    // A clip with real essence: its spec for makeDiscClip (its clipId is
    // replaced by `id`). Documents only otherwise, from the values below.
    std::optional<DiscClipSpec> essence;
    std::wstring fps = L"50i";
    std::wstring videoCodec = L"MPEG2HD50_1920_1080_422P@HL";
    std::wstring aspectRatio = L"16:9";
    std::vector<std::wstring> audioCodecs{L"LPCM24", L"LPCM24"};
    unsigned dur = 250;
    unsigned clipBegin = 0;
};

struct DiscVolumeEditlist {
    std::wstring id = L"E0001";
    std::optional<std::wstring> alias;
    std::wstring title;
    bool nrtMeta = true;
    std::vector<std::wstring> fps{L"50i"};
    std::wstring aspectRatio = L"16:9";
    unsigned dur = 100;
    unsigned ch = 2;
};

struct DiscVolumeSpec {
    std::vector<DiscVolumeClip> clips;
    std::vector<DiscVolumeEditlist> editlists;
    // Write ALIAS.XML with the aliases of the clips and edit lists.
    bool aliasList = false;
    std::optional<std::wstring> userDiscId;
    // Replace a document's content (INDEX.XML, DISCMETA.XML, ALIAS.XML) by
    // this text, after everything was written.
    std::map<std::string, std::string> damaged;
    // Files under General, by relative path, with their content.
    std::map<std::string, std::string> general;
    // Mixed into the disc's id and every UMID.
    std::uint64_t seed = 1;
};

struct DiscVolume {
    std::string folder;
    std::wstring root;
    std::string indexPath, discMetaPath, aliasPath;
    // INDEX.XML's midunId.
    std::vector<unsigned char> midunId;
    // The clips with real essence, as makeDiscClip made them.
    std::vector<DiscClip> essenceClips;
};

// A clip with real essence from one of the named fixture clips
// (discClipFixtureNames), under its id and alias (none: named by its id).
struct DiscEssenceClip {
    char const* fixture;
    wchar_t const* id;
    wchar_t const* alias;
};
// The spec of a disc of such clips, with its alias list; the fixture clips'
// sources are in `sourceFolder`.
DiscVolumeSpec essenceDiscSpec(std::span<DiscEssenceClip const> clips, std::string const& sourceFolder);

// Writes the disc folder into `folder` (made when missing; it should be empty).
// Throws std::runtime_error when a document cannot be written.
DiscVolume makeDiscVolume(DiscVolumeSpec const& spec, std::string const& folder);

// A small MXF file of the build's fixtures, for proxies.
std::string proxyFixture();
