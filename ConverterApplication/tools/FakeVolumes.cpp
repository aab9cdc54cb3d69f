// In a build with the test support, skiffa-core can show a folder as a
// mounted disc or drive (`add --mounted-as glimmer|udf PATH`): the mount
// tables it reads are then fixtures beside the machine's own, for the rest
// of the process. Real drives, discs and the disc file system are not
// needed, nor touched.
#include "ConverterApplication/tools/commands/LumoSourcesCommand.h"
#include "Devices/TestSupport/FakeMounts.h"

#include <exception>
#include <memory>

namespace {

struct FakeVolumesInstaller {
    FakeVolumesInstaller()
    {
        LumoSourcesCommand::setVolumeShower([this](std::string const& folder, std::string const& type) {
            try {
                if (!mounts)
                    mounts = std::make_unique<Devices::Testing::FakeMounts>();
                // A disc of the disc file system and a drive read through UDF
                // each on an optical drive of its own.
                Devices::Testing::FakeVolume volume;
                volume.folder = folder;
                volume.type = type;
                volume.device = type == "udf" ? "/dev/sr2" : "/dev/sr1";
                mounts->show(volume);
                return true;
            } catch (std::exception const&) {
                return false;
            }
        });
    }
    std::unique_ptr<Devices::Testing::FakeMounts> mounts;
};

FakeVolumesInstaller const fakeVolumesInstaller;

} // namespace
