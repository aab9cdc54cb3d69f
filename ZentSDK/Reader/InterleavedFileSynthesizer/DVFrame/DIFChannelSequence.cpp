/*
 * Fills the 150 blocks of one DIF sequence in output order, taking each block's content from a
 * CDIFSequence that is kept for the whole frame. That object's state moves on after each sequence,
 * so an instance serves one frame, built from its first sequence to its last.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/DIFChannelSequence.h"

#include "KLV/Assertion.h"

namespace tolk {

namespace {

// Blocks of a sequence before its first audio block, and the distance from
// one audio block to the next.
constexpr unsigned int FirstAudioBlock = 6;
// One audio block and fifteen video blocks: audio falls on blocks 6, 22 and so on to 134, and
// video fills up to 149.
constexpr unsigned int AudioBlockStride = 16;

} // namespace

CDIFChannelSequence::CDIFChannelSequence(DVCHANNEL channel, std::int64_t frameNumber,
                                         std::array<unsigned char, 4> const& binaryGroup, MXFRational aspectRatio,
                                         bool flag, DVLINESYSTEM lineSystem)
    : aspectRatio_(aspectRatio),
      sequence_(std::make_unique<CDIFSequence>(lineSystem, channel, binaryGroup, frameNumber))
{
}

CDIFChannelSequence::~CDIFChannelSequence() = default;

// The sequence number is not used; the position follows from the number of earlier calls, so none
// may be skipped or repeated.
void CDIFChannelSequence::build(unsigned int /*sequence*/, unsigned char const* timecodePack,
                                unsigned char const* video, unsigned char const* vaux, unsigned char* out)
{
    util::assertion_check(out != nullptr, "pDIFBlockDestBuffer is valid");
    util::assertion_check(video != nullptr, "pDIFBlockSrcBuffer is valid");
    CDIFSequence& s = *sequence_;
    s.getDIFHeaderSection(out);
    s.getDIFSubCodeSection(out + DIFBlockSize, 0, timecodePack);
    s.getDIFSubCodeSection(out + 2 * DIFBlockSize, 1, timecodePack);
    for (std::uint8_t v = 0; v < VAUXBlocksPerSequence; ++v)
        s.getDIFVAUXSection(out + (3 + v) * DIFBlockSize, v, vaux);
    std::uint8_t audio = 0;
    std::uint8_t picture = 0;
    for (unsigned int b = FirstAudioBlock; b < DIFBlocksPerSequence; ++b) {
        unsigned char* block = out + b * DIFBlockSize;
        if ((b - FirstAudioBlock) % AudioBlockStride == 0)
            s.getDIFAudioSection(block, audio++);
        else {
            // `picture` counts video blocks only: block 23 follows two audio blocks, so it is
            // picture 15 and reads at offset 1155.
            s.getDIFVideoSection(block, picture, video + DIFPayloadSize * picture);
            ++picture;
        }
    }
    // Comes last, since all 150 blocks must be made with the same sequence state.
    s.nextSequence();
}

} // namespace tolk
