// The module's entry: the frame over Discvalve.
#include "DataHandlers/Discvalve/Discvalve.h"
#include "DataHandlers/Frame/DataHandlerFrame.h"

SKIFFA_DATA_HANDLER_EXPORTS(DataHandlers::DiscvalveFactory)
