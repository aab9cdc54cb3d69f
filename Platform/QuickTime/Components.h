// Components: code found by what it does (type, subtype, manufacturer,
// flags) rather than by name. A component is an entry function that takes
// every call as a parameter block and the instance's storage; callers find
// components in the registry, open instances of them and call them through
// the component interfaces (movie import, data handlers). Components come
// from code that registers them, or from "<Name>.component" folders: a
// bundle whose Info.plist describes the component and whose module (a
// shared library "<Name>.so") exports the entry function.
//
// Calls are parameter blocks: {flags, parameter bytes, selector (signed 16
// bits at bytes 2-3), then the call's parameters as pointer-sized words in
// declaration order}. Selectors below 0 are the registry's own: -1 open
// (the parameter is the new instance), -2 close (the instance), -3 can do
// (a selector: 1 when the component serves it), -4 version. A component
// answers badComponentSelector for selectors it does not serve. Entry
// functions never let an exception out; the registry also turns one that
// does into paramErr (and a log line), so no caller ever sees one.
#pragma once

#include "QuickTime/Handles.h"

#include "Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace QuickTime {

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

struct ComponentRecord;
struct ComponentInstanceRecord;
using Component = ComponentRecord*;
using ComponentInstance = ComponentInstanceRecord*;

struct ComponentParameters {
    UInt8 flags;
    // Bytes of parameters after the header.
    UInt8 paramSize;
    SInt16 what;
    std::uintptr_t params[];
};
static_assert(offsetof(ComponentParameters, what) == 2);

using ComponentRoutineProcPtr = ComponentResult (*)(ComponentParameters* cp, Handle componentStorage);
using ComponentRoutineUPP = ComponentRoutineProcPtr;

enum : SInt16 {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
};

// Image decompressors: one per picture format the frame grabber decodes.
inline constexpr OSType decompressorComponentType = fourCC("imdc");

enum : OSStatus {
    invalidComponentID = -3000,
    badComponentInstance = static_cast<OSStatus>(0x80008001u),
};

// ---- the registry -------------------------------------------------------------

// Registers an entry function; the name is a Pascal string in a handle (may
// be null). `global`, the information and the icon are not used.
Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint, SInt16 global,
                            Handle componentName, Handle componentInfo, Handle componentIcon);
// Registers the component of a "<Name>.component" folder: its Info.plist
// gives "ComponentType", "ComponentSubType", "ComponentManufacturer" (four
// characters each, or a number), "ComponentFlags", "ComponentName",
// "ComponentEntryPoint" (the exported entry function) and, for movie
// importers, "ComponentFileExtensions"; "<Name>.so" beside it is the module.
// Modules are loaded once and never unloaded (a thread an instance started
// may outlive it). Null, with one log line, for a folder that does not
// load.
Component RegisterComponentBundle(std::string const& folder);
// Every "*.component" folder in the folder, in name order; the number
// registered.
long RegisterComponentsInFolder(std::string const& folder);
// Only those whose Info.plist gives this type (no other module is loaded).
long RegisterComponentsInFolder(std::string const& folder, OSType componentType);
// Only those of this type and subtype (0: any).
long RegisterComponentsInFolder(std::string const& folder, OSType componentType, OSType componentSubType);

// Components matching a description, in registration order: type, subtype
// and manufacturer match when they are equal or 0 in the description; the
// flags under the description's mask.
long CountComponents(ComponentDescription* looking);
Component FindNextComponent(Component aComponent, ComponentDescription* looking);
// The description of a component and its name (a Pascal string into the
// handle, which is resized); the information and the icon handles are
// left as they are.
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                       Handle componentIcon);
// The Info.plist of a component loaded from a folder (an empty dictionary
// for one that code registered); null for no component.
Foundation::Dictionary const* GetComponentInfoDictionary(Component aComponent);

