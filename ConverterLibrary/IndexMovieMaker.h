// Reference movies over one MXF file: every picture and sound sample of the
// movie refers to its bytes in the file, found through the file's index,
// and the movie's media use the data reference the movie was asked for (a
// file alias, or a "zENT" reference to a clip of a virtual volume). No
// essence is read or copied, except for the disc proxy, whose edit units
// hold whole groups of frames and are read once to find them. A converter
// made for the file answers the movie's format and descriptions; a sample
// table answers where each sample lies. A timecode track comes from the
// clip's LTC change table, or from its start timecode.
//
// A maker serves one import on its caller's thread. prepare and
// squirtMXFIntoMovie never raise: they answer 0 or a status. The building
// blocks are public for the makers that spread an import over idles.
#pragma once

#include "ConverterLibrary/IndexMovieMakerUtils.h"
#include "ConverterLibrary/LumoSampleTable.h"

#include "ObjectAPI/PaldMXF.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LumoConverter;

// The toolkit's class-wide calls that the maker makes: bound once, to the
// linked toolkit. Without it no file can be opened and every file counts
// as unsupported.
struct PaldToolkitClass {
    std::shared_ptr<PaldMXF> (*createWithFile)(std::string const& path);
    bool (*checkSupportedFile)(std::string const& path);
};

// Makes the stream of a virtual clip from the full path its 'zENT' reference
// holds; may raise.
using VirtualClipStreamFactory = std::function<std::shared_ptr<PaldMXFStream>(std::string const& path)>;

// Access to one MXF file by its path or its data reference, each made from
// the other when asked for.
class FileHelper {
public:
    explicit FileHelper(std::string path) : path_(std::move(path)) {}
    explicit FileHelper(std::shared_ptr<QuickTime::QTDataReference> dataReference)
        : dataReference_(std::move(dataReference))
    {
    }
    virtual ~FileHelper() = default;
    FileHelper(FileHelper const&) = delete;
    FileHelper& operator=(FileHelper const&) = delete;

    // From an 'alis' reference, the file it names; nothing otherwise.
    virtual std::optional<std::string> path();
    // A file reference to the path.
    virtual std::shared_ptr<QuickTime::QTDataReference> dataReference();
    // Opened on first use; null without the toolkit or a path.
    virtual std::shared_ptr<PaldMXF> mxf();
    virtual bool supported();
    bool isOpen() const { return mxf_ != nullptr; }

protected:
    std::shared_ptr<QuickTime::QTDataReference> dataReference_;
    std::optional<std::string> path_;
    std::shared_ptr<PaldMXF> mxf_;
};

// A clip of a virtual volume: its data reference holds the clip's virtual
// path as UTF-16 code units in the machine's order (no length, byte-order
// mark or terminator), and its bytes come from the virtual clip stream.
class VirtualFileHelper : public FileHelper {
public:
    using FileHelper::FileHelper;

    std::optional<std::string> path() override;
    std::shared_ptr<QuickTime::QTDataReference> dataReference() override;
    // Through the maker's virtual clip stream factory; raises when there is
    // no stream for the clip or it cannot be read.
    std::shared_ptr<PaldMXF> mxf() override;
    bool supported() override { return true; }
};

// The reference's type as a four-character code.
QuickTime::OSType dataReferenceTypeFromQTDataReference(QuickTime::QTDataReference const& dataReference);

// One picture sample to add.
struct IndexMovieVideoSample {
    std::int64_t dataOffset = 0;
    // Display offset in frames times the sample duration.
    std::int64_t displayOffset = 0;
    long dataSize = 0;
    // Frame count times the sample duration.
    long duration = 0;
    long frameCount = 0;
    long flags = 0;
};

// The sound of one edit unit on one track.
struct IndexMovieSoundSample {
    std::int64_t dataOffset = 0;
    long samples = 0;
};

struct IndexMovieSoundTrack {
    QuickTime::Media media = nullptr;
    QuickTime::Track track = nullptr;
    std::int16_t dataRef = 0;
    std::shared_ptr<LumoHandle> sampleDesc;
    std::shared_ptr<SequenceGenerator> sequenceGenerator;
    int bytesPerSoundSample = 0;
    std::int64_t totalSamplesAdded = 0;
};

class IndexMovieMaker {
public:
    // The toolkit binding in use (null: absent), and its replacement for
    // tests (null takes it away; restoreToolkitClass binds it again).
    static PaldToolkitClass const* toolkitClass();
    static void setToolkitClass(PaldToolkitClass const* toolkit);
    static void restoreToolkitClass();

