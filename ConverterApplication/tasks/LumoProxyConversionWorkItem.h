// The preview of a clip through its proxy: a proxy in the disc proxy format
// is converted into a movie (normally into the persistent cache under the
// clip's UMID, reserved there while it is written), a key frame or a whole
// proxy as the settings say. The item follows the conversion as the
// converter's delegate: it stops at the frame limit or when cancelled and
// reports progress. A proxy of another format would be previewed as a
// reference movie over the full-resolution file, which is not made yet: the
// item then ends quietly with the flag set.
#pragma once

#include "ConverterApplication/tasks/LumoClipWorkItems.h"

#include <memory>
#include <optional>
#include <string>

class LumoConverter;

class LumoProxyConversionWorkItem : public LumoPreviewWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoProxyConversionWorkItem, LumoPreviewWorkItem)
public:
    explicit LumoProxyConversionWorkItem(std::shared_ptr<LumoMediaObject> clip);
    ~LumoProxyConversionWorkItem() override;
    static std::shared_ptr<LumoProxyConversionWorkItem> workItemWithFile(std::shared_ptr<LumoMediaObject> clip);

    // The conversion; the converter lives only while it runs. Raises
    // "Cannot Convert" when the clip gives no converter for its proxy and
    // "Proxy Conversion Failed" when the conversion or the store fails (the
    // output then removed, the clip's status 0); cancelling removes the
    // output and raises nothing.
    void perform() override;
    // Not cancelled, the source available, metadata and a path.
    bool preflight() const;
    // "Importing proxy for '<file name>'".
    std::optional<std::string> workItemDescription() const override;

private:
    class Delegate;
    void privatePerform();

    std::shared_ptr<LumoConverter> proxyConverter_;
    std::unique_ptr<Delegate> delegate_;
};
