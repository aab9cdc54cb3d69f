// The MXF movie import component: its one exported function. Everything
// else in the module is hidden.
#include "QuickTimeImportComponent/Kavimer.h"

#include "ConverterLibrary/ImportComponent/ImportDispatcher.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

extern "C" __attribute__((visibility("default"))) QuickTime::ComponentResult
ImportDispatcher(QuickTime::ComponentParameters* params, QuickTime::Handle storage);

namespace {

// The placeholder composition is a resource of the component's own folder,
// found from where the module was loaded.
void nameResources()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ImportDispatcher), &info) == 0 || info.dli_fname == nullptr)
        return;
    std::error_code error;
    std::filesystem::path const module = std::filesystem::absolute(info.dli_fname, error);
    if (error)
        return;
    IdlingIndexMovieMaker::setLoadingComposition((module.parent_path() / "Resources" / "Loading.qtz").string());
}

} // namespace

extern "C" QuickTime::ComponentResult ImportDispatcher(QuickTime::ComponentParameters* params,
                                                       QuickTime::Handle storage)
{
    static std::once_flag named;
    try {
        std::call_once(named, nameResources);
    } catch (...) {
        // Imports go on without a placeholder.
    }
    return ImportDispatch<KavimerFactory>::dispatch(params, storage);
}