    // The factory of virtual clips' streams: the disc library's, unless
    // replaced (tests serve clips from elsewhere); an empty one puts the
    // library's back. Any thread. The disc library is opened when its
    // factory is first used; when it cannot be, that raises "Zent SDK
    // Exception" with the loader's reason.
    static void setVirtualClipStreamFactory(VirtualClipStreamFactory factory);
    static std::shared_ptr<PaldMXFStream> streamWithVirtualClip(std::string const& path);

    static bool supportedFile(std::string const& path);
    // Why a file is not supported, in the toolkit's words, when opening it
    // says; nothing when it opens or no toolkit is there.
    static std::optional<std::string> unsupportedFileReason(std::string const& path);

    IndexMovieMaker();
    IndexMovieMaker(std::shared_ptr<FileHelper> file, QuickTime::Movie movie);
    virtual ~IndexMovieMaker();
    IndexMovieMaker(IndexMovieMaker const&) = delete;
    IndexMovieMaker& operator=(IndexMovieMaker const&) = delete;

    static std::shared_ptr<IndexMovieMaker> withFilePath(std::string const& path, QuickTime::Movie movie);
    static std::shared_ptr<IndexMovieMaker> withVirtualPath(std::string const& path, QuickTime::Movie movie);
    // 'alis' or "zENT"; another type raises -50 "Unsupported data reference
    // <type>".
    static std::shared_ptr<IndexMovieMaker> withDataReference(
        std::shared_ptr<QuickTime::QTDataReference> dataReference, QuickTime::Movie movie);
    // The file behind an 'alis' or "zENT" reference; raises as above.
    static std::shared_ptr<FileHelper> fileHelperForDataReference(
        std::shared_ptr<QuickTime::QTDataReference> dataReference);

    // 0, or the status of what failed (-19 for a failure without one).
    int prepare();
    int squirtMXFIntoMovie();
    // Kills the file's stream: a running index read ends with a failure.
    void stop();
    static constexpr long maxIndexBlocksToAddPerIdle() { return 20000; }

    // --- building blocks ---
    void loadFile();
    void readIndex();
    void addTimecodeTrack();
    void prepareVideoMedia();
    void prepareAudioMedia();
    std::optional<IndexMovieVideoSample> videoSampleAtIndex(std::uint32_t index);
    IndexMovieSoundSample audioSampleAtIndex(std::uint32_t index, std::size_t track);
    void processIndexTableForVideo();
    void processIndexTableForAudio();
    void addVideoSamplesToMedia();
    void addAudioSamplesToMedia();
    bool anyAudioSamplesRemaining() const;
    void insertMediaIntoTrack(QuickTime::Track track, QuickTime::OSType mediaType, QuickTime::TimeValue trackStart,
                              QuickTime::TimeValue mediaTime, QuickTime::TimeValue mediaDuration);
    void removeVideoTrack();
    void removeAudioTracks();
    virtual void closeVideoMedia() {}
    virtual void closeAudioMedia() {}

    std::shared_ptr<FileHelper> const& file() const { return file_; }
    std::shared_ptr<LumoConverter> const& converter() const { return converter_; }
    std::shared_ptr<LumoSampleTable> const& sampleTable() const { return sampleTable_; }
    std::int64_t totalVideoFrames() const { return totalVideoFrames_; }
    QuickTime::Track videoTrack() const { return videoTrack_; }
    std::vector<IndexMovieSoundTrack> const& soundMedia() const { return soundMedia_; }
    // The number of picture references each batch added.
    std::vector<long> const& videoBatches() const { return videoBatches_; }

protected:
    virtual void prepareInternal();
    static int statusOf(std::exception_ptr failure);

    std::shared_ptr<FileHelper> file_;
    std::shared_ptr<LumoConverter> converter_;
    std::shared_ptr<LumoSampleTable> sampleTable_;
    QuickTime::Movie movie_ = nullptr;
    QuickTime::Media videoMedia_ = nullptr;
    QuickTime::Track videoTrack_ = nullptr;
    std::int16_t videoDataRefIndex_ = 0;
    std::deque<IndexMovieVideoSample> videoSamples_;
    std::int64_t totalVideoFrames_ = 0;
    bool wantAudio_ = true;
    std::vector<IndexMovieSoundTrack> soundMedia_;
    std::vector<std::deque<IndexMovieSoundSample>> audioSamples_;
    bool audioPrepared_ = false;
    QuickTime::Media placeholderMedia_ = nullptr;
    QuickTime::Track placeholderTrack_ = nullptr;
    std::vector<long> videoBatches_;
    // Shared with the reader thread of the idling makers.
    std::recursive_mutex syncString_;
};
