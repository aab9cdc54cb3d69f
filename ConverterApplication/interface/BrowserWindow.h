// The browser window: the sources of the library on the left, listed by
// their display names, and the clips area beside them (empty until the
// clip views arrive). Object names, from the window down: "browser",
// "browser/split", "browser/split/sources", "browser/split/clips".
#pragma once

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/Window.h"

#include <memory>

class MXFSource;
class QSplitter;
class QTableView;

namespace AppKit {
class ArrayControllerTableModel;
}

class BrowserWindow : public AppKit::Window {
public:
    using SourcesController = AppKit::ArrayController<std::shared_ptr<MXFSource>>;

    BrowserWindow();
    ~BrowserWindow() override;

    SourcesController& sourcesController() { return sources_; }
    // Shows the library's sources again.
    void reloadSources();

private:
    SourcesController sources_;
    std::unique_ptr<AppKit::ArrayControllerTableModel> model_;
};
