// Content-package boundaries of a generic-container body, element delivery,
// stream offsets across body partitions, and what bad input does.
#include "KLV/Assertion.h"
#include "KLV/KLVReader.h"
#include "Stream/MXFGCSplitter.h"
#include "Stream/MXFReader.h"
#include "Stream/MXFSDTICPSystem.h"
#include "StreamTestSupport.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace {

// The arguments set the octets that vary: category and coding are the fifth and sixth, itemType
// the thirteenth (index 12), number the fifteenth. The rest is shared, so two keys that differ
// only in number are of the same element kind.
KLVKey gcKey(unsigned char category, unsigned char coding, unsigned char itemType, unsigned char number = 0x01)
{
    return createKLVKey(0x06, 0x0E, 0x2B, 0x34, category, coding, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, itemType, 0x01,
                        number, 0x00);
}

KLVKey const PictureKey = gcKey(0x01, 0x02, 0x15);
// Differs from PictureKey only in its number, so the splitter still sees a picture.
// PackageLog::wantsEssence refuses it by comparing the whole key.
KLVKey const UnwantedPictureKey = gcKey(0x01, 0x02, 0x15, 0x02);
KLVKey const SoundKey = gcKey(0x01, 0x02, 0x16);
KLVKey const DataKey = gcKey(0x01, 0x02, 0x17);
KLVKey const CompoundKey = gcKey(0x01, 0x02, 0x18);
// Item type 0x08 is none that the splitter delivers; it must yield "invalid GC essence element".
KLVKey const UnknownEssenceKey = gcKey(0x01, 0x02, 0x08);
KLVKey const SystemPackKey = gcKey(0x02, 0x05, 0x04);
KLVKey const SystemSetKey = gcKey(0x02, 0x53, 0x14);
KLVKey const SystemVariablePackKey = gcKey(0x02, 0x04, 0x04);
// Shares category and coding with SystemSetKey and differs only in item type, 0x05 against 0x14.
// That difference alone must make the splitter reject it as a system element.
KLVKey const NotSystemSetKey = gcKey(0x02, 0x53, 0x05);
KLVKey const SomeLabel = createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01,
                                      0x01, 0x09, 0x00);

// Writes every structure, system and essence event, and every finding (its
// text up to " - "), as one token of a log.
class PackageLog : public MXFGCStructureHandler, public MXFGCSystemHandler, public MXFGCEssenceHandler,
                   public ErrorHandler {
public:
    // One vector serves the structure, system, essence and error interfaces, so the expected
    // strings also pin the order between events of different interfaces, such as an error that
    // comes before a package closes.
    std::vector<std::string> log;

    using ErrorHandler::start;
    // The using declaration above keeps ErrorHandler's own start visible, which this override
    // would otherwise hide. The expected logs in these tests all show a size of 0.
    void start(unsigned long long kagSize) override { log.push_back("start(" + std::to_string(kagSize) + ")"); }
    void end() override { log.push_back("end"); }
    void startContentPackage() override { log.push_back("["); }
    void endContentPackage() override { log.push_back("]"); }
    // Element, padding and alignment events leave no token, which keeps the expected strings down
    // to package boundaries, elements and findings.
    void startElement() override {}
    void endElement() override {}
    void startPaddedBlock(unsigned long long) override {}
    void endPaddedBlock() override {}
    void startAlignedBlock(unsigned long long) override {}
    void endAlignedBlock() override {}

    bool wantsSystem(KLVKey const&) override { return true; }
    void systemLocalSet(KLVKey const&, MXFSystemLocalItems const& items) override
    {
        // Tags are printed in decimal by std::to_string, so the set that feed sends, with tags
        // 0x0101 and 0x0102, reads "s:257=01:258=02".
        std::string token = "s";
        for (auto const& [tag, value] : items)
            token += ":" + std::to_string(tag) + "=" + hexText(value);
        log.push_back(token);
    }
    void systemFixedLengthPack(KLVKey const&, std::vector<unsigned char> const& value) override
    {
        log.push_back("S=" + hexText(value));
    }
    void systemVariableLengthPack(KLVKey const&, std::vector<std::vector<unsigned char>> const& items) override
    {
        // Each item adds a colon and its octets, so item boundaries stay visible: items AA and
        // BBCC give "V:AA:BBCC", not one run of three octets.
        std::string token = "V";
        for (auto const& item : items)
            token += ":" + hexText(item);
        log.push_back(token);
    }

    // Refusing a key stops delivery of its value only. The case "p p P" shows that the refused
    // pictures still open packages, which appear empty in the log.
    bool wantsEssence(KLVKey const& key, unsigned long long) override { return key != UnwantedPictureKey; }
    void pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        element("P", data, length);
    }
    void soundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        element("A", data, length);
    }
    void dataElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        element("D", data, length);
    }
    void compoundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        element("C", data, length);
    }
    void lengthForm(unsigned char) override {}

    void warning(ErrorId const&, std::string const& text) override { finding("?", text); }
    void error(ErrorId const&, std::string const& text) override { finding("!", text); }
    // Keeps the whole text, unlike finding, so a fatal error would show in full in a failing
    // comparison.
    void fatalError(ErrorId const&, std::string const& text) override { log.push_back("X" + text); }

