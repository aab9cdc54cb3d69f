/*
 * Carries audio codec calls from a client to a codec object and back. Each client function passes
 * its arguments and a selector to callComponentWith; on the codec's side audioCodecDispatch checks
 * the selector and parameter size, finds the object in the instance's storage and lets
 * dispatchOperation unpack the words and call the virtual method. The object is made on open and
 * deleted on close. ACBaseCodec keeps formats and the initialised flag, and its setters accept
 * formats only while that flag is clear; ACSimpleCodec adds the input buffer, which takes data
 * only once initialised.
 */
#include "QuickTime/AudioCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QuickTime {

using detail::callComponentWith;

// ---- client calls -------------------------------------------------------------

ComponentResult AudioCodecGetPropertyInfo(AudioCodec codec, AudioCodecPropertyID property, UInt32* outSize,
                                          Boolean* outWritable)
{
    // Arguments travel by position: dispatchOperation reads the property as word 0, the size as 1
    // and the writable flag as 2. A change of order or number here must be made there and in
    // parameterCount too.
    return callComponentWith(codec, kAudioCodecGetPropertyInfoSelect, property, outSize, outWritable);
}

ComponentResult AudioCodecGetProperty(AudioCodec codec, AudioCodecPropertyID property, UInt32* ioPropertyDataSize,
                                      void* outPropertyData)
{
    return callComponentWith(codec, kAudioCodecGetPropertySelect, property, ioPropertyDataSize, outPropertyData);
}

ComponentResult AudioCodecInitialize(AudioCodec codec, AudioStreamBasicDescription const* inInputFormat,
                                     AudioStreamBasicDescription const* inOutputFormat, void const* inMagicCookie,
                                     UInt32 inMagicCookieByteSize)
{
    return callComponentWith(codec, kAudioCodecInitializeSelect, inInputFormat, inOutputFormat, inMagicCookie,
                             inMagicCookieByteSize);
}

ComponentResult AudioCodecUninitialize(AudioCodec codec)
{
    return callComponentWith(codec, kAudioCodecUninitializeSelect);
}

ComponentResult AudioCodecAppendInputData(AudioCodec codec, void const* inInputData, UInt32* ioInputDataByteSize,
                                          UInt32* ioNumberPackets,
                                          AudioStreamPacketDescription const* inPacketDescription)
{
    return callComponentWith(codec, kAudioCodecAppendInputDataSelect, inInputData, ioInputDataByteSize,
                             ioNumberPackets, inPacketDescription);
}

ComponentResult AudioCodecProduceOutputPackets(AudioCodec codec, void* outOutputData, UInt32* ioOutputDataByteSize,
                                               UInt32* ioNumberPackets,
                                               AudioStreamPacketDescription* outPacketDescription,
                                               UInt32* outStatus)
{
    // Five words, with the status pointer last at index 4; parameterCount must agree or the call
    // is answered paramErr.
    return callComponentWith(codec, kAudioCodecProduceOutputDataSelect, outOutputData, ioOutputDataByteSize,
                             ioNumberPackets, outPacketDescription, outStatus);
}

ComponentResult AudioCodecReset(AudioCodec codec)
{
    return callComponentWith(codec, kAudioCodecResetSelect);
}

// ---- descriptions ---------------------------------------------------------------

CAStreamBasicDescription::CAStreamBasicDescription(Float64 sampleRate, UInt32 formatID, UInt32 bytesPerPacket,
                                                   UInt32 framesPerPacket, UInt32 bytesPerFrame,
                                                   UInt32 channelsPerFrame, UInt32 bitsPerChannel, UInt32 formatFlags)
{
    mSampleRate = sampleRate;
    mFormatID = formatID;
    mFormatFlags = formatFlags;
    mBytesPerPacket = bytesPerPacket;
    mFramesPerPacket = framesPerPacket;
    mBytesPerFrame = bytesPerFrame;
    mChannelsPerFrame = channelsPerFrame;
    mBitsPerChannel = bitsPerChannel;
}

