/*
 * Fills a requested byte range from the edit units that touch it, a batch at a time. For a batch,
 * readBatch assigns scratch space, gather queues the file ranges, the queued ranges are read file
 * by file, and lay has the renderer plan each unit from the bytes read. Since planning follows
 * reading, gather relies on verbatimRoom for where stored pieces may go, and checkPieces confirms
 * that the plan kept to it. The request's mode and the work buffers are members, so a reader can
 * serve one getData at a time.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DirectBodyReader.h"

#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/SDKCommon/CopyBytes.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

// The bytes of the edit units read together: a longer request is read in
// batches of about this much, so that the inputs read aside (DV frames,
// D-10 sound) stay small whatever the request's size, and a read of up to
// this much reads each separate file once.
constexpr long long BatchBytes = 4 << 20;

} // namespace

std::shared_ptr<DirectBodyReader> DirectBodyReader::create(std::shared_ptr<FileStructureDatabase> layout,
                                                           std::shared_ptr<RealtimeFileReader> reader,
                                                           std::shared_ptr<EditUnitRenderer> renderer)
{
    return std::shared_ptr<DirectBodyReader>(
        new DirectBodyReader(std::move(layout), std::move(reader), std::move(renderer)));
}

// The last three members are taken from renderer_, not from the parameter, which has been moved
// from by then. This relies on renderer_ being declared before them in the class.
DirectBodyReader::DirectBodyReader(std::shared_ptr<FileStructureDatabase> layout,
                                   std::shared_ptr<RealtimeFileReader> reader,
                                   std::shared_ptr<EditUnitRenderer> renderer)
    : layout_(std::move(layout)), reader_(std::move(reader)), renderer_(std::move(renderer)),
      channels_(renderer_->channels()), picturesMade_(renderer_->picturesMade()), soundMade_(renderer_->soundMade())
{
}

long long DirectBodyReader::getData(ByteExtent const& extent, unsigned char* destination,
                                   std::vector<UnreadRange>* unread, bool soundToo, bool madeToo)
{
    // Pictures are stored, not made, whenever the video file has them;
    // stored sound is left only when asked for.
    leaveSound_ = soundToo && !soundMade_;
    leaveMade_ = soundToo && madeToo;
    // When pictures are made and neither sound nor made bytes are to be left, there is nothing to
    // leave, and the request is read in full as if no list had been given.
    unread_ = picturesMade_ && !leaveSound_ && !leaveMade_ ? nullptr : unread;
    if (unread_ == nullptr)
        leaveMade_ = false;
    keptSet_ = leaveMade_ ? 1 : 0;
    EditUnitExtent const touched = layout_->getEditUnitExtentFromExtent(extent);
    long long total = 0;
    for (unsigned int first = touched.start; first < touched.sup();) {
        unsigned int count = 0;
        long long bytes = 0;
        // A batch takes at least one edit unit, so the outer loop advances even if that unit is
        // larger than the limit. The limit is tested before a unit is added and may be overshot by
        // one: units of 3 MiB go two to a batch.
        while (first + count < touched.sup() && (count == 0 || bytes < BatchBytes))
            bytes += ZentExtent::trim(extent, layout_->getExtentFromEditUnit(first + count++)).size;
        total += readBatch({first, count}, extent, destination);
        first += count;
    }
    // getData assigns all four anew at its start, so a request that ended in an exception does not
    // pass its mode on to the next.
    unread_ = nullptr;
    leaveSound_ = false;
    leaveMade_ = false;
    keptSet_ = 0;
    return total;
}

// The channel matters for sound only; any other source goes to the single video list.
std::vector<FileAccess::FileRange>& DirectBodyReader::rangesOf(EditUnitPiece::Source source, unsigned int channel)
{
    if (source == EditUnitPiece::Source::Audio)
        return audioRanges_.at(channel);
    return videoRanges_;
}

long long DirectBodyReader::readBatch(EditUnitExtent const& editUnits, ByteExtent const& extent,
                                      unsigned char* destination)
{
    units_.clear();
    long long scratch = 0;
    for (unsigned int editUnit = editUnits.start; editUnit < editUnits.sup(); ++editUnit) {
        Unit unit;
        unit.editUnit = editUnit;
        unit.bytes = layout_->getExtentFromEditUnit(editUnit);
        unit.part = ZentExtent::trim(extent, unit.bytes);
        // Edit units without a byte in the request are neither checked nor read.
        if (unit.part.size == 0)
            continue;
        // Bytes past a file's end are refused before any is read, as the
        // cached path refuses them.
        reader_->checkEditUnits({editUnit, 1});
        // Only the request's first and last edit units can be cut, and only
        // they take kept plans (one whole is planned in place): a kept plan
        // in use is made the most recent, so that the other cut edit unit,
        // planned in this batch, does not take its place.
        bool const cut = unit.part.size != unit.bytes.size;
        std::array<Kept, 2>& kept = keptFor_[keptSet_];
        for (std::size_t k = 0; cut && k < kept.size(); ++k)
            if (kept[k].valid && kept[k].editUnit == editUnit) {
                unit.kept = static_cast<int>(k);
                kept[k].used = ++uses_;
            }
        // A unit served by a kept plan needs no inputs, so it takes no scratch space and its
        // offsets stay unused.
        if (unit.kept < 0) {
            unit.rtmeta = scratch;
            scratch += reader_->getRtmetaExtent(editUnit).size;
            long long const video = reader_->getVideoExtent(editUnit).size;
            unit.video = scratch;
            if (picturesMade_)
                scratch += video;
            // With stored pictures, only the first bytes of the picture are needed for planning,
            // fewer if the picture itself is shorter.
            unit.header = scratch;
            if (!picturesMade_)
                scratch += std::min(video, StoredPictureHeader);
            // The channels' sound lies back to back from here. gather and lay walk it in the same
            // order, and space is counted even for sound that turns out to be mapped, so the
            // offsets hold either way.
            unit.audio = scratch;
            if (soundMade_)
                for (unsigned int c = 0; c < channels_; ++c)
                    scratch += reader_->getAudioExtent(editUnit, c).size;
        }
        units_.push_back(unit);
    }
    // Sized once for the whole batch before gather takes addresses in it; growing it later could
    // move the bytes away from ranges already queued.
    scratch_.resize(static_cast<std::size_t>(scratch));

    rtmetaRanges_.clear();
    videoRanges_.clear();
    audioRanges_.resize(channels_);
    for (auto& ranges : audioRanges_)
        ranges.clear();
    // Indexed by the unit's position in units_ times channels_, plus the channel: with 8 channels,
    // channel 3 of unit 2 is entry 19. gather and lay derive the position from the unit's address,
    // so they must be given the element of units_ itself, not a copy.
    audioPlaces_.assign(units_.size() * channels_, nullptr);
    for (Unit& unit : units_)
        gather(unit, extent, destination);
    // The batch's reads are all done before the first lay: planning needs the inputs, and made
    // bytes must land on top of what a picture's read put behind its element.
    if (!rtmetaRanges_.empty())
        reader_->readRanges(RtDataType::Rtmeta, 0, rtmetaRanges_);
    for (unsigned int c = 0; c < channels_; ++c)
        if (!audioRanges_[c].empty())
            reader_->readRanges(RtDataType::Audio, c, audioRanges_[c]);
    if (!videoRanges_.empty())
        reader_->readRanges(RtDataType::Video, 0, videoRanges_);

    long long total = 0;
    for (Unit& unit : units_) {
        // Laid in file order, which keeps the entries added to unread_ in the order of their
        // places.
        lay(unit, extent, destination);
        total += unit.part.size;
    }
    return total;
}

// Queues the unit's reads without performing them. Planning inputs go to scratch_, unless a kept
// plan makes them needless; verbatim pieces go to the destination in both cases, since a kept plan
// holds only made bytes.
void DirectBodyReader::gather(Unit& unit, ByteExtent const& extent, unsigned char* destination)
{
    unsigned int const editUnit = unit.editUnit;
    unsigned char* const scratch = scratch_.data();
    bool const planned = unit.kept >= 0;
    if (!planned) {
        ByteExtent const rtmeta = reader_->getRtmetaExtent(editUnit);
        rtmetaRanges_.push_back({rtmeta.start, rtmeta.size, scratch + unit.rtmeta});
        if (picturesMade_) {
            ByteExtent const video = reader_->getVideoExtent(editUnit);
            videoRanges_.push_back({video.start, video.size, scratch + unit.video});
        }
        if (soundMade_) {
            // Sound made from files the reader maps is made from the
            // mappings, without a copy aside.
            std::size_t const places = static_cast<std::size_t>(&unit - units_.data()) * channels_;
            long long at = unit.audio;
            for (unsigned int c = 0; c < channels_; ++c) {
                ByteExtent const audio = reader_->getAudioExtent(editUnit, c);
                unsigned char const* const mapped =
                    reader_->readsFromMappings(RtDataType::Audio) && audio.size != 0 ? reader_->mapped(RtDataType::Audio, c, audio) : nullptr;
                if (mapped != nullptr)
                    audioPlaces_[places + c] = mapped;
                else
                    audioRanges_[c].push_back({audio.start, audio.size, scratch + at});
                at += audio.size;
            }
        }
    }

    // The verbatim pieces' share of the request goes straight to its place;
    // of a stored picture, what lies behind its element in the room is read
    // too and then covered by the made fill.
    renderer_->verbatimRoom(editUnit, room_);
    // The bounds of the request within the unit, in the same terms as the pieces' unitOffset. A
    // unit at 10000 and a request for 500 bytes from 10400 give 400 and 900.
    long long const from = unit.part.start - unit.bytes.start;
    long long const to = from + unit.part.size;
    ByteExtent picture{0, 0};
    for (EditUnitPiece const& piece : room_) {
        // A piece left unread; of a picture, its stored element's key and
        // length are still read below, aside.
        if (leaves(piece.source))
            continue;
        // With those bounds, a piece of 400 bytes at unit offset 300 is clipped to 400 up to 700:
        // 300 bytes are read from 100 bytes into the piece, to the very start of the destination.
        long long const lo = std::max(from, piece.unitOffset);
        long long const hi = std::min(to, piece.unitOffset + piece.size);
        if (hi <= lo)
            continue;
        unsigned char* const at = destination + (unit.bytes.start + lo - extent.start);
        FileAccess::FileRange const range{piece.fileOffset + (lo - piece.unitOffset), hi - lo, at};
        rangesOf(piece.source, piece.channel).push_back(range);
        if (piece.source == EditUnitPiece::Source::Video) {
            // Remembered so that header bytes this range already covers are not read a second
            // time.
            picture = {range.offset, range.size};
            unit.headerPlace = at;
        }
    }
    // A kept plan needs no header, and where pictures are made the whole stored picture has been
    // queued above.
    if (planned || picturesMade_)
        return;
    // The stored element's key and length: what the picture's range above
    // does not read is read beside it.
    ByteExtent const video = reader_->getVideoExtent(editUnit);
    ByteExtent const header{video.start, std::min(video.size, StoredPictureHeader)};
    ByteExtent const inPlace = ZentExtent::trim(header, picture);
    unit.headerInPlace = inPlace;
    // headerPlace pointed at the first picture byte in the destination; it now points at the first
    // header byte there.
    if (inPlace.size != 0)
        unit.headerPlace += inPlace.start - picture.start;
    unsigned char* const bytes = scratch + unit.header;
    if (inPlace.size == 0) {
        if (header.size != 0)
            videoRanges_.push_back({header.start, header.size, bytes});
        return;
    }
    // Were the header 20 bytes from 5000 and the picture's range to start at 5008, the 8 bytes
    // before it would be read aside here. Were that range to end at 5012 instead, the 8 bytes
    // behind it would be read below, to bytes + 12.
    if (header.start < inPlace.start)
        videoRanges_.push_back({header.start, inPlace.start - header.start, bytes});
    if (inPlace.sup() < header.sup())
        videoRanges_.push_back({inPlace.sup(), header.sup() - inPlace.sup(), bytes + (inPlace.sup() - header.start)});
}

// Runs after the batch's reads. The verbatim bytes are in place by now, so what remains is to
// obtain the plan, kept or new, put its made bytes into the destination and list what was left
// unread.
void DirectBodyReader::lay(Unit& unit, ByteExtent const& extent, unsigned char* destination)
{
    unsigned int const editUnit = unit.editUnit;
    long long const from = unit.part.start - unit.bytes.start;
    long long const to = from + unit.part.size;
    unsigned char* const unitStart = destination + (unit.bytes.start - extent.start);
    auto const copyMade = [&](EditUnitPlan const& plan) {
        // Piece by piece, because the plan's buffer is meaningful only where made pieces lie;
        // copying the unit as a block would overwrite the stored bytes already read. Both sides
        // are addressed by unit offset.
        for (EditUnitPiece const& piece : plan.pieces) {
            if (piece.source != EditUnitPiece::Source::Made)
                continue;
            long long const lo = std::max(from, piece.unitOffset);
            long long const hi = std::min(to, piece.unitOffset + piece.size);
            if (hi > lo)
                copyBytes(unitStart + lo, plan.made.data() + lo, static_cast<std::size_t>(hi - lo));
        }
    };
    if (unit.kept >= 0) {
        EditUnitPlan const& plan = keptFor_[keptSet_][static_cast<std::size_t>(unit.kept)].plan;
        // The made bytes are handed over as pointers into the kept plan instead of being copied,
        // so the plan must stay unchanged until the caller has taken them.
        if (leaveMade_) {
            leaveUnread(unit, extent, plan.pieces, plan.made.data());
            return;
        }
        copyMade(plan);
        leaveUnread(unit, extent, plan.pieces);
        return;
    }

    unsigned char* const scratch = scratch_.data();
    // Joins the header bytes that went to the destination with those read aside, so that the
    // renderer finds the header in one run. It has to happen before planning, which reads it.
    if (unit.headerInPlace.size != 0)
        copyBytes(scratch + unit.header + (unit.headerInPlace.start - reader_->getVideoExtent(editUnit).start),
                  unit.headerPlace, static_cast<std::size_t>(unit.headerInPlace.size));
    EditUnitInputs inputs;
    inputs.rtmeta = {scratch + unit.rtmeta, reader_->getRtmetaExtent(editUnit).size};
    // The size is that of the whole stored picture in both cases. When pictures are not made, only
    // the header's bytes lie behind the pointer, and a renderer must not read beyond them.
    inputs.video = {scratch + (picturesMade_ ? unit.video : unit.header), reader_->getVideoExtent(editUnit).size};
    long long at = unit.audio;
    std::size_t const places = static_cast<std::size_t>(&unit - units_.data()) * channels_;
    for (unsigned int c = 0; c < channels_; ++c) {
        long long const size = reader_->getAudioExtent(editUnit, c).size;
        unsigned char const* const mapped = audioPlaces_[places + c];
        // Sound that is stored as laid out is described by its size alone, with a null pointer.
        inputs.audio.push_back({soundMade_ ? (mapped != nullptr ? mapped : scratch + at) : nullptr, size});
        if (soundMade_)
            at += size;
    }

    // Fetched again because gather has since run for the batch's other units and left the room of
    // the last one; checkPieces compares against this unit's.
    renderer_->verbatimRoom(editUnit, room_);
    if (unit.part.size == unit.bytes.size) {
        // Whole: the made bytes go straight to their place, over what the
        // picture's read put behind its element.
        renderer_->plan(editUnit, inputs, unitStart, pieces_);
        checkPieces(editUnit, pieces_);
        leaveUnread(unit, extent, pieces_);
        return;
    }
    // Cut: planned aside and kept, the least recently used plan replaced.
    Kept& slot = *std::min_element(keptFor_[keptSet_].begin(), keptFor_[keptSet_].end(),
                                   [](Kept const& a, Kept const& b) { return a.used < b.used; });
    // Marked invalid while it is rewritten, so that an exception from plan or checkPieces does not
    // leave a half-made plan for a later request to find.
    slot.valid = false;
    slot.used = ++uses_;
    // Holds the whole unit, not just the requested part, so a later request can take a different
    // part of it from the same plan.
    slot.plan.made.resize(static_cast<std::size_t>(unit.bytes.size));
    renderer_->plan(editUnit, inputs, slot.plan.made.data(), slot.plan.pieces);
    checkPieces(editUnit, slot.plan.pieces);
    slot.editUnit = editUnit;
    slot.valid = true;
    if (leaveMade_) {
        leaveUnread(unit, extent, slot.plan.pieces, slot.plan.made.data());
        return;
    }
    copyMade(slot.plan);
    leaveUnread(unit, extent, slot.plan.pieces);
}

bool DirectBodyReader::leaves(EditUnitPiece::Source source) const
{
    // Pictures are left whenever there is a list to put them in, sound only if asked for as well.
    // Made pieces are not decided here but by the made argument of leaveUnread.
    return unread_ != nullptr && (source == EditUnitPiece::Source::Video ||
                                  (leaveSound_ && source == EditUnitPiece::Source::Audio));
}

void DirectBodyReader::leaveUnread(Unit const& unit, ByteExtent const& extent, std::vector<EditUnitPiece> const& pieces,
                                   unsigned char const* made)
{
    if (unread_ == nullptr)
        return;
    long long const from = unit.part.start - unit.bytes.start;
    long long const to = from + unit.part.size;
    for (EditUnitPiece const& piece : pieces) {
        bool const isMade = piece.source == EditUnitPiece::Source::Made;
        // Without made, the made pieces are already in the destination and are passed over. Units
        // covered whole come this way even under leaveMade_, as they were rendered in place.
        if (isMade ? made == nullptr : !leaves(piece.source))
            continue;
        long long const lo = std::max(from, piece.unitOffset);
        long long const hi = std::min(to, piece.unitOffset + piece.size);
        if (hi <= lo)
            continue;
        long long const at = unit.bytes.start + lo - extent.start;
        // The file fields are only fillers here; the non-null pointer is what marks the entry as
        // made bytes.
        if (isMade)
            unread_->push_back({RtDataType::Video, 0, 0, hi - lo, at, made + lo});
        else
            unread_->push_back({piece.source == EditUnitPiece::Source::Video ? RtDataType::Video : RtDataType::Audio,
                                piece.channel, piece.fileOffset + (lo - piece.unitOffset), hi - lo, at});
    }
}

void DirectBodyReader::checkPieces(unsigned int editUnit, std::vector<EditUnitPiece> const& pieces) const
{
    for (EditUnitPiece const& piece : pieces) {
        if (piece.source == EditUnitPiece::Source::Made)
            continue;
        // A piece must start exactly where its room does, in the unit and in the file, because the
        // bytes were read on that basis. It may be shorter: the surplus read behind it is covered
        // by made bytes.
        bool const inRoom = std::any_of(room_.begin(), room_.end(), [&](EditUnitPiece const& room) {
            return room.source == piece.source && room.channel == piece.channel &&
                   room.unitOffset == piece.unitOffset && room.fileOffset == piece.fileOffset &&
                   piece.size <= room.size;
        });
        if (!inRoom)
            throw SDKException(__FILE__, __LINE__, SDKError::Internal,
                               "verbatim piece of edit unit " + std::to_string(editUnit) + " at " +
                                   std::to_string(piece.unitOffset) + " outside its room");
    }
}

} // namespace ZENTCORE::NS_ClipReader
