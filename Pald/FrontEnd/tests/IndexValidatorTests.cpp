/*
 * Checks that PaldIndexValidator passes index table segments on untouched while a cross validator
 * judges their rate and stream identifiers. Segments enter through handle; findings land in the
 * recording error handler and the segments in IndexRecorder, the next handler in the chain. The
 * cross validator has to see the containers, and for these proxy cases an edit rate too, before
 * the first segment, since what it accepts depends on them.
 */
#include "FrontEnd/PaldIndexValidator.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string const EditRateFinding = "error(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unsupported edit rate)";
std::string const IndexRateFinding = "error(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unexpected edit rate)";
std::string const BodySIDFinding = "error(D2B285AC-3D69-4BBF-8EF6-A15BD8744508, unexpected bodySID value)";
std::string const IndexSIDFinding = "error(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, unexpected indexSID value)";

struct IndexRecorder : MXFIndexHandler {
    std::vector<std::string> events;
    // Addresses are kept instead of copies, so that the test can require the very object it sent;
    // they point into the case table, which outlives the recorder.
    std::vector<MXFIndexTableSegment const*> segments;
    void startIndex() override { events.push_back("startIndex"); }
    void endIndex() override { events.push_back("endIndex"); }
    void handle(MXFIndexTableSegment const& segment) override
    {
        events.push_back("handle");
        segments.push_back(&segment);
    }
};

// Sets only the three fields that the cases vary; the others keep their defaults.
MXFIndexTableSegment segment(MXFRational rate, std::uint32_t bodySID, std::uint32_t indexSID)
{
    MXFIndexTableSegment s;
    s.indexEditRate = rate;
    s.bodySID = bodySID;
    s.indexSID = indexSID;
    return s;
}

} // namespace

TEST(PaldIndexValidator, HandsEachSegmentToTheCrossValidatorAndOn)
{
    std::vector<KLVKey> const dv{IECDVContainer525x5994I25FrameWrapped, AES3ContainerFrameWrapped};
    std::vector<KLVKey> const proxy{MPEGProxyContainerLabel, ALawContainerCustomWrapped};
    std::vector<KLVKey> const mpeg{MPEGESVideo0FrameWrappedLabel, AES3ContainerFrameWrapped};
    struct Case {
        char const* name;
        std::vector<KLVKey> containers;
        // Accepted by the cross validator before the segments, when not 0/0.
        MXFRational editRate;
        // Earlier segments fix the identifiers for later ones. After (1, 2), a segment with
        // 24000/1001, 4 and 0 in a DV file fails all three tests, and the findings must come in
        // the order rate, bodySID, indexSID.
        std::vector<MXFIndexTableSegment> segments;
        // The findings of each segment.
        std::vector<std::vector<std::string>> findings;
    } const cases[] = {
        {"bodySID 0", dv, {0, 0}, {segment({30000, 1001}, 0, 2)}, {{BodySIDFinding}}},
        {"first segment fixes the indexSID", dv, {0, 0},
         {segment({30000, 1001}, 1, 2), segment({30000, 1001}, 1, 3)}, {{}, {IndexSIDFinding}}},
        {"all three wrong, in order", dv, {0, 0},
         {segment({30000, 1001}, 1, 2), segment({24000, 1001}, 4, 0)},
         {{}, {EditRateFinding, BodySIDFinding, IndexSIDFinding}}},
        {"DV index rates are edit rates", dv, {30000, 1001},
         {segment({30000, 1001}, 1, 2), segment({25, 1}, 1, 2), segment({24000, 1001}, 1, 2)},
         {{}, {}, {EditRateFinding}}},
        {"DV index rate of zero denominator", dv, {0, 0}, {segment({0, 0}, 1, 2)}, {{EditRateFinding}}},
        {"25 Hz proxy", proxy, {25, 1}, {segment({1, 2}, 1, 2), segment({25, 1}, 1, 2), segment({500, 1001}, 1, 2)},
         {{}, {IndexRateFinding}, {IndexRateFinding}}},
        {"29.97 Hz proxy", proxy, {30000, 1001}, {segment({500, 1001}, 1, 2), segment({1, 2}, 1, 2)},
         {{}, {IndexRateFinding}}},
        // The progressive rates that the model builder writes for MPEG HD.
        {"MPEG HD progressive rates", mpeg, {0, 0},
         {segment({50, 1}, 1, 2), segment({60000, 1001}, 1, 2), segment({24000, 1001}, 1, 2)}, {{}, {}, {}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingErrorHandler errors;
        IndexRecorder next;
        PaldCrossValidator cross;
        cross.setErrorHandler(errors);
        cross.validateEssenceContainers(c.containers);
        // 0/0 marks a case without an edit rate; passing it on would be reported and stop the case
        // at the assertion below.
        if (c.editRate.denominator != 0)
            cross.validateEditRate(c.editRate);
        PaldIndexValidator validator(next, cross);
        // Both validators report to one recorder, so the findings of a segment form a single
        // ordered list.
        validator.setErrorHandler(errors);
        // A finding from the preparation would otherwise be counted with the first segment.
        ASSERT_EQ(errors.events, std::vector<std::string>{});

        validator.startIndex();
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            validator.handle(c.segments[i]);
            EXPECT_EQ(errors.events, c.findings[i]) << "segment " << i;
            errors.events.clear();
            // Forwarded as it is, whatever was found.
            ASSERT_EQ(next.segments.size(), i + 1);
            EXPECT_EQ(next.segments.back(), &c.segments[i]);
        }
        validator.endIndex();
        // The segments were counted one by one in the loop, which leaves only the two ends of the
        // sequence to check.
        EXPECT_EQ(next.events.front(), "startIndex");
        EXPECT_EQ(next.events.back(), "endIndex");
    }
}
