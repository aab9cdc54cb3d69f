// The complete bytes of one edit unit of the synthesized file, in the order
// its layout reserved them: the system item, the picture element, the sound
// element or elements and the ancillary-data element, rendered from the run
// of edit units that the realtime file reader read. One class per video
// format family (FamilyEditUnitRenderer); this base holds what they share.
#pragma once

#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"
#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/AES3AudioRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HDD10VideoRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/RTMetaDecoder.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/S436MAncillaryDataPacketRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/SystemMetadataGenerator.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class MetadataPreprocessor;

// One edit unit's bytes in a bundle's data of one file.
struct EditUnitSource {
    unsigned char const* data;
    long long size;
};

// One stretch of an edit unit's bytes from one source: bytes the renderer
// makes (the system item, keys, lengths and fill, D-10 sound, DV frames,
// ancillary data), or a range of a separate file that the edit unit carries
// exactly as the file stores it (the stored picture element of HD and D-10,
// the samples of an AES3 sound element).
struct EditUnitPiece {
    enum class Source : std::uint8_t { Made, Video, Audio };
    Source source = Source::Made;
    // The audio file's channel.
    unsigned int channel = 0;
    // Where the piece lies in the edit unit.
    long long unitOffset = 0;
    long long size = 0;
    // Where the range starts in its file; not for made bytes.
    long long fileOffset = 0;
};

// An edit unit as pieces laid end to end, none empty, and the made pieces'
// bytes, each at its offset in the edit unit; the room of the verbatim
// pieces in `made` holds nothing of theirs.
struct EditUnitPlan {
    std::vector<unsigned char> made;
    std::vector<EditUnitPiece> pieces;
};

// What a plan needs of one edit unit's bytes in each separate file: the
// real-time metadata record always; of the video file the whole edit unit
// when the picture is made (DV), else only the stored element's key and
// length (its first StoredPictureHeader octets, fewer when the edit unit is
// shorter); of each audio file the whole edit unit when the sound is made
// (D-10), else nothing. Each source's size is the edit unit's size in its
// file whatever of it is there.
struct EditUnitInputs {
    EditUnitSource rtmeta{nullptr, 0};
    EditUnitSource video{nullptr, 0};
    // One per audio channel.
    std::vector<EditUnitSource> audio;
};

// The most a stored element's key and BER length take.
inline constexpr long long StoredPictureHeader = 16 + 1 + 127;

class EditUnitRenderer {
public:
    virtual ~EditUnitRenderer();

    // The edit unit's size in the file; edit units count from 0 at the
    // file's first. An edit unit at or past the clip's end fails SDKException
    // -1 "edit unit number = n/frames".
    virtual long long getSize(unsigned int editUnit) const;
    // Writes the edit unit to `destination`, which holds getSize octets, from
    // `bundle`, which must cover it (else -1 "edit unit = e/(first,count)"),
    // and returns the octets written. Each element is bounded by the bytes
    // the bundle holds for it and by the room the layout reserved; a stored
    // element that does not fit fails -2000 before it is copied, and an edit
    // unit that renders to any other size than its layout's fails -2000
    // "edit unit size = rendered/reserved". A failure leaves the destination
    // partly written.
    virtual long long render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                             unsigned char* destination) const;
    // The edit unit as render gives it, but as a plan: every byte render
    // copies as a separate file stores it becomes a verbatim piece and is
    // not copied; the rest is rendered into `plan.made`. The same checks and
    // failures as render. Returns the edit unit's size.
    long long plan(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle, EditUnitPlan& plan) const;
    // The same from the inputs a plan needs: the made bytes are rendered at
    // their offsets in `unit`, which holds the edit unit's size, and the
    // pieces replace those of `pieces`. Nothing is written in the room of
    // the verbatim pieces beyond what the elements' fill takes.
    long long plan(unsigned int editUnit, EditUnitInputs const& inputs, unsigned char* unit,
                   std::vector<EditUnitPiece>& pieces) const;
    // True when the picture is made from the whole stored edit unit (DV);
    // else the stored element is a verbatim piece.
    virtual bool picturesMade() const = 0;
    // True when the sound is made from the stored samples (D-10); else
    // every channel's samples are a verbatim piece.
    virtual bool soundMade() const = 0;
    // The clip's audio channels, one sound element or file each.
    unsigned int channels() const { return channels_; }
    // Where the verbatim pieces of the edit unit can lie before the stored
    // picture's length is known, each at its place in the edit unit and
    // file and no longer than its room there or the rest of the edit unit:
    // a plan's verbatim pieces start where these do and are no longer. The
    // edit unit must be in the clip (unchecked).
    void verbatimRoom(unsigned int editUnit, std::vector<EditUnitPiece>& pieces) const;

