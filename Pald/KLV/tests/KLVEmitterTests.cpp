/*
 * Checks the functions that send complete KLV items, local sets and packs to a handler, with
 * lengths worked out in advance. The first two tests put a KLVRecorder at the receiving end and
 * look at its event list, for accepted and for refused input. The last one sends sets and packs
 * through a monitor into real octets and parses them back with GenericKLVReader, so that a
 * declared length that differs from the written one shows up. The keys differ only in octets 4 and
 * 5, which decide what the key stands for and how tags and lengths are coded.
 */
#include "KLV/Assertion.h"
#include "KLV/KLVEmitters.h"
#include "KLV/KLVReader.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;
using PackItems = std::vector<std::vector<unsigned char>>;

// Octets count from 0. Octet 4 is 0x02 for the group keys and 0x01 for the plain item; in a group
// key, octet 5 picks the kind of group and the coding of its tags and lengths.
KLVKey keyWithCoding(unsigned char octet4, unsigned char octet5)
{
    return createKLVKey(0x06, 0x0E, 0x2B, 0x34, octet4, octet5, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02,
                        0x00);
}

KLVKey const EmittedKey = keyWithCoding(0x01, 0x01);
KLVKey const Set53 = keyWithCoding(0x02, 0x53);
KLVKey const Set03 = keyWithCoding(0x02, 0x03);
KLVKey const Pack04 = keyWithCoding(0x02, 0x04);
KLVKey const FixedPack = keyWithCoding(0x02, 0x05);

} // namespace

// The form given as last argument goes out first, as a lengthForm event. Form 0x80 sends no such
// event and is accepted only where item lengths have a fixed size.
TEST(KLVEmitters, SendWholeElementsWithTheirComputedLengths)
{
    std::string const item = toString(EmittedKey), set53 = toString(Set53), set03 = toString(Set03),
                      pack = toString(Pack04), fixed = toString(FixedPack);
    struct Case {
        char const* what;
        std::function<void(KLVRecorder&)> emit;
        // A set length counts tag, length and value of each item. With two-octet tags and lengths,
        // values of 4 and 0 octets give (2+2+4) + (2+2+0) = 12. With one-octet tags and form 0x83,
        // whose lengths take 4 octets, values of 2 and 1 give (1+4+2) + (1+4+1) = 13. An empty
        // local item gets no value event, while an empty individual item does.
        std::vector<std::string> events;
    } const cases[] = {
        {"empty item",
         [](KLVRecorder& r) { writeKLVItem(r, EmittedKey, nullptr, 0); },
         {"startIndividualItem(" + item + ", 0)", "value()", "endIndividualItem(" + item + ")"}},
        {"empty fixed pack",
         [](KLVRecorder& r) { writeKLVFixedLengthPack(r, FixedPack, {}); },
         {"startFixedLengthPack(" + fixed + ", 0)", "endFixedLengthPack(" + fixed + ")"}},
        {"two-octet tags and lengths",
         [](KLVRecorder& r) { writeKLVLocalSet(r, Set53, Items{{0x3C0A, {1, 2, 3, 4}}, {0x0102, {}}}, 0x83); },
         {"lengthForm(0x83)", "startLocalSet(" + set53 + ", 12, 1, 2)", "startLocalItem(15370, 4)", "value(01020304)",
          "endLocalItem(15370)", "startLocalItem(258, 0)", "endLocalItem(258)", "endLocalSet(" + set53 + ")"}},
        {"fixed-size lengths need no form",
         [](KLVRecorder& r) { writeKLVLocalSet(r, Set53, Items{{1, {9}}}, 0x80); },
         {"startLocalSet(" + set53 + ", 5, 1, 2)", "startLocalItem(1, 1)", "value(09)", "endLocalItem(1)",
          "endLocalSet(" + set53 + ")"}},
        {"one-octet tags, BER lengths",
         [](KLVRecorder& r) { writeKLVLocalSet(r, Set03, Items{{1, {7, 7}}, {2, {7}}}, 0x83); },
         {"lengthForm(0x83)", "startLocalSet(" + set03 + ", 13, 0, 0)", "startLocalItem(1, 2)", "value(0707)",
          "endLocalItem(1)", "startLocalItem(2, 1)", "value(07)", "endLocalItem(2)", "endLocalSet(" + set03 + ")"}},
        {"variable pack",
         [](KLVRecorder& r) {
             // A limit of 0 makes the recorder note the size of a value instead of its octets.
             r.valueTextLimit = 0;
             // Pack items have no tag, so with 4-octet lengths the pack takes (4+10) + (4+20) =
             // 38.
             PackItems const items{std::vector<unsigned char>(10), std::vector<unsigned char>(20)};
             writeKLVVariableLengthPack(r, Pack04, items, 0x83);
         },
         {"lengthForm(0x83)", "startVariableLengthPack(" + pack + ", 38, 0)", "startVariableLengthItem(10)",
          "value(10 octets)", "endVariableLengthItem", "startVariableLengthItem(20)", "value(20 octets)",
          "endVariableLengthItem", "endVariableLengthPack(" + pack + ")"}},
        {"declined set",
         [](KLVRecorder& r) {
             // A handler that declines the set gets no items, but the end event still follows and
             // the declared length is still the full 2+2+1 = 5.
             r.declinedKeys.insert(Set53);
             writeKLVLocalSet(r, Set53, Items{{1, {9}}}, 0x83);
         },
         {"lengthForm(0x83)", "startLocalSet(" + set53 + ", 5, 1, 2)", "endLocalSet(" + set53 + ")"}},
        {"declined item",
         [](KLVRecorder& r) {
             // Declining an item drops only its value event. The item still counts in the set
             // length, 2 * (2+2+1) = 10, which goes out before the handler sees any item.
             r.declinedTags.insert(1);
             writeKLVLocalSet(r, Set53, Items{{1, {9}}, {2, {8}}}, 0x83);
         },
         {"lengthForm(0x83)", "startLocalSet(" + set53 + ", 10, 1, 2)", "startLocalItem(1, 1)", "endLocalItem(1)",
          "startLocalItem(2, 1)", "value(08)", "endLocalItem(2)", "endLocalSet(" + set53 + ")"}},
    };
    for (Case const& c : cases) {
        KLVRecorder recorder;
        c.emit(recorder);
        EXPECT_EQ(recorder.events, c.events) << c.what;
    }
}

