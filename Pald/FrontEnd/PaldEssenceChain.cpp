/*
 * Hangs each non-null handler on a single splitter during construction. System items reach their
 * handlers by way of the parser, while structure and essence go to theirs straight from the
 * splitter.
 */
#include "FrontEnd/PaldEssenceChain.h"

PaldEssenceChain::PaldEssenceChain(MXFGCStructureHandler* structure, MXFSDTICPSystemHandler* sdticp,
                                   MXFGDProxySystemHandler* proxy, MXFGCEssenceHandler* essence, ErrorHandler* errors)
{
    // An error handler alone does not count, so splitter() stays null in that case.
    if (!structure && !sdticp && !proxy && !essence)
        return;
    splitter_ = std::make_unique<MXFGCSplitter>();
    if (structure)
        splitter_->setStructureHandler(*structure);
    if (sdticp || proxy) {
        systemParser_ = std::make_unique<PaldSystemParser>();
        if (sdticp)
            systemParser_->setSDTICPSystemHandler(*sdticp);
        if (proxy)
            systemParser_->setGDProxySystemHandler(*proxy);
        if (errors)
            systemParser_->setErrorHandler(*errors);
        splitter_->setSystemHandler(*systemParser_);
    }
    if (essence)
        splitter_->setEssenceHandler(*essence);
    if (errors)
        splitter_->setErrorHandler(*errors);
}
