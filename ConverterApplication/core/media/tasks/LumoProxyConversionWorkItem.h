// The preview of a clip through its proxy: a proxy in the disc proxy format
// is converted into a movie (normally into the persistent cache under the
// clip's UMID, reserved there while it is written), a key frame or a whole
// proxy as the settings say. The item follows the conversion as the
// converter's delegate: it stops at the frame limit or when cancelled and
// reports progress, and hands what it writes to the worker's observers as
// it goes. A clip whose proxy is of another format (a plain folder's clip,
// which is its own proxy) is previewed through its full-resolution movie
// instead: the item imports it and hands it to the main thread.
#pragma once

#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"

#include <memory>
#include <optional>
#include <string>

class LumoConverter;
namespace QuickTime {
class QTMovie;
struct MovieRecord;
} // namespace QuickTime

// Posted on the main thread when a clip's full-resolution movie was opened
// for its preview; object: the clip, payload: LumoFullResolutionProxyImport.
inline constexpr char kLumoFullResolutionProxyImportStarted[] = "kLumoFullResolutionProxyImportStarted";

struct LumoFullResolutionProxyImport {
    std::shared_ptr<LumoMediaObject> clip;
    // Inactive; disposes of its movie when the last holder lets it go.
    std::shared_ptr<QuickTime::QTMovie> movie;
    // Whether the movie is to become the clip's proxy movie.
    bool setMovie = false;
};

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

    // The clip's full-resolution movie, when its duration is above 0 and
    // it imports, posted on the main thread (the worker waits).
    void importProxyFromFullRes(LumoMediaObject& clip);
    // The imported movie, the caller's; none when the import fails (logged).
    static QuickTime::MovieRecord* importMovieFromFileSync(LumoMediaObject& clip);

private:
    class Delegate;
    void privatePerform();

    std::shared_ptr<LumoConverter> proxyConverter_;
    std::unique_ptr<Delegate> delegate_;
};
