/*
 * Hands hand-built partition packs and validation findings straight to the reader callbacks and
 * the essence checker, with no stream involved. The first test checks which operational patterns
 * are let through and what that leaves in the owner's partition list. The second checks which
 * pairings of severity and identifier make the checker throw, and with which exception type. Both
 * walk a table of cases with new objects for every row, so no row depends on an earlier one.
 */
#include "ObjectAPI/PaldMXFImpl.h"
#include "ObjectAPI/PaldMXFReaderCallbacks.h"

#include "FrontEnd/PaldCrossValidator.h"
#include "KLV/Assertion.h"
#include "Stream/StreamErrorIds.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The parameters are named by zero-based octet position, and the qualifier is octet 14. For
// example, pattern(0x0D, 0x01, 0x01, 0x01, 0x09) gives 06 0E 2B 34 04 01 01 01 0D 01 02 01 01 01
// 09 00.
KLVKey pattern(unsigned char o8, unsigned char o9, unsigned char o12, unsigned char o13, unsigned char qualifier)
{
    return createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, o8, o9, 0x02, 0x01, o12, o13, qualifier, 0x00);
}

} // namespace

TEST(ReaderCallbacks, OnlyTwoOperationalPatternsPassAndEachPassingPackAddsAPartition)
{
    struct Case {
        char const* what;
        KLVKey label;
        bool accepted;
    } const cases[] = {
        {"OP1a, qualifier 09", pattern(0x0D, 0x01, 0x01, 0x01, 0x09), true},
        {"the organisation's pattern", pattern(0x0E, 0x06, 0x40, 0x01, 0x09), true},
        {"OP1a, qualifier 01", pattern(0x0D, 0x01, 0x01, 0x01, 0x01), false},
        {"OP1b, qualifier 09", pattern(0x0D, 0x01, 0x01, 0x02, 0x09), false},
        {"the organisation's pattern, qualifier 01", pattern(0x0E, 0x06, 0x40, 0x01, 0x01), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The callbacks get a raw pointer, so the owner is declared first and is destroyed after
        // them.
        auto const owner = PaldMXFImpl::create();
        PaldMXFReaderCallbacks callbacks(owner.get());
        MXFPartitionValue value;
        value.operationalPattern = c.label;
        if (c.accepted) {
            // The same key and value go in twice: a count of 2 shows that equal packs are
            // appended, not merged or replaced.
            callbacks.startPartition(KLVKey(), value, 0);
            callbacks.startPartition(KLVKey(), value, 0);
            EXPECT_EQ(owner->getPartitions().size(), 2u);
        } else {
            try {
                callbacks.startPartition(KLVKey(), value, 0);
                ADD_FAILURE() << "accepted";
            } catch (util::assertion_failure const& failure) {
                // A refusal of another writer's file, in words.
                EXPECT_EQ(failure.check(), "unsupported operationalPattern value");
                // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
                EXPECT_STREQ(failure.what(),
                             "The file is not an MXF clip of operational pattern OP1a, the only kind this system reads");
            }
            // The refusal has to come before the pack is stored, or a rejected file would leave a
            // partition behind.
            EXPECT_TRUE(owner->getPartitions().empty());
        }
    }
    // Without an owner the pack only passes.
    PaldMXFReaderCallbacks ownerless(nullptr);
    MXFPartitionValue value;
    value.operationalPattern = pattern(0x0D, 0x01, 0x01, 0x01, 0x09);
    EXPECT_NO_THROW(ownerless.startPartition(KLVKey(), value, 0));
}

TEST(EssenceChecker, FailsAtTheFiveFindingsThatMakeAFileUnsupported)
{
    using Checker = PaldMXFEssenceChecker;
    // The argument only carries a type: decltype does not evaluate it, so the inner lambda needs
    // no capture.
    auto throwsAs = [](auto exception) {
        return [](std::function<void()> const& report) {
            EXPECT_THROW(report(), decltype(exception));
        };
    };
    auto ignored = [](std::function<void()> const& report) { EXPECT_NO_THROW(report()); };
    // Static storage lets the captureless lambdas below pass it on.
    static constexpr ErrorId other{"00000000-0000-0000-0000-000000000001"};
    struct Case {
        char const* what;
        std::function<void(Checker&)> report;
        std::function<void(std::function<void()> const&)> expect;
    } const cases[] = {
        {"later version", [](Checker& c) { c.warning(MXFVersionWarningId, "later version"); },
         throwsAs(Checker::MXFMinorVersionException{})},
        {"essence containers", [](Checker& c) { c.error(PaldEssenceContainersErrorId, "x"); },
         throwsAs(Checker::MXFEssenceContainersException{})},
        {"operational pattern", [](Checker& c) { c.error(PaldOperationalPatternErrorId, "x"); },
         throwsAs(Checker::MXFOperationalPatternException{})},
        {"body SID", [](Checker& c) { c.error(PaldBodySIDErrorId, "x"); }, throwsAs(Checker::MXFBodySIDException{})},
        {"index SID", [](Checker& c) { c.error(PaldIndexSIDErrorId, "x"); },
         throwsAs(Checker::MXFIndexSIDException{})},
        // The same identifiers reported otherwise, and other findings, pass.
        {"version as an error", [](Checker& c) { c.error(MXFVersionWarningId, "x"); }, ignored},
        {"body SID as a warning", [](Checker& c) { c.warning(PaldBodySIDErrorId, "x"); }, ignored},
        {"incompatible version", [](Checker& c) { c.error(MXFIncompatibleVersionErrorId, "x"); }, ignored},
        {"fatal error", [](Checker& c) { c.fatalError(PaldIndexSIDErrorId, "x"); }, ignored},
        {"another warning", [](Checker& c) { c.warning(other, "x"); }, ignored},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Checker checker;
        // The report is wrapped so that it runs inside the EXPECT macro; called directly, its
        // exception would leave the loop and skip the remaining cases.
        c.expect([&] { c.report(checker); });
    }
}
