// The browser's logging documents: saving the logging work of sources
// through a save panel, and importing a document onto the catalogue's
// clips, with the alerts either one shows. The category is the loggers'
// clip locator: a UMID names the catalogue's row, whose source the
// browser knows, whose clip has that UMID.
#pragma once

#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/actions/LumoLogger.h"
#include "Foundation/Clock.h"
#include "Foundation/Exception.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AppKit {
class PanelPresenter;
}

class LumoLoggingCategory : public LumoLoggingClipLocator {
public:
    using Clips = LumoAppDelegateServices::Clips;
    using Sources = LumoAppDelegateServices::Sources;

    // The file type of logging documents.
    static constexpr char documentExtension[] = "qrntlog";

    // Neither is owned; both outlive the category.
    LumoLoggingCategory(LumoAppDelegateServices& services, AppKit::PanelPresenter& panels);

    // The save panel, with the option of saving only the selected clips;
    // nothing for no sources.
    void saveLoggingDocumentForSources(Sources const& sources);
    // The panel's end: the paths chosen, none when cancelled. A failure is
    // shown as an alert; an existing document is left whole.
    void saveLoggingInfoPanelDidEnd(std::optional<std::vector<std::string>> const& chosen, Sources const& sources);
    // The name the panel proposes: one source's name, or "Logging" and the
    // date for several; never a "/" in it; with the extension once.
    static std::string proposedLoggingDocumentName(Sources const& sources, Foundation::TimePoint now);

    // The clips updated; none when the document cannot be used (after its
    // alerts). An empty list, after its alert, when no clip was found.
    std::optional<Clips> importLoggingDocumentFromPath(std::string const& path);
    // The document's top-level dictionary in either property-list form;
    // none with the error when the file cannot be read, none without one
    // when it holds no property-list dictionary.
    static std::optional<Foundation::Dictionary> readLoggingInfoFromPath(std::string const& path,
                                                                          std::optional<Foundation::Error>* error);
    // A binary property list, written beside the file and renamed over it;
    // raises the system's text of the failure, or the unknown-error text.
    static void writeLoggingInfo(Foundation::Dictionary const& info, std::string const& path);
    static std::string loggingDocumentErrorTitle();

    // The locator: the catalogue's row of the UMID, the browser's source of
    // its disc, that source's clip of the UMID.
    std::shared_ptr<LumoMediaObject> clipForLoggingKey(std::string const& key) override;
    std::optional<std::string> parentUMIDForProxyUMID(std::string const& proxyUMID) override;

private:
    LumoAppDelegateServices& services_;
    AppKit::PanelPresenter& panels_;
};
