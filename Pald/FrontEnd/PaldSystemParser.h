// The one system handler the generic-container splitter accepts: SDTI-CP
// system elements go to an SDTI-CP parser, disc-proxy system elements to a
// proxy parser, each chosen by the element's own key.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/StreamHandlers.h"

#include <memory>

class PaldSystemParser : public MXFGCSystemHandler {
public:
    PaldSystemParser() = default;
    ~PaldSystemParser() override;

    bool wantsSystem(KLVKey const& key) override;
    void systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items) override;
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override;
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& items) override;

    virtual void setErrorHandler(ErrorHandler& errorHandler);
    virtual void setSDTICPSystemHandler(MXFSDTICPSystemHandler& handler);
    virtual void setGDProxySystemHandler(MXFGDProxySystemHandler& handler);

private:
    // The parser of the element's coding, or null when there is none.
    MXFGCSystemHandler* parserFor(KLVKey const& key) const;
    MXFGCSystemHandler& currentParser(KLVKey const& key) const;

    ErrorHandler* errorHandler_ = nullptr;
    std::unique_ptr<MXFSDTICPSystemParser> sdticp_;
    std::unique_ptr<MXFGDProxySystemParser> proxy_;
};
