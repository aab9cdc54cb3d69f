// The converter: the essence of one clip, in one MXF file or spanned over
// several, becomes a self-contained movie file with one video track, sound
// tracks and a timecode track. The converter drives the toolkit's readers
// and receives every edit unit as their delegate; its format subclass turns
// the essence into picture, sound and timecode samples, which go to the
// media writers of the movie storage, picture first. Every sample written
// while a delegate is set is reported as a media reference, from which the
// application builds reference movies.
//
// The class is abstract: the base answers the format questions with
// neutral values and the subclasses made by LumoConverterFactory answer
// them per format. A converter made from a metadata dictionary alone answers
// the format questions only (descriptions, codecs, time scales).
//
// convertToFile runs on any one thread; cancel and mediaReferences may come
// from others. The toolkit's reader runs a few edit units ahead on a thread
// of its own; the edit units are converted, and the delegate hears of them,
// on the converting thread.
#pragma once

#include "ConverterLibrary/FrameRange.h"
#include "ConverterLibrary/LumoConversionDelegate.h"
#include "ConverterLibrary/LumoMovieProviders.h"
#include "ConverterLibrary/MXFMedia.h"
#include "ConverterLibrary/MXFMovieStorage.h"

#include "Foundation/Exception.h"
#include "Foundation/Value.h"
#include "ObjectAPI/PaldMXF.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One sample written while a delegate was set: what kind, where it landed
// (the writer's record) and, for sound, the output channel.
struct LumoMediaReference {
    // "picture", "sound" or "timecode".
    std::string type;
    MediaReferenceRecord reference;
    std::optional<int> index;
};

class LumoConverter : public PaldMXFReaderDelegate, public LumoMovieInfoProvider, public LumoMovieEssenceProvider {
public:
    using Importers = std::vector<std::shared_ptr<PaldMXF>>;

    // The opened files of the clip in playing order; placeholders stand for
    // missing files of a spanned clip.
    explicit LumoConverter(Importers importers);
    // A converter without files.
    explicit LumoConverter(Foundation::Dictionary metadata);
    ~LumoConverter() override;
    LumoConverter(LumoConverter const&) = delete;
    LumoConverter& operator=(LumoConverter const&) = delete;

    // --- configuration ---
    // Neither is owned.
    void setDelegate(LumoConversionDelegate* delegate) { delegate_ = delegate; }
    void setTimecodeGenerator(LumoTimecodeGenerator* generator) { timecodeGenerator_ = generator; }
    void setSourceMediaId(std::optional<std::string> id) { sourceMediaId_ = std::move(id); }
    void setSourceMediaName(std::optional<std::string> name) { sourceMediaName_ = std::move(name); }
    // Non-real-time metadata text to store in place of the file's own.
    void setXmlDataString(std::optional<std::string> text) { xmlDataString_ = std::move(text); }
    // Display frames, both included; {0, -1} (the default) and any reversed
    // range convert the whole clip.
    void setSelection(std::uint64_t start, std::uint64_t end);
    FrameRange selection() const { return selection_; }
    // The clip's own timecode, where the file counts from another start (a
    // disc's proxy): its start as a frame count at the movie's rate and
    // whether it drops frames. The timecode samples then count the clip's
    // time, the first frame converted from the clip's timecode at that
    // frame, as the clip's own movie does.
    struct ClipTimecode {
        std::int64_t startFrame = 0;
        bool dropFrame = false;
    };
    void setClipTimecode(std::optional<ClipTimecode> timecode) { clipTimecode_ = timecode; }
    // Bit i set: channel i is written.
    void setAudioImportBitmap(std::uint32_t bitmap) { audioImportBitmap_ = bitmap; }

    Importers const& importers() const { return importers_; }
    // The first file, or null.
    std::shared_ptr<PaldMXF> importer() const;
    // Its path, or its stream's.
    std::optional<std::string> firstFilePath() const;
    // The clip's user metadata: the one given, else that of the first file
    // that is not a placeholder.
    std::optional<Foundation::Dictionary> const& userMetadata();
    // The reader in use; made from the first file when none is.
    std::shared_ptr<PaldMXFRandomReader> randomReader();
    void setRandomReader(std::shared_ptr<PaldMXFRandomReader> reader) { randomReader_ = std::move(reader); }
    // The exception that ended the last failed conversion.
    std::optional<Foundation::Exception> const& exception() const { return exception_; }
    void setException(std::optional<Foundation::Exception> exception) { exception_ = std::move(exception); }

