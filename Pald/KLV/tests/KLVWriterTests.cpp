/*
 * Drives the KLV writer with hand-made events and compares the octets it puts out, as hex text,
 * with the expected ones. Several tests send their events through a length verifier in front of
 * the writer, so that contents which do not add up throw instead of passing unnoticed. A length
 * form has to be announced before a BER length can be coded, and a set or pack has to be opened
 * before its items, because it fixes how their tags and lengths are coded. The last two tests turn
 * to the helpers: the monitor's count after a reset and the verifier's own refusals.
 */
#include "KLV/Assertion.h"
#include "KLV/KLVMonitor.h"
#include "KLV/KLVWriter.h"
#include "TestSupport/Contract.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

constexpr KLVKey ItemKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01);
constexpr KLVKey SetKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2F, 0x00);
std::string const ItemKeyHex = "060E2B34010101010D01030115010501";
std::string const SetKeyHex = "060E2B34025301010D01010101012F00";
// Source of the value octets; a length passed with it must stay within 32 unless the call is
// expected to fail before reading.
unsigned char const Zeros[32] = {};

std::string written(VerifiedKLVWriter const& w)
{
    return hexText(w.bytes());
}

} // namespace

TEST(GenericKLVWriter, CodesElementLengthsInTheAnnouncedForm)
{
    // Form 0x80 stands for "never announced". On failure only the key is out.
    struct Case {
        // 0x01 selects the short form, a single octet up to 127. 0x80 + n selects a first octet of
        // that value with n length octets after it, so 0x83 codes 42 as 83 00 00 2A and cannot
        // hold 0x1000000, which needs four.
        unsigned char form;
        unsigned long long length;
        char const* octets;
        char const* failure;
    } const cases[] = {
        {0x80, 0, "", "long form"},
        {0x01, 0, "00", ""},
        {0x01, 127, "7F", ""},
        {0x01, 128, "", "valid short form length"},
        {0x81, 255, "81FF", ""},
        {0x81, 256, "", "enough subsequent octets"},
        {0x83, 42, "8300002A", ""},
        {0x83, 0x1000000, "", "enough subsequent octets"},
        {0x84, 0, "8400000000", ""},
        {0x88, std::numeric_limits<unsigned long long>::max(), "88FFFFFFFFFFFFFFFF", ""},
        {0x89, 0, "", "valid long form"},
        {0xFF, 0, "", "valid long form"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.form) << " " << c.length);
        VerifiedKLVWriter w;
        w.verifier.start(true);
        // The rows with 0x80 must skip this call, because lengthForm itself refuses that value.
        if (c.form != 0x80)
            w.verifier.lengthForm(c.form);
        EXPECT_EQ(contractFailure([&] { w.verifier.startIndividualItem(ItemKey, c.length); }), c.failure);
        EXPECT_EQ(written(w), ItemKeyHex + c.octets);
    }
}

TEST(GenericKLVWriter, AcceptsOnlyShortAndLongForms)
{
    // 0x00 and 0x02 to 0x7F are neither the short form nor a long one, and 0x80 would announce no
    // length octets at all.
    for (unsigned char form : {0x00, 0x02, 0x7F, 0x80}) {
        std::ostringstream out;
        GenericKLVWriter w(out);
        EXPECT_EQ(contractFailure([&] { w.lengthForm(form); }), "valid form") << int(form);
    }
    // 0x89 and 0xFF are accepted here although no length can be coded in them; that fails later,
    // with "valid long form", when an element starts.
    for (unsigned char form : {0x01, 0x81, 0x89, 0xFF}) {
        std::ostringstream out;
        GenericKLVWriter w(out);
        EXPECT_EQ(contractFailure([&] { w.lengthForm(form); }), "") << int(form);
    }
}

