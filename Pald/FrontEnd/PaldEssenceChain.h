// The generic-container side of a read: a splitter over the caller's
// generic-container handlers, with one system parser for both system-item
// codings when the caller wants system items. Built only when at least one of
// those handlers is set.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "FrontEnd/PaldSystemParser.h"
#include "Stream/MXFGCSplitter.h"

#include <memory>

class PaldEssenceChain {
public:
    PaldEssenceChain(MXFGCStructureHandler* structure, MXFSDTICPSystemHandler* sdticp, MXFGDProxySystemHandler* proxy,
                     MXFGCEssenceHandler* essence, ErrorHandler* errors);

    // Null when no generic-container handler was set.
    MXFGCSplitter* splitter() const { return splitter_.get(); }

private:
    // The splitter refers to the system parser: built first, destroyed last.
    std::unique_ptr<PaldSystemParser> systemParser_;
    std::unique_ptr<MXFGCSplitter> splitter_;
};
