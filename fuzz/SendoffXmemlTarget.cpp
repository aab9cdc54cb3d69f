// The export plug-in's view of an item's interchange document: any text as
// the document the host hands over, through every query the plug-in asks of
// it, the checks that refuse an item (with their alerts), the duration rule
// and the sound rules over the answers. Media files are never opened: a
// document's URL reads nothing of the machine's. Answers only: the counts
// never negative, a passed item one with media that lasts long enough, a
// document that does not parse never passed.
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/XMLDocument.h"
#include "Sendoff.h"
#include "SendoffSequenceUtils.h"
#include "tests/SendoffTestElement.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Alerts answered at once, unlogged.
class QuietAlerts : public LumoAlertPresenter {
public:
    int runModal(LumoAlertLayout const&) override { return LumoAlertDefaultReturn; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const prepared = [] {
        SendoffSequenceUtils::setOpensMovies(false);
        LumoAlertUtilities::setPresenter(std::make_shared<QuietAlerts>());
        return true;
    }();
    (void)prepared;
    std::string const text(reinterpret_cast<char const*>(data), size);

    SendoffTestElement element(text);
    std::optional<SendoffItem> const item = Sendoff::checkedItem(element);

    std::unique_ptr<Foundation::XMLDocument> const document = Foundation::XMLDocument::parse(text);
    if (!document) {
        if (item)
            std::abort();
        return 0;
    }
    namespace utils = SendoffSequenceUtils;
    std::optional<std::string> const codec = utils::getSequenceCodec(*document);
    // Without opening movies a clip's codec is never known.
    if (codec && utils::isClip(*document))
        std::abort();
    (void)utils::hasStereoChannels(*document);
    bool const media = utils::hasMedia(*document);
    (void)utils::isAnamorphic(*document);
    long const count = utils::audioOutputCount(*document);
    long const depth = utils::audioOutputDepth(*document);
    long const frequency = utils::audioOutputFrequency(*document);
    long const in = utils::exportInPoint(*document);
    long const out = utils::exportOutPoint(*document);
    (void)utils::exportTimebase(*document);
    bool const longEnough = utils::lastsLongEnough(*document);
    if (count < 0 || (in == -1 && out == -1 && longEnough && utils::exportDuration(*document) <= 0))
        std::abort();
    // An item that passed the checks has media and lasts long enough.
    if (item && (!media || !longEnough))
        std::abort();
    SendoffPresets const none(nullptr);
    (void)SendoffController::audioErrors(codec.value_or(""), count, depth, frequency, none);
    return 0;
}
