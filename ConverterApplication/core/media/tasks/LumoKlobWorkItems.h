// Work on card media: a card folder's information, read from the card's
// media profile on the source's worker, and the preview of a card clip or
// take, which is a reference movie over the card files themselves.
#pragma once

#include "ConverterApplication/core/media/tasks/LumoProxyConversionWorkItem.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class LumoMediaObject;
class MXFKlobFileSource;
namespace QuickTime {
class QTMovie;
}

class LumoKlobSourceInfoWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoKlobSourceInfoWorkItem, LumoWorkItem)
public:
    explicit LumoKlobSourceInfoWorkItem(std::shared_ptr<MXFKlobFileSource> source);

    // Parses the card's MEDIAPRO.XML under the source's read lock and hands
    // {"discMeta": {"SourceInternationalTitle": the media name}} (without
    // the title when the profile has no name) to the source on the main
    // thread without waiting. A profile that is missing or does not parse
    // raises the parser's message; nothing is done when cancelled or when
    // the source is not available.
    void perform() override;
    // "Fetching source info for '<name>'".
    std::optional<std::string> workItemDescription() const override;
    std::shared_ptr<MXFKlobFileSource> const& source() const { return source_; }

    // The source information of the profile at the path; raises as perform.
    static Foundation::Dictionary readMediaPro(std::string const& path);

private:
    std::shared_ptr<MXFKlobFileSource> const source_;
};

// A card clip's or take's preview: nothing is converted; on the main thread
// (the worker waits) the take's movie over its parts is made and posted.
class LumoKlobProxyConversionWorkItem : public LumoProxyConversionWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoKlobProxyConversionWorkItem, LumoProxyConversionWorkItem)
public:
    using LumoProxyConversionWorkItem::LumoProxyConversionWorkItem;

    // Nothing when the preflight fails or the clip has no UMID.
    void perform() override;
    // Posts "kLumoFullResolutionProxyImportStarted" with the movie, made on
    // the main thread; nothing is posted when no movie could be made.
    void importProxyFromFullRes();
};
