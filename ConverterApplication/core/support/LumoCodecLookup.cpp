/*
 * Answers codec questions from one process-wide state object that holds a cache, the source of
 * answers and the override functions under a single lock. A question goes through entryFor, which
 * asks the source on the first use of a codec and keeps the result. The override is asked first,
 * outside the lock, and does not change what is cached. Registering component folders leaves the
 * cache alone, so it belongs before the first question about a codec those folders bring.
 */
#include "ConverterApplication/core/support/LumoCodecLookup.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/InstallLayout.h"
#include "Foundation/PathStrings.h"
#include "Foundation/UTF8.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

// Names of the movie layer one by one: a directive would carry its
// "Component" into every later source of a unity batch, where the toolkit
// has one too.
using QuickTime::OSType;
using QuickTime::OSErr;
using QuickTime::Handle;
using QuickTime::ComponentDescription;
using QuickTime::decompressorComponentType;
using QuickTime::CountComponents;
using QuickTime::FindNextComponent;
using QuickTime::invalidComponentID;
using QuickTime::GetComponentInfo;
using QuickTime::NewHandle;
using QuickTime::noErr;
using QuickTime::GetHandleSize;
using QuickTime::DisposeHandle;
using QuickTime::RegisterComponentBundle;
using QuickTime::ImageDescriptionHandle;
using QuickTime::ImageDescription;
using QuickTime::Size;
using QuickTime::ComponentInstance;
using QuickTime::OpenADefaultComponent;
using QuickTime::CloseComponent;