private:
    void finding(char const* level, std::string const& text)
    {
        // Cuts off the detail, such as the printed key, that follows " - ". Without that separator
        // find returns npos, and substr then keeps the whole text.
        log.push_back(level + text.substr(0, text.find(" - ")));
    }
    void element(char const* kind, unsigned char const* data, unsigned long long length)
    {
        // An empty element gives the bare letter, "P" rather than "P=", and its data pointer is
        // not touched.
        log.push_back(kind + (length == 0 ? std::string() : "=" + hexText(data, length)));
    }
};

// Sends one element through the splitter's item events. The end call is made even when the start
// call declines the value, so starts and ends stay paired.
void essence(MXFGCSplitter& splitter, KLVKey const& key, std::vector<unsigned char> const& value)
{
    // The emptiness check is needed because the second piece starts at data() + 1 and its size,
    // size() - 1, would wrap around at zero. A value of one octet would give a second piece of
    // length zero.
    if (splitter.startIndividualItem(key, value.size()) && !value.empty()) {
        // In two pieces, as a reader delivers a long value.
        splitter.value(value.data(), 1);
        splitter.value(value.data() + 1, value.size() - 1);
    }
    splitter.endIndividualItem(key);
}

// One letter per element: S system pack, s system local set, V system
// variable-length pack, P picture, p a picture the handler does not want,
// A sound, D data, C compound, 0 a picture of no octets, F fill, X an essence
// key of no known item type, Y a set key that is no system element, L a label.
void feed(MXFGCSplitter& splitter, std::string const& elements)
{
    // The argument states that lengths are accurate. The splitter insists on it:
    // BreaksContractsOutOfOrder passes false and expects a contract failure.
    splitter.start(true);
    for (char const element : elements) {
        switch (element) {
        case 'S':
            // The declared length of 2 matches the two octets sent. The temporary vector from
            // hexBytes lives until the end of the value call, so its pointer is good for that call
            // only.
            if (splitter.startFixedLengthPack(SystemPackKey, 2))
                splitter.value(hexBytes("5157").data(), 2);
            splitter.endFixedLengthPack(SystemPackKey);
            break;
        case 's':
        case 'Y': {
            // Both letters send the same set contents under different keys, so any difference in
            // the outcome comes from the key alone.
            KLVKey const key = element == 's' ? SystemSetKey : NotSystemSetKey;
            // The length of 10 is two items of 5 octets each: a two-octet tag, a two-octet length
            // and one octet of value. When the splitter declines the set, the items are left out
            // but endLocalSet still follows.
            if (splitter.startLocalSet(key, 10, KLVTagType2, KLVLengthType2)) {
                for (unsigned tag : {0x0101u, 0x0102u}) {
                    splitter.startLocalItem(tag, 1);
                    splitter.value(hexBytes(tag == 0x0101 ? "01" : "02").data(), 1);
                    splitter.endLocalItem(tag);
                }
            }
            splitter.endLocalSet(key);
            break;
        }
        case 'V':
            if (splitter.startVariableLengthPack(SystemVariablePackKey, 6, KLVLengthTypeBER)) {
                for (char const* item : {"AA", "BBCC"}) {
                    // Held in a named vector because the size is announced before the octets are
                    // sent; both must come from the same bytes.
                    std::vector<unsigned char> const bytes = hexBytes(item);
                    splitter.startVariableLengthItem(bytes.size());
                    splitter.value(bytes.data(), bytes.size());
                    splitter.endVariableLengthItem();
                }
            }
            splitter.endVariableLengthPack(SystemVariablePackKey);
            break;
        case 'P': essence(splitter, PictureKey, hexBytes("5001")); break;
        case 'p': essence(splitter, UnwantedPictureKey, hexBytes("5002")); break;
        case 'A': essence(splitter, SoundKey, hexBytes("A001")); break;
        case 'D': essence(splitter, DataKey, hexBytes("D001")); break;
        case 'C': essence(splitter, CompoundKey, hexBytes("C001")); break;
        // With an empty value essence makes no value call at all, so the splitter has to deliver
        // the element from its start and end events alone.
        case '0': essence(splitter, PictureKey, {}); break;
        // Fill passes through the same item events as a picture or sound; only its key tells the
        // splitter to ignore it.
        case 'F': essence(splitter, FillItemKey, hexBytes("0000")); break;
        case 'X': essence(splitter, UnknownEssenceKey, hexBytes("9999")); break;
        case 'L':
            // A label carries no value, so its start and end events are the whole of it.
            splitter.startLabel(SomeLabel);
            splitter.endLabel(SomeLabel);
            break;
        case ' ':
            // Spaces only separate letters for the reader of a test case and send nothing.
            break;
        default:
            // FAIL records a fatal failure and returns from feed, which works only because feed
            // returns void. The remaining letters and the end call are then skipped.
            FAIL() << "no element " << element;
        }
    }
    // Ending the stream also closes a package that is still open, which is why "S s" logs "]"
    // before "end".
    splitter.end();
}

