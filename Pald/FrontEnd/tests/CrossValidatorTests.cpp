/*
 * Drives PaldCrossValidator through sequences of container labels, patterns, stream identifiers
 * and edit rates, and compares the recorded findings with exact strings. The validator carries
 * state: which patterns, edit rates and index edit rates it accepts depends on the containers seen
 * before, so the inputs are given in call order. The table tests start each case on a new
 * validator and clear the recorded events between steps, so that a comparison shows the findings
 * of one step. The last two tests cover what clear leaves in place and what happens before an
 * error handler is set.
 */
#include "FrontEnd/PaldCrossValidator.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The findings, identifier and text, as the error handler records them.
std::string const ContainersFinding = "error(B95AAF4F-23C8-4ACC-8BCF-4E38F53F4F36, unsupported essenceContainers value)";
std::string const PatternFinding = "error(7F0FBE09-412B-451E-BD27-1475EAFDF6A6, unsupported operationalPattern value)";
std::string const BodySIDFinding = "error(D2B285AC-3D69-4BBF-8EF6-A15BD8744508, unexpected bodySID value)";
std::string const IndexSIDFinding = "error(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, unexpected indexSID value)";
// Both rate findings carry one identifier and differ in a single word, so the text has to be
// compared to tell which test refused the rate.
std::string const EditRateFinding = "error(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unsupported edit rate)";
std::string const IndexRateFinding = "error(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unexpected edit rate)";

using Labels = std::vector<KLVKey>;

KLVKey const& D10 = D10Container625x50I50Defined;
KLVKey const& DV = IECDVContainer625x50I25FrameWrapped;
KLVKey const& MPEG = MPEGESVideo0FrameWrappedLabel;
KLVKey const& Proxy = MPEGProxyContainerLabel;
KLVKey const& AES3 = AES3ContainerFrameWrapped;
KLVKey const& ALaw = ALawContainerCustomWrapped;
// ANC1 and ANC2 differ only in the last two octets, 00 00 against 01 7F; the batches below expect
// either one to be taken as ANC.
KLVKey const ANC1 =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x09, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0E, 0x00, 0x00);
KLVKey const ANC2 =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x09, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0E, 0x01, 0x7F);
// What the key getters are expected to return as long as no primary container is known.
KLVKey const Zero;

// The key is taken by value, so the label constant passed in stays as it is. The index counts from
// 0: 7 is the eighth octet, the registry version.
KLVKey withOctet(KLVKey key, std::size_t index, unsigned char octet)
{
    key[index] = octet;
    return key;
}

// Declared in this order, the recorder is built before the validator that reports to it and
// destroyed after it.
struct Validator {
    RecordingErrorHandler errors;
    PaldCrossValidator cross;
    Validator() { cross.setErrorHandler(errors); }
};

} // namespace

