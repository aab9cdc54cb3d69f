// What the targets over a mounted disc share: the disc they mount.
#pragma once

#include "ZentSDK/TestSupport/DiscVolumeFolder.h"

#include <string>

namespace fuzz {

// Two clips of documents only, named "AliasC0001" and "AliasC0002" by the
// alias list, an edit list, and the General file a.txt.
inline DiscVolumeSpec aliasedDiscSpec()
{
    DiscVolumeSpec spec;
    spec.aliasList = true;
    for (wchar_t const* id : {L"C0001", L"C0002"}) {
        DiscVolumeClip clip;
        clip.id = id;
        clip.alias = std::wstring(L"Alias") + id;
        spec.clips.push_back(clip);
    }
    spec.editlists.push_back(DiscVolumeEditlist{});
    spec.general = {{"a.txt", "a"}};
    return spec;
}

} // namespace fuzz
