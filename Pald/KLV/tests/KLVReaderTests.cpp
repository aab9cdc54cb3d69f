/*
 * Feeds octet strings to the reader and compares events, positions and error reports with expected
 * texts. run() is the common path: it parses one input, from a seekable stream or from one that
 * only goes forward, and packs the recorder's events, the error handler's reports and the failure
 * text into an Outcome. Tables of valid and malformed cases are walked with both stream kinds,
 * since declined values are skipped differently in each. Other tests look at large values, offered
 * buffers, fill versions, exceptions from handlers and the size helpers.
 */
#include "KLV/Assertion.h"
#include "KLV/KLVReader.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Keys of each kind, as hex (for inputs) and dotted text (for expected events).
std::string const Item = "060E2B34 01010101 0D010301 15010501";
// The hex form and the dotted form must describe the same 16 octets, so a change to one needs the
// same change to the other.
std::string const ItemText = "06.0E.2B.34.01.01.01.01.0D.01.03.01.15.01.05.01";
// Octet 5, here 0x53, selects two-octet tags and two-octet item lengths, which the events show as
// 1 and 2.
std::string const Local = "060E2B34 02530101 0D010101 01012F00";
std::string const LocalText = "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.2F.00";
std::string const Universal = "060E2B34 02010101 0D010101 01010100";
std::string const UniversalText = "06.0E.2B.34.02.01.01.01.0D.01.01.01.01.01.01.00";
std::string const Fixed = "060E2B34 02050101 0D010201 01020400";
std::string const FixedText = "06.0E.2B.34.02.05.01.01.0D.01.02.01.01.02.04.00";
// With 0x44 in octet 5 the items of this pack have no tag, just a two-octet length.
std::string const Variable = "060E2B34 02440101 0D010201 01100100";
std::string const VariableText = "06.0E.2B.34.02.44.01.01.0D.01.02.01.01.10.01.00";
std::string const Wrapper = "060E2B34 03010101 0D010201 01010100";
std::string const WrapperText = "06.0E.2B.34.03.01.01.01.0D.01.02.01.01.01.01.00";
std::string const Label = "060E2B34 04010101 0D010201 01010100";
std::string const LabelText = "06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.01.00";
// The fill key with 0x02 in octet 7, the version octet; it is still taken for a fill item but
// draws a warning.
std::string const Fill2 = "060E2B34 01010102 03010210 01000000";
std::string const FillText = "06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00";

// A stream buffer that cannot seek and hands out its data a few octets at a time.
class ForwardOnlyBuffer : public std::streambuf {
public:
    // Takes its own copy because the stream reads straight out of data_, which must not change
    // while the stream is in use.
    explicit ForwardOnlyBuffer(std::vector<unsigned char> data) : data_(std::move(data)) {}

protected:
    // The base class's seek functions are left as they are and report failure, so tellg() and
    // seekg() cannot work here. This refill is called when the current piece is used up.
    int_type underflow() override
    {
        if (next_ >= data_.size())
            return traits_type::eof();
        // Small pieces make keys and lengths straddle refills: an input of 22 octets arrives as 7,
        // 7, 7 and 1.
        std::size_t const n = std::min<std::size_t>(7, data_.size() - next_);
        char* begin = reinterpret_cast<char*>(data_.data() + next_);
        setg(begin, begin, begin + n);
        next_ += n;
        // to_int_type keeps an octet of 0xFF distinct from end of file. The octet is returned but
        // not consumed.
        return traits_type::to_int_type(*begin);
    }

private:
    std::vector<unsigned char> data_;
    std::size_t next_ = 0;
};

struct Outcome {
    std::vector<std::string> events;
    std::vector<std::string> reports;
    std::string failure; // "" or identifier and text
};