TEST(GenericKLVWriter, CodesTagsAndItemLengthsByTheTypesOfTheLastSetOrPack)
{
    // On failure only the octets before the failing field are out.
    struct Case {
        bool pack;
        KLVTagType tagType;
        KLVLengthType lengthType;
        unsigned char form;
        // Rows for packs leave the tag and its type unused, since pack items carry a length only.
        unsigned tag;
        unsigned long long length;
        char const* octets;
        char const* failure;
    } const cases[] = {
        {false, KLVTagType2, KLVLengthType2, 0x83, 0x3C0A, 16, "3C0A0010", ""},
        {false, KLVTagType4, KLVLengthType4, 0x83, 0x12345678, 0xFFFFFFFF, "12345678FFFFFFFF", ""},
        {false, KLVTagType1, KLVLengthType1, 0x83, 0xFF, 255, "FFFF", ""},
        {false, KLVTagType1, KLVLengthType1, 0x83, 0x100, 0, "", "enough octets"},
        {false, KLVTagType2, KLVLengthType2, 0x83, 0x10000, 0, "", "enough octets"},
        {false, KLVTagType2, KLVLengthType2, 0x83, 1, 0x10000, "0001", "enough octets"},
        {false, KLVTagType4, KLVLengthType4, 0x83, 1, 0x100000000, "00000001", "enough octets"},
        {false, KLVTagType1, KLVLengthTypeBER, 0x83, 5, 3, "0583000003", ""},
        {false, KLVTagType1, KLVLengthTypeBER, 0x01, 5, 128, "05", "valid short form length"},
        {false, static_cast<KLVTagType>(3), KLVLengthType1, 0x83, 1, 0, "", "valid tag type"},
        {false, KLVTagType1, static_cast<KLVLengthType>(4), 0x83, 1, 0, "01", "valid length type"},
        {true, KLVTagType1, KLVLengthType2, 0x83, 0, 16, "0010", ""},
        {true, KLVTagType1, KLVLengthTypeBER, 0x81, 0, 200, "81C8", ""},
        {true, KLVTagType1, KLVLengthType1, 0x83, 0, 256, "", "enough octets"},
    };
    // The announced form matters to an item only under KLVLengthTypeBER. With form 0x83, tag 5 and
    // length 3 become 05 83000003, while a two-octet length type codes 16 as 0010 under the same
    // form.
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tag << " " << c.length << " " << c.lengthType);
        VerifiedKLVWriter w;
        w.verifier.start(true);
        w.verifier.lengthForm(c.form);
        // The set or pack is announced as empty and is never closed, so its length need not agree
        // with the item that follows.
        if (c.pack)
            w.verifier.startVariableLengthPack(SetKey, 0, c.lengthType);
        else
            w.verifier.startLocalSet(SetKey, 0, c.tagType, c.lengthType);
        // The key and length of the set or pack are out by now and their size depends on the form:
        // 16 + 4 octets for 0x83, 16 + 1 for 0x01. They are cut off below at twice this count, as
        // an octet is two hex digits.
        std::size_t const header = w.bytes().size();
        EXPECT_EQ(contractFailure([&] {
                      if (c.pack)
                          w.verifier.startVariableLengthItem(c.length);
                      else
                          w.verifier.startLocalItem(c.tag, c.length);
                  }),
                  c.failure);
        EXPECT_EQ(written(w).substr(2 * header), c.octets);
    }
}

TEST(GenericKLVWriter, WritesEveryKindOfElement)
{
    VerifiedKLVWriter w;
    KLVHandler& h = w.verifier;
    h.start(true);
    h.lengthForm(0x83);
    // A local set of 20 octets holding one 16-octet item.
    h.startLocalSet(SetKey, 20, KLVTagType2, KLVLengthType2);
    // Two octets of tag, two of length and 16 of value make up the 20 announced for the set.
    h.startLocalItem(0x3C0A, 16);
    h.value(Zeros, 16);
    h.endLocalItem(0x3C0A);
    h.endLocalSet(SetKey);
    // A label is its key alone; no length follows it in the output.
    h.startLabel(ItemKey);
    h.endLabel(ItemKey);
    // The form can change between elements. From here on a BER length takes one octet instead of
    // four.
    h.lengthForm(0x01);
    // A universal set around a three-octet item whose value arrives in pieces.
    h.startUniversalSet(SetKey, 20);
    // Key, short length and value take 16 + 1 + 3 = 20 octets, the length of the set.
    h.startIndividualItem(ItemKey, 3);
    h.value(Zeros, 1);
    // An empty piece is allowed in the middle of a value and adds nothing to the output.
    h.value(Zeros, 0);
    h.value(Zeros, 2);
    h.endIndividualItem(ItemKey);
    h.endUniversalSet(SetKey);
    // The item has one octet of BER length and two of value, which gives the 3 announced for the
    // pack.
    h.startVariableLengthPack(SetKey, 3, KLVLengthTypeBER);
    h.startVariableLengthItem(2);
    h.value(Zeros, 2);
    h.endVariableLengthItem();
    h.endVariableLengthPack(SetKey);
    // The value of a fixed length pack follows the length of the pack directly, with no item
    // events around it.
    h.startFixedLengthPack(SetKey, 1);
    h.value(Zeros, 1);
    h.endFixedLengthPack(SetKey);
    h.startWrapper(SetKey, 0, true);
    h.endWrapper(SetKey);
    h.end();

    EXPECT_EQ(written(w), SetKeyHex + "83000014" + "3C0A0010" + std::string(32, '0') + ItemKeyHex + SetKeyHex +
                              "14" + ItemKeyHex + "03" + "000000" + SetKeyHex + "03" + "02" + "0000" + SetKeyHex +
                              "01" + "00" + SetKeyHex + "00");
}

