// The module's one export: the component entry of the decoder.
#include "AudioDecoder/SMPTE331MAudioDecoder.h"

extern "C" __attribute__((visibility("default"))) QuickTime::ComponentResult
SMPTE331MAudioDecoderEntry(QuickTime::ComponentParameters* params, QuickTime::Handle storage)
{
    return QuickTime::ACCodecDispatch<AudioDecoder::SMPTE331MAudioDecoder>(params, storage);
}