    // The references collected since the last call; waits for the edit unit
    // in progress, so it always hands over whole edit units.
    std::vector<LumoMediaReference> mediaReferences();

    // The path with the extension "mov" (compared case-sensitively).
    static std::string makeDotMovPath(std::string const& path);

    // Stops the conversion: the edit unit in progress finishes, the movie is
    // closed and removed, and the conversion answers -128. Any thread.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    // Converts the selection into the movie file at the ".mov" form of the
    // path. Answers 0, -128 when cancelled, the status of a conversion
    // exception (-50 for one without a status and for any other failure),
    // or the failure of entering the movie layer on this thread. Every
    // failure removes the file the conversion made; nothing is thrown.
    int convertToFile(std::string const& path);

    // --- the movie's shape ---
    int getMovieWidth() override;
    int getMovieHeight() override;
    int getMovieTimescale() override;
    int getMovieSampleDuration() override;
    bool getDropFrame() override;
    bool getProgressive() override;
    bool getVBR() override;
    bool getHalfHeight() override;
    unsigned long getBitRate() override;
    int getFramesPerEditUnit() override { return framesPerEditUnit_; }
    std::int64_t getTotalDuration() override;
    bool isAnamorphic() override;
    int getMovieFormat() override;
    float getMovieEditRate() override;
    // Outside the provider interface.
    virtual std::int16_t imageDataVersion() { return 1; }
    virtual std::optional<std::string> codecName() { return std::nullopt; }
    // Why the clip's picture format is not one the converter writes, in
    // words; none when it is. Conversions and reference movies refuse such
    // a clip with these words (status -50) before they make anything.
    virtual std::optional<std::string> formatRefusal() { return std::nullopt; }

    // --- samples ---
    UniqueHandle<QuickTime::ImageDescription> getPictureSampleDescription(Foundation::Dictionary const* essence) override;
    std::vector<TimecodeSample> convertEssenceToTimecodesAndDescriptions(Essence const& essence) override;
    std::uint32_t getCodecFromPictureEssence(Foundation::Dictionary const& essence) override { return getMovieCodec(); }

    // --- what a reference movie over the file presents ---
    // The decode range of a display range, with the pictures a conversion
    // of it leaves out at the start and at the end of every track.
    struct DecodeRange {
        FrameRange range;
        std::int32_t insertStartFrameCorrection = 0;
        std::int64_t durationCorrection = 0;
    };
    DecodeRange decodeRangeForDisplay(FrameRange display);

    // --- the readers' delegate ---
    bool editUnitDidEnd(Foundation::Dictionary const& essence) override;

    // Reading the user metadata; null or 0 when it is missing.
    Foundation::Value const& metadataValue(std::string const& key);
    std::int64_t metadataInteger(std::string const& key);

protected:
    // The decode range (edit units) to read for a display range of a
    // selection, setting the start and duration corrections: the display
    // range shifted by the clip's origin here.
    virtual FrameRange displayToDecodeFrameRange(FrameRange display);

    // The file that holds a display frame of the spanned clip, and where a
    // file's frames start.
    std::shared_ptr<PaldMXF> importerForDisplayFrame(std::int64_t frame) const;
    std::int64_t startDisplayFrameForImporter(PaldMXF const* importer) const;

    std::int64_t origin();
    // -1 when the metadata has no essence format.
    int essenceFormat();
    // A picture dimension from the file (32 bits unsigned there) as a
    // movie's: one past an int raises paramErr `refusal` rather than wrap.
    static int movieDimension(std::int64_t value, char const* refusal);

    // The sound media, channel order (empty before the conversion).
    std::vector<std::shared_ptr<MXFMedia>> const& soundMedia() const { return soundMedia_; }
    // Hands the corrections to every media of the output.
    void setMediaInsertTimeAndDurationCorrections();

