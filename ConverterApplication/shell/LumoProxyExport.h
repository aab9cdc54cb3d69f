// Exporting the proxy movies of clips: a save panel for one clip, a folder
// panel for several, one question when names in the folder are taken, the
// write with the progress sheet that Escape or Ctrl+. stops, and the
// failure alert. A movie is written beside its target and takes the name
// only once it is whole, so a failed or stopped export leaves a file that
// was there as it was. What it reads of the clips and shows on the screen
// goes through a host (the application delegate's adapter in the program,
// a recording double in the tests). Main thread only.
#pragma once

#include "Foundation/Value.h"
#include "Platform/AppKit/KeyEvent.h"
#include "QuickTime/Kit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoMediaObject;

namespace AppKit {
class PanelPresenter;
class Window;
} // namespace AppKit

class LumoProxyExportHost {
public:
    virtual ~LumoProxyExportHost() = default;
    virtual std::string displayNameOfClip(LumoMediaObject& clip) = 0;
    // Null for a clip without a proxy movie.
    virtual std::shared_ptr<QuickTime::QTMovie> proxyMovieOfClip(LumoMediaObject& clip) = 0;
    // The frame the clip's display metadata names as its key frame.
    virtual std::optional<std::int32_t> keyFrameOfClip(LumoMediaObject& clip) = 0;
    // "ProxyExportSaveFlattened" of the defaults.
    virtual bool proxyExportSaveFlattened() = 0;
    // The window the panels run over; null for panels of their own.
    virtual AppKit::Window* exportPanelWindow() = 0;
    virtual void startExportingProxyProgressSheet() = 0;
    virtual void setExportProgress(double fraction) = 0;
    virtual void endExportProgressSheet() = 0;
    // Lets the interface take in what was typed, then answers whether
    // Escape or Ctrl+. was pressed since it last answered, and forgets it.
    virtual bool takeExportCancelRequest() = 0;
};

class LumoProxyExport {
public:
    using Clips = std::vector<std::shared_ptr<LumoMediaObject>>;
    // The attributes' key that a stopped write leaves true.
    static constexpr char const* cancelledKey = "LumoProxyExportCancelled";

    LumoProxyExport(LumoProxyExportHost& host, AppKit::PanelPresenter& panels) : host_(host), panels_(panels) {}

    // The clip's display name without an ".mxf" (any case), with ".mov"
    // where it has no extension, every ":" made "-".
    static std::string nameOfProxyCopyForClip(std::string const& displayName);

    // The clips to export (those with exportable proxies): nothing for
    // none; one clip asks for a file, several for a folder.
    void copyProxyOfClips(Clips const& clips);
    // What the panel answered: the chosen file (save panel) or folder.
    void copyProxyPanelDidEnd(bool folder, std::optional<std::vector<std::string>> const& chosen, Clips const& clips);
    // Writes the clip's proxy to the path; false when it did not (the alert
    // shown unless the user stopped it).
    bool copyProxyOfClip(LumoMediaObject& clip, std::string const& path);
    // The write's progress: a pending Escape or Ctrl+. stops it and marks
    // the attributes; otherwise the sheet shows the fraction, and goes at
    // the end phase.
    bool shouldContinueOperation(QuickTime::QTMovieOperationPhase phase, double fraction,
                                 Foundation::Dictionary& attributes);

    // The failure alert: no text for 0, else the code in its text; the
    // plain alert with the text, or an unknown error's without one.
    static void presentCopyProxyFailedAlert(long code);
    // Escape, or Command (Ctrl) with ".": the keys that stop a write.
    static bool isCancelKey(AppKit::KeyEvent const& event);
    static void presentCopyProxyFailedAlertWithString(std::optional<std::string> const& text);

private:
    LumoProxyExportHost& host_;
    AppKit::PanelPresenter& panels_;
};