// Instances. Opening calls the component's open selector; when that fails
// the close selector runs too and no instance is made.
OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
ComponentInstance OpenComponent(Component aComponent);
// The first component of the type and subtype, opened.
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
// paramErr for no instance.
OSErr CloseComponent(ComponentInstance aComponentInstance);
void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage);
Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance);
ComponentResult CallComponentCanDo(ComponentInstance ci, SInt16 ftnNumber);
ComponentResult CallComponentVersion(ComponentInstance ci);

// ---- handlers of a component's calls --------------------------------------------

// A routine descriptor: a handler function whose first parameter is the
// instance's storage and whose other parameters are the call's, each a
// pointer or an integer. The parameter description of the original
// platform is accepted and not needed: the handler's own type says it.
struct ComponentFunctionRecord;
using ComponentFunctionUPP = ComponentFunctionRecord*;
using ProcInfoType = UInt32;

namespace detail {

template <class T>
T fromWord(std::uintptr_t word)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(word);
    else
        return static_cast<T>(static_cast<std::intptr_t>(word));
}

template <class T>
std::uintptr_t toWord(T value)
{
    if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<std::uintptr_t>(value);
    else
        return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(value));
}

template <class Storage, class... Args, std::size_t... I>
ComponentResult invokeHandler(ComponentResult (*handler)(Storage, Args...), Handle storage,
                              ComponentParameters const* params, std::index_sequence<I...>)
{
    return handler(fromWord<Storage>(reinterpret_cast<std::uintptr_t>(storage)), fromWord<Args>(params->params[I])...);
}

using RawFunction = void (*)();
using HandlerInvoker = ComponentResult (*)(RawFunction handler, Handle storage, ComponentParameters const* params);
ComponentFunctionUPP newComponentFunction(RawFunction handler, HandlerInvoker invoke, std::size_t parameterCount);

// The components this layer brings itself (the file data handler); the
// registry holds them before any other.
struct BuiltInComponent {
    ComponentDescription description;
    ComponentRoutineUPP entry;
    char const* name;
};
std::vector<BuiltInComponent> builtInComponents();

// A component's status as a 16-bit one: paramErr when it does not fit.
OSErr shortStatus(ComponentResult status);

// Calls an instance with a selector and the call's parameters.
ComponentResult callComponent(ComponentInstance ci, ComponentParameters* params);

template <class... Args>
ComponentResult callComponentWith(ComponentInstance ci, SInt16 selector, Args... args)
{
    constexpr std::size_t count = sizeof...(Args);
    static_assert(count * sizeof(std::uintptr_t) <= 255);
    alignas(ComponentParameters) unsigned char block[sizeof(ComponentParameters) + count * sizeof(std::uintptr_t)];
    auto* params = new (block) ComponentParameters{0, static_cast<UInt8>(count * sizeof(std::uintptr_t)), selector};
    std::size_t i = 0;
    ((params->params[i++] = toWord(args)), ...);
    (void)i;
    return callComponent(ci, params);
}

} // namespace detail

template <class Storage, class... Args>
ComponentFunctionUPP NewComponentFunctionUPP(ComponentResult (*handler)(Storage, Args...), ProcInfoType = 0)
{
    detail::HandlerInvoker const invoke = [](detail::RawFunction raw, Handle storage,
                                             ComponentParameters const* params) -> ComponentResult {
        auto const typed = reinterpret_cast<ComponentResult (*)(Storage, Args...)>(raw);
        return detail::invokeHandler(typed, storage, params, std::index_sequence_for<Args...>{});
    };
    return detail::newComponentFunction(reinterpret_cast<detail::RawFunction>(handler), invoke, sizeof...(Args));
}
void DisposeComponentFunctionUPP(ComponentFunctionUPP userUPP);

// Calls the handler with the storage and the block's parameters; paramErr
// when the block holds another number of parameters than the handler takes.
ComponentResult CallComponentFunctionWithStorage(Handle storage, ComponentParameters* params,
                                                 ComponentFunctionUPP func);

} // namespace QuickTime
