// The user-metadata dictionary: a flat summary of one file's header metadata
// as open-ended values, with a few values derived for display. Clients read
// it by key ("Duration", "PictureDescriptor", "Derived", ...) or through the
// accessors below.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "Foundation/Value.h"
#include "KLV/Identifiers.h"
#include "Model/MetadataRoot.h"
#include "Model/Packages.h"
#include "Model/PictureDescriptors.h"
#include "Model/Preface.h"
#include "Model/SoundDescriptors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The sets of a model whose values the dictionary takes directly: the first
// material and source packages of the content storage, and the first picture
// and sound descriptors below the source package's multiple descriptor (the
// sound descriptor may be missing).
struct PaldMXFUserMetadataSources {
    std::shared_ptr<MaterialPackage const> materialPackage;
    std::shared_ptr<SourcePackage const> sourcePackage;
    std::shared_ptr<PictureDescriptor const> pictureDescriptor;
    std::shared_ptr<SoundDescriptor const> soundDescriptor;
};

// Fails a contract check for each missing set ("model has a ContentStorage",
// "model has a MaterialPackage", "model has a SourcePackage", "model has a
// MultipleDescriptor", "model has a PictureDescriptor").
PaldMXFUserMetadataSources findPaldMXFUserMetadataSources(Preface const& preface);

// The dictionary of a decoded model (the Preface first). The model must have
// the shape of a clip of one of the four essence formats: whatever its
// summary or the walk above misses fails a contract check, and nothing is
// returned. Timecode texts that cannot be made for the edit rate are left out.
Foundation::Dictionary makePaldMXFUserMetadata(MetadataModel const& model);
// The same from a summary and the sets it was made from.
Foundation::Dictionary makePaldMXFUserMetadata(PaldMasterMetadata const& master,
                                               PaldMXFUserMetadataSources const& sources);

// A frame count as "hh:mm:ss:ff" at the edit rate, folded into one day;
// nothing when the rate has no timecode (below 0.5, or drop frame at a rate
// that is not a multiple of 30).
std::optional<std::string> paldTimecodeText(std::int64_t frames, MXFRational editRate, bool dropFrame);

// The recording devices known by their product UID. The lookup ignores
// octet 7 of the UID.
struct PaldProductName {
    MXFUID productUID;
    std::string modelName;
};
std::vector<PaldProductName> const& paldProductNameTable();
std::optional<std::string> lookupPaldProductName(MXFUID const& productUID,
                                                 std::vector<PaldProductName> const& table = paldProductNameTable());

// Reading a user-metadata dictionary. Values are null (or false, or nothing)
// when their key is absent.
namespace PaldMXFUserMetadataAccessors {
using Foundation::Dictionary;
using Foundation::Value;

Value const& duration(Dictionary const& metadata);
Value const& startTimecode(Dictionary const& metadata);
Value const& endTimecode(Dictionary const& metadata);
Value const& origin(Dictionary const& metadata);
Value const& editRate(Dictionary const& metadata);
Value const& editRateNumerator(Dictionary const& metadata);
Value const& editRateDenominator(Dictionary const& metadata);
Value const& essenceFormat(Dictionary const& metadata);
Value const& bitRate(Dictionary const& metadata);
Value const& aspectRatio(Dictionary const& metadata);
Value const& aspectRatioNumerator(Dictionary const& metadata);
Value const& aspectRatioDenominator(Dictionary const& metadata);
Value const& maxGOP(Dictionary const& metadata);
Value const& channelCount(Dictionary const& metadata);
Value const& quantizationBits(Dictionary const& metadata);
Value const& decoderSpecificInfo(Dictionary const& metadata);
Value const& profileAndLevel(Dictionary const& metadata);
Value const& umid(Dictionary const& metadata);
Value const& sourceUmid(Dictionary const& metadata);
// From "ProductIdentification".
Value const& companyName(Dictionary const& metadata);
Value const& productName(Dictionary const& metadata);
Value const& versionString(Dictionary const& metadata);
// From "PictureDescriptor": the stored values; those for display are in "Derived".
Value const& storedWidth(Dictionary const& metadata);
Value const& storedHeight(Dictionary const& metadata);
Value const& displayWidth(Dictionary const& metadata);
Value const& displayHeight(Dictionary const& metadata);
bool dropFrame(Dictionary const& metadata);
bool progressive(Dictionary const& metadata);
bool halfHeight(Dictionary const& metadata);
// "D-10", "DV", "MPEG HD", "GDProxy".
std::optional<std::string> essenceFormatString(Dictionary const& metadata);
// "AudioSamplingRate", else the first channel's AES3 sampling frequency
// when it names one.
Value samplingFrequency(Dictionary const& metadata);
// Long-GOP pictures other than those at the High-1440 level.
bool vbr(Dictionary const& metadata);
// A text as it is; data as lower-case hexadecimal digits.
std::optional<std::string> umidToString(Value const& umid);
std::optional<std::string> umidString(Dictionary const& metadata);
std::optional<std::string> sourceUmidString(Dictionary const& metadata);
} // namespace PaldMXFUserMetadataAccessors
