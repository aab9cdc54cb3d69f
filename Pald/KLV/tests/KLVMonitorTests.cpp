/*
 * Checks how a monitor works out the input position from events alone, and how a teller starts
 * from a stream's position instead. The monitor adds the key and length octets at a start event,
 * value octets as they arrive, and a declined value at its end event. The form last announced by
 * lengthForm decides how many length octets are counted, so it must come before the element it
 * applies to.
 */
#include "KLV/Assertion.h"
#include "KLV/KLVMonitor.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr KLVKey MonitoredKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01);
unsigned char const Bytes[100] = {};

long long offset(Locator& locator)
{
    return static_cast<std::streamoff>(locator.getPosition());
}

struct MonitorFixture : ::testing::Test {
    // Declared before the monitor, which is built on a reference to it and has to be destroyed
    // first.
    KLVRecorder recorder;
    KLVMonitor monitor{recorder};
    long long at() { return offset(monitor.getLocator()); }
};

} // namespace

TEST_F(MonitorFixture, CountsItemsInEachLengthForm)
{
    struct Case {
        unsigned char form;
        long long afterStart, afterValue;
    } const cases[] = {{0x83, 20, 30}, {0x01, 17, 27}};
    // Form 0x83 takes 4 length octets, so 16 + 4 = 20 after the start and 30 after ten value
    // octets; 0x01 takes one, giving 17 and 27.
    for (Case const& c : cases) {
        KLVRecorder r;
        KLVMonitor m(r);
        m.start(true);
        m.lengthForm(c.form);
        m.startIndividualItem(MonitoredKey, 10);
        EXPECT_EQ(offset(m.getLocator()), c.afterStart);
        m.value(Bytes, 10);
        EXPECT_EQ(offset(m.getLocator()), c.afterValue);
        m.endIndividualItem(MonitoredKey);
        EXPECT_EQ(offset(m.getLocator()), c.afterValue);
        // No new lengthForm is sent: the form stays in force until another is announced, so the
        // second item counts as much as the first.
        m.startIndividualItem(MonitoredKey, 10);
        m.value(Bytes, 10);
        m.endIndividualItem(MonitoredKey);
        EXPECT_EQ(offset(m.getLocator()), 2 * c.afterValue);
    }
}

TEST_F(MonitorFixture, DeclinedValueIsCountedAtItsEnd)
{
    recorder.accept = false;
    monitor.start(true);
    monitor.lengthForm(0x83);
    EXPECT_FALSE(monitor.startIndividualItem(MonitoredKey, 100));
    EXPECT_EQ(at(), 20);
    // No value event follows a refusal, so the end event adds the 100 declared octets to 20.
    monitor.endIndividualItem(MonitoredKey);
    EXPECT_EQ(at(), 120);
}

TEST_F(MonitorFixture, LongestFormAndLabels)
{
    monitor.start(true);
    monitor.lengthForm(0x88);
    monitor.startUniversalSet(MonitoredKey, 0);
    EXPECT_EQ(at(), 25);
    monitor.endUniversalSet(MonitoredKey);
    // A label is a bare key without a length, so 16 octets are added to 25 and its end adds none.
    monitor.startLabel(MonitoredKey);
    EXPECT_EQ(at(), 41);
    monitor.endLabel(MonitoredKey);
    EXPECT_EQ(at(), 41);
}

TEST_F(MonitorFixture, LocalSetWithFixedItemCoding)
{
    monitor.start(true);
    monitor.lengthForm(0x83);
    monitor.startLocalSet(MonitoredKey, 10, KLVTagType2, KLVLengthType2);
    EXPECT_EQ(at(), 20);
    // Two tag octets and two length octets move 20 to 24, whatever lengthForm said. Ending the set
    // adds nothing, since its item has already been counted.
    monitor.startLocalItem(0x3C0A, 6);
    EXPECT_EQ(at(), 24);
    monitor.value(Bytes, 6);
    EXPECT_EQ(at(), 30);
    monitor.endLocalItem(0x3C0A);
    monitor.endLocalSet(MonitoredKey);
    EXPECT_EQ(at(), 30);
}