// The recorder comes in by value, so its settings apply but the caller's own recorder gathers no
// events and can serve for another run.
Outcome run(std::vector<unsigned char> const& bytes, bool seekable, KLVRecorder recorder = {},
            bool withErrorHandler = true)
{
    RecordingErrorHandler errors;
    GenericKLVReader reader(recorder);
    if (withErrorHandler)
        reader.setErrorHandler(errors);
    Outcome outcome;
    ForwardOnlyBuffer forward(bytes);
    std::istringstream seekableStream(std::string(bytes.begin(), bytes.end()));
    std::istream forwardStream(&forward);
    try {
        reader.parse(seekable ? static_cast<std::istream&>(seekableStream) : forwardStream);
    } catch (KLVElement::parse_error const& error) {
        // The identifier has 36 characters and one blank follows it; the malformed-input test cuts
        // the text apart at these places. Exceptions of other types leave run() unhandled.
        outcome.failure = toString(error.id) + " " + error.what();
    }
    // Copied after the catch, so a failed parse still yields the events sent before it.
    outcome.events = recorder.events;
    outcome.reports = errors.events;
    return outcome;
}

// Adds the events that frame a successful parse, so the cases list just what lies between.
std::vector<std::string> lines(std::initializer_list<std::string> items)
{
    std::vector<std::string> all{"setLocator", "start(true)"};
    all.insert(all.end(), items);
    all.push_back("end");
    return all;
}

struct ValidCase {
    char const* name;
    std::string input;
    std::vector<std::string> events;
    KLVRecorder recorder = {};
};

std::vector<ValidCase> validCases()
{
    // Refusing the set itself hides its contents: the two items inside give no events, and the
    // item after the set is read normally.
    KLVRecorder declineLocal;
    declineLocal.declinedKeys.insert(KLVKey(hexBytes(Local).data()));
    // Refuses just tag 0x3C0A, which is 15370 in the events: its value is skipped, while item 258
    // after it is delivered.
    KLVRecorder declineTag;
    declineTag.declinedTags.insert(0x3C0A);
    // The skip lands exactly at the end of the input, which must not count as a failure.
    KLVRecorder declineItem;
    declineItem.declinedKeys.insert(KLVKey(hexBytes(Item).data()));
    // Lengths count the octets after the length field. The local set holds items of 2 + 2 + 2 and
    // 2 + 2 + 1 octets, so 11 or 0B. In the nested case a local set of 4 octets makes 16 + 1 + 4 =
    // 21 for the set around it and 16 + 1 + 21 = 38 for the outermost. lengthForm is sent when the
    // form changes: 05 is announced as 0x01, a following 01 stays silent, and 83000005 brings
    // 0x83. A label has no length field and leaves the form alone.
    return {
        {"one item", Item + "05 0102030405",
         lines({"lengthForm(0x01)", "startIndividualItem(" + ItemText + ", 5)", "value(0102030405)",
                "endIndividualItem(" + ItemText + ")"})},
        {"forms announced on change", Item + "01 AA" + Item + "01 BB" + Item + "83000005 0102030405",
         lines({"lengthForm(0x01)", "startIndividualItem(" + ItemText + ", 1)", "value(AA)",
                "endIndividualItem(" + ItemText + ")", "startIndividualItem(" + ItemText + ", 1)", "value(BB)",
                "endIndividualItem(" + ItemText + ")", "lengthForm(0x83)",
                "startIndividualItem(" + ItemText + ", 5)", "value(0102030405)",
                "endIndividualItem(" + ItemText + ")"})},
        {"empty item and longest form", Item + "88 0000000000000000",
         lines({"lengthForm(0x88)", "startIndividualItem(" + ItemText + ", 0)",
                "endIndividualItem(" + ItemText + ")"})},
        {"label between items", Item + "00" + Label + Item + "00",
         lines({"lengthForm(0x01)", "startIndividualItem(" + ItemText + ", 0)",
                "endIndividualItem(" + ItemText + ")", "startLabel(" + LabelText + ")",
                "endLabel(" + LabelText + ")", "startIndividualItem(" + ItemText + ", 0)",
                "endIndividualItem(" + ItemText + ")"})},
        {"local set", Local + "0B 3C0A 0002 ABCD 0102 0001 EE",
         lines({"lengthForm(0x01)", "startLocalSet(" + LocalText + ", 11, 1, 2)", "startLocalItem(15370, 2)",
                "value(ABCD)", "endLocalItem(15370)", "startLocalItem(258, 1)", "value(EE)",
                "endLocalItem(258)", "endLocalSet(" + LocalText + ")"})},
        {"declined item of a local set", Local + "0B 3C0A 0002 ABCD 0102 0001 EE",
         lines({"lengthForm(0x01)", "startLocalSet(" + LocalText + ", 11, 1, 2)", "startLocalItem(15370, 2)",
                "endLocalItem(15370)", "startLocalItem(258, 1)", "value(EE)", "endLocalItem(258)",
                "endLocalSet(" + LocalText + ")"}),
         declineTag},
        {"declined local set", Local + "0B 3C0A 0002 ABCD 0102 0001 EE" + Item + "01 77",
         lines({"lengthForm(0x01)", "startLocalSet(" + LocalText + ", 11, 1, 2)", "endLocalSet(" + LocalText + ")",
                "startIndividualItem(" + ItemText + ", 1)", "value(77)", "endIndividualItem(" + ItemText + ")"}),
         declineLocal},
        {"declined item at end", Item + "83000003 010203",
         lines({"lengthForm(0x83)", "startIndividualItem(" + ItemText + ", 3)",
                "endIndividualItem(" + ItemText + ")"}),
         declineItem},
        {"zero-length local set", Local + "00",
         lines({"lengthForm(0x01)", "startLocalSet(" + LocalText + ", 0, 1, 2)", "endLocalSet(" + LocalText + ")"})},
        {"nested sets", Universal + "26" + Universal + "15" + Local + "04 0102 0000",
         lines({"lengthForm(0x01)", "startUniversalSet(" + UniversalText + ", 38)",
                "startUniversalSet(" + UniversalText + ", 21)", "startLocalSet(" + LocalText + ", 4, 1, 2)",
                "startLocalItem(258, 0)", "endLocalItem(258)", "endLocalSet(" + LocalText + ")",
                "endUniversalSet(" + UniversalText + ")", "endUniversalSet(" + UniversalText + ")"})},
        {"packs and wrapper", Fixed + "02 1122" + Variable + "06 0001 AA 0001 BB" + Wrapper + "01 99",
         lines({"lengthForm(0x01)", "startFixedLengthPack(" + FixedText + ", 2)", "value(1122)",
                "endFixedLengthPack(" + FixedText + ")", "startVariableLengthPack(" + VariableText + ", 6, 2)",
                "startVariableLengthItem(1)", "value(AA)", "endVariableLengthItem", "startVariableLengthItem(1)",
                "value(BB)", "endVariableLengthItem", "endVariableLengthPack(" + VariableText + ")",
                "startWrapper(" + WrapperText + ", 1, true)", "value(99)", "endWrapper(" + WrapperText + ")"})},
        {"fill of another version", Fill2 + "01 00" + Fill2 + "00",
         lines({"lengthForm(0x01)", "startIndividualItem(" + FillText + ", 1)", "value(00)",
                "endIndividualItem(" + FillText + ")", "startIndividualItem(" + FillText + ", 0)",
                "endIndividualItem(" + FillText + ")"})},
    };
}

} // namespace

