/*
 * Feeds one text to a long list of value types and checks that what each of them writes is stable.
 * fuzzValueTypes turns the bytes into a wide string, and roundTripAll passes it to roundTrip once
 * per type, each time with fresh objects, so no state carries over from one type to the next. The
 * type lists are kept by hand: a new value type is exercised only after it is added to one of
 * them.
 */
#include "ValueTypesFuzz.h"

#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/XML/DataTypes/DataTypes.h"
#include "ZentSDK/XML/MediaProfileComponents/FileType.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaKindType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AFramePhaseType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/BodyUmidChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/BodyUmidWhenChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/KlvPacketStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/LtcChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsWithScanType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/PullDownKindType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/RecordingModeTypeType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/TargetMaterialStatusType.h"

#include <cstdlib>
#include <string>

namespace {

using namespace ZENTCORE::GDXML;

// Reads the text, writes the value, reads that into a second object and writes again. The two
// writings are compared with each other and not with the input, so a type is free to write an
// accepted text in a different form.
template <class T>
void roundTrip(std::wstring const& text)
{
    T value;
    try {
        value.fromString(text);
    } catch (XMLException const&) {
        // Refusing the input is a normal outcome; only the first fromString has this freedom.
        return;
    }
    // An accepted text may still leave the value empty. Such a value must leave here, because any
    // XMLException from the steps below aborts.
    if (value.isEmpty())
        return;
    try {
        std::wstring const written = value.toString();
        T again;
        again.fromString(written);
        if (again.toString() != written)
            std::abort();
    } catch (XMLException const&) {
        // Reached when a value that is not empty cannot be written, or when the type refuses its
        // own writing.
        std::abort();
    }
}

// The fold runs the types from left to right. A refusal ends only that type's roundTrip, so the
// remaining types still get the text.
template <class... T>
void roundTripAll(std::wstring const& text)
{
    (roundTrip<T>(text), ...);
}

} // namespace

int fuzzValueTypes(std::uint8_t const* data, std::size_t size)
{
    // The string is built with an explicit size, so zero bytes in the input do not cut it short.
    std::wstring const text = util::widen(std::string(reinterpret_cast<char const*>(data), size));
    // Each instantiation of a template is a type of its own and has to be listed separately.
    roundTripAll<StringType, IdType, UsAsciiType, IntegerType<unsigned char>, IntegerType<unsigned short>,
                 IntegerType<unsigned int>, IntegerType<long long>, BooleanType, HexBinaryType<4>, HexBinaryType<8>,
                 HexBinaryType<12>, HexBinaryType<16>, UmidType, DateTimeType>(text);
    roundTripAll<AudioCodecType, TrackType, FpsType, AspectRatioType, VideoCodecType, RtMetaKindType, MetaKindType,
                 SubStreamCodecType, ClipStatusType, AudioPortType, VideoPortType, MediaObjectKindType, SysCompAttrType,
                 NS_MEDIAPRO::MediaKindType, NS_MEDIAPRO::FileType>(text);
    roundTripAll<NS_NRTMETA::KlvPacketStatusType, NS_NRTMETA::TargetMaterialStatusType, NS_NRTMETA::LtcChangeStatusType,
                 NS_NRTMETA::BodyUmidChangeStatusType, NS_NRTMETA::BodyUmidWhenChangeStatusType,
                 NS_NRTMETA::PullDownKindType, NS_NRTMETA::RecordingModeTypeType, NS_NRTMETA::NumericalFpsType,
                 NS_NRTMETA::NumericalFpsWithScanType, NS_NRTMETA::AFramePhaseType>(text);
    return 0;
}
