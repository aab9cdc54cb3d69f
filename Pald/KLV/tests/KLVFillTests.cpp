/*
 * Checks the padding of KLV output with fill items: KLVFiller pads a marked span, KLVStreamPadder
 * a whole stream. The filler measures a span by how far its locator moves between startFill and
 * endFill, so the locator comes from the monitor below and is set before the span starts. The
 * padding rule and the length form must be known by endFill. One fill item closes the gap, key and
 * length included, so a gap smaller than that header cannot be filled exactly. Refusals are
 * compared as text through contractFailure, where an empty string means that nothing was refused.
 */
#include "KLV/Assertion.h"
#include "KLV/KLVConstants.h"
#include "KLV/KLVFill.h"
#include "KLV/KLVMonitor.h"
#include "TestSupport/Contract.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr KLVKey FilledKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01);
constexpr KLVKey LabelKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00);
// emitSpan reads its values from here without checking the size, so a span may be at most 2048
// octets plus its header. The longest one used is 1024.
std::vector<unsigned char> const ZeroValue(2048);

// Sends events that make `span` octets: one item whose key and length take
// `header` of them.
void emitSpan(KLVHandler& handler, std::uint64_t span, std::uint64_t header)
{
    if (span == 0)
        return;
    // Guards the unsigned subtraction below, which would wrap to a huge length. A failure returns
    // from this helper only, and the calling test goes on.
    ASSERT_GE(span, header);
    handler.startIndividualItem(FilledKey, span - header);
    handler.value(ZeroValue.data(), span - header);
    handler.endIndividualItem(FilledKey);
}

// Passes everything on and counts the end events that get through.
struct EndCounter : DullKLVFilter {
    using DullKLVFilter::DullKLVFilter;
    int ends = 0;
    void end() override
    {
        ++ends;
        DullKLVFilter::end();
    }
};

} // namespace

// Mode 0 pads to the next multiple of the alignment that a fill item can reach. With form 0x83
// that item takes at least 16+4 = 20 octets, so a span of 492 gets exactly 20, while 500 leaves
// only 12 and goes on to 1024 with 524. Mode 7 acts the same, and alignment 0 pads nothing. Mode 1
// must hit the padded length: 493 leaves 19 and 600 is past 512, so both are refused. An empty
// span stays empty in mode 0, but mode 1 fills it.
TEST(KLVFiller, ClosesSpansOnTheGridOrAtTheirPaddedLength)
{
    // A filler form of 0x80 means the filler never saw one: the span's own
    // form then goes straight to the monitor. `fill` is the whole fill item.
    struct Case {
        std::int32_t mode;
        std::uint64_t alignment, padded, span;
        unsigned char fillerForm;
        std::uint64_t fill;
        char const* failure;
    } const cases[] = {
        {0, 512, 0, 100, 0x83, 412, ""},
        {0, 512, 0, 492, 0x83, 20, ""},
        {0, 512, 0, 500, 0x83, 524, ""},
        {0, 512, 0, 1000, 0x83, 24, ""},
        {0, 512, 0, 0, 0x83, 0, ""},
        {0, 512, 0, 512, 0x83, 0, ""},
        {0, 64, 0, 20, 0x01, 44, ""},
        {7, 512, 0, 100, 0x83, 412, ""},
        {0, 0, 0, 100, 0x80, 0, ""},
        {0, 512, 0, 100, 0x80, 0, "valid BER length form"},
        {1, 512, 512, 300, 0x83, 212, ""},
        {1, 512, 512, 492, 0x83, 20, ""},
        {1, 0, 512, 493, 0x83, 0, "achievable padded length"},
        {1, 512, 512, 600, 0x83, 0, "achievable padded length"},
        {1, 512, 512, 512, 0x80, 0, ""},
        {1, 0, 100, 0, 0x01, 100, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " alignment " << c.alignment << " padded "
                                        << c.padded << " span " << c.span);
        VerifiedKLVWriter w;
        KLVFiller filler(w.monitor);
        filler.setLocator(w.monitor.getLocator());
        unsigned char const spanForm = c.fillerForm == 0x80 ? 0x83 : c.fillerForm;
        if (c.fillerForm == 0x80)
            w.monitor.lengthForm(spanForm);
        else
            filler.lengthForm(spanForm);
        filler.start(true);
        // The grid counts from the start of the span, not of the stream.
        filler.startLabel(LabelKey);
        filler.endLabel(LabelKey);
        filler.setPadding(c.mode, c.alignment, c.padded);
        filler.startFill();
        emitSpan(filler, c.span, spanForm == 0x01 ? 17 : 20);
        ASSERT_EQ(contractFailure([&] { filler.endFill(); }), c.failure);
        if (*c.failure != '\0')
            continue;
        filler.end();

        std::vector<unsigned char> const out = w.bytes();
        // The label is 16 octets with no length field. A span of 100 gives 16+100+412 = 528 in
        // all, of which span and fill make 512.
        ASSERT_EQ(out.size(), 16 + c.span + c.fill);
        if (c.fill != 0) {
            std::size_t const at = 16 + c.span;
            EXPECT_EQ(KLVKey(out.data() + at), FillItemKey);
            // Behind the key and length comes the zero value. For a fill of 20 it is empty, and
            // all_of holds for an empty range.
            std::size_t const header = 16 + (spanForm == 0x01 ? 1 : 4);
            EXPECT_TRUE(std::all_of(out.begin() + at + header, out.end(), [](unsigned char o) { return o == 0; }));
        }
    }
}