TEST(GenericKLVReader, TurnsElementsIntoEvents)
{
    for (ValidCase const& c : validCases()) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (seekable ? " (seekable)" : " (forward only)"));
            Outcome const outcome = run(hexBytes(c.input), seekable, c.recorder);
            EXPECT_EQ(outcome.failure, "");
            EXPECT_EQ(outcome.events, c.events);
        }
    }
}

TEST(GenericKLVReader, SeekableAndForwardOnlyStreamsGiveTheSamePositions)
{
    for (ValidCase const& c : validCases()) {
        SCOPED_TRACE(c.name);
        KLVRecorder recorder = c.recorder;
        // Makes the recorder add the locator's position to its events, as in end@37.
        recorder.withPositions = true;
        Outcome const seekable = run(hexBytes(c.input), true, recorder);
        Outcome const forward = run(hexBytes(c.input), false, recorder);
        ASSERT_EQ(seekable.events.size(), forward.events.size());
        // Only lengthForm differs: the teller already stands past the length octets.
        for (std::size_t i = 0; i < seekable.events.size(); ++i)
            if (seekable.events[i].rfind("lengthForm", 0) != 0) {
                EXPECT_EQ(seekable.events[i], forward.events[i]);
            }
    }
}

TEST(GenericKLVReader, LongValuesArriveInBlocks)
{
    // 010001 is 65537, one more than the block of 65536 octets.
    std::vector<unsigned char> bytes = hexBytes(Item + "83010001");
    bytes.resize(bytes.size() + 65537, 0x5A);
    KLVRecorder recorder;
    // With the limit at 0 the recorder notes the octet count instead of the hex text.
    recorder.valueTextLimit = 0;
    Outcome const outcome = run(bytes, false, recorder);
    // Entries 0 to 3 are setLocator, start, lengthForm and startIndividualItem.
    EXPECT_EQ(outcome.events[4], "value(65536 octets)");
    EXPECT_EQ(outcome.events[5], "value(1 octets)");
}

