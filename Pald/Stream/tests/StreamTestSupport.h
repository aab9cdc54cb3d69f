// Small MXF streams written through the verified KLV writer, and handlers that
// log the structure and region events of a read into one list, in order.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVConstants.h"
#include "KLV/KLVEmitters.h"
#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "Stream/PartitionKeys.h"
#include "Stream/StreamHandlers.h"
#include "TestSupport/KLVLengthVerifier.h"

#include <string>
#include <vector>

// Keys of the test streams' items.
inline constexpr KLVKey EssenceKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01);

// A short name for the keys the tests use, the dotted text for any other.
inline std::string keyName(KLVKey const& key)
{
    if (key == FillItemKey)
        return "fill";
    if (key == PrimerPackKey)
        return "primer";
    if (key == PrefaceKey)
        return "preface";
    if (key == IndexTableSegmentKey)
        return "segment";
    if (key == EssenceKey)
        return "essence";
    if (key == RandomIndexPackKey)
        return "rip";
    if (isPartitionPackKey(key))
        return isHeaderPartitionKey(key) ? "header" : isBodyPartitionKey(key) ? "body" : "footer";
    return toString(key);
}

// Structure events as lines: "startPartition(header, this 0, pack 108)",
// "randomIndex(1@0 0@324)".
class StructureLog : public MXFStructureHandler {
public:
    explicit StructureLog(std::vector<std::string>& log) : log_(log) {}

    void startStream() override { log_.push_back("startStream"); }
    void endStream() override { log_.push_back("endStream"); }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override
    {
        log_.push_back("startPartition(" + keyName(key) + ", this " + std::to_string(value.thisPartition) + ", pack " +
                       std::to_string(packSize) + ")");
    }
    void endPartition(KLVKey const& key) override { log_.push_back("endPartition(" + keyName(key) + ")"); }
    void randomIndex(MXFRandomIndex const& rip) override
    {
        std::string line = "randomIndex(";
        for (auto const& entry : rip)
            line += (line.back() == '(' ? "" : " ") + std::to_string(entry.bodySID) + "@" +
                    std::to_string(entry.byteOffset);
        log_.push_back(line + ")");
    }

private:
    std::vector<std::string>& log_;
};

// The KLV events of one region's handler, each line led by the handler's
// name: start and end, and the start of every top-level element with the
// position the handler sees then (its first value octet). Values are taken
// and not logged.
class RegionLog : public DullKLVHandler {
public:
    RegionLog(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    void setLocator(Locator& locator) override { locator_ = &locator; }
    void start(bool) override { note("start"); }
    void end() override { note("end"); }
    bool startIndividualItem(KLVKey const& key, unsigned long long) override { return note("item", key); }
    bool startLabel(KLVKey const& key) override { return note("label", key); }
    bool startUniversalSet(KLVKey const& key, unsigned long long) override { return note("universal set", key); }
    bool startLocalSet(KLVKey const& key, unsigned long long, KLVTagType, KLVLengthType) override
    {
        return note("set", key);
    }
    bool startLocalItem(unsigned int, unsigned long long) override { return true; }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override { return note("pack", key); }
    bool startVariableLengthPack(KLVKey const& key, unsigned long long, KLVLengthType) override
    {
        return note("variable pack", key);
    }
    bool startVariableLengthItem(unsigned long long) override { return true; }
    bool startWrapper(KLVKey const& key, unsigned long long, bool) override { return note("wrapper", key); }

private:
    bool note(std::string const& what, KLVKey const& key)
    {
        return note(what + "(" + keyName(key) + ")");
    }
    bool note(std::string const& what)
    {
        std::string line = name_ + " " + what;
        if (locator_ != nullptr)
            line += "@" + std::to_string(static_cast<long long>(static_cast<std::streamoff>(locator_->getPosition())));
        log_.push_back(line);
        return true;
    }

    std::string name_;
    std::vector<std::string>& log_;
    Locator* locator_ = nullptr;
};

// Findings as lines in the same log: "warning(B06C100D-..., later version - 1.3 (implemented 1.2))".
class FindingLog : public ErrorHandler {
public:
    explicit FindingLog(std::vector<std::string>& log) : log_(log) {}

    void warning(ErrorId const& id, std::string const& text) override { add("warning", id, text); }
    void error(ErrorId const& id, std::string const& text) override { add("error", id, text); }
    void fatalError(ErrorId const& id, std::string const& text) override { add("fatalError", id, text); }

private:
    void add(char const* level, ErrorId const& id, std::string const& text)
    {
        log_.push_back(std::string(level) + "(" + toString(id) + ", " + text + ")");
    }
    std::vector<std::string>& log_;
};

// A partition pack value made by naming the fields that are not 0 (version 1.2).
struct Partition {
    MXFPartitionValue value;

    Partition& at(unsigned long long offset) { value.thisPartition = offset; return *this; }
    Partition& previous(unsigned long long offset) { value.previousPartition = offset; return *this; }
    Partition& footer(unsigned long long offset) { value.footerPartition = offset; return *this; }
    Partition& headerBytes(unsigned long long count) { value.headerByteCount = count; return *this; }
    Partition& index(unsigned long long count, std::uint32_t sid)
    {
        value.indexByteCount = count;
        value.indexSID = sid;
        return *this;
    }
    Partition& body(std::uint32_t sid) { value.bodySID = sid; return *this; }
    Partition& version(std::uint16_t major, std::uint16_t minor)
    {
        value.majorVersion = major;
        value.minorVersion = minor;
        return *this;
    }
    operator MXFPartitionValue const&() const { return value; }
};

// Every element is coded with four-octet BER lengths (form 0x83), so an
// element takes 20 octets plus its value: a partition pack without essence
// containers 108, a random index pack with n entries 24 + 12 n.
class StreamBuilder {
public:
    StreamBuilder()
    {
        out_.monitor.start(true);
        out_.monitor.lengthForm(0x83);
    }

    StreamBuilder& partition(KLVKey const& key, MXFPartitionValue const& value)
    {
        std::vector<unsigned char> coded;
        externalize(coded, value);
        writeKLVFixedLengthPack(out_.monitor, key, coded);
        return *this;
    }
    StreamBuilder& pack(KLVKey const& key, std::vector<unsigned char> const& value)
    {
        writeKLVFixedLengthPack(out_.monitor, key, value);
        return *this;
    }
    // An individual item of `size` octets in all, key and length included.
    StreamBuilder& item(KLVKey const& key, std::size_t size)
    {
        std::vector<unsigned char> const value(size - 20, 0x5A);
        writeKLVItem(out_.monitor, key, value.data(), value.size());
        return *this;
    }
    StreamBuilder& fill(std::size_t size) { return item(FillItemKey, size); }
    StreamBuilder& randomIndex(MXFRandomIndex const& index)
    {
        std::vector<unsigned char> coded;
        externalize(coded, index, 0x83);
        return pack(RandomIndexPackKey, coded);
    }
    // For elements the emitters do not make: send their events here.
    KLVHandler& events() { return out_.monitor; }

    unsigned long long size()
    {
        return static_cast<unsigned long long>(static_cast<std::streamoff>(out_.monitor.getLocator().getPosition()));
    }
    // The stream, after `runIn` octets of `runInOctet`.
    std::string text(std::size_t runIn = 0, char runInOctet = 0) const
    {
        return std::string(runIn, runInOctet) + out_.output.str();
    }

private:
    VerifiedKLVWriter out_;
};
