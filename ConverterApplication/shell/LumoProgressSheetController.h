// The one progress sheet of the application: long operations (scanning a
// medium, restoring offline media, removing a source, clearing a cache,
// adding files, waiting for sources, exporting a proxy, building a clip-list
// movie) show their status on it over the browser window. The sheet itself
// is the interface's (an outlet); a controller without one keeps its texts
// and shows nothing.
#pragma once

#include "ConverterApplication/shell/BrowserOutlets.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the controller asks of the application delegate.
class LumoProgressSheetHost {
public:
    virtual ~LumoProgressSheetHost() = default;
    virtual bool progressSheetApplicationIsActive() = 0;
    // The window the sheet goes on; null while there is none.
    virtual AppKit::Window* progressSheetWindow() = 0;
    // The sheet; null when the interface has none.
    virtual std::unique_ptr<ProgressSheetOutlet> makeProgressSheetOutlet() = 0;
};

class LumoProgressSheetController {
public:
    // The controller of the process, made for the first host that asks and
    // kept; later calls answer it whatever host they pass.
    static LumoProgressSheetController& controllerWithAppDelegate(LumoProgressSheetHost& host);

    explicit LumoProgressSheetController(LumoProgressSheetHost& host);
    ~LumoProgressSheetController();

    // Device types of a volume scan: 1 a disc, 2 a card, 3 a virtual
    // volume, 0 anything else.
    void startScanProgressSheet(std::optional<std::string> const& name, int deviceType);
    void startRestoreSourceProgressSheet();
    void startRemovingProgressSheet(std::string const& name, bool isDisc);
    void startClearingProgressSheet(std::string const& name);
    void startAddingFilesProgressSheet(std::string const& ignored);
    void startWaitingForSourcesProgressSheet();
    // Determinate from 0 to 1; the value goes back to 0 only when the sheet
    // is not showing yet, so a second export keeps the first one's value.
    void startExportingProxyProgressSheet();
    void startClipListProxyBuilderProgressSheet(std::string const& ignored);

    // Does nothing while the application is inactive; otherwise shows the
    // window (without raising it) and begins the sheet on it unless it
    // shows already.
    void showProgressSheetIfBrowserVisible();
    bool sheetIsVisible() const;
    void setProgress(double value);
    void setStatusText(std::string const& text);
    void endProgressSheet();
    // Whether Escape or Ctrl+. was pressed on the sheet since the last
    // call (the interface takes in what was typed first); never without
    // a sheet.
    bool takeCancelRequest();

    // A modal session begun elsewhere that the sheet runs in: while set the
    // sheet counts as showing, and ending the sheet ends it. Nothing here
    // begins one.
    using ModalSession = std::function<void()>;
    void setProgressSheetSession(ModalSession session) { session_ = std::move(session); }

    // The status line shown last (also without a sheet).
    std::string const& statusText() const { return status_; }
    ProgressSheetOutlet* outlet() const { return sheet_.get(); }

    // The status lines, as the start operations show them.
    static std::string scanStatusText(std::optional<std::string> const& name, int deviceType);
    static std::string removingStatusText(std::string const& name, bool isDisc);

private:
    // Bar, animation, status line and second line as every start sets them.
    void start(std::string const& status, bool indeterminate);

    LumoProgressSheetHost& host_;
    std::unique_ptr<ProgressSheetOutlet> sheet_;
    ModalSession session_;
    std::string status_;
};