// Runs one script of element letters through a fresh splitter and joins the resulting tokens with
// single spaces, so a whole case can be compared as one string. No state carries over from one
// case to the next.
std::string split(std::string const& elements)
{
    // Declared before the splitter so that it is destroyed after it; the splitter is given
    // references to this object in all four roles.
    PackageLog handlers;
    MXFGCSplitter splitter;
    splitter.setStructureHandler(handlers);
    splitter.setSystemHandler(handlers);
    splitter.setEssenceHandler(handlers);
    splitter.setErrorHandler(handlers);
    feed(splitter, elements);
    std::string text;
    for (std::string const& token : handlers.log)
        text += (text.empty() ? "" : " ") + token;
    return text;
}

} // namespace

TEST(MXFGCSplitter, FindsContentPackageBoundaries)
{
    struct Case {
        char const* name;
        char const* elements;
        char const* expected;
    };
    // Without system items a repeated picture starts a new package. In "P P A P A D" the two
    // pictures make two packages; the sound is then an unexpected second kind, is reported once,
    // and opens one package that holds everything up to the end. In "C S C" the system item is
    // reported while the first package is still open, so the finding stands before "]", and the
    // item then opens the next package.
    Case const cases[] = {
        {"a system item opens every package", "S P A A A A S P A",
         "start(0) [ S=5157 P=5001 A=A001 A=A001 A=A001 A=A001 ] [ S=5157 P=5001 A=A001 ] end"},
        {"the elements of one system item stay in its package", "S s V F P S s P",
         "start(0) [ S=5157 s:257=01:258=02 V:AA:BBCC P=5001 ] [ S=5157 s:257=01:258=02 P=5001 ] end"},
        {"without system items each picture is a package", "P P P", "start(0) [ P=5001 ] [ P=5001 ] [ P=5001 ] end"},
        {"a second element kind without system items opens one package for the rest", "P P A P A D",
         "start(0) [ P=5001 ] [ P=5001 ] !unexpected GC essence element [ A=A001 P=5001 A=A001 D=D001 ] end"},
        {"a system item after the second kind opens a package again", "P A P S P",
         "start(0) [ P=5001 ] !unexpected GC essence element [ A=A001 P=5001 ] [ S=5157 P=5001 ] end"},
        {"a system item after essence that had none is reported", "C S C",
         "start(0) [ C=C001 !unexpected GC system element ] [ S=5157 C=C001 ] end"},
        {"an element the handler does not want still opens a package", "p p P",
         "start(0) [ ] [ ] [ P=5001 ] end"},
        {"fill is neither delivered nor counted", "F S F P F S F P F",
         "start(0) [ S=5157 P=5001 ] [ S=5157 P=5001 ] end"},
        {"an element of no octets is delivered", "S 0", "start(0) [ S=5157 P ] end"},
        {"keys that are no elements are skipped", "S X Y L P",
         "start(0) [ S=5157 !invalid GC essence element !invalid GC system element !invalid GC element P=5001 ] end"},
        {"a region of fill only has no package", "F F", "start(0) end"},
        {"a region that ends inside a system item closes its package", "S s",
         "start(0) [ S=5157 s:257=01:258=02 ] end"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.elements), c.expected);
    }
}

