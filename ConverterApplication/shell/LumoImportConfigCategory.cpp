#include "ConverterApplication/shell/LumoImportConfigCategory.h"

#include "ConverterApplication/clips/LumoClipProperties.h"
#include "ConverterApplication/clips/LumoMediaObject.h"
#include "ConverterApplication/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoExtensions.h"

namespace LumoImportConfigCategory {

std::uint32_t importAudioBitmapForWorkItem(ImportItem const& item)
{
    if (!LumoDefaults::sharedDefaults().importOnlyMonitoredAudioChannels())
        return 0xFFFFFFFFu;
    std::shared_ptr<LumoMediaObject> const clip = item.file();
    if (!clip)
        return 0;
    std::optional<Foundation::Value> const count = clip->displayMetadata().valueForKey("clipAudioChannelCount");
    std::int64_t const channels = count ? count->integerValue() : 0;
    std::shared_ptr<LumoClipProperties> const properties = clip->properties();
    std::uint32_t bitmap = 0;
    // A pair whose second channel the clip lacks is left out.
    for (int pair = 0; pair < 4; ++pair)
        if (properties && properties->soundChannelEnabledAtIndex(pair) && channels > 2 * pair + 1)
            bitmap |= 0x3u << (2 * pair);
    return bitmap;
}

std::string private_fileWithMovExtension(std::string const& path)
{
    return LumoExtensions::stringByAppendingPathExtensionIfNotExists(path, std::string("mov"));
}

} // namespace LumoImportConfigCategory
