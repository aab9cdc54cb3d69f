// One clip's INDEX.XML entry seen on its own: every getter forwards to the
// index file manager or to the path rules of the clip's separate files, with
// no rule of its own. Channels count from 0.
#pragma once

#include "KLV/Identifiers.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <memory>
#include <string>
#include <utility>

namespace ZENTCORE::NS_ClipReader {

// Binds an index manager, a disc folder and a clip id together, so that callers can ask about the
// clip without carrying all three. The three are set once by the constructor and no method changes
// them, which lets one instance be shared among several readers of the same clip's data.
class IndexProcessor {
public:
    // The only public way to get an instance; ownership is shared from the start.
    static std::shared_ptr<IndexProcessor> create(std::shared_ptr<GDXML::IndexFileManager const> index,
                                                  std::wstring discFolder, std::wstring clipId);
    virtual ~IndexProcessor() = default;

    // The getters are virtual, so a derived class can answer in place of the index.
    virtual std::wstring getMidunId() const;
    virtual std::wstring getCLPRPath() const;
    virtual UMID getClipUmid() const;
    virtual unsigned int getDuration() const;
    virtual unsigned int getChannelCount() const;
    virtual std::pair<std::int32_t, std::int32_t> getAspectRatio() const;
    virtual UMID getVideoUmid() const;
    virtual std::wstring getVideoFilePath() const;
    virtual GDXML::VideoCodecType const& getVideoType() const;
    virtual long long getVideoHeader() const;
    virtual unsigned int getVideoClipBegin() const;
    // The channel is not compared with getChannelCount() here; keeping it below that count is up
    // to the caller.
    virtual UMID getAudioUmid(unsigned int ch) const;
    virtual std::wstring getAudioFilePath(unsigned int ch) const;
    virtual GDXML::AudioCodecType const& getAudioType(unsigned int ch) const;
    virtual long long getAudioHeader(unsigned int ch) const;
    virtual GDXML::TrackType const& getAudioTrackDst(unsigned int ch) const;
    virtual UMID getSubStreamUmid() const;
    virtual std::wstring getSubStreamFilePath() const;
    virtual GDXML::SubStreamCodecType const& getSubStreamType() const;
    virtual long long getSubStreamHeader() const;
    virtual unsigned int getSubStreamClipBegin() const;
    virtual std::wstring getNrtMetaFilePath() const;
    virtual std::wstring getPictPtrFilePath() const;
    virtual std::wstring getRtmetaFilePath() const;
    virtual long long getRtmetaHeader() const;

protected:
    // Protected rather than private, so that derived classes can be constructed too.
    IndexProcessor(std::shared_ptr<GDXML::IndexFileManager const> index, std::wstring discFolder, std::wstring clipId)
        : index_(std::move(index)), root_(std::move(discFolder)), clipId_(std::move(clipId))
    {
    }

private:
    // Shared and const: the manager lives at least as long as this object, which cannot alter it.
    std::shared_ptr<GDXML::IndexFileManager const> index_;
    std::wstring root_;
    // The key passed with each clip-specific query and path.
    std::wstring clipId_;
};

} // namespace ZENTCORE::NS_ClipReader
