/*
 * Keeps a process-wide list of components and runs the calls made to their instances. Records come
 * from built-in tables, direct registration or bundle folders, and searches walk them in the order
 * they were added. Opening a record makes an instance, which pairs it with a storage handle; calls
 * then go through detail::callComponent, which hands the entry function the parameter block and
 * that storage. An entry function can pass the block to CallComponentFunctionWithStorage, which
 * unpacks it for a typed handler. One lock guards the list; instances have no lock of their own.
 */
#include "QuickTime/Components.h"

#include "QuickTime/FrameGrabberDecoding.h"

#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/SharedLibrary.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

namespace QuickTime {

// A Component is the address of one of these. Nothing here changes a record once it is in the
// registry, which is why its fields are read without the lock.
struct ComponentRecord {
    ComponentDescription description{};
    ComponentRoutineUPP entry = nullptr;
    std::string name;
    Foundation::Dictionary info;
};

struct ComponentInstanceRecord {
    Component component = nullptr;
    // Null until the component sets it, usually while serving its open call. The registry passes
    // it along but never frees it.
    Handle storage = nullptr;
};

// A handler with its type erased, next to the invoker that casts it back. The two must come from
// the same NewComponentFunctionUPP instantiation, or the cast would call through the wrong type.
struct ComponentFunctionRecord {
    detail::RawFunction handler;
    detail::HandlerInvoker invoke;
    std::size_t parameterCount;
};

namespace {

// Registrations are never removed, so a Component stays valid for the
// process; the list only grows, under the lock.
struct Registry {
    std::mutex lock;
    // Held by pointer so that growth of the vector moves only the pointers and the records keep
    // their addresses.
    std::vector<std::unique_ptr<ComponentRecord>> components;
};

std::unique_ptr<ComponentRecord> makeRecord(ComponentDescription const& description, ComponentRoutineUPP entry,
                                            std::string name, Foundation::Dictionary info)
{
    auto record = std::make_unique<ComponentRecord>();
    record->description = description;
    record->entry = entry;
    record->name = std::move(name);
    record->info = std::move(info);
    return record;
}

// The registry, with the components this layer brings itself first.
Registry& registry()
{
    // Initialised once, even when threads race here, and never deleted, so components remain
    // usable while other statics are destroyed at exit. The built-ins are pushed directly because
    // add() calls registry() and would re-enter this initialisation.
    static Registry* const instance = [] {
        auto* made = new Registry;
        for (detail::BuiltInComponent const& builtIn : detail::builtInComponents())
            made->components.push_back(makeRecord(builtIn.description, builtIn.entry, builtIn.name, {}));
        return made;
    }();
    return *instance;
}

Component add(ComponentDescription const& description, ComponentRoutineUPP entry, std::string name,
              Foundation::Dictionary info)
{
    // The record is built before the lock is taken, so copying and allocation do not hold up
    // searches. No duplicate check is made: adding the same description twice gives two
    // Components.
    auto record = makeRecord(description, entry, std::move(name), std::move(info));
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.components.push_back(std::move(record));
    return r.components.back().get();
}

using detail::shortStatus;

// The decompressors join the registry when a search first names them, so
// that FFmpeg stays unloaded in a process that never asks (a conversion).
void addDecompressorsFor(ComponentDescription const* looking)
{
    // Only a search that names the decompressor type exactly gets past this; a search with type 0
    // does not bring them in.
    if (looking == nullptr || looking->componentType != decompressorComponentType)
        return;
    static std::once_flag added;
    // Callers must not hold the registry lock here, since add() takes it and std::mutex is not
    // recursive. If an add throws, the flag stays unset and the next search runs the whole block
    // again.
    std::call_once(added, [] {
        for (detail::BuiltInComponent const& decompressor : detail::decompressorComponents())
            add(decompressor.description, decompressor.entry, decompressor.name, {});
    });
}

bool matches(ComponentDescription const& have, ComponentDescription const& looking)
{
    // The XOR leaves the flag bits that differ and the mask keeps those that count. With have 5,
    // looking 1 and mask 3, 5^1 is 4 and 4&3 is 0, a match; looking 3 gives 6&3 = 2, no match. A
    // mask of 0 ignores the flags.
    return (looking.componentType == 0 || looking.componentType == have.componentType) &&
           (looking.componentSubType == 0 || looking.componentSubType == have.componentSubType) &&
           (looking.componentManufacturer == 0 || looking.componentManufacturer == have.componentManufacturer) &&
           ((have.componentFlags ^ looking.componentFlags) & looking.componentFlagsMask) == 0;
}

std::string pascalText(Handle handle)
{
    if (handle == nullptr || GetHandleSize(handle) < 1)
        return {};
    auto const* bytes = reinterpret_cast<unsigned char const*>(*handle);
    // The length byte is capped by what the handle really holds: a 5-byte handle whose first byte
    // says 9 yields 4 characters.
    std::size_t const length = std::min<std::size_t>(bytes[0], static_cast<std::size_t>(GetHandleSize(handle)) - 1);
    return std::string(reinterpret_cast<char const*>(bytes) + 1, length);
}

// A four-character code given as four characters or as a number.
std::optional<OSType> codeOf(Foundation::Value const& value)
{
    if (value.is<std::string>() && value.as<std::string>().size() == 4) {
        std::string const& text = value.as<std::string>();
        // The first character lands in the top byte, so "imdc" becomes 0x696D6463. Going through
        // unsigned char keeps bytes of 0x80 and above from sign-extending over the other
        // characters.
        return (OSType{static_cast<unsigned char>(text[0])} << 24) | (OSType{static_cast<unsigned char>(text[1])} << 16) |
               (OSType{static_cast<unsigned char>(text[2])} << 8) | OSType{static_cast<unsigned char>(text[3])};
    }
    // Numbers outside 32 bits are refused rather than truncated into some other code.
    if (value.is<std::int64_t>() && value.as<std::int64_t>() >= 0 && value.as<std::int64_t>() <= 0xFFFFFFFF)
        return static_cast<OSType>(value.as<std::int64_t>());
    return std::nullopt;
}

Component skipped(std::string const& folder, std::string const& reason)
{
    Foundation::log("Component folder %s skipped: %s", folder.c_str(), reason.c_str());
    return nullptr;
}

} // namespace

// ---- registry ------------------------------------------------------------------

Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint, SInt16,
                            Handle componentName, Handle, Handle)
{
    if (cd == nullptr || componentEntryPoint == nullptr)
        return nullptr;
    try {
        return add(*cd, componentEntryPoint, pascalText(componentName), {});
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

Component RegisterComponentBundle(std::string const& folder)
{
    try {
        std::shared_ptr<Foundation::Bundle> const bundle = Foundation::Bundle::bundleWithPath(folder);
        if (!bundle)
            return skipped(folder, "no folder, or an Info.plist that is not a property list of a dictionary");
        Foundation::Dictionary const& info = bundle->infoDictionary();
        auto const type = codeOf(Foundation::valueForKey(info, "ComponentType"));
        auto const subtype = codeOf(Foundation::valueForKey(info, "ComponentSubType"));
        Foundation::Value const& manufacturerValue = Foundation::valueForKey(info, "ComponentManufacturer");
        // A missing manufacturer counts as 0, but one that is present and malformed stays empty
        // and rejects the folder below.
        auto const manufacturer = manufacturerValue.isNull() ? std::optional<OSType>(0) : codeOf(manufacturerValue);
        Foundation::Value const& entryName = Foundation::valueForKey(info, "ComponentEntryPoint");
        if (!type || !subtype || !manufacturer || !entryName.is<std::string>())
            return skipped(folder, "Info.plist lacks the component's type, subtype, manufacturer or entry point");
        // For "/x/Foo.component" this gives "/x/Foo.component/Foo.so".
        std::filesystem::path const module =
            std::filesystem::path(folder) / (std::filesystem::path(folder).stem().string() + ".so");
        std::error_code error;
        if (!std::filesystem::is_regular_file(module, error))
            return skipped(folder, "no module " + module.filename().string());
        std::string failure;
        void* const library = Foundation::openSharedLibrary(module.string(), failure);
        if (library == nullptr)
            return skipped(folder, failure);
        // The module stays loaded even when it is of no use: nothing of it
        // ran, and unloading is never done.
        void* const symbol = Foundation::sharedLibrarySymbol(library, entryName.as<std::string>().c_str(), failure);
        if (symbol == nullptr)
            return skipped(folder, "the module has no entry point " + entryName.as<std::string>());
        // The stored mask is 0 because matches() reads only the mask of the description being
        // looked for.
        ComponentDescription const description{*type, *subtype, *manufacturer,
                                               static_cast<UInt32>(Foundation::valueForKey(info, "ComponentFlags").integerValue()),
                                               0};
        Foundation::Value const& name = Foundation::valueForKey(info, "ComponentName");
        return add(description, reinterpret_cast<ComponentRoutineUPP>(symbol),
                   name.is<std::string>() ? name.as<std::string>() : std::filesystem::path(folder).stem().string(),
                   info);
    } catch (std::exception const& failure) {
        return skipped(folder, failure.what());
    }
}

long RegisterComponentsInFolder(std::string const& folder)
{
    return RegisterComponentsInFolder(folder, 0);
}

long RegisterComponentsInFolder(std::string const& folder, OSType componentType)
{
    return RegisterComponentsInFolder(folder, componentType, 0);
}

long RegisterComponentsInFolder(std::string const& folder, OSType componentType, OSType componentSubType)
{
    std::vector<std::string> bundles;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty range, and the
    // result is 0.
    for (auto const& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".component" && entry.is_directory(error))
            bundles.push_back(entry.path().string());
    // Directory order is unspecified. Sorting makes registration order repeatable, and that order
    // decides which match FindNextComponent returns first.
    std::sort(bundles.begin(), bundles.end());
    long registered = 0;
    for (std::string const& bundle : bundles) {
        // Reads the property list ahead of registration so that a bundle of another type never has
        // its module loaded. A missing or malformed code compares unequal and is passed over
        // without a log line.
        if (componentType != 0 || componentSubType != 0) {
            try {
                std::shared_ptr<Foundation::Bundle> const info = Foundation::Bundle::bundleWithPath(bundle);
                if (!info)
                    continue;
                Foundation::Dictionary const& dictionary = info->infoDictionary();
                if ((componentType != 0 &&
                     codeOf(Foundation::valueForKey(dictionary, "ComponentType")) != componentType) ||
                    (componentSubType != 0 &&
                     codeOf(Foundation::valueForKey(dictionary, "ComponentSubType")) != componentSubType))
                    continue;
            } catch (std::exception const&) {
                continue;
            }
        }
        if (RegisterComponentBundle(bundle) != nullptr)
            ++registered;
    }
    return registered;
}

long CountComponents(ComponentDescription* looking)
{
    if (looking == nullptr)
        return 0;
    // Must come before the lock below, which add() also takes.
    addDecompressorsFor(looking);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    return static_cast<long>(std::count_if(r.components.begin(), r.components.end(),
                                           [looking](auto const& c) { return matches(c->description, *looking); }));
}

Component FindNextComponent(Component aComponent, ComponentDescription* looking)
{
    if (looking == nullptr)
        return nullptr;
    addDecompressorsFor(looking);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.components.begin();
    // Null starts from the first record; otherwise the search resumes just after the given one, so
    // feeding each result back in visits every match. The pointer is only compared, and an unknown
    // one ends the search.
    if (aComponent != nullptr) {
        it = std::find_if(r.components.begin(), r.components.end(),
                          [aComponent](auto const& c) { return c.get() == aComponent; });
        if (it == r.components.end())
            return nullptr;
        ++it;
    }
    it = std::find_if(it, r.components.end(), [looking](auto const& c) { return matches(c->description, *looking); });
    return it == r.components.end() ? nullptr : it->get();
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle, Handle)
{
    if (aComponent == nullptr)
        return invalidComponentID;
    if (cd != nullptr)
        *cd = aComponent->description;
    if (componentName != nullptr) {
        // A Pascal string has a single length byte, so longer names are cut to 255 characters.
        std::size_t const length = std::min<std::size_t>(aComponent->name.size(), 255);
        // Resizing may move the block, so the handle is dereferenced only afterwards. On failure
        // the description has already been filled in.
        SetHandleSize(componentName, static_cast<Size>(length + 1));
        if (MemError() != noErr)
            return MemError();
        (*componentName)[0] = static_cast<char>(length);
        std::memcpy(*componentName + 1, aComponent->name.data(), length);
    }
    return noErr;
}

Foundation::Dictionary const* GetComponentInfoDictionary(Component aComponent)
{
    return aComponent == nullptr ? nullptr : &aComponent->info;
}

// ---- instances ---------------------------------------------------------------------

OSErr detail::shortStatus(ComponentResult status)
{
    // For example, -3000 passes through unchanged, while badComponentInstance (0x80008001) does
    // not fit and comes back as paramErr.
    return status >= INT16_MIN && status <= INT16_MAX ? static_cast<OSErr>(status) : OSErr{paramErr};
}

ComponentResult detail::callComponent(ComponentInstance ci, ComponentParameters* params)
{
    if (ci == nullptr || ci->component == nullptr)
        return badComponentInstance;
    try {
        // The storage is read afresh for each call, so a handle set while serving open reaches the
        // component from the next call on.
        return ci->component->entry(params, ci->storage);
    } catch (std::exception const& failure) {
        Foundation::log("Exception in component %s: %s", ci->component->name.c_str(), failure.what());
    } catch (...) {
        Foundation::log("Exception in component %s", ci->component->name.c_str());
    }
    return paramErr;
}

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci)
{
    if (ci == nullptr)
        return paramErr;
    *ci = nullptr;
    if (aComponent == nullptr)
        return invalidComponentID;
    auto* instance = new (std::nothrow) ComponentInstanceRecord{aComponent, nullptr};
    if (instance == nullptr)
        return memFullErr;
    ComponentResult const status = detail::callComponentWith(instance, kComponentOpenSelect, instance);
    if (status != noErr) {
        // Close follows a failed open so the component can release what it had already set up; its
        // entry function must therefore cope with a half-opened instance. The status returned is
        // the one from open.
        detail::callComponentWith(instance, kComponentCloseSelect, instance);
        delete instance;
        return shortStatus(status);
    }
    *ci = instance;
    return noErr;
}

ComponentInstance OpenComponent(Component aComponent)
{
    ComponentInstance instance = nullptr;
    // The status is dropped; a null result is the only sign of failure.
    OpenAComponent(aComponent, &instance);
    return instance;
}

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci)
{
    // Manufacturer 0 and mask 0 accept any maker and any flags. Only the first match is tried,
    // with no fallback to the next if it fails to open.
    ComponentDescription looking{componentType, componentSubType, 0, 0, 0};
    Component const found = FindNextComponent(nullptr, &looking);
    if (found == nullptr) {
        if (ci != nullptr)
            *ci = nullptr;
        return invalidComponentID;
    }
    return OpenAComponent(found, ci);
}

