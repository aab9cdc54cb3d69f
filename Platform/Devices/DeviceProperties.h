// What the drivers publish about a block device, by its kernel name ("sr0",
// "sdb1"): the properties udev keeps for it. Behind a replaceable object, so
// that tests need no device and no rule that sets properties.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace Devices {

using Properties = std::map<std::string, std::string>;

// True for a name that can only be one entry of a folder: not empty, without
// "..", and of letters, digits, "_", "-" and "." alone.
bool isKernelName(std::string const& name);

// The device number of the block device NAME, from
// <sys>/class/block/NAME/dev ("major:minor"); nothing for a name that is
// none or a device the system does not list.
std::optional<dev_t> blockDeviceNumber(std::string const& name);

class DeviceProperties {
public:
    virtual ~DeviceProperties() = default;
    // Nothing when no device has that name; else its properties by name.
    virtual std::optional<Properties> properties(std::string const& name) = 0;
};

// The device number from <sys>/class/block/NAME/dev ("major:minor"), then
// the "E:KEY=VALUE" lines of udev's database <run>/udev/data/b<major>:<minor>.
// A device that udev never saw has no properties. Nothing for a name that is
// no kernel name or a "dev" file that holds no device number.
class SystemDeviceProperties : public DeviceProperties {
public:
    std::optional<Properties> properties(std::string const& name) override;
};

// The provider in use (the system's unless replaced); null restores it.
std::shared_ptr<DeviceProperties> deviceProperties();
void setDeviceProperties(std::shared_ptr<DeviceProperties> provider);

} // namespace Devices
