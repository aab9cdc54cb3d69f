#include "ConverterApplication/core/media/clips/LumoClipBase.h"

#include "ConverterApplication/core/support/LumoCodecLookup.h"
#include "ConverterLibrary/LumoConverter.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <vector>

namespace {

// The essence format of the disc proxy, whose sound is in one track.
constexpr std::int64_t kProxyEssenceFormat = 3;

} // namespace

std::uint32_t LumoClipBase::codec() const
{
    if (std::uint32_t const known = codec_.load(); known != 0)
        return known;
    std::optional<Foundation::Dictionary> const md = metadata();
    if (!md || md->empty())
        return 0;
    // Making a converter reads nothing of the medium: the metadata alone
    // picks its class and its codec.
    std::shared_ptr<LumoConverter> const converter = const_cast<LumoClipBase*>(this)->converterWithMetadata();
    if (!converter)
        return 0;
    std::uint32_t const found = converter->getMovieCodec();
    codec_.store(found);
    return found;
}

void LumoClipBase::setCodec(std::uint32_t codec)
{
    willChangeValueForKey("codec");
    codec_.store(codec);
    didChangeValueForKey("codec");
}

std::optional<std::string> LumoClipBase::codecDisplayName() const
{
    return LumoCodecLookup::systemCodecName(codec());
}

bool LumoClipBase::isProxy() const
{
    std::optional<Foundation::Dictionary> const md = metadata();
    return md && PaldMXFUserMetadataAccessors::essenceFormat(*md).integerValue() == kProxyEssenceFormat;
}

bool LumoClipBase::canFetchProxy() const
{
    return !isProxy() && LumoMediaObject::canFetchProxy();
}

bool LumoClipBase::isSupported() const
{
    std::uint32_t const found = codec();
    return found != 0 && LumoCodecLookup::systemContainsCodec(found);
}

bool LumoClipBase::isSupportedWithoutOverride() const
{
    std::uint32_t const found = codec();
    return found != 0 && LumoCodecLookup::systemContainsCodecWithoutOverride(found);
}

std::span<Foundation::Observable::KeyDependency const> LumoClipBase::keyDependencies() const
{
    // A change is told one step along the table, so each key names every
    // key it leads to. The clip's properties are asked for under two
    // names; a merge of new metadata tells "clipProperties".
    static std::vector<KeyDependency> const dependencies = [this] {
        std::span<KeyDependency const> const inherited = LumoMediaObject::keyDependencies();
        std::vector<KeyDependency> all(inherited.begin(), inherited.end());
        for (char const* cause : {"properties", "clipProperties"})
            for (char const* key : {"codec", "codecDisplayName", "isSupported", "isSupportedWithoutOverride"})
                all.push_back({key, cause});
        for (char const* key : {"codecDisplayName", "isSupported", "isSupportedWithoutOverride"})
            all.push_back({key, "codec"});
        all.push_back({"isSupportedWithoutOverride", "isSupported"});
        return all;
    }();
    return dependencies;
}
