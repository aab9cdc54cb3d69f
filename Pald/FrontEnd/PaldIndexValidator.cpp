/*
 * Has the shared cross validator judge a segment before forwarding it, so findings come before
 * delivery.
 */
#include "FrontEnd/PaldIndexValidator.h"

void PaldIndexValidator::handle(MXFIndexTableSegment const& segment)
{
    crossValidator_.validateIndexEditRate(segment.indexEditRate);
    crossValidator_.validateBodySID(segment.bodySID);
    crossValidator_.validateIndexSID(segment.indexSID);
    indexHandler_.handle(segment);
}
