// The entry of a movie import component, written once for any importer:
// each client call arrives as a parameter block, is dispatched by its
// selector to a thin handler and becomes a call of the instance's
// MovieImporter. The handlers only check arguments, handle the flags the
// interface fixes and turn file specifications and raw data references
// into what the importer takes.
//
// A component instantiates ImportDispatch<Factory> with a factory of
// static members: handlerName() (named in the log line of a caught
// exception), handlerVersion() (the component's version) and
// createMovieImporter() (a new importer for each instance). Its exported
// entry calls ImportDispatch<Factory>::dispatch. No exception leaves it:
// one is logged and answered paramErr.
#pragma once

#include "ConverterLibrary/ImportComponent/MovieImporter.h"
#include "ConverterLibrary/LumoExtensions.h"

#include "Foundation/Exception.h"
#include "QuickTime/Components.h"
#include "QuickTime/MovieImport.h"

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

// A call runs from dispatch through the handler table to one of the private handlers, which finds
// its importer in the instance's Storage. open creates that Storage and close destroys it; in
// between, it comes back as the first argument of each handler. The handlers' parameter lists
// follow the component interface, so parameters a handler ignores stay in place without a name.
// Handlers are free to throw, because dispatch catches.
template <class Factory>
class ImportDispatch {
public:
    static QuickTime::ComponentResult dispatch(QuickTime::ComponentParameters* params, QuickTime::Handle storage)
    {
        using namespace QuickTime;
        ComponentResult result = paramErr;
        try {
            // The answer for a selector that matches no entry; a match returns the handler's own
            // result from inside the loop.
            result = badComponentSelector;
            // The table is fetched inside the try block, so an exception while it is being built
            // is also caught and logged.
            for (Handler const& handler : handlers())
                if (handler.selector == params->what && handler.function != nullptr)
                    return CallComponentFunctionWithStorage(storage, params, handler.function);
        } catch (std::exception const& failure) {
            Foundation::log("Exception in %s.component: %s", Factory::handlerName(), failure.what());
            result = paramErr;
        } catch (...) {
            Foundation::log("Exception in %s.component: %s", Factory::handlerName(), "unknown exception");
            result = paramErr;
        }
        return result;
    }

    // Selectors served, CanDo's answers included.
    static bool canDo(QuickTime::SInt16 selector)
    {
        // MovieImportFile is served but not announced: clients use
        // MovieImportDataRef.
        return selector != QuickTime::kMovieImportFileSelect && served(selector);
    }

private:
    // The instance's storage: one strong reference to its importer.
    struct Storage {
        std::shared_ptr<MovieImporter> importer;
    };
    using StoragePtr = Storage*;

    struct Handler {
        QuickTime::SInt16 selector;
        QuickTime::ComponentFunctionUPP function;
    };

    // Uses the same rule as dispatch: an entry without a function counts as not served.
    static bool served(QuickTime::SInt16 selector)
    {
        for (Handler const& handler : handlers())
            if (handler.selector == selector)
                return handler.function != nullptr;
        return false;
    }

    // Null when the instance has no storage and also when the factory returned no importer. The
    // handlers that need an importer answer paramErr in both cases.
    static MovieImporter* importerOf(StoragePtr storage)
    {
        return storage != nullptr ? storage->importer.get() : nullptr;
    }

    static QuickTime::ComponentResult open(QuickTime::Handle, QuickTime::ComponentInstance self)
    {
        using namespace QuickTime;
        // The memory comes from the Memory Manager, so the Storage is constructed in place and its
        // destructor has to be called by hand before DisposePtr.
        Ptr const block = NewPtrClear(sizeof(Storage));
        if (block == nullptr)
            return MemError();
        auto* const storage = new (block) Storage;
        try {
            storage->importer = Factory::createMovieImporter();
        } catch (...) {
            // The block is not yet registered with the instance, so close could not find it; it
            // has to be released here before the exception goes on to dispatch.
            storage->~Storage();
            DisposePtr(block);
            throw;
        }
        // Registered last, once the importer exists. The cast only fits the interface: the value
        // is a plain pointer to Storage and must not be used as a real handle.
        SetComponentInstanceStorage(self, reinterpret_cast<Handle>(storage));
        return noErr;
    }

