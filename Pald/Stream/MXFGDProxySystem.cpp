/*
 * Translates between proxyMetadata calls and a local set of two items, one direction per class.
 * The coder fills both items and passes the set on at once. The parser accepts a key through
 * wantsSystem, then receives the set, decodes its items in whatever order they come and calls its
 * handler once at the end. Trouble in the data goes to the optional error handler and does not
 * stop the set, whereas a wrong key or a pack is a contract failure.
 */
#include "Stream/MXFGDProxySystem.h"

#include "KLV/Assertion.h"
#include "KLV/ValueCoding.h"
#include "Labels/EssenceLabels.h"
#include "Stream/MXFMetadataStream.h"

#include <cstdint>
#include <string>

namespace {

constexpr unsigned int FrameCountTag = 0x0101;
constexpr unsigned int TimecodesTag = 0x0102;

} // namespace

unsigned int proxyBitRate()
{
    return 1536000;
}

void MXFGDProxySystemCoder::proxyMetadata(unsigned int frameCount, std::vector<MXFGDProxyTimecode> const& timecodes)
{
    MXFSystemLocalItems items(2);
    // Both values are written as given; whether the count agrees with the timecodes is checked by
    // the parser, not here.
    items[0].first = FrameCountTag;
    externalize(items[0].second, static_cast<std::uint32_t>(frameCount));
    items[1].first = TimecodesTag;
    externalizeBatch(items[1].second, timecodes);
    out_.systemLocalSet(GCSystemScheme1ElementKey, items);
}

bool MXFGDProxySystemParser::wantsSystem(KLVKey const& key)
{
    if (key == GCSystemScheme1ElementKey)
        return true;
    // Without an error handler the key is refused all the same; only the message is lost.
    if (errorHandler_ != nullptr)
        errorHandler_->error(GDProxyInvalidElementErrorId, "invalid GDProxy system element - " + toString(key));
    return false;
}

void MXFGDProxySystemParser::systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items)
{
    util::assertion_check(key == GCSystemScheme1ElementKey, "valid GDProxy local set");
    auto const error = [this](ErrorId const& id, std::string const& text) {
        if (errorHandler_ != nullptr)
            errorHandler_->error(id, text);
    };
    auto const warning = [this](ErrorId const& id, std::string const& text) {
        if (errorHandler_ != nullptr)
            errorHandler_->warning(id, text);
    };

    std::uint32_t frameCount = 0;
    std::vector<MXFGDProxyTimecode> timecodes;
    bool seenFrameCount = false;
    bool seenTimecodes = false;
    // Decodes into a copy, so that a failed item leaves 0 or no timecodes.
    auto const decode = [&error](std::string const& name, bool& seen, auto decodeValue) {
        if (seen) {
            error(GDProxyRepeatedItemErrorId, "unexpected repeated " + name);
            return;
        }
        // Set before decoding, so an item that is present but invalid is not reported as missing
        // as well. It also means that the first occurrence counts: a good repeat does not replace
        // a bad first value.
        seen = true;
        try {
            decodeValue();
        } catch (util::assertion_failure const& failure) {
            error(GDProxyInvalidItemErrorId, "invalid " + name + " value - " + failure.what());
        }
    };

    // The item is named rather than unpacked: lambdas may capture structured
    // bindings only from C++20 compilers newer than clang 14, which builds the fuzzers.
    for (auto const& item : items) {
        unsigned int const tag = item.first;
        std::vector<unsigned char> const& value = item.second;
        if (tag == FrameCountTag) {
            decode("frameCount", seenFrameCount, [&] {
                std::uint32_t decoded = 0;
                internalize(value, decoded);
                frameCount = decoded;
            });
        } else if (tag == TimecodesTag) {
            decode("timecodes", seenTimecodes, [&] {
                std::vector<MXFGDProxyTimecode> decoded;
                internalizeBatch(value, decoded);
                timecodes = std::move(decoded);
            });
        } else {
            // An unknown tag is only a warning, and the items after it are still decoded.
            warning(GDProxyUnrecognizedItemWarningId,
                    "unrecognized GDProxy metadata item - " + tagText(static_cast<unsigned short>(tag)));
        }
    }

    if (!seenFrameCount)
        error(GDProxyMissingItemErrorId, "missing frameCount");
    if (!seenTimecodes)
        error(GDProxyMissingItemErrorId, "missing timecodes");
    // An item that failed to decode still counts as seen, so its default is compared: with
    // frameCount 12 and undecodable timecodes, 0 differs from 12 and this warning follows the
    // error. A missing item skips the comparison.
    if (seenFrameCount && seenTimecodes && timecodes.size() != frameCount)
        warning(GDProxyInvalidItemErrorId, "inconsistent frameCount and timecodes");
    handler_.proxyMetadata(frameCount, timecodes);
}

void MXFGDProxySystemParser::systemFixedLengthPack(KLVKey const&, std::vector<unsigned char> const&)
{
    util::assertion_fail("valid GDProxy fixed length pack");
}

void MXFGDProxySystemParser::systemVariableLengthPack(KLVKey const&, std::vector<std::vector<unsigned char>> const&)
{
    util::assertion_fail("valid GDProxy variable length pack");
}
