// The edit units of a synthesized clip file read straight into the caller's
// buffer, past the body cache: each edit unit as its plan lays it out, the
// verbatim pieces (stored pictures, AES3 samples) read from the separate
// files into their place with the ranges of each file gathered into one
// positioned vector read per request where they lie together, and only the
// made bytes rendered (in place for an edit unit the request covers whole).
// A plan needs few bytes: the real-time metadata record, the stored
// picture's key and length, and what the made elements are made from (a DV
// frame, D-10 sound); the plans of the edit units a request cuts are kept
// for the next read that lands in them.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitRenderer.h"
#include "ZentSDK/Reader/RealtimeFileReader/DiscAccessBuffer.h"
#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class RealtimeFileReader;

// A verbatim piece's share of a request left for the caller to take from
// its separate file: `size` bytes of it at `fileOffset`, whose place is `at`
// bytes into the request. Or, with `made`, made bytes the caller takes from
// there (valid until the reader's next getData).
struct UnreadRange {
    RtDataType type = RtDataType::Video;
    // The audio file's channel.
    unsigned int channel = 0;
    long long fileOffset = 0;
    long long size = 0;
    long long at = 0;
    unsigned char const* made = nullptr;
};

class DirectBodyReader {
public:
    static std::shared_ptr<DirectBodyReader> create(std::shared_ptr<FileStructureDatabase> layout,
                                                    std::shared_ptr<RealtimeFileReader> reader,
                                                    std::shared_ptr<EditUnitRenderer> renderer);

    // Writes the edit units' bytes of `extent` to `destination` +
    // (their offset - extent.start) and returns their number; other bytes of
    // the extent (partition packs and index segments) are neither written
    // nor counted. The edit units' bytes of every file must lie inside it
    // as it was opened, and every range must read whole: else SDKException
    // -1300 "read data error"; the renderers' failures (-2000 for a stored
    // element too long for its room or an edit unit of another size than
    // its layout's) propagate. A failure leaves the destination partly
    // written.
    // With `unread`, the stored pictures' bytes are not read (with
    // `soundToo`, nor the sound samples a clip stores as they are laid out,
    // AES3): their places in the destination are left as they were, and
    // their ranges of the separate files appended to `unread` in the order
    // of their places (the edit units' other bytes, made or read, are
    // written as without). With `madeToo` as well, the made bytes of an edit
    // unit the request cuts are not copied from the plan kept for it: their
    // ranges go to `unread` too, pointing into the plan.
    long long getData(ByteExtent const& extent, unsigned char* destination,
                      std::vector<UnreadRange>* unread = nullptr, bool soundToo = false, bool madeToo = false);

private:
    DirectBodyReader(std::shared_ptr<FileStructureDatabase> layout, std::shared_ptr<RealtimeFileReader> reader,
                     std::shared_ptr<EditUnitRenderer> renderer);

    // One edit unit of a batch: where it lies in the file and the request,
    // and where its inputs were read.
    struct Unit {
        unsigned int editUnit = 0;
        ByteExtent bytes{0, 0};
        ByteExtent part{0, 0};
        // The kept plan that serves it, or -1.
        int kept = -1;
        // Offsets in scratch_ of the inputs; the stored picture's header.
        long long rtmeta = 0;
        long long video = 0;
        long long audio = 0;
        long long header = 0;
        // The part of the header that the read put into the destination.
        ByteExtent headerInPlace{0, 0};
        unsigned char* headerPlace = nullptr;
    };
    // A plan of an edit unit a request cut.
    struct Kept {
        unsigned int editUnit = 0;
        bool valid = false;
        std::uint64_t used = 0;
        EditUnitPlan plan;
    };

    long long readBatch(EditUnitExtent const& editUnits, ByteExtent const& extent, unsigned char* destination);
    void gather(Unit& unit, ByteExtent const& extent, unsigned char* destination);
    void lay(Unit& unit, ByteExtent const& extent, unsigned char* destination);
    // True for the pieces of `source` this getData leaves unread.
    bool leaves(EditUnitPiece::Source source) const;
    // The unit's unread pieces' share of the request, to unread_.
    // With `made`, the kept plan's made pieces too, in the order of their
    // places.
    void leaveUnread(Unit const& unit, ByteExtent const& extent, std::vector<EditUnitPiece> const& pieces,
                     unsigned char const* made = nullptr);
    // The plan's verbatim pieces must be those its reads were laid for.
    void checkPieces(unsigned int editUnit, std::vector<EditUnitPiece> const& pieces) const;
    std::vector<FileAccess::FileRange>& rangesOf(EditUnitPiece::Source source, unsigned int channel);

    std::shared_ptr<FileStructureDatabase> layout_;
    std::shared_ptr<RealtimeFileReader> reader_;
    std::shared_ptr<EditUnitRenderer> renderer_;
    unsigned int channels_;
    bool picturesMade_;
    bool soundMade_;
    // Reused from request to request.
    std::vector<Unit> units_;
    std::vector<unsigned char> scratch_;
    std::vector<FileAccess::FileRange> rtmetaRanges_;
    std::vector<FileAccess::FileRange> videoRanges_;
    std::vector<std::vector<FileAccess::FileRange>> audioRanges_;
    // Per unit and channel, the sound input seen in a mapping, or nullptr
    // where it was read into scratch_.
    std::vector<unsigned char const*> audioPlaces_;
    std::vector<EditUnitPiece> room_;
    std::vector<EditUnitPiece> pieces_;
    // The plans kept for reads, and apart from them those whose made bytes
    // a caller was left to take (a read between must not change them).
    std::array<std::array<Kept, 2>, 2> keptFor_;
    std::size_t keptSet_ = 0;
    // Set during a getData that leaves the pictures (and the stored sound
    // with leaveSound_) unread.
    std::vector<UnreadRange>* unread_ = nullptr;
    bool leaveSound_ = false;
    bool leaveMade_ = false;
    std::uint64_t uses_ = 0;
};

} // namespace ZENTCORE::NS_ClipReader
