// Builds the complete header metadata of one clip from its master metadata.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "FrontEnd/PaldToolkitIdentity.h"
#include "Model/Preface.h"

#include <memory>

// Returns the Preface of a new model for the record's essence format: one
// Identification, the content storage with the material package, the file
// source package and one essence container data set, and below the packages
// the timecode, picture, sound and (DV) data tracks and the source package's
// multiple descriptor with its picture and sound descriptors. Every set is new
// and owned by exactly one parent; the caller holds the tree through the
// Preface alone and may change it. Every date is one reading of the clock.
//
// The record is only read. Failures are contract failures and return nothing:
// "metadata is present", "supported essence format", those of the container
// choice ("valid edit rate", "valid bit rate"), "valid channelCount" (proxy
// needs 8), "valid audioChannels count" (D-10 carries 4 or 8 channels, DV 4,
// MPEG HD 1 to 8, one track each), and those of the picture look-ups ("valid frame layout",
// "valid editRate", "valid combination of editRate and aspectRatio",
// "recognized profileAndLevel"). An unknown (negative) duration leaves
// Component.duration absent rather than writing -1.
std::shared_ptr<Preface> createPaldMetadataModel(std::shared_ptr<PaldMasterMetadata const> const& metadata,
                                                 ToolkitIdentity const& toolkit);

// The same, naming Pald as the toolkit.
std::shared_ptr<Preface> createPaldMetadataModel(std::shared_ptr<PaldMasterMetadata const> const& metadata);
