/*
 * Looks up what udev recorded about a block device: a checked name leads through sysfs to a device
 * number, the number picks one database file, and its property lines become a map. A failure
 * before the number is known gives nothing, while a database that cannot be read gives an empty
 * map. Callers reach the lookup through a shared provider, made on first use and replaceable under
 * a mutex.
 */
#include "Devices/DeviceProperties.h"

#include "Devices/KernelFiles.h"
#include "Devices/Volumes.h"

#include <mutex>

#include <sys/sysmacros.h>

namespace Devices {

namespace {

std::mutex providerMutex;
std::shared_ptr<DeviceProperties> currentProvider;

// udev's database files are a few hundred bytes; a larger one is no such file.
constexpr std::size_t databaseLimit = 1u << 20;

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// "E:KEY=VALUE" lines; the value may hold "=" itself. Lines of the other
// kinds (links, tags, the initialisation time) say nothing of properties.
Properties parseDatabase(std::string const& text)
{
    Properties properties;
    for (std::string const& line : KernelFiles::split(text, '\n')) {
        if (line.size() < 2 || line[0] != 'E' || line[1] != ':')
            continue;
        // The search starts behind "E:", and the first "=" ends the key: in "E:A=b=c" it is at 3,
        // so the key is "A" and the value "b=c".
        std::size_t const equals = line.find('=', 2);
        if (equals == std::string::npos || equals == 2)
            continue;
        properties[line.substr(2, equals - 2)] = line.substr(equals + 1);
    }
    return properties;
}

} // namespace

bool isKernelName(std::string const& name)
{
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (!isNameCharacter(c))
            return false;
    return true;
}

std::optional<dev_t> blockDeviceNumber(std::string const& name)
{
    if (!isKernelName(name))
        return std::nullopt;
    // The name becomes part of a path here, so the check above must come first.
    std::optional<std::string> const dev = KernelFiles::read(systemRoots().sys + "/class/block/" + name + "/dev", 4096);
    if (!dev)
        return std::nullopt;
    // decimal refuses anything but digits, so the line end has to go before the split: "8:17\n"
    // becomes "8" and "17".
    std::vector<std::string> const numbers = KernelFiles::split(KernelFiles::trimmed(*dev), ':');
    if (numbers.size() != 2)
        return std::nullopt;
    std::optional<unsigned> const major = KernelFiles::decimal(numbers[0]);
    std::optional<unsigned> const minor = KernelFiles::decimal(numbers[1]);
    if (!major || !minor)
        return std::nullopt;
    return makedev(*major, *minor);
}

std::optional<Properties> SystemDeviceProperties::properties(std::string const& name)
{
    std::optional<dev_t> const number = blockDeviceNumber(name);
    if (!number)
        return std::nullopt;
    std::optional<std::string> const database =
        KernelFiles::read(systemRoots().run + "/udev/data/b" + std::to_string(major(*number)) + ":" +
                              std::to_string(minor(*number)),
                          databaseLimit);
    return database ? parseDatabase(*database) : Properties();
}

std::shared_ptr<DeviceProperties> deviceProperties()
{
    std::lock_guard<std::mutex> lock(providerMutex);
    if (!currentProvider)
        currentProvider = std::make_shared<SystemDeviceProperties>();
    // The copy is made under the lock and keeps the provider alive for its caller even if another
    // is set meanwhile.
    return currentProvider;
}

void setDeviceProperties(std::shared_ptr<DeviceProperties> provider)
{
    std::lock_guard<std::mutex> lock(providerMutex);
    currentProvider = std::move(provider);
}

} // namespace Devices