TEST(MXFGCSplitter, AHandlerMayTakeTheStorageOfEachElement)
{
    // Takes every element's vector and leaves a spare of its own in its
    // place, which the splitter must fill with the next element of that
    // kind and no other. The spare still holds octets of an earlier, longer
    // element, as a pool's may: none of them may reach the next element.
    struct Taker : PackageLog {
        std::vector<std::pair<std::string, std::vector<unsigned char>>> taken;
        // Holds the address of the buffer last left behind for each kind. The addresses are only
        // compared, never read through.
        std::map<GCEssenceKind, unsigned char const*> spares;
        std::vector<std::string> reused;
        void essenceElement(KLVKey const& key, std::vector<unsigned char>& value) override
        {
            GCEssenceKind const kind = gcEssenceKind(key);
            // The first element of a kind has no spare to compare with, so nothing is noted for
            // it. Later ones note whether the buffer handed in is the one left for that kind; with
            // three kinds sent twice, three notes result.
            if (spares.count(kind) != 0)
                reused.push_back(spares[kind] == value.data() ? "same" : "other");
            // Index 12 is the item type octet, so pictures are labelled 15, sounds 16 and
            // compounds 18. The label is built from the key, and the move leaves the splitter's
            // vector without its octets.
            taken.emplace_back(hexText(key.data() + 12, 1), std::move(value));
            // A moved-from vector has an unspecified state, so a fresh one is assigned. Reserving
            // 64 octets lets the splitter store the next two-octet element without reallocating,
            // which keeps the address comparable.
            value = std::vector<unsigned char>();
            value.reserve(64);
            // Five octets of EE are longer than the two-octet elements that follow. If the
            // splitter did not first drop the old contents, some EE would turn up in the taken
            // values.
            value.assign(5, 0xEE);
            spares[kind] = value.data();
        }
    } handlers;
    MXFGCSplitter splitter;
    // No system handler is set, yet the system packs must still open packages; the log below has
    // the two bracket pairs but no "S=5157".
    splitter.setStructureHandler(handlers);
    splitter.setEssenceHandler(handlers);
    feed(splitter, "S P A C S P A C");
    ASSERT_EQ(handlers.taken.size(), 6u);
    std::string text;
    for (auto const& [kind, bytes] : handlers.taken)
        text += kind + "=" + hexText(bytes) + " ";
    EXPECT_EQ(text, "15=5001 16=A001 18=C001 15=5001 16=A001 18=C001 ");
    EXPECT_EQ(handlers.reused, (std::vector<std::string>{"same", "same", "same"}));
    // Every element went to the taker, none to the calls by kind.
    EXPECT_EQ(handlers.log, (std::vector<std::string>{"start(0)", "[", "]", "[", "]", "end"}));
}