    static QuickTime::ComponentResult close(StoragePtr storage, QuickTime::ComponentInstance)
    {
        // Storage is null when open ended before registering it; there is then nothing to release
        // and the answer is still noErr.
        if (storage != nullptr) {
            // Drops the instance's reference to the importer. Disposing of the block alone would
            // leave that reference counted forever.
            storage->~Storage();
            QuickTime::DisposePtr(reinterpret_cast<QuickTime::Ptr>(storage));
        }
        return QuickTime::noErr;
    }

    static QuickTime::ComponentResult canDoHandler(StoragePtr, QuickTime::SInt16 selector)
    {
        // Answers 0 for kMovieImportFileSelect although dispatch serves it.
        return canDo(selector) ? 1 : 0;
    }

    static QuickTime::ComponentResult version(StoragePtr)
    {
        return static_cast<QuickTime::ComponentResult>(Factory::handlerVersion());
    }

    // The steps every import call takes before the importer sees it;
    // false when the call ends there with `result`.
    static bool beginImport(StoragePtr storage, void const* required, long inFlags, QuickTime::TimeValue* addedDuration,
                            long* outFlags, QuickTime::ComponentResult& result)
    {
        using namespace QuickTime;
        // Both refusals come before any output is written, so a call that ends here leaves
        // outFlags and addedDuration as the caller had them.
        if (importerOf(storage) == nullptr || required == nullptr) {
            result = paramErr;
            return false;
        }
        // The component never imports into a caller's track.
        if (inFlags & movieImportMustUseTrack) {
            result = invalidTrack;
            return false;
        }
        // The bit is added to what the caller passed in. The importer later receives the same
        // pointer and can set further flags.
        if (outFlags != nullptr)
            *outFlags |= movieImportResultUsedMultipleTracks;
        // The importer is not given this pointer, so 0 is what the caller reads unless the call
        // was refused.
        if (addedDuration != nullptr)
            *addedDuration = 0;
        return true;
    }

    static QuickTime::ComponentResult importDataRef(StoragePtr storage, QuickTime::Handle dataRef,
                                                    QuickTime::OSType dataRefType, QuickTime::Movie movie,
                                                    QuickTime::Track, QuickTime::Track*, QuickTime::TimeValue,
                                                    QuickTime::TimeValue* addedDuration, long inFlags, long* outFlags)
    {
        QuickTime::ComponentResult result = QuickTime::noErr;
        if (!beginImport(storage, dataRef, inFlags, addedDuration, outFlags, result))
            return result;
        // The raw handle and its type code become one reference object, so that data reference and
        // file imports reach the importer through the same call.
        std::shared_ptr<QuickTime::QTDataReference> const reference =
            QuickTime::QTDataReference::dataReferenceWithDataRef(dataRef, LumoExtensions::ostypeToString(dataRefType));
        return storage->importer->importDataReference(reference, movie, inFlags, outFlags);
    }

    // Differs from importDataRef only in how the reference is made. A specification that yields no
    // path is passed on as a null reference, and the importer's answer decides the result.
    static QuickTime::ComponentResult importFile(StoragePtr storage, QuickTime::FSSpec const* fileSpec,
                                                 QuickTime::Movie movie, QuickTime::Track, QuickTime::Track*,
                                                 QuickTime::TimeValue, QuickTime::TimeValue* addedDuration,
                                                 long inFlags, long* outFlags)
    {
        QuickTime::ComponentResult result = QuickTime::noErr;
        if (!beginImport(storage, fileSpec, inFlags, addedDuration, outFlags, result))
            return result;
        std::optional<std::string> const path = LumoExtensions::fileSpecToString(fileSpec);
        std::shared_ptr<QuickTime::QTDataReference> const reference =
            path ? QuickTime::QTDataReference::dataReferenceWithReferenceToFile(*path) : nullptr;
        return storage->importer->importDataReference(reference, movie, inFlags, outFlags);
    }

