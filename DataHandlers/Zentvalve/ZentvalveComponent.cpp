// The module's entry: the frame over Zentvalve.
#include "DataHandlers/Frame/DataHandlerFrame.h"
#include "DataHandlers/Zentvalve/Zentvalve.h"

SKIFFA_DATA_HANDLER_EXPORTS(DataHandlers::ZentvalveFactory)