protected:
    using Source = EditUnitSource;

    // The verbatim pieces of a plan, noted as the elements are rendered into
    // the plan's buffer from `unit` on.
    struct VerbatimPieces {
        unsigned char const* unit;
        std::vector<EditUnitPiece> pieces;

        void add(EditUnitPiece::Source source, unsigned int channel, unsigned char const* at, long long size,
                 long long fileOffset);
    };

    EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> facts, std::shared_ptr<FileStructureDatabase> layout,
                     std::shared_ptr<RealtimeFileReader> reader, KLVKey const& label);

    std::uint32_t frames() const { return frames_; }
    // The layout's size, unchecked.
    long long reservedSize(unsigned int editUnit) const;
    // The shared steps of render, once the edit unit is known to be in the
    // clip and the bundle: system item, picture and sound (by the family),
    // ancillary data, and the size check. With `verbatim`, what is stored
    // as it is in a separate file is noted there instead of copied.
    long long renderChecked(unsigned int editUnit, EditUnitInputs const& inputs, unsigned char* destination,
                            VerbatimPieces* verbatim = nullptr) const;
    // The edit unit's bytes of every file in the bundle.
    EditUnitInputs inputsOf(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle) const;

    // The picture element from the edit unit's video bytes into `room`.
    virtual long long renderPicture(unsigned int editUnit, SMPTE331MTimecodeValue const& ltc, Source video,
                                    unsigned char* destination, long long room, VerbatimPieces* verbatim) const = 0;
    // The sound element or elements, into `room` octets.
    virtual long long renderSound(unsigned int editUnit, EditUnitInputs const& inputs, unsigned char* destination,
                                  long long room, VerbatimPieces* verbatim) const = 0;
    // The room of the picture element.
    virtual long long pictureRoom(unsigned int editUnit) const = 0;

    // One AES3 element per channel (HD and DV).
    long long renderAES3Sound(AES3AudioRenderer const& sound, unsigned int editUnit, EditUnitInputs const& inputs,
                              unsigned char* destination, long long room, VerbatimPieces* verbatim) const;
    // The stored picture element of HD and D-10, copied or noted.
    long long renderStoredPicture(HDD10VideoRenderer const& picture, unsigned int editUnit, Source video,
                                  unsigned char* destination, long long room, VerbatimPieces* verbatim) const;
    // A sound element of `valueLength` octets, filled to 512, must fit
    // `room`: else SDKException -2000 "sound element size = N".
    static void checkSoundRoom(long long valueLength, long long room);


    std::shared_ptr<MetadataPreprocessor> facts_;
    std::shared_ptr<FileStructureDatabase> layout_;
    std::shared_ptr<RealtimeFileReader> reader_;
    std::shared_ptr<SystemMetadataGenerator> systemItem_;
    std::shared_ptr<S436MAncillaryDataPacketRenderer> ancillaryData_;
    std::uint32_t channels_;

private:
    std::uint32_t frames_;
    std::uint32_t gopPrecharge_;
    // KLV metadata too large for the system item is left out; said once.
    mutable std::atomic<bool> klvMetadataLogged_{false};
};

// The edit unit's place in the file must be inside the clip and the bundle;
// `file` and `line` name the renderer that checks.
void checkEditUnit(char const* file, unsigned long line, unsigned int editUnit, std::uint32_t frames);
void checkBundle(char const* file, unsigned long line, unsigned int editUnit, EditUnitExtentBufferBundle const& bundle);

} // namespace ZENTCORE::NS_ClipReader