TEST(GenericKLVWriter, ChecksItsStateAndLeavesTheFormAcrossRuns)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    // Both names lead to the same writer, once behind the verifier and once directly, so they
    // share its started state and its form.
    KLVLengthVerifier w(writer);
    struct Case {
        char const* what;
        std::function<void()> action;
        char const* failure;
    } const notStarted[] = {
        {"end", [&] { w.end(); }, "has started"},
        {"value", [&] { w.value(Zeros, 0); }, "has started"},
        {"item", [&] { writer.startIndividualItem(ItemKey, 0); }, "has started"},
        {"label", [&] { writer.startLabel(ItemKey); }, "has started"},
        {"local item", [&] { writer.startLocalItem(1, 0); }, "has started"},
        {"pack item", [&] { writer.startVariableLengthItem(0); }, "has started"},
        {"end events", [&] {
             // These end events put out no octets and are accepted even before the start.
             writer.endIndividualItem(ItemKey);
             writer.endLocalItem(1);
             writer.endVariableLengthItem();
             writer.endLocalSet(SetKey);
         },
         ""},
        {"inaccurate start", [&] { w.start(false); }, "unbuffered output is possible"},
    };
    // Announced before any start on purpose: the form has to outlast the refused calls below and a
    // whole empty run.
    w.lengthForm(0x01);
    for (Case const& c : notStarted)
        EXPECT_EQ(contractFailure(c.action), c.failure) << c.what;
    // A refused call must not have left a part of its element in the stream.
    EXPECT_EQ(out.str().size(), 0u);

    // A second start within a run is refused, but after end the same writer can start again.
    w.start(true);
    EXPECT_EQ(contractFailure([&] { w.start(true); }), "has not started");
    w.end();
    w.start(true);
    // No form has been announced in this run; the 00 after the key shows that the short form from
    // before the first run still holds.
    w.startIndividualItem(ItemKey, 0);
    w.endIndividualItem(ItemKey);
    w.end();
    // Both temporary strings live until the full expression ends, so the pointer stays valid while
    // hexText reads from it.
    EXPECT_EQ(hexText(reinterpret_cast<unsigned char const*>(out.str().data()), out.str().size()), ItemKeyHex + "00");
}

TEST(GenericKLVWriter, RefusesAStreamThatIsNotGood)
{
    // eofbit on its own leaves fail() false, so it is a case apart from the other two.
    for (auto state : {std::ios::failbit, std::ios::eofbit, std::ios::badbit}) {
        // A value of no octets is included: the state of the stream counts even when there is
        // nothing to write.
        std::function<void(KLVHandler&)> const events[] = {
            [](KLVHandler& h) { h.startIndividualItem(ItemKey, 0); },
            [](KLVHandler& h) { h.startLabel(ItemKey); },
            [](KLVHandler& h) { h.startLocalItem(1, 0); },
            [](KLVHandler& h) { h.value(Zeros, 0); },
            // The stream is checked before the length, whose form is unset here.
            [](KLVHandler& h) { h.startFixedLengthPack(ItemKey, 0); },
        };
        for (std::size_t i = 0; i < std::size(events); ++i) {
            std::ostringstream out;
            GenericKLVWriter writer(out);
            writer.start(true);
            // Only the last event goes without a form. Had its length been coded first, the
            // failure would read "long form" instead.
            if (i != std::size(events) - 1)
                writer.lengthForm(0x83);
            // The state is set after start and lengthForm, so only the event under test meets it.
            out.setstate(state);
            EXPECT_EQ(contractFailure([&] { events[i](writer); }), "successful write()") << state << " " << i;
        }
    }
}

TEST(GenericKLVWriter, RefusesAValueLongerThanAStreamCanTake)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    writer.start(true);
    // The largest unsigned count does not fit the signed std::streamsize. The refusal must come
    // before the data is touched, as Zeros holds just 32 octets.
    EXPECT_EQ(contractFailure([&] { writer.value(Zeros, std::numeric_limits<unsigned long long>::max()); }),
              "valid streamsize");
}