bool operator==(CAStreamBasicDescription const& a, CAStreamBasicDescription const& b)
{
    // Sample rates are compared exactly, with no tolerance. The setters do not use this
    // comparison; they match on the format ID alone.
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

void ThrowAudioCodec(OSStatus status)
{
    throw AudioCodecError{status};
}

// ---- the base codec ---------------------------------------------------------------

namespace {

// A 4-byte answer into a room of exactly 4 bytes.
void answerCodecNumber(UInt32 value, UInt32& ioSize, void* outData)
{
    // A larger room is refused just like a smaller one, so on success ioSize already equals what
    // was written and needs no update.
    if (ioSize != sizeof(UInt32))
        ThrowAudioCodec(kAudioCodecBadPropertySizeError);
    // Copying bytes spares the client's buffer any alignment requirement.
    std::memcpy(outData, &value, sizeof value);
}

void answerCodecFormat(AudioStreamBasicDescription const& format, UInt32& ioSize, void* outData)
{
    if (ioSize != sizeof(AudioStreamBasicDescription))
        ThrowAudioCodec(kAudioCodecBadPropertySizeError);
    std::memcpy(outData, &format, sizeof format);
}

// As many of the formats as the room holds; the size comes back as theirs.
void answerCodecFormats(std::vector<CAStreamBasicDescription> const& formats, UInt32& ioSize, void* outData)
{
    // The division rounds down, so no description is cut: three formats with room for two and a
    // half give two. Room for less than one writes nothing, sets the size to 0 and still succeeds.
    std::size_t const fit = std::min<std::size_t>(formats.size(), ioSize / sizeof(AudioStreamBasicDescription));
    auto* out = static_cast<unsigned char*>(outData);
    // Each element is narrowed to its plain base description, and the output advances by that
    // size, so the client sees an array of the public structure.
    for (std::size_t i = 0; i < fit; ++i)
        std::memcpy(out + i * sizeof(AudioStreamBasicDescription),
                    static_cast<AudioStreamBasicDescription const*>(&formats[i]), sizeof(AudioStreamBasicDescription));
    ioSize = static_cast<UInt32>(fit * sizeof(AudioStreamBasicDescription));
}

} // namespace

ACBaseCodec::~ACBaseCodec() = default;

void ACBaseCodec::GetPropertyInfo(AudioCodecPropertyID property, UInt32& outSize, bool& outWritable)
{
    // Every property answered here is read-only. The sizes below must agree with what GetProperty
    // accepts or writes for the same property.
    outWritable = false;
    switch (property) {
    case kAudioCodecPropertyInputBufferSize:
    case kAudioCodecPropertyUsedInputBufferSize:
    case kAudioCodecPropertyIsInitialized:
        outSize = sizeof(UInt32);
        return;
    case kAudioCodecPropertyCurrentInputFormat:
    case kAudioCodecPropertyCurrentOutputFormat:
        outSize = sizeof(AudioStreamBasicDescription);
        return;
    // The list sizes follow the number of registered formats, so a client asks here first to learn
    // how much room the full list needs; with none registered the size is 0.
    case kAudioCodecPropertySupportedInputFormats:
        outSize = static_cast<UInt32>(mInputFormats.size() * sizeof(AudioStreamBasicDescription));
        return;
    case kAudioCodecPropertySupportedOutputFormats:
        outSize = static_cast<UInt32>(mOutputFormats.size() * sizeof(AudioStreamBasicDescription));
        return;
    default:
        ThrowAudioCodec(kAudioCodecUnknownPropertyError);
    }
}

void ACBaseCodec::GetProperty(AudioCodecPropertyID property, UInt32& ioSize, void* outData)
{
    // The number and format answers throw on a size mismatch, while the two list answers shorten
    // themselves to the room given.
    switch (property) {
    case kAudioCodecPropertyInputBufferSize:
        return answerCodecNumber(GetInputBufferByteSize(), ioSize, outData);
    case kAudioCodecPropertyUsedInputBufferSize:
        return answerCodecNumber(GetUsedInputBufferByteSize(), ioSize, outData);
    case kAudioCodecPropertyIsInitialized:
        return answerCodecNumber(mIsInitialized ? 1 : 0, ioSize, outData);
    case kAudioCodecPropertyCurrentInputFormat:
        return answerCodecFormat(mInputFormat, ioSize, outData);
    case kAudioCodecPropertyCurrentOutputFormat:
        return answerCodecFormat(mOutputFormat, ioSize, outData);
    case kAudioCodecPropertySupportedInputFormats:
        return answerCodecFormats(mInputFormats, ioSize, outData);
    case kAudioCodecPropertySupportedOutputFormats:
        return answerCodecFormats(mOutputFormats, ioSize, outData);
    default:
        ThrowAudioCodec(kAudioCodecUnknownPropertyError);
    }
}

void ACBaseCodec::Initialize(AudioStreamBasicDescription const* inputFormat,
                             AudioStreamBasicDescription const* outputFormat, void const*, UInt32)
{
    // A null format keeps the current one. The flag is set last because the base setters throw
    // once it is set; a format they refuse therefore leaves the codec uninitialised. To change
    // formats on an initialised codec, Uninitialize must come first.
    if (inputFormat != nullptr)
        SetCurrentInputFormat(*inputFormat);
    if (outputFormat != nullptr)
        SetCurrentOutputFormat(*outputFormat);
    mIsInitialized = true;
}

void ACBaseCodec::Uninitialize()
{
    // The current formats stay, so a later Initialize with null formats takes them up again.
    mIsInitialized = false;
}

namespace {

bool registeredCodecFormat(std::vector<CAStreamBasicDescription> const& formats, AudioStreamBasicDescription const& format)
{
    // Only the format ID counts: if one ID is registered at 44100 Hz, a description with that ID
    // at 48000 Hz passes too. With no registered formats everything is refused.
    return std::any_of(formats.begin(), formats.end(),
                       [&](CAStreamBasicDescription const& f) { return f.mFormatID == format.mFormatID; });
}

} // namespace

void ACBaseCodec::SetCurrentInputFormat(AudioStreamBasicDescription const& format)
{
    // Checked first, so an initialised codec answers a state error even for a format it does not
    // support. Both checks come before the assignment, leaving the old format intact on failure.
    if (mIsInitialized)
        ThrowAudioCodec(kAudioCodecStateError);
    if (!registeredCodecFormat(mInputFormats, format))
        ThrowAudioCodec(kAudioCodecUnsupportedFormatError);
    // The client's description is stored as given, not the registered entry it matched;
    // AppendInputData later takes its packet size from here.
    mInputFormat = format;
}

void ACBaseCodec::SetCurrentOutputFormat(AudioStreamBasicDescription const& format)
{
    if (mIsInitialized)
        ThrowAudioCodec(kAudioCodecStateError);
    if (!registeredCodecFormat(mOutputFormats, format))
        ThrowAudioCodec(kAudioCodecUnsupportedFormatError);
    mOutputFormat = format;
}

// ---- the simple codec -------------------------------------------------------------

ACSimpleCodec::ACSimpleCodec(UInt32 inputBufferByteSize) : mBuffer(inputBufferByteSize) {}

void ACSimpleCodec::Initialize(AudioStreamBasicDescription const* inputFormat,
                               AudioStreamBasicDescription const* outputFormat, void const* magicCookie,
                               UInt32 magicCookieByteSize)
{
    // The base goes first because it may throw; the input already buffered is then left as it was.
    ACBaseCodec::Initialize(inputFormat, outputFormat, magicCookie, magicCookieByteSize);
    mHead = mTail = 0;
}

void ACSimpleCodec::Uninitialize()
{
    mHead = mTail = 0;
    ACBaseCodec::Uninitialize();
}

void ACSimpleCodec::Reset()
{
    // Equal indices mean an empty buffer. The formats and the initialised flag are untouched, so
    // appending can go on at once.
    mHead = mTail = 0;
}

void ACSimpleCodec::AppendInputData(void const* data, UInt32& ioByteSize, UInt32& ioPackets,
                                    AudioStreamPacketDescription const*)
{
    if (!mIsInitialized)
        ThrowAudioCodec(kAudioCodecStateError);
    auto const capacity = static_cast<UInt32>(mBuffer.size());
    // The used count cannot exceed the capacity, so this unsigned subtraction does not wrap. Null
    // data takes nothing, and a full buffer gives 0 rather than an error.
    UInt32 const taken = data == nullptr ? 0 : std::min(ioByteSize, capacity - GetUsedInputBufferByteSize());
    if (taken > 0) {
        // The unconsumed bytes move to the front only when the room behind
        // them is too small, so a steady stream of whole packets copies
        // each byte once.
        if (capacity - mTail < taken) {
            // With capacity 1000, head 600 and tail 900, an offer of 500 fits the 700 free bytes
            // but not the 100 behind the tail. The 300 unconsumed bytes move to the front, and the
            // copy then fills 300 to 800. memmove is needed since the ranges can overlap. The move
            // also makes earlier GetBytes pointers stale.
            std::memmove(mBuffer.data(), mBuffer.data() + mHead, mTail - mHead);
            mTail -= mHead;
            mHead = 0;
        }
        std::memcpy(mBuffer.data() + mTail, data, taken);
        mTail += taken;
    }
    UInt32 const packetBytes = mInputFormat.mBytesPerPacket;
    // With 34-byte packets, 100 bytes taken count as 2 packets, though all 100 are buffered.
    // Without a fixed packet size the count cannot be derived: the client's own count stands if
    // everything was taken, otherwise it becomes 0. This must run before ioByteSize is
    // overwritten, as it compares against the offered size.
    ioPackets = packetBytes > 0 ? taken / packetBytes : (taken == ioByteSize ? ioPackets : 0);
    ioByteSize = taken;
}

void ACSimpleCodec::ConsumeInputData(UInt32 byteCount)
{
    // Clamped so that the head cannot pass the tail: asking for 500 of 300 unconsumed bytes drops
    // just the 300.
    mHead += std::min(byteCount, mTail - mHead);
    // Going back to the start when empty gives the next append the whole buffer without a move.
    if (mHead == mTail)
        mHead = mTail = 0;
}

// ---- the dispatcher ---------------------------------------------------------------

namespace detail {

namespace {

// The storage word is the codec pointer itself, not a handle to be dereferenced. The cast mirrors
// the one made on open, which goes through ACBaseCodec* as well; both must keep the same type.
ACBaseCodec* codecOf(Handle storage)
{
    return reinterpret_cast<ACBaseCodec*>(storage);
}

// Reads one parameter word as the type the client passed in that position. There is no bounds
// check here: audioCodecDispatch has already matched paramSize to the selector's count.
template <class T>
T codecParameter(ComponentParameters const* params, std::size_t i)
{
    return fromWord<T>(params->params[i]);
}

// Expects a live codec and checked parameters. Failures thrown by the codec pass through to
// audioCodecDispatch, which turns them into results.
ComponentResult dispatchOperation(ACBaseCodec& codec, ComponentParameters const* params)
{
    switch (params->what) {
    case kAudioCodecGetPropertyInfoSelect: {
        auto* const size = codecParameter<UInt32*>(params, 1);
        auto* const writable = codecParameter<Boolean*>(params, 2);
        // The answers go into locals first, so the client may pass null for either, and a codec
        // that throws leaves the client's variables unchanged.
        UInt32 answeredSize = 0;
        bool answeredWritable = false;
        codec.GetPropertyInfo(codecParameter<AudioCodecPropertyID>(params, 0), answeredSize, answeredWritable);
        if (size != nullptr)
            *size = answeredSize;
        if (writable != nullptr)
            *writable = answeredWritable ? 1 : 0;
        return noErr;
    }
    case kAudioCodecGetPropertySelect: {
        auto* const size = codecParameter<UInt32*>(params, 1);
        void* const data = codecParameter<void*>(params, 2);
        // Unlike the property info, both pointers are required here, because the codec writes
        // straight through them.
        if (size == nullptr || data == nullptr)
            return paramErr;
        codec.GetProperty(codecParameter<AudioCodecPropertyID>(params, 0), *size, data);
        return noErr;
    }
    case kAudioCodecInitializeSelect:
        codec.Initialize(codecParameter<AudioStreamBasicDescription const*>(params, 0),
                         codecParameter<AudioStreamBasicDescription const*>(params, 1), codecParameter<void const*>(params, 2),
                         codecParameter<UInt32>(params, 3));
        return noErr;
    case kAudioCodecUninitializeSelect:
        codec.Uninitialize();
        return noErr;
    case kAudioCodecAppendInputDataSelect: {
        auto* const size = codecParameter<UInt32*>(params, 1);
        auto* const packets = codecParameter<UInt32*>(params, 2);
        // Only the two counters are required; null data goes on to the codec, and ACSimpleCodec
        // takes zero bytes for it.
        if (size == nullptr || packets == nullptr)
            return paramErr;
        codec.AppendInputData(codecParameter<void const*>(params, 0), *size, *packets,
                              codecParameter<AudioStreamPacketDescription const*>(params, 3));
        return noErr;
    }
    case kAudioCodecProduceOutputDataSelect: {
        void* const out = codecParameter<void*>(params, 0);
        auto* const size = codecParameter<UInt32*>(params, 1);
        auto* const packets = codecParameter<UInt32*>(params, 2);
        auto* const status = codecParameter<UInt32*>(params, 4);
        // Set before anything can fail, so both the early return below and an exception from the
        // codec leave the client with a failure status.
        if (status != nullptr)
            *status = kAudioCodecProduceOutputPacketFailure;
        // Nothing to write into is a format no output can be made in.
        if (out == nullptr || size == nullptr || packets == nullptr)
            return kAudioCodecUnsupportedFormatError;
        // The production result goes to the status word alone; the call itself answers noErr even
        // when the codec returns that it needs more input.
        UInt32 const result =
            codec.ProduceOutputPackets(out, *size, *packets, codecParameter<AudioStreamPacketDescription*>(params, 3));
        if (status != nullptr)
            *status = result;
        return noErr;
    }
    case kAudioCodecResetSelect:
        codec.Reset();
        return noErr;
    default:
        return badComponentSelector;
    }
}

// The number of pointer-sized words each selector carries. It must match the argument lists of the
// client functions above and the highest index read in dispatchOperation.
std::size_t parameterCount(SInt16 selector)
{
    switch (selector) {
    case kAudioCodecGetPropertyInfoSelect:
    case kAudioCodecGetPropertySelect:
        return 3;
    case kAudioCodecInitializeSelect:
    case kAudioCodecAppendInputDataSelect:
        return 4;
    case kAudioCodecProduceOutputDataSelect:
        return 5;
    case kAudioCodecUninitializeSelect:
    case kAudioCodecResetSelect:
        return 0;
    // The component's own selectors, such as open, close and can-do, carry a single word.
    default:
        return 1;
    }
}

} // namespace

ComponentResult audioCodecDispatch(ComponentParameters* params, Handle storage, MakeAudioCodec make)
{
    if (params == nullptr)
        return paramErr;
    SInt16 const selector = params->what;
    // Two closed ranges that rely on the order of the selector values. A selector added after
    // reset needs this bound moved, along with the same ranges in the can-do answer.
    bool const served = (selector >= kComponentVersionSelect && selector <= kComponentOpenSelect) ||
                        (selector >= kAudioCodecGetPropertyInfoSelect && selector <= kAudioCodecResetSelect);
    if (!served)
        return badComponentSelector;
    // Guards every later read of params. With 8-byte words, getting a property must bring 3 * 8 =
    // 24 bytes. The version call is exempt, as it reads no parameters.
    if (params->paramSize != parameterCount(selector) * sizeof(std::uintptr_t) && selector != kComponentVersionSelect)
        return paramErr;
    try {
        switch (selector) {
        case kComponentOpenSelect: {
            auto* const instance = codecParameter<ComponentInstance>(params, 0);
            // If construction throws, the storage is not set and the catch blocks below supply the
            // result.
            ACBaseCodec* const codec = make();
            SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(codec));
            return noErr;
        }
        case kComponentCloseSelect:
            // Handled ahead of the null check below: deleting null does nothing, so closing an
            // instance that holds no codec still succeeds. The virtual destructor releases the
            // derived codec.
            delete codecOf(storage);
            return noErr;
        case kComponentCanDoSelect: {
            // Answers 1 or 0 from the selector alone, so no codec object is needed.
            auto const asked = codecParameter<SInt16>(params, 0);
            return (asked >= kComponentVersionSelect && asked <= kComponentOpenSelect) ||
                   (asked >= kAudioCodecGetPropertyInfoSelect && asked <= kAudioCodecResetSelect);
        }
        default:
            break;
        }
        // Everything from here on works on the object, including the version, which a codec may
        // override; without one the instance is refused.
        ACBaseCodec* const codec = codecOf(storage);
        if (codec == nullptr)
            return badComponentInstance;
        if (selector == kComponentVersionSelect)
            return static_cast<ComponentResult>(codec->GetVersion());
        return dispatchOperation(*codec, params);
    } catch (AudioCodecError const& error) {
        return error.status;
    } catch (...) {
        // Catches what is not an AudioCodecError, such as a failed allocation in make.
        return kAudioCodecUnspecifiedError;
    }
}

} // namespace detail

} // namespace QuickTime
