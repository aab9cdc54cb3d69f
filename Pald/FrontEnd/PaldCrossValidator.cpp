#include "FrontEnd/PaldCrossValidator.h"

#include "FrontEnd/RationalMatch.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Stream/ErrorReports.h"

#include <algorithm>
#include <optional>

namespace {

// ANC data containers of any kind: the label's zero octets 14 and 15 may hold
// anything.
constexpr KLVKeyMask ANCDataContainerMask = KLVKeyMask(ANCDataContainer);

// The index edit rates of proxy files: one entry every two seconds.
constexpr MXFRational ProxyIndexRate25{1, 2};
constexpr MXFRational ProxyIndexRate2997{500, 1001};

bool isPrimaryEssenceContainer(KLVKey const& label)
{
    return isD10EssenceContainer(label) || isDVEssenceContainer(label) || label == MPEGESVideo0FrameWrappedLabel ||
           label == MPEGProxyContainerLabel;
}

bool isANCDataEssenceContainer(KLVKey const& label)
{
    return ANCDataContainerMask.matches(label);
}

} // namespace

void PaldCrossValidator::report(ErrorId const& id, char const* text)
{
    reportError(errorHandler_, id, text);
}

void PaldCrossValidator::validateEssenceContainers(std::vector<KLVKey> const& labels)
{
    std::set<KLVKey> const batch(labels.begin(), labels.end());
    auto const check = [this](bool ok) {
        if (!ok)
            report(PaldEssenceContainersErrorId, "unsupported essenceContainers value");
    };

    if (!essenceContainers_.empty()) {
        check(batch == essenceContainers_);
        return;
    }

    // The set is in byte order, so the first primary container found is the
    // smallest; a second one counts as an extra member.
    auto const primary = std::find_if(batch.begin(), batch.end(), isPrimaryEssenceContainer);
    if (primary == batch.end()) {
        // Nothing is remembered: the next batch is again the first.
        check(false);
        return;
    }
    primaryEssenceKey_ = *primary;

    std::optional<KLVKey> ancillary;
    if (isD10EssenceContainer(primaryEssenceKey_)) {
        // Picture and sound share the one container.
        soundEssenceKey_ = primaryEssenceKey_;
        check(batch.size() == 1);
    } else {
        soundEssenceKey_ =
            primaryEssenceKey_ == MPEGProxyContainerLabel ? ALawContainerCustomWrapped : AES3ContainerFrameWrapped;
        if (batch.count(soundEssenceKey_) == 0) {
            check(false);
        } else {
            auto const anc = std::find_if(batch.begin(), batch.end(), isANCDataEssenceContainer);
            if (primaryEssenceKey_ == MPEGESVideo0FrameWrappedLabel && anc != batch.end()) {
                ancillary = *anc;
                check(batch.size() == 3);
            } else {
                check(batch.size() == 2);
            }
        }
    }

    // Remembered whatever the outcome: later batches are held to these.
    essenceContainers_.insert(primaryEssenceKey_);
    essenceContainers_.insert(soundEssenceKey_);
    if (ancillary)
        essenceContainers_.insert(*ancillary);
}

void PaldCrossValidator::validateOperationalPattern(KLVKey const& label)
{
    KLVKey const& expected = primaryEssenceKey_ == MPEGProxyContainerLabel ? ProxyOperationalPattern : OP1aMultiTrack;
    if (label != expected)
        report(PaldOperationalPatternErrorId, "unsupported operationalPattern value");
}

void PaldCrossValidator::validateSID(std::uint32_t& remembered, unsigned int sid, ErrorId const& id,
                                     char const* text)
{
    if (remembered == 0) {
        if (sid != 0)
            remembered = sid;
        else
            report(id, text);
    } else if (sid != remembered) {
        report(id, text);
    }
}

void PaldCrossValidator::validateBodySID(unsigned int const& sid)
{
    validateSID(bodySID_, sid, PaldBodySIDErrorId, "unexpected bodySID value");
}

void PaldCrossValidator::validateIndexSID(unsigned int const& sid)
{
    validateSID(indexSID_, sid, PaldIndexSIDErrorId, "unexpected indexSID value");
}

bool PaldCrossValidator::isValidEditRate(MXFRational const& rate) const
{
    if (matchesRatio(rate, Rate25) || matchesRatio(rate, Rate2997))
        return true;
    if (primaryEssenceKey_ == MPEGESVideo0FrameWrappedLabel)
        // Also the progressive HD rates that the model builder writes.
        return matchesRatio(rate, Rate23976) || matchesRatio(rate, Rate50) || matchesRatio(rate, Rate5994);
    if (primaryEssenceKey_ == MPEGProxyContainerLabel)
        return matchesRatio(rate, Rate23976);
    return false;
}

bool PaldCrossValidator::isValidProxyIndexEditRate(MXFRational const& rate) const
{
    // A remembered rate of 0/0 means none yet, and then either index rate goes.
    if (matchesRatio(editRate_, Rate25))
        return matchesRatio(rate, ProxyIndexRate25);
    if (matchesRatio(editRate_, Rate2997) || matchesRatio(editRate_, Rate23976))
        return matchesRatio(rate, ProxyIndexRate2997);
    return matchesRatio(rate, ProxyIndexRate25) || matchesRatio(rate, ProxyIndexRate2997);
}

void PaldCrossValidator::validateEditRate(MXFRational const& rate)
{
    if (isValidEditRate(rate))
        editRate_ = rate;
    else
        report(PaldEditRateErrorId, "unsupported edit rate");
}

void PaldCrossValidator::validateIndexEditRate(MXFRational const& rate)
{
    if (primaryEssenceKey_ != MPEGProxyContainerLabel)
        validateEditRate(rate);
    else if (!isValidProxyIndexEditRate(rate))
        report(PaldEditRateErrorId, "unexpected edit rate");
}

void PaldCrossValidator::clear()
{
    essenceContainers_.clear();
    bodySID_ = 0;
    indexSID_ = 0;
    editRate_ = MXFRational{0, 0};
    primaryEssenceKey_ = KLVKey();
    soundEssenceKey_ = KLVKey();
}
