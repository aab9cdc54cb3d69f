/*
 * Feeds arbitrary bytes to the proxy parser and to the four converters, and aborts when a result
 * points outside the bytes it came from. The first bytes of the input choose the format and shape,
 * and the rest becomes the essence. Pointers are compared with the parser's input in one case and
 * with the essence's own copies in the other. Exceptions the readers raise on bad data are caught
 * and count as a normal end.
 */
#include "EssenceFuzz.h"

#include "FakeImporters.h"

#include "ConverterLibrary/FullResolutionConverters.h"
#include "ConverterLibrary/GDProxyConverters.h"
#include "ConverterLibrary/GDProxyParser.h"

#include "Foundation/Exception.h"
#include "KLV/Assertion.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"

#include <cstdlib>
#include <memory>
#include <span>

namespace {

// The first two numbers of a row are the frame rate as a fraction, such as 24000/1001. The
// parser's entry picks a row with data[0] % 3, so that number must change with the count of rows.
GDProxyParser::config const Formats[] = {{24000, 1001, 12, 96000}, {25, 1, 10, 76800}, {30000, 1001, 10, 64000}};

// An empty part passes whatever its pointer is, since it refers to no bytes.
bool inside(std::span<std::uint8_t const> part, std::uint8_t const* first, std::uint8_t const* last)
{
    return part.empty() || (part.data() >= first && part.data() + part.size() <= last);
}

std::span<std::uint8_t const> take(std::uint8_t const*& at, std::uint8_t const* end)
{
    if (end - at < 2)
        return {};
    // The length is big-endian and is cut to what is left: 00 05 followed by three bytes gives a
    // part of three. Random lengths thus still give usable parts and no read goes past the end.
    std::size_t length = static_cast<std::size_t>(at[0]) << 8 | at[1];
    at += 2;
    length = std::min(length, static_cast<std::size_t>(end - at));
    std::span<std::uint8_t const> const part(at, length);
    at += length;
    return part;
}

} // namespace

int fuzzGDProxyParser(std::uint8_t const* data, std::size_t size)
{
    // The first byte picks the format, so an empty input has nothing to run.
    if (size == 0)
        return 0;
    GDProxyParser::config const& format = Formats[data[0] % 3];
    std::uint8_t const* const first = data + 1;
    std::uint8_t const* const last = data + size;
    try {
        std::vector<GDProxyParser::frame> const frames = GDProxyParser(format).parse(first, last, 1000);
        for (GDProxyParser::frame const& frame : frames) {
            // A frame that is not a view does not refer to the input, so there is no place to
            // compare it with.
            if (!frame.is_view())
                continue;
            // Finds the packet in which the frame starts by whole division: an offset of two and a
            // half packets gives packet 2. The frame must also end in that packet, or at the
            // input's end if the last packet is short.
            std::size_t const packet = static_cast<std::size_t>(frame.data() - first) / format.packet_size;
            std::uint8_t const* const start = first + packet * format.packet_size;
            if (!inside({frame.data(), frame.size()}, start, std::min(last, start + format.packet_size)))
                std::abort();
        }
        for (GDProxyParser::frame const& frame : frames) {
            std::uint16_t seconds = 0;
            std::uint16_t increment = 0;
            // Caught for each frame apart, so that one bad header does not keep the later ones
            // from being read. The values are not looked at.
            try {
                frame.flags(seconds, increment, format);
            } catch (util::assertion_failure const&) {
            }
        }
        // back() on an empty list would be undefined, and any bytes may yield no frames.
        if (!frames.empty())
            frames.back().next_non_coded(format);
    } catch (util::assertion_failure const&) {
    }
    return 0;
}

int fuzzConverterEssence(std::uint8_t const* data, std::size_t size)
{
    if (size < 3)
        return 0;
    ClipShape shape;
    // The remainders keep each byte in range: formats 0 to 3, 0 to 9 channels, 0 to 32 bits. The
    // second byte serves twice, as its top bit also picks the aspect: 0x88 is 136, which gives 6
    // channels and 16:9.
    shape.essenceFormat = data[0] % 4;
    shape.channels = data[1] % 10;
    shape.quantizationBits = data[2] % 33;
    shape.width = shape.essenceFormat == 2 ? 1440 : 720;
    shape.aspectNumerator = data[1] & 0x80 ? 16 : 4;
    shape.aspectDenominator = data[1] & 0x80 ? 9 : 3;
    Foundation::Dictionary metadata = clipMetadata(shape);
    metadata["DecoderSpecificInfo"] = Foundation::Data{0x00, 0x00, 0x01, 0x20};
    std::unique_ptr<LumoConverter> converter;
    // These numbers must agree with the width chosen above, where format 2 alone gets 1440. The
    // default takes the one remaining value, 3.
    switch (shape.essenceFormat) {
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
    std::uint8_t const* at = data + 3;
    std::uint8_t const* const end = data + size;
    std::span<std::uint8_t const> const picture = take(at, end);
    Foundation::Dictionary essence = editUnit(std::vector<std::uint8_t>(picture.begin(), picture.end()), {}, 1);
    Foundation::Array elements;
    while (at < end) {
        std::span<std::uint8_t const> const element = take(at, end);
        elements.emplace_back(Foundation::Data(element.begin(), element.end()));
    }
    PaldMXFEssenceMutators::setSoundChannelElements(essence, std::move(elements));
    PaldMXFEssenceMutators::setPictureElementKey(essence, Foundation::Data(16, 0x06));
    // Where the essence's own bytes are: every shared part must be in them.
    auto const insideEssence = [&](std::span<std::uint8_t const> part) {
        if (part.empty())
            return true;
        // The picture and sound were copied into the essence, so samples are measured against
        // those copies and not against the fuzzer's input.
        Foundation::Data const* element = PaldMXFEssenceAccessors::pictureElement(essence);
        if (inside(part, element->data(), element->data() + element->size()))
            return true;
        for (Foundation::Value const& value : *PaldMXFEssenceAccessors::soundChannelElements(essence)) {
            Foundation::Data const& bytes = value.as<Foundation::Data>();
            if (inside(part, bytes.data(), bytes.data() + bytes.size()))
                return true;
        }
        return false;
    };
    // One try block holds all three conversions, so an exception in the picture skips the sound
    // and timecode for that input.
    try {
        for (PictureSample const& sample : converter->convertEssenceToPictureSamplesAndDescriptions(essence))
            if (!insideEssence(sample.shared))
                std::abort();
        // The bytes must divide evenly among the samples counted. The test for zero comes first
        // because the remainder by zero is undefined.
        for (SoundSample const& sample : converter->convertEssenceToSoundSamplesAndDescriptions(essence))
            if (!insideEssence(sample.shared) || (sample.count != 0 && sample.size() % sample.count != 0))
                std::abort();
        converter->convertEssenceToTimecodesAndDescriptions(essence);
    } catch (Foundation::Exception const&) {
    } catch (util::assertion_failure const&) {
    }
    return 0;
}
