// Sample descriptions as the movie reader takes them from a file: the first
// byte picks the kind (generic, image, sound, timecode), the rest are the
// description's bytes in the file. The native form is asked for its sizes,
// its extension atoms, its channel layout and its decoder configuration;
// one the check accepts gives a file form that reads back into the same
// file form, keeps an atom added to it, and answers the image properties.
#include "QuickTime/Descriptions.h"
#include "QuickTime/FrameGrabberDecoding.h"
#include "QuickTime/Handles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace QuickTime;
using detail::DescriptionKind;

namespace {

void askAbout(DescriptionKind kind, std::vector<std::uint8_t> const& native)
{
    detail::recordSize(kind, native);
    detail::soundBytesPerFrame(native);
    detail::soundChannelCount(native);
    for (OSType type : {fourCC("clap"), fourCC("pasp"), fourCC("colr"), fourCC("fiel"), fourCC("esds"),
                        fourCC("chan"), fourCC("gama")}) {
        std::optional<std::vector<std::uint8_t>> const payload = detail::extension(kind, native, type);
        if (payload && type == fourCC("esds"))
            detail::decoderConfiguration(*payload);
        if (payload && type == fourCC("chan"))
            detail::channelLayoutFromAtomPayload(*payload);
    }
}

void askImageProperties(std::vector<std::uint8_t> const& native)
{
    Handle const handle = NewHandleWithBytes(native.data(), static_cast<Size>(native.size()));
    if (handle == nullptr)
        return;
    auto const description = reinterpret_cast<ImageDescriptionHandle>(handle);
    std::array<std::uint8_t, 64> value{};
    for (QTPropertyID id :
         {kICMImageDescriptionPropertyID_CleanAperture, kICMImageDescriptionPropertyID_PixelAspectRatio,
          kICMImageDescriptionPropertyID_NCLCColorInfo, kICMImageDescriptionPropertyID_FieldInfo,
          kICMImageDescriptionPropertyID_EncodedWidth, kICMImageDescriptionPropertyID_EncodedHeight,
          kICMImageDescriptionPropertyID_ESDS}) {
        ByteCount used = 0;
        ICMImageDescriptionGetProperty(description, kQTPropertyClass_ImageDescription, id, value.size(), value.data(),
                                       &used);
    }
    DisposeHandle(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto const kind = static_cast<DescriptionKind>(data[0] % 4);
    std::vector<std::uint8_t> const native = detail::nativeDescription(kind, {data + 1, size - 1});
    if (native.empty())
        return 0;
    askAbout(kind, native);
    if (detail::checkDescription(kind, native) != noErr)
        return 0;
    std::vector<std::uint8_t> const file = detail::fileDescription(kind, native);
    std::vector<std::uint8_t> const again = detail::nativeDescription(kind, file);
    if (again.empty() || detail::checkDescription(kind, again) != noErr || detail::fileDescription(kind, again) != file)
        std::abort();
    std::array<std::uint8_t, 4> const payload{1, 2, 3, 4};
    std::vector<std::uint8_t> const extended = detail::withExtension(kind, native, fourCC("fuzz"), payload);
    if (detail::checkDescription(kind, extended) != noErr ||
        detail::extension(kind, extended, fourCC("fuzz")) != std::vector<std::uint8_t>(payload.begin(), payload.end()))
        std::abort();
    if (kind == DescriptionKind::Image)
        askImageProperties(native);
    return 0;
}