    static QuickTime::ComponentResult setAuxiliaryData(StoragePtr storage, QuickTime::Handle, QuickTime::OSType)
    {
        // The data and its type are ignored; the call succeeds whenever the instance has an
        // importer.
        return importerOf(storage) != nullptr ? QuickTime::noErr : QuickTime::paramErr;
    }

    static QuickTime::ComponentResult validate(StoragePtr storage, QuickTime::FSSpec const* fileSpec, QuickTime::Handle,
                                               QuickTime::Boolean* valid)
    {
        if (importerOf(storage) == nullptr || valid == nullptr || fileSpec == nullptr)
            return QuickTime::paramErr;
        // False unless the importer says otherwise, also when it fails.
        *valid = false;
        // The path is optional here as well and is handed over even when the specification could
        // not be converted.
        return storage->importer->validate(LumoExtensions::fileSpecToString(fileSpec), valid);
    }

    static QuickTime::ComponentResult idle(StoragePtr storage, long inFlags, long* outFlags)
    {
        MovieImporter* const importer = importerOf(storage);
        if (importer == nullptr)
            return QuickTime::paramErr;
        // Both flag arguments go to the importer as they came; nothing is preset here, unlike in
        // beginImport.
        return importer->idleWithFlags(inFlags, outFlags);
    }

    static QuickTime::ComponentResult getLoadState(StoragePtr storage, long* loadState)
    {
        MovieImporter* const importer = importerOf(storage);
        // The output pointer is checked here, so the importer is never asked with a null one.
        if (importer == nullptr || loadState == nullptr)
            return QuickTime::paramErr;
        return importer->getLoadState(loadState);
    }

    static QuickTime::ComponentResult getMaxLoadedTime(StoragePtr storage, QuickTime::TimeValue* time)
    {
        MovieImporter* const importer = importerOf(storage);
        if (importer == nullptr || time == nullptr)
            return QuickTime::paramErr;
        return importer->getMaxLoadedTime(time);
    }

    static QuickTime::ComponentResult setIdleManager(StoragePtr storage, QuickTime::IdleManager im)
    {
        // Only the importer is checked; the idle manager is passed on whatever its value.
        MovieImporter* const importer = importerOf(storage);
        if (importer == nullptr)
            return QuickTime::paramErr;
        return importer->setIdleManager(im);
    }

    using Table = std::array<Handler, 12>;

    // Made once for the component's life, whichever thread calls first.
    static Table const& handlers()
    {
        using namespace QuickTime;
        static std::once_flag once;
        // Each Factory has its own table, since statics in a class template's member exist once
        // per instantiation. It starts zeroed and is filled by the first caller.
        static Table table{};
        // If building the table throws, the flag stays unset and the next call tries again. A new
        // selector needs the size in Table raised as well, because more rows than 12 do not
        // compile.
        std::call_once(once, [] {
            table = Table{{
                {kComponentOpenSelect, NewComponentFunctionUPP(open)},
                {kComponentCloseSelect, NewComponentFunctionUPP(close)},
                {kComponentCanDoSelect, NewComponentFunctionUPP(canDoHandler)},
                {kComponentVersionSelect, NewComponentFunctionUPP(version)},
                {kMovieImportFileSelect, NewComponentFunctionUPP(importFile)},
                {kMovieImportSetAuxiliaryDataSelect, NewComponentFunctionUPP(setAuxiliaryData)},
                {kMovieImportValidateSelect, NewComponentFunctionUPP(validate)},
                {kMovieImportDataRefSelect, NewComponentFunctionUPP(importDataRef)},
                {kMovieImportIdleSelect, NewComponentFunctionUPP(idle)},
                {kMovieImportGetLoadStateSelect, NewComponentFunctionUPP(getLoadState)},
                {kMovieImportGetMaxLoadedTimeSelect, NewComponentFunctionUPP(getMaxLoadedTime)},
                {kMovieImportSetIdleManagerSelect, NewComponentFunctionUPP(setIdleManager)},
            }};
        });
        return table;
    }
};