TEST_F(MonitorFixture, BERItemLengthsFollowTheFormOnlyInsideTheirSet)
{
    monitor.start(true);
    monitor.lengthForm(0x83);
    monitor.startLocalSet(MonitoredKey, 0, KLVTagType1, KLVLengthTypeBER);
    long long p = at();
    monitor.startLocalItem(1, 0);
    EXPECT_EQ(at() - p, 1 + 4);
    monitor.endLocalItem(1);
    // The new form applies from the next item on: one tag octet plus one length octet, where 0x83
    // gave one plus four.
    monitor.lengthForm(0x01);
    p = at();
    monitor.startLocalItem(2, 0);
    EXPECT_EQ(at() - p, 1 + 1);
    monitor.endLocalItem(2);
    monitor.endLocalSet(MonitoredKey);
    monitor.lengthForm(0x81);

    // Item lengths stay at one octet: the set has ended.
    monitor.startVariableLengthPack(MonitoredKey, 0, KLVLengthType4);
    p = at();
    monitor.startVariableLengthItem(3);
    EXPECT_EQ(at() - p, 4);
    monitor.value(Bytes, 3);
    EXPECT_EQ(at() - p, 7);
    monitor.endVariableLengthItem();
    monitor.endVariableLengthPack(MonitoredKey);
}

TEST_F(MonitorFixture, PositionSurvivesRestartsAndRefusesInaccurateLengths)
{
    EXPECT_EQ(at(), 0);
    monitor.start(true);
    monitor.lengthForm(0x01);
    monitor.startIndividualItem(MonitoredKey, 0);
    monitor.endIndividualItem(MonitoredKey);
    monitor.end();
    // A second start does not return the position to 0, so the 16 + 1 octets of the first run
    // remain.
    monitor.start(true);
    EXPECT_EQ(at(), 17);
    recorder.events.clear();

    KLVRecorder fresh;
    KLVMonitor other(fresh);
    try {
        // Counting from events needs start(true); with false the monitor throws before the event
        // reaches the recorder.
        other.start(false);
        FAIL();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: accurate monitoring is possible");
    }
    EXPECT_TRUE(fresh.events.empty());
}

TEST(KLVMonitorWithoutHandler, EveryEventFailsHandlerIsPresent)
{
    KLVMonitor monitor;
    EXPECT_THROW(monitor.startLabel(MonitoredKey), util::assertion_failure);
    try {
        monitor.end();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: handler is present");
    }
    KLVRecorder recorder;
    monitor.setKLVHandler(recorder);
    EXPECT_NO_THROW(monitor.start(true));
}

TEST(KLVTeller, CountsFromTheStreamPositionAndForwardsInaccurateStarts)
{
    std::istringstream stream(std::string(40, 'x'));
    KLVRecorder recorder;
    KLVTeller teller(stream, recorder);
    EXPECT_EQ(offset(teller.getLocator()), -1);
    stream.ignore(20);
    teller.start(false);
    EXPECT_EQ(recorder.events[1], "start(false)");
    EXPECT_EQ(offset(teller.getLocator()), 20);
    teller.lengthForm(0x01);
    teller.startIndividualItem(MonitoredKey, 3);
    // Nothing was read from the stream since 20, so the 17 octets of key and length come from
    // counting the events.
    EXPECT_EQ(offset(teller.getLocator()), 37);
    // At end of input the position is still known and the stream not failed.
    stream.ignore(100);
    ASSERT_TRUE(stream.eof());
    teller.end();
    teller.start(true);
    // A new start takes the stream's position afresh: the 40 octets are used up, so 40 replaces
    // the counted 37.
    EXPECT_EQ(offset(teller.getLocator()), 40);
    EXPECT_FALSE(stream.fail());
}