// The first batch with a primary container fixes the set that later batches must match. A reported
// batch fixes one too, namely the set its primary calls for: {DV, ALaw} is reported, yet {DV,
// AES3} passes after it and AES3 is the sound key.
TEST(PaldCrossValidator, EssenceContainerBatches)
{
    struct Case {
        char const* name;
        // State carries over from batch to batch, so their order counts; the order of labels
        // inside a batch does not. {DV, AES3, D10} yields D10 as primary although DV is listed
        // first, and {MPEG, AES3, ANC2, ANC1} fixes ANC1, the lower in byte order, so that the
        // next batch with ANC1 passes.
        std::vector<Labels> batches;
        // Which batches are reported.
        std::vector<bool> reported;
        // The keys remembered after the last batch. For D-10 both are the same label; for a DV
        // label with version octet 02 both stay Zero, because no primary was recognised.
        KLVKey primary;
        KLVKey sound;
    } const cases[] = {
        {"D-10 alone", {{D10}, {D10}}, {false, false}, D10, D10},
        {"D-10 of another registry version", {{withOctet(D10, 7, 0x02)}}, {false}, withOctet(D10, 7, 0x02),
         withOctet(D10, 7, 0x02)},
        {"D-10 with sound: the set becomes the D-10 label", {{D10, AES3}, {D10}}, {true, false}, D10, D10},
        {"DV with AES3", {{DV, AES3}, {AES3, DV, DV}}, {false, false}, DV, AES3},
        {"DV with A-law: AES3 is remembered", {{DV, ALaw}, {DV, AES3}}, {true, false}, DV, AES3},
        {"DV with ANC is one too many", {{DV, AES3, ANC1}}, {true}, DV, AES3},
        {"DV of another registry version is no DV", {{withOctet(DV, 7, 0x02), AES3}}, {true}, Zero, Zero},
        {"MPEG HD named twice", {{MPEG, AES3, MPEG}}, {false}, MPEG, AES3},
        {"MPEG HD with ANC", {{MPEG, AES3, ANC2}, {ANC2, MPEG, AES3}}, {false, false}, MPEG, AES3},
        {"MPEG HD with two ANC: the first is remembered", {{MPEG, AES3, ANC2, ANC1}, {MPEG, AES3, ANC1}},
         {true, false}, MPEG, AES3},
        {"proxy with A-law", {{Proxy, ALaw}}, {false}, Proxy, ALaw},
        {"proxy with AES3", {{Proxy, AES3}}, {true}, Proxy, ALaw},
        {"proxy with ANC", {{Proxy, ALaw, ANC1}}, {true}, Proxy, ALaw},
        {"no primary: the next batch is the first", {{AES3}, {}, {DV, AES3}}, {true, true, false}, DV, AES3},
        {"two primaries: the first in byte order wins", {{DV, AES3, D10}}, {true}, D10, D10},
        {"later batch adds a label", {{DV, AES3}, {DV, AES3, ANC1}}, {false, true}, DV, AES3},
        {"later batch drops a label", {{DV, AES3}, {DV}}, {false, true}, DV, AES3},
        {"later batch replaces a label", {{MPEG, AES3}, {MPEG, ALaw}}, {false, true}, MPEG, AES3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Made per case and outside the batch loop: the state has to last from batch to batch but
        // must not reach the next case.
        Validator v;
        for (std::size_t i = 0; i < c.batches.size(); ++i) {
            v.cross.validateEssenceContainers(c.batches[i]);
            // A refused batch gives one finding however many labels are wrong: {MPEG, ALaw} after
            // {MPEG, AES3} lacks one label and has another too many, and is still reported once.
            EXPECT_EQ(v.errors.events,
                      c.reported[i] ? std::vector<std::string>{ContainersFinding} : std::vector<std::string>{})
                << "batch " << i;
            v.errors.events.clear();
        }
        EXPECT_EQ(v.cross.getPrimaryEssenceKey(), c.primary);
        EXPECT_EQ(v.cross.getSoundEssenceKey(), c.sound);
    }
}

// OP1aMultiTrack passes for DV and before any batch, but is refused once the primary is the proxy
// container, where only the private pattern passes. Another qualifier or a version octet of 02 is
// refused as well, so neither is ignored in the comparison.
TEST(PaldCrossValidator, OperationalPatternFollowsThePrimaryContainer)
{
    struct Case {
        char const* name;
        Labels containers;
        KLVKey pattern;
        bool reported;
    } const cases[] = {
        {"OP1a before any batch", {}, OP1aMultiTrack, false},
        {"private pattern before the proxy containers", {}, ProxyOperationalPattern, true},
        {"proxy", {Proxy, ALaw}, ProxyOperationalPattern, false},
        {"OP1a in a proxy file", {Proxy, ALaw}, OP1aMultiTrack, true},
        {"DV", {DV, AES3}, OP1aMultiTrack, false},
        {"OP1a of another qualifier", {DV, AES3}, OP1aUniTrack, true},
        {"OP1a of another version", {D10}, withOctet(OP1aMultiTrack, 7, 0x02), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Validator v;
        // An empty list means that no call is made. An empty batch would itself be reported and
        // spoil the comparison below.
        if (!c.containers.empty())
            v.cross.validateEssenceContainers(c.containers);
        v.cross.validateOperationalPattern(c.pattern);
        // The events are not cleared after the containers, so this also requires that the batch
        // raised no finding.
        EXPECT_EQ(v.errors.events, c.reported ? std::vector<std::string>{PatternFinding} : std::vector<std::string>{});
    }
}

// Traced for {0, 5, 6, 5, 0}: 0 is reported and fixes nothing, 5 becomes the fixed value, 6 is
// reported but does not replace it, 5 passes again, and the final 0 is reported.
TEST(PaldCrossValidator, StreamIdentifiersAreFixedByTheFirstNonZeroValue)
{
    struct Case {
        std::vector<unsigned> sids;
        std::vector<bool> reported;
    } const cases[] = {
        {{1, 1, 1}, {false, false, false}},
        {{0, 5, 6, 5, 0}, {true, false, true, false, true}},
        {{7, 0}, {false, true}},
    };
    for (Case const& c : cases) {
        // One table serves both identifiers, as they follow the same rule and differ only in the
        // finding.
        for (bool index : {false, true}) {
            SCOPED_TRACE(index ? "indexSID" : "bodySID");
            Validator v;
            // The other identifier is fixed at another value and never interferes.
            if (index)
                v.cross.validateBodySID(99);
            else
                v.cross.validateIndexSID(99);
            for (std::size_t i = 0; i < c.sids.size(); ++i) {
                if (index)
                    v.cross.validateIndexSID(c.sids[i]);
                else
                    v.cross.validateBodySID(c.sids[i]);
                std::string const& finding = index ? IndexSIDFinding : BodySIDFinding;
                EXPECT_EQ(v.errors.events, c.reported[i] ? std::vector<std::string>{finding} : std::vector<std::string>{})
                    << "value " << i;
                v.errors.events.clear();
            }
        }
    }
}

TEST(PaldCrossValidator, EditRatesAcceptedPerPrimaryContainer)
{
    // 50/2 and 60000/2002 stand beside their reduced forms 25/1 and 30000/1001 to show that rates
    // are compared as fractions, not field by field.
    struct Rate {
        MXFRational rate;
        // Accepted with no primary (or D-10, DV), MPEG HD, proxy.
        bool other, mpeg, proxy;
    } const rates[] = {
        {{25, 1}, true, true, true},
        {{30000, 1001}, true, true, true},
        {{50, 2}, true, true, true},
        {{60000, 2002}, true, true, true},
        {{24000, 1001}, false, true, true},
        {{50, 1}, false, true, false},
        {{60000, 1001}, false, true, false},
        {{30, 1}, false, false, false},
        // A zero or negative denominator is no rate, though 0/0 would equal
        // every rational by cross products.
        {{0, 0}, false, false, false},
        {{25, 0}, false, false, false},
        {{-25, -1}, false, false, false},
    };
    struct Primary {
        char const* name;
        Labels containers;
        // Selects the column of Rate that holds the expected answer, so that no primary, D-10 and
        // DV can share one column.
        bool Rate::*accepted;
    } const primaries[] = {
        {"none", {}, &Rate::other},        {"D-10", {D10}, &Rate::other},           {"DV", {DV, AES3}, &Rate::other},
        {"MPEG HD", {MPEG, AES3}, &Rate::mpeg}, {"proxy", {Proxy, ALaw}, &Rate::proxy},
    };
    for (Primary const& p : primaries) {
        for (Rate const& r : rates) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(r.rate.numerator) + "/" +
                         std::to_string(r.rate.denominator));
            // A new validator for each pair, so that a rate accepted earlier cannot influence the
            // next one.
            Validator v;
            v.cross.validateEssenceContainers(p.containers);
            // With no primary the call above passes an empty batch, which is reported; that
            // finding must go before the rates are compared.
            v.errors.events.clear();
            bool const accepted = r.*p.accepted;
            // This query must not report: the comparison after validateEditRate allows one finding
            // for the two calls together.
            EXPECT_EQ(v.cross.isValidEditRate(r.rate), accepted);
            v.cross.validateEditRate(r.rate);
            EXPECT_EQ(v.errors.events, accepted ? std::vector<std::string>{} : std::vector<std::string>{EditRateFinding});
            // Outside proxy files an index edit rate is tested as an edit rate.
            if (p.containers.empty() || p.containers.front() != Proxy) {
                // Proxy files are left out because their index rate is judged against the
                // remembered edit rate and refused with the other text, as the next test shows.
                v.errors.events.clear();
                v.cross.validateIndexEditRate(r.rate);
                EXPECT_EQ(v.errors.events,
                          accepted ? std::vector<std::string>{} : std::vector<std::string>{EditRateFinding});
            }
        }
    }
}

