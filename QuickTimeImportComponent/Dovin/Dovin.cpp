// The card movie import component: its one exported function. Everything
// else in the module is hidden.
#include "QuickTimeImportComponent/Dovin/Doviner.h"

#include "ConverterLibrary/ImportComponent/ImportDispatcher.h"

extern "C" __attribute__((visibility("default"))) QuickTime::ComponentResult
ImportDispatcher(QuickTime::ComponentParameters* params, QuickTime::Handle storage)
{
    return ImportDispatch<DovinerFactory>::dispatch(params, storage);
}
