// Audio codecs: components of type 'adec' that turn packets of one audio
// format into another (a decoder: coded packets in, linear PCM out). A
// client opens one, initialises it with an input and an output format,
// appends input, which the codec buffers, and asks for output packets,
// which the codec makes from whole buffered packets straight into the
// client's buffer.
//
// A codec is written as a class over the base classes below and made a
// component by ACCodecDispatch<Codec>: one codec object per instance, held
// in the instance's pointer-sized storage; every selector goes to its
// operation; an operation fails by throwing its status (ThrowAudioCodec),
// which becomes the call's result, and any other exception is answered
// kAudioCodecUnspecifiedError, never let out of the entry point.
#pragma once

#include "QuickTime/Components.h"
#include "QuickTime/CoreAudio.h"

#include <vector>

namespace QuickTime {

using AudioCodec = ComponentInstance;
using AudioCodecPropertyID = UInt32;
inline constexpr OSType kAudioDecoderComponentType = fourCC("adec");

// For input with packets of varying size (none of this system's codecs
// takes such input; the calls pass them on).
struct AudioStreamPacketDescription {
    SInt64 mStartOffset = 0;
    UInt32 mVariableFramesInPacket = 0;
    UInt32 mDataByteSize = 0;
};

enum : SInt16 {
    kAudioCodecGetPropertyInfoSelect = 1,
    kAudioCodecGetPropertySelect = 2,
    kAudioCodecInitializeSelect = 3,
    kAudioCodecUninitializeSelect = 4,
    kAudioCodecAppendInputDataSelect = 5,
    kAudioCodecProduceOutputDataSelect = 6,
    kAudioCodecResetSelect = 7,
};

enum : OSStatus {
    kAudioCodecUnspecifiedError = 0x77686174,          // 'what'
    kAudioCodecUnknownPropertyError = 0x77686F3F,      // 'who?'
    kAudioCodecBadPropertySizeError = 0x2173697A,      // '!siz'
    kAudioCodecIllegalOperationError = 0x6E6F7065,     // 'nope'
    kAudioCodecUnsupportedFormatError = 0x21646174,    // '!dat'
    kAudioCodecStateError = 0x21737474,                // '!stt'
    kAudioCodecNotEnoughBufferSpaceError = 0x21627566, // '!buf'
};

// What ProduceOutputPackets says of the call besides its status.
enum : UInt32 {
    kAudioCodecProduceOutputPacketFailure = 1,
    kAudioCodecProduceOutputPacketSuccess = 2,
    kAudioCodecProduceOutputPacketSuccessHasMore = 3,
    kAudioCodecProduceOutputPacketNeedsMoreInputData = 4,
    kAudioCodecProduceOutputPacketAtEOF = 5,
};

// Properties. Strings are answered as a pointer to a static UTF-8 text
// (the size of a pointer); numbers as 4-byte values.
enum : AudioCodecPropertyID {
    kAudioCodecPropertyNameCFString = fourCC("lnam"),
    kAudioCodecPropertyFormatCFString = fourCC("lfor"),
    kAudioCodecPropertyMaximumPacketByteSize = fourCC("pakb"),
    kAudioCodecPropertyRequiresPacketDescription = fourCC("pakd"),
    kAudioCodecPropertyHasVariablePacketByteSizes = fourCC("vpk?"),
    kAudioCodecPropertyPacketFrameSize = fourCC("pakf"),
    kAudioCodecPropertyInputBufferSize = fourCC("tbuf"),
    kAudioCodecPropertyUsedInputBufferSize = fourCC("ubuf"),
    kAudioCodecPropertyIsInitialized = fourCC("init"),
    kAudioCodecPropertyCurrentInputFormat = fourCC("ifmt"),
    kAudioCodecPropertyCurrentOutputFormat = fourCC("ofmt"),
    kAudioCodecPropertySupportedInputFormats = fourCC("ifm#"),
    kAudioCodecPropertySupportedOutputFormats = fourCC("ofm#"),
};

// ---- the calls a client makes ---------------------------------------------------

// The size of a property's answer and whether it may be set.
ComponentResult AudioCodecGetPropertyInfo(AudioCodec codec, AudioCodecPropertyID property, UInt32* outSize,
                                          Boolean* outWritable);
// `ioPropertyDataSize` in: the room at `outPropertyData`; out: what was
// written.
ComponentResult AudioCodecGetProperty(AudioCodec codec, AudioCodecPropertyID property, UInt32* ioPropertyDataSize,
                                      void* outPropertyData);
// Either format may be null (the current one stays).
ComponentResult AudioCodecInitialize(AudioCodec codec, AudioStreamBasicDescription const* inInputFormat,
                                     AudioStreamBasicDescription const* inOutputFormat, void const* inMagicCookie,
                                     UInt32 inMagicCookieByteSize);
ComponentResult AudioCodecUninitialize(AudioCodec codec);
// Takes what fits in the codec's input buffer: `ioInputDataByteSize` and
// `ioNumberPackets` come back as the bytes and whole packets it took.
ComponentResult AudioCodecAppendInputData(AudioCodec codec, void const* inInputData, UInt32* ioInputDataByteSize,
                                          UInt32* ioNumberPackets,
                                          AudioStreamPacketDescription const* inPacketDescription);
// Up to `ioNumberPackets` packets into `outOutputData` (room for
// `ioOutputDataByteSize` bytes); both come back as what was made, and
// `outStatus` (may be null) as one of the production results.
ComponentResult AudioCodecProduceOutputPackets(AudioCodec codec, void* outOutputData, UInt32* ioOutputDataByteSize,
                                               UInt32* ioNumberPackets,
                                               AudioStreamPacketDescription* outPacketDescription,
                                               UInt32* outStatus);
// Drops the buffered input.
ComponentResult AudioCodecReset(AudioCodec codec);

// ---- writing a codec --------------------------------------------------------------

// A stream description with the comparisons codecs make of formats.
struct CAStreamBasicDescription : AudioStreamBasicDescription {
    CAStreamBasicDescription() = default;
    CAStreamBasicDescription(AudioStreamBasicDescription const& description) : AudioStreamBasicDescription(description) {}
    CAStreamBasicDescription(Float64 sampleRate, UInt32 formatID, UInt32 bytesPerPacket, UInt32 framesPerPacket,
                             UInt32 bytesPerFrame, UInt32 channelsPerFrame, UInt32 bitsPerChannel, UInt32 formatFlags);
    bool IsPCM() const { return mFormatID == kAudioFormatLinearPCM; }
    UInt32 NumberChannels() const { return mChannelsPerFrame; }
    // Every field but the reserved one.
    friend bool operator==(CAStreamBasicDescription const& a, CAStreamBasicDescription const& b);
};

// An operation's failure: the status its call answers.
struct AudioCodecError {
    OSStatus status;
};
[[noreturn]] void ThrowAudioCodec(OSStatus status);

// The formats and state every codec has: the current input and output
// formats, the formats it registered as supported, whether it is
// initialised, and the answers to the properties a codec does not answer
// itself.
class ACBaseCodec {
public:
    ACBaseCodec() = default;
    virtual ~ACBaseCodec();
    ACBaseCodec(ACBaseCodec const&) = delete;
    ACBaseCodec& operator=(ACBaseCodec const&) = delete;