TEST(MXFGCSplitter, ReportsKeysAndLengthForms)
{
    std::vector<std::string> log;
    FindingLog findings(log);
    MXFGCSplitter splitter;
    splitter.setErrorHandler(findings);
    splitter.start(true);
    // Only 0x81 and 0x01 lead to warnings in the expected log; 0x83 and 0x87 pass without a
    // report.
    for (unsigned char form : {0x83, 0x87, 0x81, 0x01})
        splitter.lengthForm(form);
    // The item has length zero, so no value is sent: the key alone is enough for the error, and
    // the finding prints all sixteen octets of it.
    splitter.startIndividualItem(UnknownEssenceKey, 0);
    splitter.endIndividualItem(UnknownEssenceKey);
    splitter.end();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "warning(782CEC7D-2961-4BAF-A5AE-8D80BB6B0445, non-standard BER length form - 0x81)",
                       "warning(782CEC7D-2961-4BAF-A5AE-8D80BB6B0445, non-standard BER length form - 0x01)",
                       "error(27E3C8F9-1E41-48FD-A55C-7F195E6C7010, invalid GC essence element - "
                       "06.0E.2B.34.01.02.01.01.0D.01.03.01.08.01.01.00)",
                   }));
}

TEST(MXFGCSplitter, BreaksContractsOutOfOrder)
{
    struct Case {
        char const* name;
        std::function<void(MXFGCSplitter&)> events;
        // The text after the "assertion failure: " prefix. Comparing it shows that the intended
        // contract broke and not some other one on the way.
        char const* failure;
        // Turned off for the last three cases, which ask for a handler that was never set.
        bool withHandlers = true;
    };
    // Two of the lambdas below capture this array by reference, so it must stay in scope until the
    // loop has run them. Its contents do not matter.
    unsigned char const octets[4] = {};
    Case const cases[] = {
        {"start twice", [](MXFGCSplitter& s) { s.start(true); s.start(true); }, "before start"},
        {"inaccurate lengths", [](MXFGCSplitter& s) { s.start(false); }, "has accurate lengths"},
        {"an element before start", [](MXFGCSplitter& s) { s.startIndividualItem(PictureKey, 1); },
         "expected individual item"},
        {"a system pack before start", [](MXFGCSplitter& s) { s.startFixedLengthPack(SystemPackKey, 1); },
         "expected fixed length pack"},
        {"a local item in essence",
         [](MXFGCSplitter& s) {
             // The stream and an element are opened properly first, so that the local item is the
             // only call out of order.
             s.start(true);
             s.startIndividualItem(PictureKey, 1);
             s.startLocalItem(1, 1);
         },
         "expected local item"},
        {"a value outside any element", [&octets](MXFGCSplitter& s) { s.value(octets, 1); }, "expected value"},
        {"more octets than the element declared",
         [&octets](MXFGCSplitter& s) {
             // Three octets are declared. The first two fit; the second pair would bring the total
             // to four, so the failure belongs to the second value call.
             s.start(true);
             s.startIndividualItem(PictureKey, 3);
             s.value(octets, 2);
             s.value(octets, 2);
         },
         "valid essence buffer size"},
        {"no structure handler", [](MXFGCSplitter& s) { s.structureHandler(); }, "structure handler is present", false},
        {"no system handler", [](MXFGCSplitter& s) { s.systemHandler(); }, "system handler is present", false},
        {"no essence handler", [](MXFGCSplitter& s) { s.essenceHandler(); }, "essence handler is present", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PackageLog handlers;
        MXFGCSplitter splitter;
        if (c.withHandlers) {
            splitter.setStructureHandler(handlers);
            splitter.setSystemHandler(handlers);
            splitter.setEssenceHandler(handlers);
        }
        try {
            c.events(splitter);
            // Reached only when the events threw nothing. An exception of another type is not
            // caught here and fails the test through the framework.
            ADD_FAILURE() << "no contract failure";
        } catch (util::assertion_failure const& failure) {
            // Building a std::string on one side makes this a comparison of text and not of
            // character pointers.
            EXPECT_EQ(failure.what(), std::string("assertion failure: ") + c.failure);
        }
    }
}

// A declared length that the file cannot hold ends the read in the KLV
// reader; the splitter has reserved a bounded buffer, not the declared length.
TEST(MXFGCSplitter, ElementLongerThanTheFileIsAParseError)
{
    std::vector<unsigned char> bytes(PictureKey.data(), PictureKey.data() + 16);
    // 88 announces a length in the eight octets that follow, here 0x0000100000000000, or 2 to the
    // power 44. Only the four octets 01 to 04 stand behind it.
    for (unsigned char octet : hexBytes("88 0000 1000 0000 0000 0102 0304"))
        bytes.push_back(octet);
    // Built from iterators because the bytes contain zeros, at which a string made from a
    // character pointer would end.
    std::string const text(bytes.begin(), bytes.end());
    std::istringstream in(text);

    PackageLog handlers;
    MXFGCSplitter splitter;
    splitter.setStructureHandler(handlers);
    splitter.setEssenceHandler(handlers);
    GenericKLVReader reader(splitter);
    EXPECT_THROW(reader.parse(in), KLVElement::parse_error);
    // The package opened by the picture is closed and the stream ended although the parse threw.
    // No "P" token appears, since an incomplete element must not be delivered.
    EXPECT_EQ(handlers.log, (std::vector<std::string>{"start(0)", "[", "]", "end"}));
}

namespace {

// Selects the body SID of every partition for the splitter, and writes down
// where each partition's body stream and each content package begin.
class BodyTracker : public DullMXFStructureHandler, public MXFGCStructureHandler {
public:
    // Keeps only a reference, so the splitter must outlive the tracker.
    explicit BodyTracker(MXFGCSplitter& splitter) : splitter_(splitter) {}
    std::vector<std::string> log;

    void startPartition(KLVKey const&, MXFPartitionValue const& value, unsigned long long) override
    {
        // The SID has to be selected before offset is called below, because the position read
        // there is that of the selected body stream. The log line then sets the offset the
        // partition pack declares beside the one the splitter has counted.
        splitter_.setBodySID(value.bodySID);
        log.push_back("SID " + std::to_string(value.bodySID) + " bodyOffset " + std::to_string(value.bodyOffset) +
                      " at " + offset());
    }
    void start(unsigned long long) override {}
    void end() override {}
    // The position is read while the start event is being handled, so it is the offset at which
    // the package begins.
    void startContentPackage() override { log.push_back(offset()); }
    void endContentPackage() override {}
    void startElement() override {}
    void endElement() override {}
    void startPaddedBlock(unsigned long long) override {}
    void endPaddedBlock() override {}
    void startAlignedBlock(unsigned long long) override {}
    void endAlignedBlock() override {}

private:
    std::string offset()
    {
        return std::to_string(static_cast<std::streamoff>(splitter_.streamLocator().getPosition()));
    }
    MXFGCSplitter& splitter_;
};

} // namespace

// Offsets count the octets of every earlier body region of the same body SID,
// fill included, and restart for nothing else: two body SIDs interleaved over
// four partitions, with fill between packages and behind the partition packs.
TEST(MXFGCSplitter, StreamOffsetsAreCumulativeWithinABodySID)
{
    StreamBuilder s;
    MXFGCSystemCoder system(s.events());
    auto const package = [&](std::size_t pictureSize) {
        // The 77 octets are the 57 of the value and 20 of key and length.
        system.systemFixedLengthPack(SystemPackKey, std::vector<unsigned char>(57, 0)); // 77 octets
        // The size given here is that of the whole item with key and length: a package with a
        // picture of 100 takes 77 + 100 = 177 octets.
        s.item(PictureKey, pictureSize);
    };
    auto const partition = [&](KLVKey const& key, unsigned long long previous, std::uint32_t bodySID,
                               unsigned long long bodyOffset) {
        // Taken before the pack is written, so it is the pack's own position. The lambda returns
        // it for the next partition to name as its previous one.
        unsigned long long const at = s.size();
        Partition pack = Partition().at(at).previous(previous).body(bodySID);
        pack.value.bodyOffset = bodyOffset;
        s.partition(key, pack);
        return at;
    };
    // SID 1: packages at 0 and 197 (after 20 octets of fill), 394 octets.
    unsigned long long const first = partition(HeaderClosedCompletePartitionPackKey, 0, 1, 0);
    package(100);
    // This fill lies between packages and counts: 177 + 20 puts the second package at 197, and its
    // own 77 + 120 octets bring the stream to 394.
    s.fill(20);
    package(120);
    // SID 2: the fill behind the pack belongs to the pack; packages at 0 and 127.
    unsigned long long const second = partition(BodyClosedCompletePartitionPackKey, first, 2, 0);
    // These 40 octets must not move the offsets. Each package here is 77 + 50 = 127 octets, so the
    // stream ends at 254 and not at 294.
    s.fill(40);
    package(50);
    package(50);
    // Returns to SID 1, whose count must resume at 394 although SID 2 was written in between.
    unsigned long long const third = partition(BodyClosedCompletePartitionPackKey, second, 1, 394);
    package(80);
    partition(BodyClosedCompletePartitionPackKey, third, 2, 254);
    package(30);

    MXFGCSplitter splitter;
    BodyTracker tracker(splitter);
    splitter.setStructureHandler(tracker);
    std::vector<std::string> findings;
    FindingLog errors(findings);
    MXFReader reader;
    // The tracker listens to both sides: the reader tells it of partitions and the splitter of
    // packages. A partition's start must reach it before that partition's essence reaches the
    // splitter, or the octets would be counted under the wrong SID.
    reader.setStructureHandler(tracker);
    reader.setEssenceHandler(splitter);
    reader.setErrorHandler(errors);
    std::istringstream in(s.text());
    reader.read(in);

    EXPECT_EQ(tracker.log, (std::vector<std::string>{"SID 1 bodyOffset 0 at 0", "0", "197", "SID 2 bodyOffset 0 at 0",
                                                      "0", "127", "SID 1 bodyOffset 394 at 394", "394",
                                                      "SID 2 bodyOffset 254 at 254", "254"}));
}

TEST(MXFGCSplitter, AHandlerThatThrowsAtAPackageEndIsNotToldTwice)
{
    struct Stopping : PackageLog {
        // Records the event before throwing, so that a second notification would show up as a
        // second "]".
        void endContentPackage() override
        {
            PackageLog::endContentPackage();
            throw std::runtime_error("stop");
        }
    } log;
    MXFGCSplitter splitter;
    splitter.setStructureHandler(log);
    splitter.setEssenceHandler(log);
    splitter.start(true);
    essence(splitter, PictureKey, {0x50, 0x01});
    // The second picture ends the package opened by the first one, and that is where the handler
    // throws. The exception must come through the splitter to the caller.
    EXPECT_THROW(essence(splitter, PictureKey, {0x50, 0x01}), std::runtime_error);
    // The reader ends the chain after the failure.
    splitter.end();
    // One bracket only: end must regard the package as closed even though its handler threw, and
    // must still pass on the end of the stream.
    EXPECT_EQ(std::count(log.log.begin(), log.log.end(), "]"), 1);
    EXPECT_EQ(log.log.back(), "end");
}
