// The system item of the disc's low-resolution proxy files: one local set per
// content package with the number of picture frames in the package (tag
// 0x0101, "frameCount") and their timecodes (tag 0x0102, "timecodes", a batch
// of 8-octet entries copied as stored).
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/StreamHandlers.h"

#include <array>
#include <vector>

inline constexpr ErrorId GDProxyMissingItemErrorId{"7A5A35F3-F01E-4F56-9C19-F786BDBEA1F8"};
inline constexpr ErrorId GDProxyRepeatedItemErrorId{"B2039CDC-59AF-4FA0-BEA6-D09212F83141"};
// "invalid ... value" (error) and "inconsistent frameCount and timecodes" (warning).
inline constexpr ErrorId GDProxyInvalidItemErrorId{"A73F8285-782F-4AAB-9276-09F7FE78CB7E"};
inline constexpr ErrorId GDProxyUnrecognizedItemWarningId{"6E9A7ACE-6DB7-4C65-B9EA-B205292B97E1"};
inline constexpr ErrorId GDProxyInvalidElementErrorId{"9B4D184F-E1C6-42F1-914D-D4AAE9ED1196"};

// One frame's timecode: frames, seconds, minutes, hours, then four octets
// that are carried along unread.
using MXFGDProxyTimecode = std::array<unsigned char, 8>;

// The picture bit rate of proxy clips, in bits per second.
unsigned int proxyBitRate();

class MXFGDProxySystemHandler {
public:
    virtual ~MXFGDProxySystemHandler() = default;
    virtual void proxyMetadata(unsigned int frameCount, std::vector<MXFGDProxyTimecode> const& timecodes) = 0;
};

// Encodes the item and passes it on as a local set.
class MXFGDProxySystemCoder : public MXFGDProxySystemHandler {
public:
    explicit MXFGDProxySystemCoder(MXFGCSystemHandler& out) : out_(out) {}

    void proxyMetadata(unsigned int frameCount, std::vector<MXFGDProxyTimecode> const& timecodes) override;

private:
    MXFGCSystemHandler& out_;
};

// Checks and decodes the item. Every set is handed on, with 0 or no
// timecodes for an item that is missing or cannot be decoded.
class MXFGDProxySystemParser : public MXFGCSystemHandler {
public:
    explicit MXFGDProxySystemParser(MXFGDProxySystemHandler& handler) : handler_(handler) {}

    bool wantsSystem(KLVKey const& key) override;
    void systemLocalSet(KLVKey const& key, MXFSystemLocalItems const& items) override;
    // The item has no packs: contract failures.
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override;
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& items) override;
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }

private:
    MXFGDProxySystemHandler& handler_;
    ErrorHandler* errorHandler_ = nullptr;
};