OSErr CloseComponent(ComponentInstance aComponentInstance)
{
    if (aComponentInstance == nullptr)
        return paramErr;
    ComponentResult const status =
        detail::callComponentWith(aComponentInstance, kComponentCloseSelect, aComponentInstance);
    // The instance goes away even when the component reports an error from close, so the caller
    // must not use or close it again whatever the status. Storage must be freed by the component
    // during that close call.
    delete aComponentInstance;
    return shortStatus(status);
}

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage)
{
    if (aComponentInstance != nullptr)
        aComponentInstance->storage = theStorage;
}

Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance)
{
    return aComponentInstance == nullptr ? nullptr : aComponentInstance->storage;
}

ComponentResult CallComponentCanDo(ComponentInstance ci, SInt16 ftnNumber)
{
    return detail::callComponentWith(ci, kComponentCanDoSelect, ftnNumber);
}

ComponentResult CallComponentVersion(ComponentInstance ci)
{
    return detail::callComponentWith(ci, kComponentVersionSelect);
}

// ---- handlers ------------------------------------------------------------------------

ComponentFunctionUPP detail::newComponentFunction(RawFunction handler, HandlerInvoker invoke,
                                                  std::size_t parameterCount)
{
    // Null when memory runs out; CallComponentFunctionWithStorage answers paramErr for a null
    // descriptor.
    return new (std::nothrow) ComponentFunctionRecord{handler, invoke, parameterCount};
}

void DisposeComponentFunctionUPP(ComponentFunctionUPP userUPP)
{
    delete userUPP;
}

ComponentResult CallComponentFunctionWithStorage(Handle storage, ComponentParameters* params,
                                                 ComponentFunctionUPP func)
{
    if (params == nullptr || func == nullptr)
        return paramErr;
    // The invoker reads one word per handler parameter without checking, so this comparison keeps
    // it inside the block. With 8-byte words, a handler taking two parameters after its storage
    // needs a paramSize of exactly 16.
    if (params->paramSize != func->parameterCount * sizeof(std::uintptr_t))
        return paramErr;
    return func->invoke(func->handler, storage, params);
}

} // namespace QuickTime
