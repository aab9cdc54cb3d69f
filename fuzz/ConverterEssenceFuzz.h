// The converters' readers of essence, the bytes of MXF files, as fuzz entry
// points shared by the fuzz targets and the engine's tests: any bytes go
// through them, and only the failures the readers report are normal (see
// fuzz::tolerating). A broken property is a finding.
#pragma once

#include "FuzzSupport.h"

#include "ConverterLibrary/FullResolutionConverters.h"
#include "ConverterLibrary/GDProxyConverters.h"
#include "ConverterLibrary/GDProxyParser.h"

#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFTimecode.h"

#include <algorithm>
#include <memory>
#include <span>

namespace fuzz {

inline bool lies(std::span<std::uint8_t const> part, std::uint8_t const* first, std::uint8_t const* last)
{
    return part.empty() || (part.data() >= first && part.data() + part.size() <= last);
}

// The proxy parser: the first octet picks the proxy format, the rest is a
// picture element. Every frame found lies inside its packet; each frame's
// header is read and the non-coded VOP after the last is made.
inline void gdProxyParser(std::uint8_t const* data, std::size_t size)
{
    static GDProxyParser::config const formats[] = {
        {24000, 1001, 12, 96000}, {25, 1, 10, 76800}, {30000, 1001, 10, 64000}};
    if (size == 0)
        return;
    GDProxyParser::config const& format = formats[data[0] % 3];
    std::uint8_t const* const first = data + 1;
    std::uint8_t const* const last = data + size;
    tolerating([&] {
        std::vector<GDProxyParser::frame> const frames = GDProxyParser(format).parse(first, last, 1000);
        for (GDProxyParser::frame const& frame : frames) {
            if (frame.is_view()) {
                std::size_t const packet = static_cast<std::size_t>(frame.data() - first) / format.packet_size;
                std::uint8_t const* const start = first + packet * format.packet_size;
                if (!lies({frame.data(), frame.size()}, start, std::min(last, start + format.packet_size)))
                    finding("a frame outside its packet");
            }
            std::uint16_t seconds = 0;
            std::uint16_t increment = 0;
            tolerating([&] { frame.flags(seconds, increment, format); });
        }
        if (!frames.empty())
            frames.back().next_non_coded(format);
    });
}

// One edit unit through a converter's picture, sound and timecode
// conversion: the first octet picks the format (D-10, DV, MPEG HD, the
// proxy), the second the channel count (its top bit: 16:9; the next: MPEG
// HD of the 4:2:2 Profile at High Level, whose table holds no such clip),
// the third the bits of a sound sample; then elements of a 16-bit big-endian length each,
// the picture first. Whatever a sample takes from the essence lies inside
// the essence, and sound samples hold whole samples.
inline void converterEssence(std::uint8_t const* data, std::size_t size)
{
    if (size < 3)
        return;
    int const format = data[0] % 4;
    bool const wide = (data[1] & 0x80) != 0;
    Foundation::Dictionary metadata{
        {"EssenceFormat", format},
        {"EditRateNumerator", 25},
        {"EditRateDenominator", 1},
        {"EditRate", 25.0},
        {"Duration", 100},
        {"ChannelCount", data[1] & 0x0F},
        {"QuantizationBits", data[2] % 33},
        {"BitRate", format == 0 ? 50000000 : 25000000},
        {"ProfileAndLevel", (data[1] & 0x40) != 0 ? 0x82 : 0x46},
        {"AspectRatioNumerator", wide ? 16 : 4},
        {"AspectRatioDenominator", wide ? 9 : 3},
        {"DecoderSpecificInfo", Foundation::Data{0x00, 0x00, 0x01, 0x20}},
        {"PictureDescriptor", Foundation::Dictionary{{"DisplayWidth", format == 2 ? 1440 : 720},
                                                     {"DisplayHeight", format == 2 ? 540 : 288},
                                                     {"StoredWidth", format == 3 ? 352 : 720},
                                                     {"StoredHeight", 288}}},
    };
    std::unique_ptr<LumoConverter> converter;
    switch (format) {
    case 0:
        converter = std::make_unique<RUZU10Converter>(metadata);
        break;
    case 1:
        converter = std::make_unique<MXFDVConverter>(metadata);
        break;
    case 2:
        converter = std::make_unique<MXFMPEGHDConverter>(metadata);
        break;
    default:
        converter = std::make_unique<MXFGDDiscreteAudioProxyConverter>(metadata);
        break;
    }
    std::vector<Foundation::Data> elements;
    for (std::uint8_t const* at = data + 3; data + size - at >= 2;) {
        std::size_t const length =
            std::min<std::size_t>(static_cast<std::size_t>(at[0]) << 8 | at[1], static_cast<std::size_t>(data + size - at - 2));
        elements.emplace_back(at + 2, at + 2 + length);
        at += 2 + length;
    }
    Foundation::Dictionary essence;
    if (!elements.empty()) {
        PaldMXFEssenceMutators::setPictureElement(essence, elements.front());
        PaldMXFEssenceMutators::setPictureElementKey(essence, Foundation::Data(16, 0x06));
        Foundation::Array sound(elements.begin() + 1, elements.end());
        PaldMXFEssenceMutators::setSoundChannelElements(essence, sound);
    }
    PaldMXFEssenceMutators::setTimecodes(essence, {std::make_shared<PaldMXFTimecodeImpl>(10, 0, 0, data[2] % 40)});
    // The essence's own octets, as the dictionary holds them.
    auto const inEssence = [&](std::span<std::uint8_t const> part) {
        if (part.empty())
            return true;
        if (Foundation::Data const* picture = PaldMXFEssenceAccessors::pictureElement(essence))
            if (lies(part, picture->data(), picture->data() + picture->size()))
                return true;
        if (Foundation::Array const* sound = PaldMXFEssenceAccessors::soundChannelElements(essence))
            for (Foundation::Value const& value : *sound)
                if (lies(part, value.as<Foundation::Data>().data(),
                         value.as<Foundation::Data>().data() + value.as<Foundation::Data>().size()))
                    return true;
        return false;
    };
    tolerating([&] {
        for (PictureSample const& sample : converter->convertEssenceToPictureSamplesAndDescriptions(essence))
            if (!inEssence(sample.shared))
                finding("a picture that refers outside the essence");
        for (SoundSample const& sample : converter->convertEssenceToSoundSamplesAndDescriptions(essence))
            if (!inEssence(sample.shared) || (sample.count != 0 && sample.size() % sample.count != 0))
                finding("a sound sample outside the essence or of part samples");
        converter->convertEssenceToTimecodesAndDescriptions(essence);
    });
}

} // namespace fuzz