// The grid check applies to mode 1 with a non-zero alignment: 1000 is no multiple of 512, 1024 is.
// Modes 0 and 2 take 1000 unchecked.
TEST(KLVFiller, RefusesAPaddedLengthOffTheGridAndKeepsTheRuleInForce)
{
    struct Case {
        std::int32_t mode;
        std::uint64_t alignment, padded;
        bool accepted;
    } const cases[] = {
        {1, 512, 1000, false}, {1, 512, 1024, true}, {1, 0, 1000, true}, {0, 512, 1000, true}, {2, 512, 1000, true},
    };
    for (Case const& c : cases) {
        KLVRecorder recorder;
        KLVFiller filler(recorder);
        // A valid rule, as 32 is twice 16, so that a refused call can be seen to leave all three
        // values alone.
        filler.setPadding(1, 16, 32);
        EXPECT_EQ(contractFailure([&] { filler.setPadding(c.mode, c.alignment, c.padded); }),
                  c.accepted ? "" : "padded length is multiple of alignment");
        EXPECT_EQ(filler.getPaddingMode(), c.accepted ? c.mode : 1);
        EXPECT_EQ(filler.getAlignment(), c.accepted ? c.alignment : 16u);
        EXPECT_EQ(filler.getPaddedLength(), c.accepted ? c.padded : 32u);
    }
}

