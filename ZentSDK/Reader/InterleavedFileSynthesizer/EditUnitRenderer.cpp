/*
 * Builds the bytes of one edit unit by writing its system item, picture, sound and ancillary data
 * one after another, each starting where the previous one ended. render and both plan overloads
 * check the edit unit number and then go through renderChecked, so they share layout and failures.
 * The VerbatimPieces pointer selects the mode: null copies the stored bytes, otherwise their
 * positions are noted and plan turns the notes into a gapless list. verbatimRoom predicts those
 * positions from extents alone, so its arithmetic must stay in step with the rendering methods.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitRenderer.h"

#include "Foundation/Exception.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <span>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

// The bytes of `unit` within `data`, which holds the run from `first` on;
// a bundle that does not hold them all is refused rather than read beyond.
EditUnitSource sourceIn(std::span<unsigned char const> data, ByteExtent const& first, ByteExtent const& unit,
                        char const* what, unsigned int editUnit);

} // namespace

// frames is a count, so with 100 frames edit unit 99 passes and 100 is refused.
void checkEditUnit(char const* file, unsigned long line, unsigned int editUnit, std::uint32_t frames)
{
    // The texts of these checks are made only for a refusal: they run for
    // every edit unit a read touches.
    if (editUnit >= frames)
        throw SDKException(file, line, SDKError::Internal, "edit unit number = " + std::to_string(editUnit) + "/" +
                                               std::to_string(frames));
}

void checkBundle(char const* file, unsigned long line, unsigned int editUnit, EditUnitExtentBufferBundle const& bundle)
{
    EditUnitExtent const& run = bundle.editUnitExtent;
    // Testing the start first keeps the subtraction from wrapping, and subtracting avoids an
    // overflow in start + size. A run of 12 from 60 accepts 60 to 71.
    if (editUnit < run.start || editUnit - run.start >= run.size)
        throw SDKException(file, line, SDKError::Internal,
                           "edit unit = " + std::to_string(editUnit) + "/(" + std::to_string(run.start) + "," +
                               std::to_string(run.size) + ")");
}

// The later initializers read facts_, not the parameter facts, which is empty after the move. This
// works because facts_ is declared before the members that use it; members are initialized in
// declaration order, not in the order listed here.
EditUnitRenderer::EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> facts,
                                   std::shared_ptr<FileStructureDatabase> layout,
                                   std::shared_ptr<RealtimeFileReader> reader, KLVKey const& label)
    : facts_(std::move(facts)), layout_(std::move(layout)), reader_(std::move(reader)),
      systemItem_(SystemMetadataGenerator::create(label, facts_->getEditRate())),
      ancillaryData_(S436MAncillaryDataPacketRenderer::create(static_cast<long long>(facts_->getS436MDataSize()))),
      channels_(facts_->getNumberOfAudioChannels()), frames_(facts_->getNumberOfFrames()),
      gopPrecharge_(facts_->getGopPrecharge())
{
}

EditUnitRenderer::~EditUnitRenderer() = default;

long long EditUnitRenderer::reservedSize(unsigned int editUnit) const
{
    return layout_->getExtentFromEditUnit(editUnit).size;
}

EditUnitInputs EditUnitRenderer::inputsOf(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle) const
{
    // The bundle's data begin with the run's first edit unit, so every source is located by its
    // distance from that edit unit's extent in the same file.
    unsigned int const first = bundle.editUnitExtent.start;
    EditUnitInputs inputs;
    inputs.rtmeta = sourceIn(bundle.rtmetaData, reader_->getRtmetaExtent(first), reader_->getRtmetaExtent(editUnit),
                             "rtmeta", editUnit);
    inputs.video = sourceIn(bundle.videoData, reader_->getVideoExtent(first), reader_->getVideoExtent(editUnit),
                            "video", editUnit);
    for (unsigned int c = 0; c < channels_; ++c) {
        // A channel the bundle lacks becomes an empty span, which sourceIn refuses unless the edit
        // unit's extent is empty too. The audio vector therefore ends up with one entry per
        // channel.
        std::span<unsigned char const> const data =
            c < bundle.audioData.size() ? bundle.audioData[c] : std::span<unsigned char const>{};
        inputs.audio.push_back(sourceIn(data, reader_->getAudioExtent(first, c), reader_->getAudioExtent(editUnit, c),
                                        "audio", editUnit));
    }
    return inputs;
}

void EditUnitRenderer::checkSoundRoom(long long valueLength, long long room)
{
    constexpr long long KLVHeader = 20;
    // The fill counts against the room as well. A value of 5760 octets makes 5780 with its header
    // and 6144 once filled, so a room of 6143 is too small.
    if (MXF::getFilledSize(KLVHeader + valueLength, 512, 0) > room)
        throw SDKException(__FILE__, __LINE__, SDKError::Content, "sound element size = " + std::to_string(valueLength));
}

long long EditUnitRenderer::renderAES3Sound(AES3AudioRenderer const& sound, unsigned int editUnit,
                                           EditUnitInputs const& inputs, unsigned char* destination, long long room,
                                           VerbatimPieces* verbatim) const
{
    long long p = 0;
    for (unsigned int c = 0; c < channels_; ++c) {
        // at() throws when the caller of plan supplied fewer audio sources than there are
        // channels.
        Source const audio = inputs.audio.at(c);
        // The sound renderer is given no limit of its own, so each channel is checked against what
        // the earlier ones left before anything is written.
        checkSoundRoom(audio.size, room - p);
        if (verbatim == nullptr) {
            p += sound.renderEditUnit(c, audio.size, audio.data, destination + p);
            continue;
        }
        // The samples start behind the element's header, which remains a made piece. renderAround
        // then writes what surrounds them and returns how far the next channel moves on.
        verbatim->add(EditUnitPiece::Source::Audio, c, destination + p + ElementHeaderSize, audio.size,
                      reader_->getAudioExtent(editUnit, c).start);
        p += sound.renderAround(c, audio.size, destination + p);
    }
    return p;
}

long long EditUnitRenderer::renderStoredPicture(HDD10VideoRenderer const& picture, unsigned int editUnit,
                                                Source video, unsigned char* destination, long long room,
                                                VerbatimPieces* verbatim) const
{
    if (verbatim == nullptr)
        return picture.renderEditUnit(video.data, video.size, destination, room);
    // Two lengths come back: element, through the reference, is the stretch to note as verbatim,
    // and written is how far the edit unit advances. The piece starts at destination itself
    // because the stored picture brings its own key and length.
    long long element = 0;
    long long const written = picture.renderAround(video.data, video.size, destination, room, element);
    verbatim->add(EditUnitPiece::Source::Video, 0, destination, element, reader_->getVideoExtent(editUnit).start);
    return written;
}

void EditUnitRenderer::VerbatimPieces::add(EditUnitPiece::Source source, unsigned int channel,
                                           unsigned char const* at, long long size, long long fileOffset)
{
    // Skipping empty stretches keeps the rule that no piece of a plan is empty. at - unit is an
    // offset only if both point into the same buffer.
    if (size > 0)
        pieces.push_back({source, channel, at - unit, size, fileOffset});
}

long long EditUnitRenderer::getSize(unsigned int editUnit) const
{
    checkEditUnit(__FILE__, __LINE__, editUnit, frames_);
    return reservedSize(editUnit);
}

long long EditUnitRenderer::render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                                   unsigned char* destination) const
{
    checkEditUnit(__FILE__, __LINE__, editUnit, frames_);
    // Has to precede inputsOf, which measures offsets from the bundle's first edit unit.
    checkBundle(__FILE__, __LINE__, editUnit, bundle);
    return renderChecked(editUnit, inputsOf(editUnit, bundle), destination);
}

long long EditUnitRenderer::plan(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                                 EditUnitPlan& plan) const
{
    checkEditUnit(__FILE__, __LINE__, editUnit, frames_);
    checkBundle(__FILE__, __LINE__, editUnit, bundle);
    // The buffer needs its full size before rendering, since elements are written at their final
    // offsets. When a plan is reused, resize keeps old bytes, so the room of verbatim pieces can
    // hold leftovers.
    plan.made.resize(static_cast<std::size_t>(reservedSize(editUnit)));
    // this-> is needed because the parameter plan hides the method of the same name.
    return this->plan(editUnit, inputsOf(editUnit, bundle), plan.made.data(), plan.pieces);
}

long long EditUnitRenderer::plan(unsigned int editUnit, EditUnitInputs const& inputs, unsigned char* unit,
                                 std::vector<EditUnitPiece>& pieces) const
{
    checkEditUnit(__FILE__, __LINE__, editUnit, frames_);
    // The notes go to a local list first, so a render that throws leaves the caller's pieces as
    // they were.
    VerbatimPieces verbatim{unit, {}};
    long long const size = renderChecked(editUnit, inputs, unit, &verbatim);
    // The made bytes fill the gaps between the verbatim pieces, which the
    // elements noted in the edit unit's order.
    pieces.clear();
    // End of the last piece placed; everything from here to the next verbatim piece is made.
    long long at = 0;
    auto const madeUpTo = [&](long long end) {
        if (end > at)
            pieces.push_back({EditUnitPiece::Source::Made, 0, at, end - at, 0});
    };
    // For a size of 1000 with verbatim pieces of 300 at 100 and 200 at 500, the result is made
    // 100, verbatim 300, made 100, verbatim 200, made 300. Pieces out of order would break this,
    // as at only moves forward.
    for (EditUnitPiece const& piece : verbatim.pieces) {
        madeUpTo(piece.unitOffset);
        pieces.push_back(piece);
        at = piece.unitOffset + piece.size;
    }
    madeUpTo(size);
    return size;
}

void EditUnitRenderer::verbatimRoom(unsigned int editUnit, std::vector<EditUnitPiece>& pieces) const
{
    // A plan that succeeds puts the picture element right behind the system
    // item, filled to its whole room, and the sound elements right behind
    // the picture's room, each channel's filled to 512.
    pieces.clear();
    long long const reserved = reservedSize(editUnit);
    auto const add = [&](EditUnitPiece::Source source, unsigned int channel, long long at, ByteExtent const& bytes) {
        // Cuts a piece at the edit unit's end; one that would start at or past the end gets no
        // positive size and is dropped.
        long long const size = std::min(bytes.size, reserved - at);
        if (size > 0)
            pieces.push_back({source, channel, at, size, bytes.start});
    };
    long long const picture = SystemMetadataGenerator::SystemItemSize;
    long long const pictureEnd = picture + pictureRoom(editUnit);
    if (!picturesMade()) {
        ByteExtent const video = reader_->getVideoExtent(editUnit);
        // Without the stored element's length, the whole video edit unit is assumed, limited to
        // the picture's room: 900 stored bytes and a room of 800 give 800.
        add(EditUnitPiece::Source::Video, 0, picture, {video.start, std::min(video.size, pictureEnd - picture)});
    }
    if (soundMade())
        return;
    long long p = pictureEnd;
    for (unsigned int c = 0; c < channels_ && p < reserved; ++c) {
        ByteExtent const audio = reader_->getAudioExtent(editUnit, c);
        add(EditUnitPiece::Source::Audio, c, p + static_cast<long long>(ElementHeaderSize), audio);
        // Advances past header, samples and fill, even when add cut the piece short, to follow the
        // steps renderAES3Sound takes.
        p += MXF::getFilledSize(static_cast<long long>(ElementHeaderSize) + audio.size, 512, 0);
    }
}

long long EditUnitRenderer::renderChecked(unsigned int editUnit, EditUnitInputs const& inputs,
                                          unsigned char* destination, VerbatimPieces* verbatim) const
{
    long long const reserved = reservedSize(editUnit);
    Source const record = inputs.rtmeta;
    // One decoder serves the whole edit unit: timecode and UMID for the system item here, and the
    // ancillary data at the end.
    RTMetaDecoder const decoder(record.data, static_cast<std::size_t>(record.size));
    SMPTE331MTimecodeValue const ltc = decoder.getLtc();

    std::vector<unsigned char> klvMetadata;
    // Metadata is numbered from the first edit unit after the precharge. With a precharge of 2,
    // edit units 0 and 1 get none and edit unit 2 gets entry 0; the test also keeps the unsigned
    // subtraction from wrapping.
    if (editUnit >= gopPrecharge_)
        klvMetadata = facts_->getKlvMetadata(editUnit - gopPrecharge_);
    UMID const umid = decoder.getUmid();
    // The flag is set only when metadata really does not fit, because && stops before the exchange
    // otherwise. The atomic exchange lets a single caller log even when several threads render at
    // once.
    if (!SystemMetadataGenerator::klvMetadataFits(umid.size(), klvMetadata.size()) &&
        !klvMetadataLogged_.exchange(true))
        Foundation::log("KLV metadata of %zu octets does not fit the system item and is left out of the clip's "
                        "edit units",
                        klvMetadata.size());
    // The counter passed on has 16 bits and starts over: edit unit 65535 gives 65535, and 65536
    // gives 0.
    long long p = systemItem_->getData(ltc, static_cast<std::uint16_t>(editUnit & 0xFFFF), umid, klvMetadata,
                                       SystemMetadataGenerator::SystemItemSize, destination);

    long long const room = pictureRoom(editUnit);
    // Compared before the picture is written, so that a room larger than the rest of the edit unit
    // cannot lead to writes past the destination.
    if (p + room > reserved)
        throw SDKException(__FILE__, __LINE__, SDKError::Content,
                           "edit unit size = " + std::to_string(p + room) + "/" + std::to_string(reserved));
    p += renderPicture(editUnit, ltc, inputs.video, destination + p, room, verbatim);
    long long const ancillary = ancillaryData_->elementSize();
    // The ancillary element's size is withheld from the sound. With 10000 reserved, 7000 written
    // and 500 for ancillary data, the sound may use 2500.
    p += renderSound(editUnit, inputs, destination + p, reserved - p - ancillary, verbatim);
    // The sound left room for the ancillary data.
    if (ancillary != 0)
        p += ancillaryData_->renderEditUnit(decoder.getS436MDataItemPointer(static_cast<std::size_t>(ancillary)),
                                            destination + p);
    // Anything else would shift every later byte of the file.
    if (p != reserved)
        throw SDKException(__FILE__, __LINE__, SDKError::Content,
                           "edit unit size = " + std::to_string(p) + "/" + std::to_string(reserved));
    return p;
}

namespace {

EditUnitSource sourceIn(std::span<unsigned char const> data, ByteExtent const& first, ByteExtent const& unit,
                        char const* what, unsigned int editUnit)
{
    // Both extents are positions in the same file. A run starting at 1000 and an edit unit at 1200
    // give an offset of 200 into data.
    long long const offset = unit.start - first.start;
    // The size is compared with what remains behind the offset, not added to it, so huge values
    // cannot overflow the sum. At offset 200, a size of 100 needs at least 300 bytes of data; 299
    // is refused.
    bool const inside = offset >= 0 && unit.size >= 0 && offset <= static_cast<long long>(data.size()) &&
                        unit.size <= static_cast<long long>(data.size()) - offset;
    if (!inside)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal,
                           std::string(what) + " data of edit unit " + std::to_string(editUnit) + " = " +
                               std::to_string(offset) + "+" + std::to_string(unit.size) + "/" +
                               std::to_string(data.size()));
    // A pointer into the caller's data, not a copy, so that memory must outlive the returned
    // source.
    return {data.data() + offset, unit.size};
}

} // namespace

} // namespace ZENTCORE::NS_ClipReader
