// The SDTI-CP compatible system item of a content package (D-10 and DV
// clips): one system metadata pack, up to four metadata sets (package,
// picture, sound, data) and an optional control data set. The parser checks
// and decodes what the generic-container splitter delivers; the coder builds
// the elements again; the system coder writes any system element as KLV.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/KLVHandler.h"
#include "KLV/KLVKey.h"
#include "Stream/StreamHandlers.h"

#include <array>
#include <cstdint>
#include <istream>
#include <utility>
#include <vector>

inline constexpr ErrorId SDTICPSystemMetadataErrorId{"4DA25ACF-9170-4FE8-A590-951BC52F4CB6"};
inline constexpr ErrorId SDTICPControlDataErrorId{"2C6323C8-835B-44F0-A91A-A0756F2A56BD"};
inline constexpr ErrorId InvalidSDTICPSystemElementErrorId{"56276C93-97A5-4494-BE1E-DE8D05DBE192"};
inline constexpr ErrorId SDTICPBlockCountWarningId{"F7E604D5-5942-45B7-834C-820265C45791"};
inline constexpr ErrorId SDTICPExtraMetadataErrorId{"68E90974-5184-4557-BCAC-22817E8EA48E"};

// The items of a system element coded as a local set: tag and value, in
// stream order.
using MXFSystemLocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// A creation or user date/time stamp, passed through as stored.
using SMPTE326MDateTime = std::array<unsigned char, 17>;

// The decoded system metadata pack. Its coded form is 57 octets: bitmap,
// rate, type, then the channel handle before the continuity count, the label
// and the two stamps.
struct MXFSDTICPSystemMetadata {
    // Bit 0 set: a control data set follows in the same system item.
    std::uint8_t bitmap = 0;
    std::uint8_t contentPackageRate = 0;
    std::uint8_t contentPackageType = 0;
    std::uint16_t continuityCount = 0;
    std::uint16_t channelHandle = 0;
    KLVKey label;
    SMPTE326MDateTime creationDateTime{};
    SMPTE326MDateTime userDateTime{};

    friend bool operator==(MXFSDTICPSystemMetadata const&, MXFSDTICPSystemMetadata const&) = default;
};

inline constexpr std::size_t SDTICPSystemMetadataSize = 57;

void internalize(std::istream& in, MXFSDTICPSystemMetadata& pack);
void externalize(std::vector<unsigned char>& out, MXFSDTICPSystemMetadata const& pack, bool clearFirst = false);

// The decoded system item. Metadata items are passed through untouched: the
// tag is the item type, the bytes its value.
class MXFSDTICPSystemHandler {
public:
    virtual ~MXFSDTICPSystemHandler() = default;
    virtual void systemMetadata(MXFSDTICPSystemMetadata const& pack) = 0;
    virtual void packageMetadata(MXFSystemLocalItems const& items) = 0;
    virtual void pictureMetadata(MXFSystemLocalItems const& items) = 0;
    virtual void soundMetadata(MXFSystemLocalItems const& items) = 0;
    virtual void dataMetadata(MXFSystemLocalItems const& items) = 0;
    virtual void controlData(unsigned int tag, std::vector<unsigned char> const& value) = 0;
};

// Checks keys, order and block counts of the system elements, decodes the
// pack and hands everything on. Reports never stop it.
class MXFSDTICPSystemParser : public MXFGCSystemHandler {
public:
    explicit MXFSDTICPSystemParser(MXFSDTICPSystemHandler& handler) : handler_(handler) {}

    bool wantsSystem(KLVKey const& key) override;
    void systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items) override;
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override;
    // There are none in this system item: a contract failure.
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& items) override;
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }

private:
    enum State {
        // Waiting for a system metadata pack.
        WaitingForPack,
        // The last pack announced a control data set that has not come.
        ControlDataAnnounced,
        // The last pack announced none, or an error is being recovered from.
        NoControlData,
    };

    void error(ErrorId const& id, std::string const& text);
    void warning(ErrorId const& id, std::string const& text);

    MXFSDTICPSystemHandler& handler_;
    ErrorHandler* errorHandler_ = nullptr;
    State state_ = WaitingForPack;
    // Package, picture, sound and data metadata seen since the last pack.
    bool seen_[4] = {};
};

// Builds the elements of the system item and passes them to a system handler.
class MXFSDTICPSystemCoder : public MXFSDTICPSystemHandler {
public:
    explicit MXFSDTICPSystemCoder(MXFGCSystemHandler& out) : out_(out) {}

    void systemMetadata(MXFSDTICPSystemMetadata const& pack) override;
    // The block count in the last key octet is the item count modulo 256.
    void packageMetadata(MXFSystemLocalItems const& items) override;
    void pictureMetadata(MXFSystemLocalItems const& items) override;
    void soundMetadata(MXFSystemLocalItems const& items) override;
    void dataMetadata(MXFSystemLocalItems const& items) override;
    void controlData(unsigned int tag, std::vector<unsigned char> const& value) override;

private:
    MXFGCSystemHandler& out_;
};

// Writes any system element as one KLV element with a four-octet BER length.
class MXFGCSystemCoder : public MXFGCSystemHandler {
public:
    explicit MXFGCSystemCoder(KLVHandler& out) : out_(out) {}

    bool wantsSystem(KLVKey const&) override { return true; }
    void systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items) override;
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override;
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& items) override;

private:
    KLVHandler& out_;
};