// The accepted index rate depends on the edit rate: 1/2 goes with 25/1, one index unit for 50
// frames, and 500/1001 goes with 30000/1001 and 24000/1001, one unit for 60 or 48 frames. Before
// any edit rate is accepted, both pass.
TEST(PaldCrossValidator, ProxyIndexEditRateGoesWithTheRememberedEditRate)
{
    struct Case {
        char const* name;
        std::vector<MXFRational> editRates;
        bool half;       // 1/2 accepted
        bool ntsc;       // 500/1001 accepted
    } const cases[] = {
        {"25/1", {{25, 1}}, true, false},
        {"50/2 is remembered as 25/1", {{50, 2}}, true, false},
        {"30000/1001", {{30000, 1001}}, false, true},
        {"24000/1001", {{24000, 1001}}, false, true},
        {"the last accepted rate counts", {{25, 1}, {24000, 1001}}, false, true},
        {"a refused rate is not remembered", {{25, 1}, {50, 1}}, true, false},
        {"no rate yet", {}, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Validator v;
        v.cross.validateEssenceContainers({Proxy, ALaw});
        for (MXFRational const& rate : c.editRates)
            v.cross.validateEditRate(rate);
        // Drops the finding of a refused edit rate, such as 50/1 in a proxy file.
        v.errors.events.clear();
        // 25/1 is refused in each case, even where it is the edit rate itself.
        for (auto [rate, accepted] : {std::pair{MXFRational{1, 2}, c.half}, std::pair{MXFRational{500, 1001}, c.ntsc},
                                      std::pair{MXFRational{25, 1}, false}, std::pair{MXFRational{0, 0}, false}}) {
            EXPECT_EQ(v.cross.isValidProxyIndexEditRate(rate), accepted);
            v.cross.validateIndexEditRate(rate);
            EXPECT_EQ(v.errors.events, accepted ? std::vector<std::string>{} : std::vector<std::string>{IndexRateFinding})
                << rate.numerator << "/" << rate.denominator;
            v.errors.events.clear();
        }
        // An index edit rate of a proxy file never replaces the edit rate.
        EXPECT_EQ(v.cross.isValidProxyIndexEditRate({1, 2}), c.half);
    }
}

// The same object is used for two files in a row, with values chosen so that anything left over
// from the first would change the outcome of the second.
TEST(PaldCrossValidator, ClearForgetsAllButTheErrorHandler)
{
    Validator v;
    v.cross.validateEssenceContainers({Proxy, ALaw});
    v.cross.validateBodySID(1);
    v.cross.validateIndexSID(2);
    v.cross.validateEditRate({25, 1});
    v.cross.clear();
    EXPECT_EQ(v.cross.getPrimaryEssenceKey(), Zero);
    EXPECT_EQ(v.cross.getSoundEssenceKey(), Zero);
    // Another file validates from the start, reporting to the same handler.
    v.cross.validateEssenceContainers({DV, AES3});
    // Had the identifiers 1 and 2 stayed fixed, 3 and 4 would be reported.
    v.cross.validateBodySID(3);
    v.cross.validateIndexSID(4);
    v.cross.validateEditRate({24000, 1001});
    // 24000/1001 is valid for proxy and refused for DV, so this one finding shows both that the
    // proxy container is forgotten and that the handler is still set.
    EXPECT_EQ(v.errors.events, std::vector<std::string>{EditRateFinding});
}

// The four calls before the getters are ones that would be reported: no primary, wrong sound for
// DV, a bodySID of 0 and a rate DV does not accept. The state must still move on as if they had
// been.
TEST(PaldCrossValidator, WithoutErrorHandlerStateChangesTheSame)
{
    PaldCrossValidator cross;
    cross.validateEssenceContainers({AES3});
    cross.validateEssenceContainers({DV, ALaw});
    cross.validateBodySID(0);
    cross.validateEditRate({24000, 1001});
    EXPECT_EQ(cross.getPrimaryEssenceKey(), DV);
    EXPECT_EQ(cross.getSoundEssenceKey(), AES3);
    // Reported once a handler is set: the set and the identifiers were fixed silently.
    RecordingErrorHandler errors;
    cross.setErrorHandler(errors);
    cross.validateEssenceContainers({DV, AES3});
    cross.validateBodySID(5);
    cross.validateBodySID(6);
    // {DV, AES3} matches the set fixed earlier, and 5 becomes the bodySID because the 0 fixed
    // nothing, so only 6 is reported.
    EXPECT_EQ(errors.events, std::vector<std::string>{BodySIDFinding});
}