namespace {

class RegistrySource : public LumoCodecLookup::ComponentSource {
public:
    long countDecompressors(OSType codec) override
    {
        // Zero is a wildcard in a component description: any manufacturer and any flags match, so
        // the type and the codec alone decide.
        ComponentDescription looking{decompressorComponentType, codec, 0, 0, 0};
        return CountComponents(&looking);
    }
    OSErr firstDecompressorName(OSType codec, Handle name) override
    {
        ComponentDescription looking{decompressorComponentType, codec, 0, 0, 0};
        QuickTime::Component const found = FindNextComponent(nullptr, &looking);
        if (found == nullptr)
            return invalidComponentID;
        return GetComponentInfo(found, nullptr, name, nullptr, nullptr);
    }
};

// No override until the settings hand in their reader (they stand above
// this lookup and install it when the core loads).
bool noOverride() { return false; }

struct Entry {
    bool available = false;
    std::optional<std::string> name;
};

struct Lookup;
Lookup& lookup();

// The class lock and what it guards. The cache is never emptied (but by
// setComponentSource, for tests).
struct Lookup {
    // Recursive, so that a source which asks this lookup again from the same thread does not block
    // on itself.
    std::recursive_mutex lock;
    // A map keeps references to its elements valid while others are added; entryFor hands out such
    // references.
    std::map<std::string, Entry> cache;
    std::shared_ptr<LumoCodecLookup::ComponentSource> source = std::make_shared<RegistrySource>();
    // The user default "OverrideComponentCheck" (through the reader the
    // settings installed), unless a test says otherwise.
    std::function<bool()> defaultOverride = noOverride;
    // Finds the default at the time of each call, so a reader installed later takes effect without
    // this function being replaced.
    std::function<bool()> override = [] { return lookup().defaultOverride(); };
};

Lookup& lookup()
{
    // Never deleted, so code that runs during static destruction can still ask.
    static Lookup* const instance = new Lookup;
    return *instance;
}

// Names are in the system's text encoding: UTF-8 here, each other byte as
// the Latin-1 character of its value.
std::string nameText(std::string_view bytes)
{
    if (Foundation::isUTF8(bytes))
        return std::string(bytes);
    std::string text;
    for (unsigned char const byte : bytes) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            // Two UTF-8 bytes carry the upper two and the lower six bits: 0xE9 gives 0xC0 | 3 =
            // 0xC3 and 0x80 | 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// Under the lock.
Entry const& entryFor(Lookup& l, OSType codec)
{
    std::string const key = LumoExtensions::ostypeToString(codec);
    auto const cached = l.cache.find(key);
    if (cached != l.cache.end())
        return cached->second;
    Entry entry;
    entry.available = l.source->countDecompressors(codec) > 0;
    if (entry.available) {
        Handle const name = NewHandle(0);
        if (name != nullptr) {
            // A Pascal string starts with a length byte, so a handle of one byte or less holds no
            // name and the entry stays available without one.
            if (l.source->firstDecompressorName(codec, name) == noErr && GetHandleSize(name) > 1) {
                // The pointer is read after the call, since filling the handle can move its block.
                auto const* bytes = reinterpret_cast<char const*>(*name);
                entry.name = nameText(std::string_view(bytes + 1, static_cast<std::size_t>(GetHandleSize(name) - 1)));
            }
            DisposeHandle(name);
        }
    }
    // Negative answers are stored too, so a missing codec is not looked up in the source again.
    return l.cache.emplace(key, std::move(entry)).first->second;
}

} // namespace

bool LumoCodecLookup::systemContainsCodecWithoutOverride(OSType codec)
{
    // Zero would act as a wildcard and match any decompressor, so it is turned away before the
    // source sees it.
    if (codec == 0)
        return false;
    Lookup& l = lookup();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return entryFor(l, codec).available;
}

bool LumoCodecLookup::systemContainsCodec(OSType codec)
{
    std::function<bool()> override;
    {
        Lookup& l = lookup();
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        // Copied out so that the override runs without this lock held: it is the caller's code and
        // may be slow or wait for other threads.
        override = l.override;
    }
    if (override && override())
        return true;
    return systemContainsCodecWithoutOverride(codec);
}

std::optional<std::string> LumoCodecLookup::systemCodecName(OSType codec)
{
    if (codec == 0)
        return std::nullopt;
    Lookup& l = lookup();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Entry const& entry = entryFor(l, codec);
    // The name is copied into the result before the guard lets go, so no reference into the cache
    // leaves the lock.
    return entry.available ? entry.name : std::nullopt;
}

std::vector<std::string> LumoCodecLookup::componentDomainFolders()
{
    std::vector<std::string> folders;
    char const* const dataHome = std::getenv("XDG_DATA_HOME");
    char const* const home = std::getenv("HOME");
    // A relative path counts as unset: with XDG_DATA_HOME=data and HOME=/home/u the folder is
    // /home/u/.local/share/skiffa.
    if (dataHome != nullptr && dataHome[0] == '/')
        folders.push_back(PathStrings::appendingPathComponent(dataHome, "skiffa"));
    else if (home != nullptr && home[0] == '/')
        folders.push_back(PathStrings::appendingPathComponent(home, ".local/share/skiffa"));
    if (std::string const installed = Foundation::InstallLayout::librariesFolder(); !installed.empty())
        folders.push_back(installed);
    return folders;
}

std::int32_t LumoCodecLookup::registerExternalComponents(std::vector<std::string> const& names)
{
    return registerExternalComponents(names, componentDomainFolders());
}

std::int32_t LumoCodecLookup::registerExternalComponents(std::vector<std::string> const& names,
                                                         std::vector<std::string> const& domainFolders)
{
    std::int32_t status = 0;
    for (std::string const& name : names) {
        // No stop at the first hit: a name present in two domains is registered from both, the
        // earlier domain first.
        for (std::string const& domain : domainFolders) {
            std::string const path =
                PathStrings::appendingPathComponent(PathStrings::appendingPathComponent(domain, "components"), name);
            std::error_code error;
            if (!std::filesystem::is_directory(path, error))
                continue;
            // A folder that does not load is logged by the registry.
            RegisterComponentBundle(path);
            status = noErr;
        }
    }
    return status;
}

std::int32_t LumoCodecLookup::imageDescriptionChunkSize(ImageDescriptionHandle description, std::int32_t* alignment)
{
    if (alignment != nullptr)
        *alignment = 0;
    Handle const bytes = reinterpret_cast<Handle>(description);
    // The handle must reach to the end of cType, or reading the codec below would run past its
    // block.
    if (bytes == nullptr || *bytes == nullptr ||
        GetHandleSize(bytes) < static_cast<Size>(offsetof(ImageDescription, cType) + sizeof(OSType)))
        return 0;
    OSType const codec = (**description).cType;
    Lookup& l = lookup();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    ComponentInstance instance = nullptr;
    if (OpenADefaultComponent(decompressorComponentType, codec, &instance) == noErr)
        CloseComponent(instance);
    return 0;
}

void LumoCodecLookup::setComponentSource(std::shared_ptr<ComponentSource> source)
{
    Lookup& l = lookup();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.source = source ? std::move(source) : std::make_shared<RegistrySource>();
    // Entries from the former source must not answer for the new one; clearing under the same lock
    // keeps a lookup from mixing the two.
    l.cache.clear();
}

void LumoCodecLookup::setOverrideCheck(std::function<bool()> override)
{
    Lookup& l = lookup();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.override = override ? std::move(override) : std::function<bool()>([] { return lookup().defaultOverride(); });
}

void LumoCodecLookup::setDefaultOverrideCheck(std::function<bool()> reader)
{
    Lookup& l = lookup();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.defaultOverride = reader ? std::move(reader) : std::function<bool()>(noOverride);
}