TEST(GenericKLVReader, WarnsOnceAboutFillVersionsPerParse)
{
    std::vector<unsigned char> const bytes = hexBytes(Fill2 + "00" + Fill2 + "00");
    // Two fill items of version 0x02 give a single warning, between the start and end reports.
    std::vector<std::string> const reports{
        "setLocator", "start",
        "warning(54F5F1D7-1D15-4112-9884-83E07C1C8B7C, unexpected fill item key version - 0x02)", "end"};
    EXPECT_EQ(run(bytes, true).reports, reports);

    KLVRecorder recorder;
    RecordingErrorHandler errors;
    GenericKLVReader reader(recorder);
    reader.setErrorHandler(errors);
    // The same reader parses twice and warns again: 4 reports per parse make 8, so the memory of
    // having warned lasts for one parse.
    for (int i = 0; i < 2; ++i) {
        std::istringstream stream(std::string(bytes.begin(), bytes.end()));
        reader.parse(stream);
    }
    EXPECT_EQ(errors.events.size(), 8u);

    // Octet 7 is 0x01 here, so the warning drops out and setLocator, start and end remain.
    std::vector<unsigned char> const current = hexBytes("060E2B34 01010101 03010210 01000000 00");
    EXPECT_EQ(run(current, true).reports.size(), 3u);
}

namespace {

struct FailureCase {
    char const* name;
    std::string input;
    std::string failure;             // identifier and text, both stream kinds
    std::string forwardFailure = ""; // when a forward-only stream fails otherwise
    bool decline = false;
};

// The blank after each identifier matches the separator that run() puts between identifier and
// text.
std::string const StreamId = "F229DCF6-A799-4D3D-8638-1064290C9362 ";
std::string const BERId = "577FADA0-F5E7-40B2-9A92-E29A2367D33B ";
std::string const KeyId = "4AB1087B-0C46-4F40-A955-CA5B22C67A76 ";
std::string const ContentsId = "4EC2547B-F3C2-47D1-9901-F28DFECFB850 ";

std::string deeplyNested(int depth)
{
    // Each level holds the next universal set, the innermost one is empty.
    std::vector<unsigned char> inner = hexBytes(Universal + "00");
    // The innermost set takes 17 octets and each level around it adds 20: 16 for the key and 4 for
    // the length. At depth 2 the outer length is thus 000011, and depth 40 comes to 797 octets.
    for (int i = 1; i < depth; ++i) {
        std::vector<unsigned char> outer = hexBytes(Universal + "83");
        std::size_t const n = inner.size();
        // Three length octets, highest first, as form 0x83 announces; this holds for contents
        // below 16777216 octets.
        outer.push_back(static_cast<unsigned char>(n >> 16));
        outer.push_back(static_cast<unsigned char>(n >> 8));
        outer.push_back(static_cast<unsigned char>(n));
        outer.insert(outer.end(), inner.begin(), inner.end());
        inner = std::move(outer);
    }
    return hexText(inner);
}

} // namespace

