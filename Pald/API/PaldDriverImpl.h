// The writing driver: pulls a clip's master metadata and then its edit units
// from a source and feeds a writer, so that the writer's stream receives one
// complete OP1a file.
//
// D-10 and DV clips become one header partition (header metadata, a
// constant-size index table segment, the whole body) and an empty footer.
// MPEG HD clips become a header partition with the header metadata only,
// body partitions of about ten seconds that each begin at an I picture and
// carry the index table segment of the body partition before them, a footer
// with the last segment, and a random index pack.
//
// Everything that can be known before the first edit unit is checked before
// the first octet is written, so a clip that cannot be written fails at once
// rather than after a long export: the format, rate and bit rate, the audio
// channel count, the header metadata against its fixed region and the
// largest index table segment against its fixed region. What only an edit
// unit tells (the extra data of its system item) is checked before anything
// of that edit unit is written.
#pragma once

#include "API/PaldAPI.h"

#include <memory>

class PaldDriverImpl : public PaldDriver {
public:
    explicit PaldDriverImpl(std::shared_ptr<PaldSource> source) : source_(std::move(source)) {}

    // Contract failures, before anything is written: "writer is present",
    // "source is present", "master metadata is present", "valid essence
    // format" (also for proxy clips), those of the essence-container choice
    // ("valid edit rate", "valid bit rate"), "valid audio channel count" (the
    // sound element keys hold at most 255 channels), those of the header
    // metadata builder, "header metadata fits its partition" and "index table
    // segment fits its partition". While writing: "essence buffer is
    // present", "extra data fits the system item" and the MPEG-2 picture
    // scan's checks. Exceptions of the source and the writer pass unchanged;
    // what was written stays written.
    //
    // A clip whose master metadata gives no duration (-1), or a duration
    // other than the number of edit units the source delivers, gets its
    // header metadata again in the footer partition with the real duration.
    // Where the output can seek back (the writer's canCompleteHeader), such
    // a header gets the footer's metadata once the clip has ended, in the
    // same region, and is marked closed and complete. Where it cannot, a
    // header written without a duration is marked closed and incomplete,
    // and one with a declared duration open and incomplete, since nothing
    // can correct it should the source deliver another count; the footer
    // then always carries the closing metadata.
    void drive(std::shared_ptr<PaldWriter> writer) override;

private:
    std::shared_ptr<PaldSource> source_;
};

// A driver over `source`, which it keeps; nothing is asked of the source
// before drive.
std::shared_ptr<PaldDriver> createPaldDriver(std::shared_ptr<PaldSource> source);
