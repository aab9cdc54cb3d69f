// Header metadata between KLV and primed sets: the local-set parser that
// resolves local tags through a primer, the parser of a whole region (primer
// pack, then sets) and the coder that writes a region back as KLV.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/DullKLVHandler.h"
#include "Stream/StreamHandlers.h"

#include <map>
#include <utility>
#include <vector>

inline constexpr ErrorId TagMissingInPrimerErrorId{"EC6C0698-4574-4D81-92CD-BD00A987614B"};
inline constexpr ErrorId RepeatedPropertyErrorId{"9567B072-0FEF-4C2E-8071-97945DB24E07"};
inline constexpr ErrorId NonStandardLengthFormErrorId{"3C1FE4F5-B067-41A1-8A5D-A131E5EDC0B2"};
inline constexpr ErrorId InvalidPrimerErrorId{"070F4B68-718B-40A2-8A9C-0C425576BBF6"};
inline constexpr ErrorId NonStandardPrimerKeyErrorId{"BDA2CED1-65D9-4461-B793-8D8F4E4A7275"};
inline constexpr ErrorId NonStandardPrimerTagErrorId{"AC59DD01-41B6-4C34-BDC7-84D8195B819B"};
inline constexpr ErrorId InconsistentPrimerKeyErrorId{"87E5C576-8D9A-46FE-99C4-864E1B24EADA"};
inline constexpr ErrorId InconsistentPrimerTagErrorId{"9BD0EF25-F5DF-4246-8A34-27FE4EBFA9E3"};

using MXFPrimer = std::vector<std::pair<unsigned short, KLVKey>>;

// Collects one local set at a time (two-octet tags and lengths), replacing
// each tag by its label through primerMap(), and hands it on complete.
class MXFPrimedSetParser : public DullKLVHandler {
public:
    void start(bool accurateLengths) override;
    void end() override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                       KLVLengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void value(unsigned char const* bytes, unsigned long long count) override;
    virtual void setErrorHandler(ErrorHandler& errorHandler) { errorHandler_ = &errorHandler; }

    virtual std::map<unsigned short, KLVKey> const& primerMap() = 0;
    virtual bool wantsSet(KLVKey const& key) = 0;
    virtual void primedSet(MXFPrimedSet const& set) = 0;

protected:
    enum State { NotStarted, WaitingForPrimer, ReadingPrimer, BetweenSets, InSet };

    // What the derived class starts in after the base's checks.
    virtual State startingState() { return BetweenSets; }
    void warning(ErrorId const& id, std::string const& text);
    void error(ErrorId const& id, std::string const& text);
    // Whether reports go anywhere: checks that only report are skipped without.
    bool reporting() const { return errorHandler_ != nullptr; }

    State state_ = NotStarted;

private:
    ErrorHandler* errorHandler_ = nullptr;
    MXFPrimedSet set_;
    std::vector<unsigned char>* property_ = nullptr;
    bool wanted_ = false;
};

// One header-metadata region: the primer pack, checked against the static
// primer, then the sets resolved through it.
class MXFMetadataParser : public MXFPrimedSetParser {
public:
    explicit MXFMetadataParser(MXFMetadataHandler& handler) : handler_(handler) {}

    void start(bool accurateLengths) override;
    void end() override;
    void lengthForm(unsigned char form) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    void value(unsigned char const* bytes, unsigned long long count) override;

    std::map<unsigned short, KLVKey> const& primerMap() override { return primerMap_; }
    bool wantsSet(KLVKey const& key) override { return handler_.wantsSet(key); }
    void primedSet(MXFPrimedSet const& set) override { handler_.primedSet(set); }

protected:
    State startingState() override { return WaitingForPrimer; }

private:
    // Fills the primer map, reporting entries that disagree with the static
    // primer or with each other.
    void checkPrimer(MXFPrimer const& entries);

    std::vector<unsigned char> primerBuffer_;
    std::map<unsigned short, KLVKey> primerMap_;
    MXFMetadataHandler& handler_;
};

// Writes a primer pack and local sets (two-octet tags and lengths) as KLV.
class MXFMetadataCoder : public MXFMetadataHandler {
public:
    explicit MXFMetadataCoder(KLVHandler& out) : out_(out) {}

    void startMetadata() override;
    void endMetadata() override;
    void primer(MXFPrimer const& entries) override;
    bool wantsSet(KLVKey const&) override { return true; }
    void primedSet(MXFPrimedSet const& set) override;

private:
    int state_ = 0;
    KLVHandler& out_;
    std::map<KLVKey, unsigned short> tags_;
};

// The text of a tag in reports: 0x3C0A gives 3C.0A.
std::string tagText(unsigned short tag);
