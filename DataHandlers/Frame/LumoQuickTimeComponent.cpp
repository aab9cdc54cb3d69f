/*
 * Opens system components by a short name. A fixed table turns the name into the type codes to
 * search for, and the same name gives the path of the folder to register. componentWithName runs
 * the whole chain: look for a registered match, register the folder if there is none, search,
 * open, and hand the new instance to a move-only wrapper that closes it.
 */
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"

#include "Foundation/InstallLayout.h"

#include <array>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace DataHandlers {

using namespace QuickTime;

namespace {

struct TableEntry {
    char const* name;
    char const* type;
    char const* subtype;
    char const* manufacturer; // null: no key
};

// The system's own components, by the name their folder has.
constexpr std::array<TableEntry, 5> componentTable{{
    {"Kavim", "eat ", "MXFf", nullptr},
    {"Dovin", "eat ", "qwFl", nullptr},
    {"Zentvalve", "dhlr", "zENT", nullptr},
    {"Discvalve", "dhlr", "alis", "Vorn"},
    {"Chanmix", "adec", "8Aes", "Vorn"},
}};

// Packs a four-character value into one code, first character in the top byte: "dhlr" becomes
// 0x64686C72. A missing key or a value of another length gives 0, which a component search takes
// as "any".
OSType codeOf(LumoQuickTimeComponent::Info const& info, char const* key)
{
    auto const found = info.find(key);
    if (found == info.end() || found->second.size() != 4)
        return 0;
    std::string const& text = found->second;
    // The cast to uint8_t comes first because a char above 0x7F may be negative, and widening it
    // directly would set the bits of the characters before it.
    return static_cast<OSType>(static_cast<std::uint8_t>(text[0])) << 24 |
           static_cast<OSType>(static_cast<std::uint8_t>(text[1])) << 16 |
           static_cast<OSType>(static_cast<std::uint8_t>(text[2])) << 8 | static_cast<std::uint8_t>(text[3]);
}

} // namespace

LumoQuickTimeComponent::LumoQuickTimeComponent(ComponentInstance instance, bool own)
    : component_(instance), own_(own)
{
}

// The source keeps its own_ flag but is left with a null instance, so its destructor closes
// nothing.
LumoQuickTimeComponent::LumoQuickTimeComponent(LumoQuickTimeComponent&& other) noexcept
    : component_(std::exchange(other.component_, nullptr)), own_(other.own_)
{
}

LumoQuickTimeComponent& LumoQuickTimeComponent::operator=(LumoQuickTimeComponent&& other) noexcept
{
    // Without this test a self-move would close the instance and then go on holding it.
    if (this != &other) {
        if (own_ && component_ != nullptr)
            CloseComponent(component_);
        component_ = std::exchange(other.component_, nullptr);
        own_ = other.own_;
    }
    return *this;
}

LumoQuickTimeComponent::~LumoQuickTimeComponent()
{
    if (own_ && component_ != nullptr)
        CloseComponent(component_);
}

std::optional<std::string> LumoQuickTimeComponent::pathForBundledComponent(std::string const& name)
{
    std::string const folder = Foundation::InstallLayout::componentsFolder();
    if (folder.empty() || name.empty())
        return std::nullopt;
    return folder + "/" + name + ".component";
}

std::optional<LumoQuickTimeComponent::Info> LumoQuickTimeComponent::infoForBundledComponent(std::string const& name)
{
    for (TableEntry const& entry : componentTable)
        if (name == entry.name) {
            Info info{{"type", entry.type}, {"subtype", entry.subtype}};
            // The key is left out when the table has no manufacturer; codeOf then gives 0 and the
            // search accepts a component of any maker.
            if (entry.manufacturer != nullptr)
                info["manufacturer"] = entry.manufacturer;
            return info;
        }
    return std::nullopt;
}

ComponentDescription LumoQuickTimeComponent::descriptionForBundledComponent(std::string const& name)
{
    std::optional<Info> const info = infoForBundledComponent(name);
    if (!info)
        return {0, 0, 0, 0, 0};
    return {codeOf(*info, "type"), codeOf(*info, "subtype"), codeOf(*info, "manufacturer"), 0, 0};
}

bool LumoQuickTimeComponent::registerBundledComponent(std::string const& name)
{
    std::optional<std::string> const path = pathForBundledComponent(name);
    struct stat status{};
    if (!path || ::stat(path->c_str(), &status) != 0)
        return false;
    return RegisterComponentBundle(*path) != nullptr;
}

bool LumoQuickTimeComponent::isComponentLoaded(std::string const& name)
{
    ComponentDescription looking = descriptionForBundledComponent(name);
    // A name without an entry would match every component.
    return looking.componentType != 0 && CountComponents(&looking) > 0;
}

bool LumoQuickTimeComponent::loadComponent(std::string const& name)
{
    // Looks before registering, so a component that is already there is not registered twice.
    return isComponentLoaded(name) || registerBundledComponent(name);
}

LumoQuickTimeComponent LumoQuickTimeComponent::componentWithName(std::string const& name)
{
    ComponentInstance instance = nullptr;
    if (loadComponent(name)) {
        ComponentDescription looking = descriptionForBundledComponent(name);
        // Searched for again after loading, since a folder that registers need not hold a
        // component with these codes. A failed open resets the instance to null, so the owning
        // wrapper has nothing to close.
        if (Component const found = FindNextComponent(nullptr, &looking); found != nullptr)
            if (OpenAComponent(found, &instance) != noErr)
                instance = nullptr;
    }
    return LumoQuickTimeComponent(instance, true);
}

} // namespace DataHandlers