// The item lists are all empty, so the refusal has to come from the key and the form alone.
TEST(KLVEmitters, RefuseKeysAndFormsThatCannotBeCodedBeforeAnyEvent)
{
    struct Case {
        char const* what;
        std::function<void(KLVHandler&)> emit;
        char const* text;
        // True for a broken precondition, thrown as util::assertion_failure with a prefix before
        // the text. False for a group key with an unknown coding, thrown as
        // KLVElement::parse_error with KLVKeyErrorId and the bare text.
        bool contract;
    } const cases[] = {
        {"BER lengths without a form",
         [](KLVHandler& h) { writeKLVLocalSet(h, Set03, {}, 0x80); }, "valid BER length form", true},
        {"pack with BER lengths and form 0",
         [](KLVHandler& h) { writeKLVVariableLengthPack(h, Pack04, {}, 0x00); }, "valid BER length form", true},
        {"unknown set coding",
         [](KLVHandler& h) { writeKLVLocalSet(h, keyWithCoding(0x02, 0x0B), {}, 0x83); },
         "invalid local set type - 0x0B", false},
        {"unknown pack coding",
         [](KLVHandler& h) { writeKLVVariableLengthPack(h, keyWithCoding(0x02, 0x14), {}, 0x83); },
         "invalid variable length pack type - 0x14", false},
        {"set key that is no group",
         [](KLVHandler& h) { writeKLVLocalSet(h, EmittedKey, {}, 0x83); }, "valid local set key", true},
        {"pack key that is no group",
         [](KLVHandler& h) { writeKLVVariableLengthPack(h, EmittedKey, {}, 0x83); }, "valid variable length pack key",
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        KLVRecorder recorder;
        if (c.contract) {
            try {
                c.emit(recorder);
                ADD_FAILURE() << "no failure";
            } catch (util::assertion_failure const& failure) {
                EXPECT_EQ(std::string(failure.what()), std::string("assertion failure: ") + c.text);
            }
        } else {
            try {
                c.emit(recorder);
                ADD_FAILURE() << "no failure";
            } catch (KLVElement::parse_error const& error) {
                EXPECT_EQ(error.id, KLVKeyErrorId);
                EXPECT_STREQ(error.what(), c.text);
            }
        }
        // Not even lengthForm may have gone out, so a refused call leaves the receiver untouched.
        EXPECT_TRUE(recorder.events.empty());
    }
}

// Every coding a key can declare, written and read back: the declared length
// must be what the writer puts out, or the reader refuses the set.
TEST(KLVEmitters, DeclaredLengthsMatchWhatTheWriterWrites)
{
    // Octet 5 of every local-set coding, then of every variable-length-pack coding.
    unsigned char const codings[] = {0x03, 0x13, 0x1B, 0x23, 0x33, 0x3B, 0x43, 0x53,
                                     0x5B, 0x63, 0x73, 0x7B, 0x04, 0x24, 0x44, 0x64};
    // Form 0x01 writes a BER length in one octet, form 0x83 in four: 0x83 itself and three octets
    // of length.
    for (unsigned char form : {0x01, 0x83}) {
        for (unsigned char coding : codings) {
            SCOPED_TRACE(testing::Message() << std::hex << int(coding) << " form " << int(form));
            // The short form codes at most 127 (the set's own length too),
            // one-octet item lengths at most 255.
            std::size_t const size = form == 0x01 ? 30 : (coding & 0x60) == 0x20 ? 200 : 300;
            // With form 0x83, coding 0x33 gets 200 octets and coding 0x53 gets 300, which is
            // 0x012C and so needs both octets of a two-octet length.
            std::vector<unsigned char> const large(size, 0x5A);
            KLVKey const key = keyWithCoding(0x02, coding);
            VerifiedKLVWriter w;
            w.monitor.start(true);
            // The low three bits are 4 for a pack and 3 for a local set. Both branches send an
            // empty, a two-octet and a large value, and the tags fit into one octet.
            if ((coding & 0x07) == 0x04)
                writeKLVVariableLengthPack(w.monitor, key, PackItems{{}, {1, 2}, large}, form);
            else
                writeKLVLocalSet(w.monitor, key, Items{{0x7F, {}}, {0x31, {1, 2}}, {0x05, large}}, form);
            w.monitor.end();
            std::vector<unsigned char> const out = w.bytes();
            // The position counted by the monitor must agree with the number of octets that came
            // out.
            EXPECT_EQ(static_cast<std::streamoff>(w.monitor.getLocator().getPosition()),
                      static_cast<std::streamoff>(out.size()));

            std::istringstream in(std::string(out.begin(), out.end()));
            KLVRecorder recorder;
            GenericKLVReader reader(recorder);
            EXPECT_NO_THROW(reader.parse(in));
        }
    }
}
