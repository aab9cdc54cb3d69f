/*
 * Produces one picture element a call: a fixed element header, the frame built from the stored
 * payloads, then filler. The constructor settles the line system and so the frame size, and
 * initialize derives the header from that size, which is why create runs both before handing the
 * renderer out. The header can be reused for each edit unit because the frame size does not
 * change.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVVideoRenderer.h"

#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <string>

namespace ZENTCORE::NS_ClipReader {

DVVideoRenderer::DVVideoRenderer(MXFRational editRate, MXFRational aspectRatio, long long fillAlignment)
    : fillAlignment_(fillAlignment)
{
    // 30000/1001 selects 525 lines, 25/1 selects 625.
    bool const lines525 = editRate.denominator != 1;
    tolk::DVLINESYSTEM const system = lines525 ? tolk::DV_525_60 : tolk::DV_625_50;
    frame_ = std::make_shared<tolk::BareFullDVFrame>(system, tolk::DV_ONE_CHANNEL, lines525, aspectRatio, true);
    frameSize_ = static_cast<long long>(tolk::frameSize(system));
}

std::shared_ptr<DVVideoRenderer> DVVideoRenderer::create(MXFRational editRate, MXFRational aspectRatio,
                                                         long long fillAlignment)
{
    std::shared_ptr<DVVideoRenderer> renderer(new DVVideoRenderer(editRate, aspectRatio, fillAlignment));
    renderer->initialize();
    return renderer;
}

DVVideoRenderer::~DVVideoRenderer() = default;

void DVVideoRenderer::initialize()
{
    elementHeader_ = dvElementHeader(static_cast<std::uint32_t>(frameSize_));
}

long long DVVideoRenderer::renderEditUnit(unsigned int editUnit, SMPTE331MTimecodeValue const& timecode,
                                          unsigned char const* source, long long available,
                                          unsigned char* destination) const
{
    auto const needed = static_cast<long long>(tolk::storedEditUnitSize(frame_->lineSystem()));
    // Checked before the first write, so a short source leaves the destination untouched.
    if (available < needed)
        throw SDKException(__FILE__, __LINE__, SDKError::Content, "picture element size = " + std::to_string(available));
    std::copy(elementHeader_.begin(), elementHeader_.end(), destination);
    OutputBufferImpl out(destination + ElementHeaderSize, frameSize_);
    frame_->build(editUnit, timecode.timecode.data(), timecode.binaryGroups.data(), source, &out);
    long long const written = static_cast<long long>(ElementHeaderSize) + frameSize_;
    // The filler starts right behind the frame, and its length is added to the count returned.
    return written + MXF::addFiller(written, destination + written, fillAlignment_, 0);
}

} // namespace ZENTCORE::NS_ClipReader
