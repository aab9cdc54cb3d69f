// Holds the header metadata of a file that is read with validation on against
// the house profile of disc clips. It stands between the metadata parser and
// the caller's handler: every event goes on unchanged, and each finished model
// is walked from the Preface down to the sound descriptors before it goes on.
// Deviations are reported to the error handler; nothing is repaired, and the
// caller receives the model whatever was found.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "FrontEnd/PaldCrossValidator.h"
#include "FrontEnd/PaldMetadataHandler.h"
#include "KLV/Identifiers.h"
#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/MetadataRoot.h"
#include "Model/Packages.h"
#include "Model/PictureDescriptors.h"

#include <cstdint>
#include <memory>
#include <vector>

class PaldMetadataValidator : public PaldMetadataHandler {
public:
    // Both are referenced, not owned, and must outlive the validator.
    PaldMetadataValidator(PaldMetadataHandler& handler, PaldCrossValidator& crossValidator);

    void startMetadata() override;
    void endMetadata() override;
    // Walks the model, then hands it on. An exception out of the walk (one
    // the error handler throws) leaves at once and the model does not go on.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& models) override;
    // Handed on unchecked.
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;
    // Not owned; takes effect at the next model. The wrapped handler does not get it.
    virtual void setErrorHandler(ErrorHandler& errorHandler);

    // The walk. The first object must be the Preface; only the sets reached
    // from it through the properties the profile names are examined: the
    // first material package, the first file source package and its multiple
    // descriptor with the first picture and the sound descriptors. The cross
    // validator gets the Preface's essence containers and operational
    // pattern, the first essence container data's stream identifiers and the
    // file package's edit rate, and tells the essence kind. A null error
    // handler silences the walk's findings, not the cross validator's.
    static void validate(std::vector<std::shared_ptr<MetadataRoot>> const& models, PaldCrossValidator& crossValidator,
                         ErrorHandler* errorHandler);

    // Packages, tracks and components. Every pointer must be set ("is not
    // null"); an absent part of a model is a finding of the caller.

    // The tracks of one package by position: 0 timecode, 1 picture, then
    // `soundTrackCount` sound tracks, then data. Tracks beyond `trackCount`
    // are not examined. Every source clip must reference `sourcePackageID`,
    // and the track of that package with its own track's ID, unless it is the
    // null UMID, which source clips reference with track 0.
    static void validatePackage(std::shared_ptr<GenericPackage const> const& package, std::uint32_t trackCount,
                                std::uint32_t soundTrackCount, UMID sourcePackageID, MXFRational editRate,
                                std::int64_t origin, std::int64_t duration, ErrorHandler* errorHandler);
    // One track and its sequence of exactly one component, of the given data
    // definition; the timecode definition asks for a timecode component.
    static void validateEssenceTrack(std::shared_ptr<TimelineTrack const> const& track, KLVKey const& dataDefinition,
                                     MXFRational const& editRate, std::int64_t const& origin,
                                     std::int64_t const& duration, UMID const& sourcePackageID,
                                     ErrorHandler* errorHandler);
    // Its rounded timecode base must be the edit rate rounded to a whole number.
    static void validateTimecodeComponent(std::shared_ptr<TimecodeComponent const> const& timecodeComponent,
                                          KLVKey const& dataDefinition, MXFRational const& editRate,
                                          std::int64_t const& duration, ErrorHandler* errorHandler);
    static void validateSourceClip(std::shared_ptr<SourceClip const> const& sourceClip, KLVKey const& dataDefinition,
                                   std::uint32_t const& trackID, std::int64_t const& duration,
                                   UMID const& sourcePackageID, ErrorHandler* errorHandler);
    static void validateComponent(std::shared_ptr<Component const> const& component, KLVKey const& dataDefinition,
                                  std::int64_t const& duration, ErrorHandler* errorHandler);
    // Reads the clip's edit rate and origin from the track (stored whatever
    // they are) and its duration from the track's segment (left as it was
    // when the segment or its duration is absent). The edit rate must be 25/1
    // or 30000/1001; 24000/1001 too with `acceptFilmRate`, and 50/1 and
    // 60000/1001 too with `acceptDoubleRates`.
    static void findTimelineParameters(std::shared_ptr<TimelineTrack const> const& track, bool acceptFilmRate,
                                       bool acceptDoubleRates, MXFRational& editRate, std::int64_t& origin,
                                       std::int64_t& duration, ErrorHandler* errorHandler);

    // Descriptors. Each holds the descriptor's sample rate to the edit rate
    // and its essence container to the expected label first. Every pointer
    // must be set ("is not null").

    static void validateFileDescriptor(std::shared_ptr<FileDescriptor const> const& descriptor,
                                       MXFRational const& editRate, KLVKey const& essenceContainer,
                                       ErrorHandler* errorHandler);
    // The optional picture properties the profile expects must be present;
    // for the proxy container only the picture coding. Apart from the proxy,
    // the descriptor must be a CDCI one.
    static void validateCDCIDescriptor(std::shared_ptr<PictureDescriptor const> const& picture,
                                       MXFRational const& editRate, KLVKey const& essenceContainer,
                                       ErrorHandler* errorHandler);
    // The CDCI tests, then an MPEG video descriptor with its coding properties.
    static void validateMPEGDescriptor(std::shared_ptr<PictureDescriptor const> const& picture,
                                       MXFRational const& editRate, KLVKey const& essenceContainer,
                                       ErrorHandler* errorHandler);
    // Proxy sound: 8000/1, 2 channels of 8 bits.
    static void validateALawSoundDescriptor(std::shared_ptr<SoundDescriptor const> const& sound,
                                            MXFRational const& editRate, KLVKey const& essenceContainer,
                                            ErrorHandler* errorHandler);
    // D-10 sound: 48000/1 with a reference level, 4 channels of 24 bits or 8 of 16.
    static void validateD10SoundDescriptor(std::shared_ptr<SoundDescriptor const> const& sound,
                                           MXFRational const& editRate, KLVKey const& essenceContainer,
                                           ErrorHandler* errorHandler);
    // One AES3 channel: 48000/1 with a reference level, 1 channel of the
    // expected bits, channel-status mode and fixed channel-status data.
    static void validateAES3Descriptor(std::shared_ptr<AES3AudioDescriptor const> const& sound,
                                       MXFRational const& editRate, KLVKey const& essenceContainer,
                                       unsigned int const& quantizationBits, ErrorHandler* errorHandler);

private:
    PaldMetadataHandler& handler_;
    PaldCrossValidator& crossValidator_;
    ErrorHandler* errorHandler_ = nullptr;
};
