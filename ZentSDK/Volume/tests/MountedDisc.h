// Disc folders mounted for the volume's tests: the folder, the volume
// manager and the volume, and a dump of the virtual tree.
#pragma once

#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/VFS/VFSNode.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <memory>
#include <string>

struct MountedDisc {
    TemporaryFolder folder;
    DiscVolume disc;
    std::shared_ptr<ZENTCORE::VolumeManager> manager = std::make_shared<ZENTCORE::VolumeManager>();

    explicit MountedDisc(DiscVolumeSpec const& spec) : disc(makeDiscVolume(spec, folder.path())) {}

    std::shared_ptr<ZENTCORE::FileStructureManager> mount(std::uint32_t mode) const
    {
        return manager->CreateVolume(disc.root, mode);
    }
};

// One line per node, depth-first in the listing order of the volume's naming
// mode, indented two spaces a level: "canonical|arbitrary path type".
std::string dumpTree(ZENTCORE::FileStructureManager const& volume);

// The disc of three clips and two edit lists:
//   C0001  alias "Harbour", title "Harbour at dawn", audio LPCM16 LPCM16
//          LPCM24 LPCM16, clipBegin 0, a proxy file (the others have their
//          sub stream entry in INDEX.XML and no file)
//   C0002  no alias, no M01.XML
//   C0003  alias "Night", no title, clipBegin 12
//   E0001  alias "Cut", title "Rough cut";  E0002  no alias
// with or without its ALIAS.XML.
DiscVolumeSpec threeClipDisc(bool aliasList);