TEST(GenericKLVReader, MalformedInputEndsTheParse)
{
    // Key faults sit at different octets: 0x35 in octet 3 breaks the SMPTE prefix, 0x05 in octet 4
    // is no known category, and 0B, 14 or 03 in octet 5 is refused as a type. Other cases overrun
    // their container: a set of 4 octets is filled by its item's tag and length, so the 2 value
    // octets go past it, and the nested item needs 16 + 1 + 1 = 18 octets where 0x10 allows 16.
    FailureCase const cases[] = {
        {"empty stream", "", StreamId + "unsuccessful read()"},
        {"trailing octets", Item + "00 060E2B", StreamId + "unsuccessful read()"},
        {"truncated value", Item + "05 0102", StreamId + "unsuccessful read()"},
        {"truncated length", Item + "83 00", StreamId + "unsuccessful read()"},
        {"declined value past the end", Item + "83 000100 00", StreamId + "unsuccessful seekg()",
         StreamId + "unsuccessful ignore()", true},
        {"indefinite length", Item + "80", BERId + "invalid BER long form - 0x80"},
        {"nine-octet length", Item + "89 000000000000000000", BERId + "invalid BER long form - 0x89"},
        {"not SMPTE", "060E2B35 01010101 0D010301 15010501 00",
         KeyId + "invalid SMPTE key - 06.0E.2B.35.01.01.01.01.0D.01.03.01.15.01.05.01"},
        {"global set", "060E2B34 02020101 0D010101 01012F00 00",
         KeyId + "unimplemented SMPTE KLV coding - 06.0E.2B.34.02.02.01.01.0D.01.01.01.01.01.2F.00"},
        {"unknown category", "060E2B34 05010101 0D010101 01012F00 00",
         KeyId + "unimplemented SMPTE KLV coding - 06.0E.2B.34.05.01.01.01.0D.01.01.01.01.01.2F.00"},
        {"local set type", "060E2B34 020B0101 0D010101 01012F00 00", KeyId + "invalid local set type - 0x0B"},
        {"variable pack type", "060E2B34 02140101 0D010101 01012F00 00",
         KeyId + "invalid variable length pack type - 0x14"},
        {"wrapper type", "060E2B34 03030101 0D010101 01012F00 00", KeyId + "invalid wrapper type - 0x03"},
        {"item past its set", Local + "04 0102 0002 AAAA", ContentsId + "incorrect local set length"},
        {"nested past its set", Universal + "10" + Item + "01 AA", ContentsId + "incorrect universal set length"},
        {"item past its pack", Variable + "02 0002 AAAA", ContentsId + "incorrect variable length pack length"},
        {"sets nested too deeply", deeplyNested(40), ContentsId + "universal sets nested too deeply"},
    };
    for (FailureCase const& c : cases) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (seekable ? " (seekable)" : " (forward only)"));
            KLVRecorder recorder;
            recorder.accept = !c.decline;
            Outcome const outcome = run(hexBytes(c.input), seekable, recorder);
            std::string const expected = !seekable && !c.forwardFailure.empty() ? c.forwardFailure : c.failure;
            EXPECT_EQ(outcome.failure, expected);
            // Even a parse that fails at its first octet sends setLocator, start and end, so a
            // handler can count on end to close what start opened.
            ASSERT_GE(outcome.events.size(), 3u);
            EXPECT_EQ(outcome.events.front(), "setLocator");
            EXPECT_EQ(outcome.events.back(), "end");
            std::string const id = expected.substr(0, 36);
            // A failure gives one fatalError, sent before the error handler's end.
            std::vector<std::string> const reports{"setLocator", "start",
                                                   "fatalError(" + id + ", " + expected.substr(37) + ")", "end"};
            EXPECT_EQ(outcome.reports, reports);
        }
    }
    // Nesting up to the limit is fine.
    EXPECT_EQ(run(hexBytes(deeplyNested(KLVMaximumNesting)), true).failure, "");
}

// A declined value that cannot be skipped (past the end, or longer than any
// stream) was never passed: the read fails at the octet after its length,
// and the end of the parse is reported there too, not past the value.
TEST(GenericKLVReader, FailedSkipLeavesThePositionWhereReadingStopped)
{
    // 256 and 0x7FFFFFFFFFFFFFFF can be handed to the stream, which then fails. The largest
    // unsigned value does not fit a signed 64-bit offset and gets its own text, the same for both
    // stream kinds.
    struct Case {
        char const* name;
        std::string length;
        std::string seekableFailure, forwardFailure;
    } const cases[] = {
        {"past the end", "83 000100", "unsuccessful seekg()", "unsuccessful ignore()"},
        {"largest signed length", "88 7FFFFFFFFFFFFFFF", "unsuccessful seekg()", "unsuccessful ignore()"},
        {"unseekable length", "88 FFFFFFFFFFFFFFFF", "unseekable length - 0xFFFFFFFFFFFFFFFF",
         "unseekable length - 0xFFFFFFFFFFFFFFFF"},
    };
    for (Case const& c : cases) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (seekable ? " (seekable)" : " (forward only)"));
            KLVRecorder recorder;
            recorder.accept = false;
            recorder.withPositions = true;
            std::vector<unsigned char> const bytes = hexBytes(Item + "00" + Item + c.length);
            Outcome const outcome = run(bytes, seekable, recorder);
            EXPECT_EQ(outcome.failure, StreamId + (seekable ? c.seekableFailure : c.forwardFailure));
            ASSERT_FALSE(outcome.events.empty());
            // In the first case the input has 17 + 16 + 4 = 37 octets, so end@37 is expected;
            // counting the skipped value would give 293.
            EXPECT_EQ(outcome.events.back(), "end@" + std::to_string(bytes.size()));
        }
    }
}

