/*
 * Answers questions about one clip by joining the clip id fixed at construction with a shared
 * index manager, or with the disc folder when a path is wanted. Nothing is cached or checked on
 * the way, so each call asks again, and a result or exception from the manager reaches the caller
 * as it is. The getters for the midun id and the CLPR path pass no clip id, because they ask about
 * the index as a whole.
 */
#include "ZentSDK/Reader/MetadataPreprocessor/IndexProcessor.h"

#include "ZentSDK/SDKCommon/SDKPath.h"

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<IndexProcessor> IndexProcessor::create(std::shared_ptr<GDXML::IndexFileManager const> index,
                                                       std::wstring discFolder, std::wstring clipId)
{
    // The constructor is protected, so std::make_shared could not reach it; the arguments are
    // moved on because they were taken by value.
    return std::shared_ptr<IndexProcessor>(new IndexProcessor(std::move(index), std::move(discFolder), std::move(clipId)));
}

std::wstring IndexProcessor::getMidunId() const { return index_->getMidunId(); }
std::wstring IndexProcessor::getCLPRPath() const { return index_->getCLPRPath(); }
UMID IndexProcessor::getClipUmid() const { return index_->getClipUmid(clipId_); }
unsigned int IndexProcessor::getDuration() const { return index_->getClipDur(clipId_); }
unsigned int IndexProcessor::getChannelCount() const { return index_->getClipCh(clipId_); }
std::pair<std::int32_t, std::int32_t> IndexProcessor::getAspectRatio() const
{
    return index_->getClipAspectRatio(clipId_).getRatio();
}
UMID IndexProcessor::getVideoUmid() const { return index_->getVideoUmid(clipId_); }
// Built from the folder and the clip id alone; the index is not asked, and the same holds for the
// other file path getters.
std::wstring IndexProcessor::getVideoFilePath() const { return PATH::DrelVideoPath(root_, clipId_); }
// Hands on the manager's reference, so copy the value if it must outlive this object and its share
// in the manager.
GDXML::VideoCodecType const& IndexProcessor::getVideoType() const { return index_->getVideoType(clipId_); }
long long IndexProcessor::getVideoHeader() const { return index_->getVideoHeader(clipId_); }
unsigned int IndexProcessor::getVideoClipBegin() const { return index_->getVideoClipBegin(clipId_); }
UMID IndexProcessor::getAudioUmid(unsigned int ch) const { return index_->getAudioUmid(clipId_, ch); }
// The channel number goes on unchanged, as it does to the index for the channel's UMID, type and
// header.
std::wstring IndexProcessor::getAudioFilePath(unsigned int ch) const { return PATH::DrelAudioPath(root_, clipId_, ch); }
GDXML::AudioCodecType const& IndexProcessor::getAudioType(unsigned int ch) const
{
    return index_->getAudioType(clipId_, ch);
}
long long IndexProcessor::getAudioHeader(unsigned int ch) const { return index_->getAudioHeader(clipId_, ch); }
GDXML::TrackType const& IndexProcessor::getAudioTrackDst(unsigned int ch) const
{
    return index_->getAudioTrackDst(clipId_, ch);
}
UMID IndexProcessor::getSubStreamUmid() const { return index_->getSubStreamUmid(clipId_); }
std::wstring IndexProcessor::getSubStreamFilePath() const { return PATH::DrelSubStreamPath(root_, clipId_); }
GDXML::SubStreamCodecType const& IndexProcessor::getSubStreamType() const
{
    return index_->getSubStreamType(clipId_);
}
long long IndexProcessor::getSubStreamHeader() const { return index_->getSubStreamHeader(clipId_); }
unsigned int IndexProcessor::getSubStreamClipBegin() const { return index_->getSubStreamClipBegin(clipId_); }
std::wstring IndexProcessor::getNrtMetaFilePath() const { return PATH::DrelNRTMetaPath(root_, clipId_); }
std::wstring IndexProcessor::getPictPtrFilePath() const { return PATH::DrelPictPtrPath(root_, clipId_); }
std::wstring IndexProcessor::getRtmetaFilePath() const { return PATH::DrelRTMetaPath(root_, clipId_); }
long long IndexProcessor::getRtmetaHeader() const { return index_->getRtmetaHeader(clipId_); }

} // namespace ZENTCORE::NS_ClipReader