TEST(KLVMonitorReset, CountsFromTheResetWithTheFormsStillKnown)
{
    VerifiedKLVWriter w;
    auto at = [&] { return static_cast<long long>(static_cast<std::streamoff>(w.monitor.getLocator().getPosition())); };
    w.monitor.start(true);
    w.monitor.lengthForm(0x83);
    w.monitor.startLocalSet(SetKey, 6, KLVTagType2, KLVLengthType2);
    w.monitor.reset();
    EXPECT_EQ(at(), 0);
    // Coding this item needs the tag and length types of the set that was opened before the reset;
    // two octets each move the position to 4.
    w.monitor.startLocalItem(1, 2);
    EXPECT_EQ(at(), 4);
    w.monitor.value(Zeros, 2);
    w.monitor.endLocalItem(1);
    w.monitor.endLocalSet(SetKey);
    w.monitor.startIndividualItem(ItemKey, 0);
    // The set contents took 4 + 2 octets; the new item adds a 16-octet key and a four-octet length
    // in form 0x83.
    EXPECT_EQ(at(), 6 + 20);
    w.monitor.endIndividualItem(ItemKey);
    w.monitor.end();
    // The reset touches the count only: the 20 octets of the set's key and length are still in the
    // output.
    EXPECT_EQ(w.bytes().size(), 20u + 6 + 20);

    // A declined length pending at the reset is no longer counted.
    KLVRecorder recorder;
    recorder.accept = false;
    KLVMonitor monitor(recorder);
    monitor.start(true);
    monitor.lengthForm(0x01);
    // The 100 octets are never sent as values, so the end event is where they could still enter
    // the count.
    monitor.startIndividualItem(ItemKey, 100);
    monitor.reset();
    monitor.endIndividualItem(ItemKey);
    EXPECT_EQ(static_cast<std::streamoff>(monitor.getLocator().getPosition()), 0);
}

TEST(KLVLengthVerifier, CatchesContentsThatDoNotAddUp)
{
    struct Case {
        char const* what;
        std::function<void(KLVHandler&)> events;
    } const cases[] = {
        {"short item",
         [](KLVHandler& h) {
             // The values add up to one octet less than announced, which can show no earlier than
             // at the end of the item.
             h.startIndividualItem(ItemKey, 10);
             h.value(Zeros, 9);
             h.endIndividualItem(ItemKey);
         }},
        {"long pack",
         [](KLVHandler& h) {
             h.startFixedLengthPack(SetKey, 1);
             h.value(Zeros, 2);
             h.endFixedLengthPack(SetKey);
         }},
        {"local set one octet short of its item",
         [](KLVHandler& h) {
             // The item takes 2 + 2 + 2 = 6 octets, not 5.
             h.startLocalSet(SetKey, 5, KLVTagType2, KLVLengthType2);
             h.startLocalItem(1, 2);
             h.value(Zeros, 2);
             h.endLocalItem(1);
             h.endLocalSet(SetKey);
         }},
        {"universal set that forgets the item header",
         [](KLVHandler& h) {
             // In form 0x83 the item takes 16 + 4 + 1 = 21 octets; the 1 announced covers its
             // value only.
             h.startUniversalSet(SetKey, 1);
             h.startIndividualItem(ItemKey, 1);
             h.value(Zeros, 1);
             h.endIndividualItem(ItemKey);
             h.endUniversalSet(SetKey);
         }},
        {"pack item lengths in BER",
         [](KLVHandler& h) {
             // The item length is coded in form 0x83 and takes four octets, so the item fills 5.
             // The announced 3 would suit a two-octet length.
             h.startVariableLengthPack(SetKey, 3, KLVLengthTypeBER);
             h.startVariableLengthItem(1);
             h.value(Zeros, 1);
             h.endVariableLengthItem();
             h.endVariableLengthPack(SetKey);
         }},
        {"value outside", [](KLVHandler& h) { h.value(Zeros, 1); }},
        {"item in a local set",
         [](KLVHandler& h) {
             // Items of a local set carry a tag, so one that starts with a key does not belong
             // here.
             h.startLocalSet(SetKey, 0, KLVTagType2, KLVLengthType2);
             h.startIndividualItem(ItemKey, 0);
         }},
        {"crossed ends",
         [](KLVHandler& h) {
             // The set is ended while its item is still open.
             h.startUniversalSet(SetKey, 17);
             h.startIndividualItem(ItemKey, 0);
             h.endUniversalSet(SetKey);
         }},
        {"unclosed",
         [](KLVHandler& h) {
             // The contents add up, as the item is empty; what is wrong is ending the run with the
             // item still open.
             h.startIndividualItem(ItemKey, 0);
             h.end();
         }},
    };
    for (Case const& c : cases) {
        VerifiedKLVWriter w;
        w.verifier.start(true);
        w.verifier.lengthForm(0x83);
        // The exact exception type is asked for, so a failed contract of the writer does not count
        // as a catch. Any event of the row may be the one that throws.
        EXPECT_THROW(c.events(w.verifier), KLVLengthVerifier::mismatch) << c.what;
    }
}