    // Work on an edit unit that needs nothing but its essence and what was
    // settled before reading began. The reading thread does it as soon as
    // it has read the unit, so that it overlaps the converting thread's
    // writing instead of adding to it, and the conversion of that unit
    // finds the answer in `preparedEssence()`. It must touch nothing of the
    // converter and may answer null; nothing by default.
    using EssencePreparation = std::function<std::shared_ptr<void>(Foundation::Dictionary const&)>;
    virtual EssencePreparation essencePreparation() { return {}; }
    // A stand-in file of the clip (a part whose medium is absent) covers
    // this many frames of the selection; its time is left out by default.
    virtual void standInForPlaceholder(std::uint64_t frames) { (void)frames; }
    // The media of the output, picture, sound and timecode (none before the
    // conversion made them).
    std::vector<std::shared_ptr<MXFMedia>> outputMedia() const;
    std::shared_ptr<MXFMovieStorage> const& outputStorage() const { return storage_; }
    // The timecode the generator gives for a frame of the conversion (from 0,
    // in decode order); null without a generator.
    std::shared_ptr<PaldMXFTimecode> synthesisedTimecodeForFrame(std::uint64_t frame);
    // What the preparation answered for the edit unit being converted; null
    // when there was none (or it failed).
    std::shared_ptr<void> const& preparedEssence() const { return preparedEssence_; }

    // Pictures left out at the start and at the end of every track.
    std::int32_t insertStartFrameCorrection_ = 0;
    std::int64_t durationCorrection_ = 0;
    std::int32_t framesPerEditUnit_ = 1;

private:
    void convertToFileImpl(std::string const& path);
    void createOutputMediaAtLocation(std::string const& path);
    void addOutputMetadata();
    void readEditUnits(bool partialFile, bool wholeClip, FrameRange decode);
    void processUsingSequentialReader(PaldMXF& importer, bool fixup);
    void processUsingRandomReader(PaldMXF& importer, std::uint64_t from, std::uint64_t duration);
    void correctMediaInsertTimeAndDuration(PaldMXFSequentialReader const& reader);
    // Fails -19 when a read that nothing stopped delivered less than it was
    // asked for.
    void checkReadComplete(std::uint64_t delivered, std::uint64_t expected) const;
    // editUnitDidEnd for a unit of the read ahead, with what its
    // preparation answered.
    bool editUnitDidEndPrepared(Foundation::Dictionary const& essence, std::shared_ptr<void> prepared);
    bool processEssenceWithinEditSession(Foundation::Dictionary const& essence);
    bool processEssenceImpl(Foundation::Dictionary const& essence);
    void addReference(char const* type, std::optional<MediaReferenceRecord> record, std::optional<int> index);
    // Removes what a failed conversion wrote: the storage's own file only.
    void discardOutput();
    void releaseOutput();
    // The frame number of the label under the definition, through the
    // timecode media's handler.
    std::uint32_t timecodeFrameNumber(PaldMXFTimecode const& timecode, QuickTime::TimeCodeDef definition);

    Importers importers_;
    std::optional<Foundation::Dictionary> userMetadata_;
    std::shared_ptr<MXFMedia> videoMedia_;
    std::shared_ptr<MXFMovieStorage> storage_;
    std::vector<std::shared_ptr<MXFMedia>> soundMedia_;
    std::shared_ptr<MXFMedia> timecodeMedia_;
    std::uint64_t index64_ = 0;
    std::uint64_t total64_ = 0;
    std::uint64_t duration64_ = 0;
    std::optional<std::string> sourceMediaId_;
    std::optional<std::string> sourceMediaName_;
    FrameRange selection_;
    std::optional<ClipTimecode> clipTimecode_;
    // What the file's timecode numbers are moved by to count the clip's;
    // set at the first sample.
    std::optional<std::int64_t> clipTimecodeShift_;
    // The output frame the edit unit being converted starts at.
    std::uint64_t editUnitFirstFrame_ = 0;
    std::int64_t synthesisedTimecodeStartFrame_ = 0;
    std::optional<Foundation::Exception> exception_;
    std::optional<std::string> xmlDataString_;
    LumoConversionDelegate* delegate_ = nullptr;
    LumoTimecodeGenerator* timecodeGenerator_ = nullptr;
    std::shared_ptr<PaldMXFRandomReader> randomReader_;
    std::uint32_t audioImportBitmap_ = 0xFFFFFFFF;
    std::recursive_mutex mediaReferencesLock_;
    std::vector<LumoMediaReference> mediaReferences_;
    std::atomic<bool> cancelled_{false};

    // Edit units handed to this converter by the read under way, and
    // whether the delegate stopped it.
    std::uint64_t editUnitsRead_ = 0;
    bool stoppedByDelegate_ = false;
    // The picture description, made once: every picture gets a copy.
    std::vector<std::uint8_t> pictureDescription_;
    std::shared_ptr<void> preparedEssence_;
};
