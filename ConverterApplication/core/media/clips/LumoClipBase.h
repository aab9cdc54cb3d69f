// A clip that is one clip file (an MXF file of a folder or a disc layout):
// it knows the codec of its video and whether this system can play it. The
// codec is found the first time it is asked for once the metadata is known,
// from the converter the engine would use, and kept until the display
// properties are reset.
#pragma once

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"

#include <atomic>

class LumoClipBase : public LumoMediaObject {
public:
    using LumoMediaObject::LumoMediaObject;

    int type() const override { return 0; }
    std::string standardExtension() const override { return "MXF"; }
    // The kept codec; else, with metadata, the movie codec of the converter
    // of it (kept); 0 while there is no metadata or no converter.
    std::uint32_t codec() const override;
    // Told to the observers of "codec" and of the keys that follow from it.
    void setCodec(std::uint32_t codec);
    // The system's name of the codec; nothing for codec 0 or an unknown one.
    std::optional<std::string> codecDisplayName() const;
    // The disc proxy format (all sound in one track) is a proxy clip.
    bool isProxy() const override;
    bool canFetchProxy() const override;
    // Whether a decompressor is there for the codec (no for codec 0); the
    // second form ignores the user's override of the check.
    bool isSupported() const override;
    bool isSupportedWithoutOverride() const override;

protected:
    std::span<KeyDependency const> keyDependencies() const override;

private:
    mutable std::atomic<std::uint32_t> codec_{0};
};