// A handler that offers a place for long values and notes where they arrive.
struct PlaceOffering : KLVRecorder {
    // Owned here and resized by each offer, so a pointer handed out is good until the next one.
    std::vector<unsigned char> place;
    std::vector<std::string> asked;
    unsigned char* valueDestination(unsigned long long length) override
    {
        asked.push_back(std::to_string(length));
        place.assign(static_cast<std::size_t>(length), 0);
        return place.data();
    }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        // The base call comes first: it appends the event that the mark below is added to.
        KLVRecorder::value(bytes, count);
        // Before an offer place is empty and the range holds no address, so a value from elsewhere
        // stays unmarked.
        bool const inPlace = bytes >= place.data() && bytes < place.data() + place.size();
        events.back() += inPlace ? " in place" : "";
    }
};

// Only a value longer than a block that a seekable input holds whole is read
// into the offered place, at once; any other goes block by block as before,
// a cut one failing exactly as it did.
TEST(GenericKLVReader, LongValuesGoStraightIntoAnOfferedPlace)
{
    // present is how many of the announced octets the input really has. In the cut case 135537 are
    // announced and 135536 are there: two blocks of 65536 arrive, and the remaining 4465 are one
    // short, so that read fails. As the value is not there whole, no place is asked for.
    struct Case {
        char const* name;
        std::size_t length, present;
        bool seekable;
        std::vector<std::string> asked, values;
        std::string failure;
    } const cases[] = {
        {"whole", 65537, 65537, true, {"65537"}, {"value(65537 octets) in place"}, ""},
        {"one block", 65536, 65536, true, {}, {"value(65536 octets)"}, ""},
        {"cut", 65537 + 70000, 65537 + 69999, true, {}, {"value(65536 octets)", "value(65536 octets)"},
         StreamId + "unsuccessful read()"},
        {"forward only", 65537, 65537, false, {}, {"value(65536 octets)", "value(1 octets)"}, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = hexBytes(Item + "83");
        bytes.push_back(static_cast<unsigned char>(c.length >> 16));
        bytes.push_back(static_cast<unsigned char>(c.length >> 8));
        bytes.push_back(static_cast<unsigned char>(c.length));
        // Key and length take 20 octets; the final comparison needs this offset to find the value
        // in bytes.
        std::size_t const header = bytes.size();
        // Neighbouring octets differ by 7 modulo 256, so a value placed one octet off would not
        // compare equal.
        for (std::size_t i = 0; i < c.present; ++i)
            bytes.push_back(static_cast<unsigned char>(i * 7));
        PlaceOffering handler;
        handler.valueTextLimit = 0;
        GenericKLVReader reader(handler);
        std::istringstream seekableStream(std::string(bytes.begin(), bytes.end()));
        ForwardOnlyBuffer forward(bytes);
        std::istream forwardStream(&forward);
        std::string failure;
        try {
            reader.parse(c.seekable ? static_cast<std::istream&>(seekableStream) : forwardStream);
        } catch (KLVElement::parse_error const& error) {
            failure = toString(error.id) + " " + error.what();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(handler.asked, c.asked);
        std::vector<std::string> values;
        for (std::string const& event : handler.events)
            if (event.rfind("value(", 0) == 0)
                values.push_back(event);
        EXPECT_EQ(values, c.values);
        // Without an offer place stays empty, and comparing it would prove nothing.
        if (!c.asked.empty()) {
            EXPECT_TRUE(std::equal(handler.place.begin(), handler.place.end(), bytes.begin() + header));
        }
    }
}

TEST(GenericKLVReader, FailuresKeepTheEventsBeforeThem)
{
    // The set's 4 octets are spent on the item's tag and length, yet the item is delivered in full
    // with its end: the overrun is found after it, and no endLocalSet follows.
    Outcome const outcome = run(hexBytes(Local + "04 0102 0002 AAAA"), true);
    std::vector<std::string> const events =
        lines({"lengthForm(0x01)", "startLocalSet(" + LocalText + ", 4, 1, 2)", "startLocalItem(258, 2)",
               "value(AAAA)", "endLocalItem(258)"});
    EXPECT_EQ(outcome.events, events);
}

TEST(GenericKLVReader, StreamThatIsNotGoodGetsNoEvents)
{
    std::istringstream stream("");
    // peek() on an empty stream sets eofbit, so good() is false before the parse begins.
    stream.peek();
    KLVRecorder recorder;
    RecordingErrorHandler errors;
    GenericKLVReader reader(recorder);
    reader.setErrorHandler(errors);
    EXPECT_THROW(reader.parse(stream), KLVElement::parse_error);
    EXPECT_TRUE(recorder.events.empty());
    // Not even setLocator and start are reported here, unlike for an empty stream that is still
    // good, which gets them and then fails to read.
    EXPECT_EQ(errors.events,
              std::vector<std::string>{"fatalError(F229DCF6-A799-4D3D-8638-1064290C9362, input stream is not good())"});
}

TEST(GenericKLVReader, ContractsAndHandlerExceptions)
{
    KLVRecorder recorder;
    GenericKLVReader reader(recorder);
    try {
        reader.getErrorHandler();
        FAIL();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: error handler is present");
    }

    // An exception from the handler passes unchanged, after end reaches the chain.
    struct Throwing : KLVRecorder {
        bool startIndividualItem(KLVKey const& key, unsigned long long length) override
        {
            KLVRecorder::startIndividualItem(key, length);
            throw std::logic_error("stop");
        }
    } throwing;
    RecordingErrorHandler errors;
    GenericKLVReader second(throwing);
    second.setErrorHandler(errors);
    std::vector<unsigned char> const bytes = hexBytes(Item + "00");
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    EXPECT_THROW(second.parse(stream), std::logic_error);
    EXPECT_EQ(throwing.events.back(), "end");
    // No fatalError appears, because the exception is not a parse_error; the error handler still
    // gets its end.
    EXPECT_EQ(errors.events, (std::vector<std::string>{"setLocator", "start", "end"}));
}

TEST(CodingSizes, TagAndLengthFields)
{
    EXPECT_EQ(tagOctetCount(KLVTagType1), 1u);
    EXPECT_EQ(tagOctetCount(KLVTagType4), 4u);
    // A form below 0x80 is a single length octet. Above 0x80 the low bits tell how many octets
    // follow, so 0x83 needs 1 + 3 and 0x88 needs 1 + 8.
    EXPECT_EQ(berLengthOctetCount(0x01), 1u);
    EXPECT_EQ(berLengthOctetCount(0x83), 4u);
    EXPECT_EQ(berLengthOctetCount(0x88), 9u);
    // For a fixed length type the form is ignored, which is why 0x80 passes here though it is
    // refused below.
    EXPECT_EQ(lengthOctetCount(KLVLengthType4, 0x80), 4u);
    EXPECT_EQ(lengthOctetCount(KLVLengthTypeBER, 0x84), 5u);
    for (unsigned char form : {0x00, 0x80})
        EXPECT_THROW(berLengthOctetCount(form), util::assertion_failure);
    // The casts make values that the helpers do not know; they must refuse them rather than return
    // a size.
    EXPECT_THROW(tagOctetCount(static_cast<KLVTagType>(3)), util::assertion_failure);
    EXPECT_THROW(lengthOctetCount(static_cast<KLVLengthType>(4), 1), util::assertion_failure);
    // 0x7B in octet 5 selects four-octet tags and four-octet lengths.
    EXPECT_EQ(localSetCodes(KLVKey(hexBytes("060E2B34 027B0101 0D010101 01012F00").data())),
              std::make_pair(KLVTagType4, KLVLengthType4));
    // Octet 4 of this key is 0x01, not the 0x02 of a set, so there are no codes to take from it.
    EXPECT_THROW(localSetCodes(KLVKey(hexBytes(Item).data())), util::assertion_failure);
}
