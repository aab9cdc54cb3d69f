/*
 * Drives handlers with a fixed script of events and checks what arrives behind a filter, behind a
 * forwarder and at a handler that declines everything. driveAllEvents plays the script and returns
 * the answers of the start events, while recorders at the far end keep the events they got. The
 * script has 23 events, 9 of them answered, so the tests can compare exact counts or set a
 * filtered run against a direct one.
 */
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVHandler.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

namespace {

constexpr KLVKey Key =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01);

class NullLocator : public Locator {
public:
    std::streampos const& getPosition() override { return position; }
    std::streampos position{7};
};

// Sends one of every event and collects the answers of the start events.
std::vector<bool> driveAllEvents(KLVHandler& handler)
{
    // The locator dies with this call, so a handler that keeps a reference to it must not ask it
    // afterwards.
    NullLocator locator;
    std::vector<bool> answers;
    unsigned char const bytes[2] = {0xAB, 0xCD};
    handler.setLocator(locator);
    handler.start(true);
    handler.lengthForm(0x83);
    // The script does not branch on an answer: value and the end events follow even a declined
    // start, so the event count is the same for accept true and false.
    answers.push_back(handler.startIndividualItem(Key, 2));
    handler.value(bytes, 2);
    handler.endIndividualItem(Key);
    answers.push_back(handler.startLabel(Key));
    handler.endLabel(Key);
    answers.push_back(handler.startUniversalSet(Key, 0));
    handler.endUniversalSet(Key);
    answers.push_back(handler.startLocalSet(Key, 6, KLVTagType2, KLVLengthType2));
    answers.push_back(handler.startLocalItem(0x3C0A, 2));
    handler.endLocalItem(0x3C0A);
    handler.endLocalSet(Key);
    answers.push_back(handler.startFixedLengthPack(Key, 0));
    handler.endFixedLengthPack(Key);
    answers.push_back(handler.startVariableLengthPack(Key, 3, KLVLengthType1));
    answers.push_back(handler.startVariableLengthItem(2));
    handler.endVariableLengthItem();
    handler.endVariableLengthPack(Key);
    answers.push_back(handler.startWrapper(Key, 0, false));
    handler.endWrapper(Key);
    handler.end();
    return answers;
}

class RedirectingFilter : public DullKLVFilter {
public:
    RedirectingFilter(KLVHandler& wrapped, KLVHandler& target) : DullKLVFilter(wrapped), target_(target) {}
    // Events reach target_ only if the filter looks up its target through this virtual method and
    // not through the handler it was built with.
    KLVHandler& getKLVHandler() override { return target_; }

private:
    KLVHandler& target_;
};

class AlternatingForwarder : public KLVForwarder {
public:
    AlternatingForwarder(KLVHandler& a, KLVHandler& b) : targets_{&a, &b} {}
    // The counter steps on each lookup: of 23 lookups, the 12 odd ones get a and the 11 even ones
    // get b. An extra lookup would upset this split.
    KLVHandler& getKLVHandler() override { return *targets_[calls_++ % 2]; }

private:
    KLVHandler* targets_[2];
    unsigned calls_ = 0;
};

} // namespace

TEST(DullKLVFilter, PassesEveryEventAndAnswerUnchanged)
{
    for (bool accept : {true, false}) {
        KLVRecorder direct, behind;
        direct.accept = behind.accept = accept;
        DullKLVFilter filter(behind);
        std::vector<bool> const directAnswers = driveAllEvents(direct);
        EXPECT_EQ(driveAllEvents(filter), directAnswers);
        EXPECT_EQ(behind.events, direct.events);
        EXPECT_EQ(behind.events.size(), 23u);
        EXPECT_EQ(&filter.getKLVHandler(), &behind);
    }
}

TEST(DullKLVFilter, RebindingAndOverridingRedirectEvents)
{
    KLVRecorder first, second;
    DullKLVFilter filter(first);
    filter.startLabel(Key);
    // Rebinding between a start and its end splits the pair: first keeps startLabel, second gets
    // endLabel.
    filter.setKLVHandler(second);
    filter.endLabel(Key);
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_EQ(second.events.size(), 1u);

    KLVRecorder wrapped, target;
    RedirectingFilter redirecting(wrapped, target);
    driveAllEvents(redirecting);
    EXPECT_TRUE(wrapped.events.empty());
    EXPECT_EQ(target.events.size(), 23u);
}

TEST(KLVForwarder, AsksForItsTargetOncePerEvent)
{
    KLVRecorder a, b;
    AlternatingForwarder forwarder(a, b);
    driveAllEvents(forwarder);
    EXPECT_EQ(a.events.size(), 12u);
    EXPECT_EQ(b.events.size(), 11u);
    EXPECT_EQ(a.events[0], "setLocator");
    EXPECT_EQ(b.events[0], "start(true)");
}

TEST(DullKLVHandler, DeclinesEveryElement)
{
    DullKLVHandler dull;
    for (bool answer : driveAllEvents(dull))
        EXPECT_FALSE(answer);
}
