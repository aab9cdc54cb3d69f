// Sound playback over a sound description and sample bytes: the input's
// first two bytes give the description's length, the description follows
// (any version, any fields), the rest are the samples. The description is
// read for playback and the samples, put in a movie of one sound track,
// are mixed onto a manual sink from the start and from the middle: refused
// or played, never read past a buffer, never sized by a hostile field.
#include "QuickTime/Descriptions.h"
#include "QuickTime/QuickTime.h"
#include "QuickTime/Player/Sound.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

using namespace QuickTime;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t const length = std::min<std::size_t>(size - 2, (std::size_t{data[0]} << 8) | data[1]);
    std::span<std::uint8_t const> const description(data + 2, length);
    std::span<std::uint8_t const> const samples(data + 2 + length, size - 2 - length);

    SoundFormatResult const format = soundFormatOf(description);
    if (format.format && samples.size() >= format.format->bytesPerFrame) {
        float channels[32];
        decodeSoundFrame(*format.format, samples.data(), channels);
    }

    Movie const movie = NewMovie(0);
    Track const track = NewMovieTrack(movie, 0, 0, 0x0100);
    Handle inner = NewHandle(0);
    Handle const reference = NewHandleWithBytes(&inner, sizeof inner);
    Media const media = NewTrackMedia(track, SoundMediaType, 48000, reference, HandleDataHandlerSubType);
    // The description as a handle whose size field says what it holds.
    std::vector<std::uint8_t> bytes(description.begin(), description.end());
    if (bytes.size() >= 4) {
        auto const held = static_cast<SInt32>(bytes.size());
        std::memcpy(bytes.data(), &held, sizeof held);
    }
    Handle const handle = bytes.empty() ? nullptr : NewHandleWithBytes(bytes.data(), static_cast<Size>(bytes.size()));
    std::uint32_t const bytesPerFrame =
        bytes.empty() ? 0 : std::max<std::uint32_t>(1, detail::soundBytesPerFrame(bytes));
    if (media != nullptr && handle != nullptr && !samples.empty() && samples.size() >= bytesPerFrame &&
        AddMediaSample2(media, samples.data(), samples.size() / bytesPerFrame * bytesPerFrame, 1, 0,
                        reinterpret_cast<SampleDescriptionHandle>(handle), samples.size() / bytesPerFrame, 0,
                        nullptr) == noErr) {
        InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1);
        SoundMixer mixer(movie, nullptr);
        mixer.refresh(1, false);
        ManualAudioSink sink(8192);
        AudioFormat output;
        sink.open(output);
        std::vector<std::int16_t> out(2 * 4096);
        for (TimeValue64 const start : {TimeValue64{0}, TimeValue64{GetMovieDuration(movie)} / 2}) {
            mixer.start(start, output);
            mixer.render(out.data(), 4096);
            sink.write(out.data(), 4096);
            sink.release(4096);
        }
    }
    if (handle != nullptr)
        DisposeHandle(handle);
    DisposeHandle(reference);
    DisposeHandle(inner);
    DisposeMovie(movie);
    return 0;
}