    virtual void GetPropertyInfo(AudioCodecPropertyID property, UInt32& outSize, bool& outWritable);
    virtual void GetProperty(AudioCodecPropertyID property, UInt32& ioSize, void* outData);
    // Sets the formats given, then becomes initialised.
    virtual void Initialize(AudioStreamBasicDescription const* inputFormat,
                            AudioStreamBasicDescription const* outputFormat, void const* magicCookie,
                            UInt32 magicCookieByteSize);
    virtual void Uninitialize();
    virtual void Reset() = 0;
    virtual void AppendInputData(void const* data, UInt32& ioByteSize, UInt32& ioPackets,
                                 AudioStreamPacketDescription const* packetDescription) = 0;
    // Answers one of the production results.
    virtual UInt32 ProduceOutputPackets(void* out, UInt32& ioByteSize, UInt32& ioPackets,
                                        AudioStreamPacketDescription* packetDescription) = 0;
    virtual UInt32 GetVersion() const { return 0x10000; }

    virtual void SetCurrentInputFormat(AudioStreamBasicDescription const& format);
    virtual void SetCurrentOutputFormat(AudioStreamBasicDescription const& format);
    // Bytes the input buffer holds, and how many more it takes.
    virtual UInt32 GetUsedInputBufferByteSize() const = 0;
    virtual UInt32 GetInputBufferByteSize() const = 0;

    bool IsInitialized() const { return mIsInitialized; }
    CAStreamBasicDescription const& CurrentInputFormat() const { return mInputFormat; }
    CAStreamBasicDescription const& CurrentOutputFormat() const { return mOutputFormat; }
    std::vector<CAStreamBasicDescription> const& InputFormats() const { return mInputFormats; }
    std::vector<CAStreamBasicDescription> const& OutputFormats() const { return mOutputFormats; }

protected:
    void AddInputFormat(CAStreamBasicDescription const& format) { mInputFormats.push_back(format); }
    void AddOutputFormat(CAStreamBasicDescription const& format) { mOutputFormats.push_back(format); }

    CAStreamBasicDescription mInputFormat;
    CAStreamBasicDescription mOutputFormat;
    bool mIsInitialized = false;

private:
    std::vector<CAStreamBasicDescription> mInputFormats;
    std::vector<CAStreamBasicDescription> mOutputFormats;
};

// A codec with a linear input buffer of a fixed size, made once: appending
// takes what fits after the unconsumed bytes (moved to the front when the
// room lies behind them), consuming drops bytes from the front, resetting
// empties it.
class ACSimpleCodec : public ACBaseCodec {
public:
    explicit ACSimpleCodec(UInt32 inputBufferByteSize);

    void Initialize(AudioStreamBasicDescription const* inputFormat, AudioStreamBasicDescription const* outputFormat,
                    void const* magicCookie, UInt32 magicCookieByteSize) override;
    void Uninitialize() override;
    void Reset() override;
    void AppendInputData(void const* data, UInt32& ioByteSize, UInt32& ioPackets,
                         AudioStreamPacketDescription const* packetDescription) override;
    UInt32 GetUsedInputBufferByteSize() const override { return mTail - mHead; }
    UInt32 GetInputBufferByteSize() const override { return static_cast<UInt32>(mBuffer.size()); }

protected:
    // The unconsumed input, contiguous.
    UInt8 const* GetBytes() const { return mBuffer.data() + mHead; }
    void ConsumeInputData(UInt32 byteCount);

private:
    std::vector<UInt8> mBuffer;
    UInt32 mHead = 0;
    UInt32 mTail = 0;
};

namespace detail {
using MakeAudioCodec = ACBaseCodec* (*)();
ComponentResult audioCodecDispatch(ComponentParameters* params, Handle storage, MakeAudioCodec make);
} // namespace detail

// The entry of a codec component: `extern "C" ComponentResult
// NameEntry(ComponentParameters* p, Handle s) { return ACCodecDispatch<Codec>(p, s); }`.
template <class Codec>
ComponentResult ACCodecDispatch(ComponentParameters* params, Handle storage)
{
    return detail::audioCodecDispatch(params, storage, []() -> ACBaseCodec* { return new Codec; });
}

} // namespace QuickTime
