// Test handlers that write down every event they receive as a line of text.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/KLVHandler.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

// Stands at the end of a chain: it records each event and, for start events, answers whether the
// contents are wanted. Tests set the public fields before events arrive and read `events`
// afterwards.
class KLVRecorder : public KLVHandler {
public:
    // Lines in order of arrival. The recorder never clears them, so a second stream is appended to
    // the first.
    std::vector<std::string> events;
    // Answer of every start event; declined keys and tags answer false.
    bool accept = true;
    // Matters only while `accept` is true: these lists can decline, not accept.
    std::set<KLVKey> declinedKeys;
    // Compared with the tag alone, so a tag is declined in whichever local set it occurs.
    std::set<unsigned> declinedTags;
    // When set, every event line ends with "@" and the locator's offset.
    bool withPositions = false;
    // Values up to this size are written out in hexadecimal, longer ones as a count.
    std::size_t valueTextLimit = 64;

    void setLocator(Locator& locator) override;
    void start(bool accurateLengths) override;
    void end() override;
    void lengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const& key) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                       KLVLengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int tag) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 KLVLengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool simple) override;
    void endWrapper(KLVKey const& key) override;
    void value(unsigned char const* bytes, unsigned long long count) override;

    // Set by setLocator and not owned; null until then, which leaves positions off the lines.
    Locator* locator = nullptr;

private:
    // Takes the line by value because it may append the position before moving it into `events`.
    void record(std::string line);
    // The answer for start events that carry a key; with `accept` false the key no longer matters.
    bool answer(KLVKey const& key) const { return accept && declinedKeys.count(key) == 0; }
};

// Keeps bare words for setLocator, start and end, while findings carry an id and text in brackets,
// so a caller can filter out the former by comparing whole lines.
class RecordingErrorHandler : public ErrorHandler {
public:
    std::vector<std::string> events;
    void setLocator(Locator&) override { events.push_back("setLocator"); }
    void start() override { events.push_back("start"); }
    void end() override { events.push_back("end"); }
    void warning(ErrorId const& id, std::string const& text) override;
    void error(ErrorId const& id, std::string const& text) override;
    void fatalError(ErrorId const& id, std::string const& text) override;
};
