// Proxy export from the program: the selected clips with exportable
// proxies, the panels over the browser window, the one progress sheet.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoMenusController.h"
#include "ConverterApplication/shell/LumoProxyExport.h"
#include "Platform/AppKit/PanelPresenter.h"

namespace {

// The exporter's questions about a clip go to the clip itself, and its progress calls go to the
// delegate's progress sheet controller. The host keeps only a reference, so it must not outlive
// the delegate.
class LumoAppDelegateExportHost : public LumoProxyExportHost {
public:
    explicit LumoAppDelegateExportHost(LumoAppDelegate& delegate) : delegate_(delegate) {}

    std::string displayNameOfClip(LumoMediaObject& clip) override { return clip.displayNameUsingShowTitleDefault(); }
    std::shared_ptr<QuickTime::QTMovie> proxyMovieOfClip(LumoMediaObject& clip) override
    {
        return clip.proxyMovie();
    }
    std::optional<std::int32_t> keyFrameOfClip(LumoMediaObject& clip) override
    {
        // A missing value, or one not stored as an integer, means no key frame. The stored 64-bit
        // integer is narrowed to the 32 bits the exporter takes.
        std::optional<Foundation::Value> const frame = clip.displayMetadata().valueForKey("clipKeyFrame");
        if (!frame || !frame->is<std::int64_t>())
            return std::nullopt;
        return static_cast<std::int32_t>(frame->as<std::int64_t>());
    }
    bool proxyExportSaveFlattened() override { return LumoDefaults::sharedDefaults().proxyExportSaveFlattened(); }
    AppKit::Window* exportPanelWindow() override { return delegate_.browserWindow(); }
    void startExportingProxyProgressSheet() override
    {
        delegate_.progressSheetController().startExportingProxyProgressSheet();
    }
    void setExportProgress(double fraction) override { delegate_.progressSheetController().setProgress(fraction); }
    void endExportProgressSheet() override { delegate_.progressSheetController().endProgressSheet(); }
    bool takeExportCancelRequest() override { return delegate_.progressSheetController().takeCancelRequest(); }

private:
    LumoAppDelegate& delegate_;
};

} // namespace

// The menus controller decides which selected clips have exportable proxies, so the command does
// nothing until makeMenusController has run. Host and exporter are made for this one call and end
// with it.
void LumoAppDelegate::copyProxyOfSelectedClips()
{
    if (!menusController_)
        return;
    LumoAppDelegateExportHost host(*this);
    // The exporter gets the presenter by reference; this local pointer keeps it alive until the
    // export call returns.
    std::shared_ptr<AppKit::PanelPresenter> const panels = AppKit::PanelPresenter::shared();
    LumoProxyExport(host, *panels).copyProxyOfClips(
        menusController_->filterClipsWithExportableProxies(currentlySelectedFiles()));
}
