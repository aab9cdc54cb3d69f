// The values that must agree across one MXF file while it is read with
// validation on: its essence containers (and from them the primary and sound
// containers), operational pattern, body and index stream identifiers and
// edit rate. The structure, metadata and index validators of one read share
// one cross validator; each hands it the values it meets. Every failed test
// is reported as an error and the read goes on.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Diagnostics/ErrorId.h"
#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"

#include <set>
#include <vector>

// Finding identifiers. The body and index SID ones are also the structure
// validator's; the edit-rate one is also the metadata validator's
// unexpected-value identifier.
inline constexpr ErrorId PaldEditRateErrorId{"8A572713-7461-4E65-9B4E-3FEBC310E8C2"};
inline constexpr ErrorId PaldBodySIDErrorId{"D2B285AC-3D69-4BBF-8EF6-A15BD8744508"};
inline constexpr ErrorId PaldIndexSIDErrorId{"3769057B-FC87-4ADF-AE9E-7E874ABC10A2"};
inline constexpr ErrorId PaldOperationalPatternErrorId{"7F0FBE09-412B-451E-BD27-1475EAFDF6A6"};
inline constexpr ErrorId PaldEssenceContainersErrorId{"B95AAF4F-23C8-4ACC-8BCF-4E38F53F4F36"};

class PaldCrossValidator {
public:
    PaldCrossValidator() = default;
    virtual ~PaldCrossValidator() = default;

    // Not owned; a later call replaces it. Without one the same tests run
    // silently.
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }

    // One batch of essence-container labels (a partition pack's or the
    // Preface's). The first batch that names a primary container (D-10, DV,
    // MPEG HD or proxy) fixes the primary and sound containers and the set
    // every later batch must equal: a D-10 container alone; DV or MPEG HD with
    // AES3 frame-wrapped sound (MPEG HD also with one ANC data container);
    // proxy with custom-wrapped A-law sound. At most one finding per batch.
    virtual void validateEssenceContainers(std::vector<KLVKey> const& labels);
    // The private proxy pattern for proxy files, OP1a (qualifier 09) for all
    // others, judged by the primary container known now.
    virtual void validateOperationalPattern(KLVKey const& label);
    // The first non-zero identifier is remembered; 0 and any other value are
    // findings.
    virtual void validateBodySID(unsigned int const& sid);
    virtual void validateIndexSID(unsigned int const& sid);
    // Remembers an accepted rate in place of the earlier one.
    virtual void validateEditRate(MXFRational const& rate);
    // For proxy files the index rate must go with the remembered edit rate
    // (1/2 with 25/1, 500/1001 with the NTSC rates) and is not remembered;
    // for every other file it is an edit rate like any other.
    virtual void validateIndexEditRate(MXFRational const& rate);
    // All zero until a batch with a primary container was accepted.
    virtual KLVKey const& getPrimaryEssenceKey() const { return primaryEssenceKey_; }
    virtual KLVKey const& getSoundEssenceKey() const { return soundEssenceKey_; }
    // Forgets everything but the error handler.
    virtual void clear();

    // 25/1 and 30000/1001 for every file; MPEG HD also 24000/1001, 50/1 and
    // 60000/1001; proxy also 24000/1001. A rate whose denominator is not
    // positive is never valid.
    bool isValidEditRate(MXFRational const& rate) const;
    bool isValidProxyIndexEditRate(MXFRational const& rate) const;

private:
    void report(ErrorId const& id, char const* text);
    void validateSID(std::uint32_t& remembered, unsigned int sid, ErrorId const& id, char const* text);

    ErrorHandler* errorHandler_ = nullptr;
    std::set<KLVKey> essenceContainers_;
    std::uint32_t bodySID_ = 0;
    std::uint32_t indexSID_ = 0;
    // 0/0 until a rate was accepted.
    MXFRational editRate_{0, 0};
    KLVKey primaryEssenceKey_;
    KLVKey soundEssenceKey_;
};