TEST(KLVFiller, KeepsSpansAndLocatorsInOrder)
{
    KLVRecorder recorder;
    KLVMonitor monitor(recorder);
    KLVFiller filler(monitor);
    EXPECT_EQ(contractFailure([&] { filler.getLocator(); }), "locator is present");
    EXPECT_EQ(contractFailure([&] { filler.startFill(); }), "locator is present");
    // The text names the missing span, although the locator is missing too.
    EXPECT_EQ(contractFailure([&] { filler.endFill(); }), "in filled item");

    // The locator stays with the filler.
    filler.setLocator(monitor.getLocator());
    EXPECT_EQ(&filler.getLocator(), &monitor.getLocator());
    KLVRecorder below;
    KLVFiller direct(below);
    direct.setLocator(monitor.getLocator());
    EXPECT_TRUE(below.events.empty());

    filler.start(true);

    filler.setPadding(1, 0, 10);
    filler.startFill();
    EXPECT_EQ(contractFailure([&] { filler.startFill(); }), "not in filled item");
    // 0 octets cannot be padded to 10 with a fill item, and the span stays open.
    filler.lengthForm(0x01);
    EXPECT_EQ(contractFailure([&] { filler.endFill(); }), "achievable padded length");
    EXPECT_EQ(contractFailure([&] { filler.startFill(); }), "not in filled item");
    // The rule is read at endFill, so a new one can still close the open span. With form 0x01 a
    // fill item without a value takes 16+1 = 17 octets, exactly this length.
    filler.setPadding(1, 0, 17);
    filler.endFill();
    EXPECT_EQ(static_cast<std::streamoff>(monitor.getLocator().getPosition()), 17);

    // A span whose locator went back is refused rather than padded by a wrapped count.
    filler.startFill();
    monitor.reset();
    EXPECT_EQ(contractFailure([&] { filler.endFill(); }), "span has not moved back");

    filler.end();
    EXPECT_EQ(recorder.events.back(), "end");
    // The filler gives up its locator on end, so another must be set before it can be used again.
    EXPECT_EQ(contractFailure([&] { filler.getLocator(); }), "locator is present");
}

// The length passed is that of the value alone, so 10000 goes out as 4096 + 4096 + 1808. A length
// of 0 sends no value event.
TEST(KLVFiller, SendsFillValuesInBlocksOfAtMost4096ZeroOctets)
{
    std::string const key = toString(FillItemKey);
    struct Case {
        std::uint64_t length;
        bool accept;
        std::vector<std::string> values;
    } const cases[] = {
        {0, true, {}},
        {4096, true, {"value(4096 octets)"}},
        {4097, true, {"value(4096 octets)", "value(1 octets)"}},
        {10000, true, {"value(4096 octets)", "value(4096 octets)", "value(1808 octets)"}},
        {10000, false, {}},
    };
    for (Case const& c : cases) {
        KLVRecorder recorder;
        // If the handler declines the item, the values are left out but the end event is still
        // sent.
        recorder.accept = c.accept;
        recorder.valueTextLimit = 0;
        KLVFiller::writeFillItem(recorder, c.length, 0x83);
        std::vector<std::string> expected = {"lengthForm(0x83)",
                                             "startIndividualItem(" + key + ", " + std::to_string(c.length) + ")"};
        expected.insert(expected.end(), c.values.begin(), c.values.end());
        expected.push_back("endIndividualItem(" + key + ")");
        EXPECT_EQ(recorder.events, expected) << c.length;
    }
}

// The padder treats everything from start to end as its span, so no startFill or endFill is called
// here. A stream of 1000 takes a fill of 24, but 1010 leaves 14, less than the 20 octets of a
// header, and is refused.
TEST(KLVStreamPadder, PadsTheWholeStreamBeforePassingEndOn)
{
    struct Case {
        std::uint64_t stream;
        std::uint64_t fill;
        char const* failure;
    } const cases[] = {{1010, 0, "achievable padded length"}, {1000, 24, ""}, {900, 124, ""}, {1024, 0, ""}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stream);
        VerifiedKLVWriter w;
        // Sits between padder and monitor, so it sees end only when the padder passes it on.
        EndCounter counter(w.monitor);
        KLVStreamPadder padder(counter);
        padder.setLocator(w.monitor.getLocator());
        padder.setPadding(1, 512, 1024);
        padder.lengthForm(0x83);
        padder.start(true);
        emitSpan(padder, c.stream, 20);
        EXPECT_EQ(contractFailure([&] { padder.end(); }), c.failure);
        EXPECT_EQ(counter.ends, *c.failure == '\0' ? 1 : 0);
        // After a refusal the 1010 octets already written remain, with no fill item behind them.
        EXPECT_EQ(w.bytes().size(), c.stream + c.fill);
    }
}
