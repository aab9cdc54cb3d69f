// The structure findings, one table with their identifiers and texts, and
// the contract failures of a broken event order.
#include "KLV/Assertion.h"
#include "Stream/MXFStructureValidator.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

class SettableLocator : public Locator {
public:
    std::streampos position{0};
    std::streampos const& getPosition() override { return position; }
};

constexpr unsigned long long PackSize = 108;

// One partition at `offset` from the header pack. Its value is made right for
// the stream it is in (its own and the previous offset, the footer's offset,
// body SID 1 outside the footer) and then changed by `tweak`.
struct Step {
    KLVKey key;
    unsigned long long offset = 0;
    std::function<void(MXFPartitionValue&)> tweak = {};
    // Instead of a partition: a random index pack, the partitions seen when empty.
    std::optional<MXFRandomIndex> rip = std::nullopt;
};

Step header(unsigned long long offset = 0, std::function<void(MXFPartitionValue&)> tweak = {})
{
    return {HeaderClosedCompletePartitionPackKey, offset, std::move(tweak)};
}
Step body(unsigned long long offset, std::function<void(MXFPartitionValue&)> tweak = {})
{
    return {BodyClosedCompletePartitionPackKey, offset, std::move(tweak)};
}
Step footer(unsigned long long offset, std::function<void(MXFPartitionValue&)> tweak = {})
{
    return {FooterClosedCompletePartitionPackKey, offset, std::move(tweak)};
}
Step rip(MXFRandomIndex index = {})
{
    return {RandomIndexPackKey, 0, {}, std::move(index)};
}

struct Case {
    char const* name;
    std::vector<Step> steps;
    std::vector<std::string> findings;
    unsigned long long base = 0;
    bool withLocator = true;
};

std::vector<std::string> validate(Case const& c)
{
    std::vector<std::string> forwarded;
    std::vector<std::string> sent;
    std::vector<std::string> findings;
    StructureLog next(forwarded);
    StructureLog copy(sent);
    FindingLog errors(findings);
    SettableLocator locator;
    MXFStructureValidator validator(next);
    validator.setErrorHandler(errors);
    if (c.withLocator)
        validator.setLocator(locator);

    unsigned long long footerOffset = 0;
    for (Step const& step : c.steps)
        if (!step.rip && isFooterPartitionKey(step.key))
            footerOffset = step.offset;

    locator.position = std::streamoff(c.base);
    validator.startStream();
    copy.startStream();
    unsigned long long previous = 0;
    MXFRandomIndex seen;
    for (Step const& step : c.steps) {
        if (step.rip) {
            MXFRandomIndex const index = step.rip->empty() ? seen : *step.rip;
            validator.randomIndex(index);
            copy.randomIndex(index);
            continue;
        }
        bool const isFooter = isFooterPartitionKey(step.key);
        MXFPartitionValue value =
            Partition().at(step.offset).previous(previous).footer(footerOffset).body(isFooter ? 0 : 1);
        value.kagSize = 512;
        if (step.tweak)
            step.tweak(value);
        locator.position = std::streamoff(c.base + step.offset + PackSize);
        validator.startPartition(step.key, value, PackSize);
        copy.startPartition(step.key, value, PackSize);
        validator.endPartition(step.key);
        copy.endPartition(step.key);
        previous = step.offset;
        seen.push_back({value.bodySID, step.offset});
    }
    validator.endStream();
    copy.endStream();
    // Findings never change what the next handler receives.
    EXPECT_EQ(forwarded, sent);
    return findings;
}

} // namespace

TEST(MXFStructureValidator, Findings)
{
    auto const later = "warning(B06C100D-7381-48EA-B385-B6C96CB6B2D1, later version - 1.3 (implemented 1.2))";
    Case const cases[] = {
        {"header, body, footer and random index as they should be",
         {header(), body(1024), footer(2048), rip()},
         {}},
        {"the same after a run-in", {header(), body(1024), footer(2048), rip()}, {}, 300},
        {"version 1.3", {header(0, [](auto& v) { v.minorVersion = 3; })}, {later}},
        {"version 1.1",
         {header(0, [](auto& v) { v.minorVersion = 1; })},
         {"warning(B06C100D-7381-48EA-B385-B6C96CB6B2D1, earlier version - 1.1 (implemented 1.2))"}},
        {"version 2.0",
         {header(0,
                 [](auto& v) {
                     v.majorVersion = 2;
                     v.minorVersion = 0;
                 })},
         {"error(54C62EEC-35F8-4619-B781-422530F98DAC, incompatible version - 2.0 (implemented 1.2))"}},
        {"a body partition first",
         {body(0)},
         {"error(99266434-0A3E-46B2-8F56-ADDEAAF7D947, missing header partition)"}},
        {"a header partition after a body partition",
         {header(), body(1024), header(2048)},
         {"error(99266434-0A3E-46B2-8F56-ADDEAAF7D947, unexpected header partition)"}},
        {"a partition after the footer",
         {header(), footer(1024), body(2048)},
         {"error(99266434-0A3E-46B2-8F56-ADDEAAF7D947, unexpected partition)"}},
        {"a partition after the random index",
         {header(), rip(), body(1024)},
         {"error(51C524DD-24BF-43A1-9607-A43BBE221DBE, unexpected partition)"}},
        {"a random index before any partition",
         {rip({{1, 0}})},
         {"error(51C524DD-24BF-43A1-9607-A43BBE221DBE, unexpected random index)",
          "warning(38344688-34BE-43F1-A04B-6BE924246448, incorrect random index value)"}},
        {"a second random index",
         {header(), footer(1024), rip(), rip()},
         {"error(51C524DD-24BF-43A1-9607-A43BBE221DBE, unexpected random index)"}},
        {"thisPartition",
         {header(0, [](auto& v) { v.thisPartition = 5; })},
         {"warning(E9AAA1C6-C0CA-4B88-9C3E-B3927187A768, incorrect thisPartition)"}},
        {"previousPartition",
         {header(), body(1024, [](auto& v) { v.previousPartition = 7; })},
         {"warning(83DFD074-2E4D-4DA6-ABBA-B5B51188C387, incorrect previousPartition)"}},
        {"footerPartition of the footer",
         {header(), footer(1024, [](auto& v) { v.footerPartition = 9; })},
         {"warning(ED96D360-EED9-4A05-B3B3-5D281B6EB85B, incorrect footerPartition)"}},
        {"a footer elsewhere than announced",
         {header(0, [](auto& v) { v.footerPartition = 3000; }), footer(1024)},
         {"warning(ED96D360-EED9-4A05-B3B3-5D281B6EB85B, incorrect previous footerPartition)"}},
        {"header and body announce different footers",
         {header(0, [](auto& v) { v.footerPartition = 1500; }), body(1024), footer(2048)},
         {"warning(ED96D360-EED9-4A05-B3B3-5D281B6EB85B, inconsistent footerPartition)"}},
        {"an open header that announces no footer",
         {header(0, [](auto& v) { v.footerPartition = 0; }), footer(1024)},
         {}},
        {"byte counts off the KAG grid",
         {header(0,
                 [](auto& v) {
                     v.headerByteCount = 1000;
                     v.indexByteCount = 100;
                     v.indexSID = 2;
                 })},
         {"warning(D211717B-A767-408F-9B2F-71CF6ACADCEE, headerByteCount is not a multiple of kagSize)",
          "warning(0CF2302F-1671-4F35-8C6A-D6BE8F376A51, indexByteCount is not a multiple of kagSize)"}},
        {"a KAG size of 0 checks no byte count",
         {header(0,
                 [](auto& v) {
                     v.kagSize = 0;
                     v.headerByteCount = 1000;
                     v.indexByteCount = 100;
                     v.indexSID = 2;
                 })},
         {}},
        {"an index SID without index",
         {header(0, [](auto& v) { v.indexSID = 2; })},
         {"warning(9B961F8B-0BC4-4214-90C5-D70343563807, inconsistent indexSID and indexByteCount)"}},
        {"an index without index SID",
         {header(0, [](auto& v) { v.indexByteCount = 512; })},
         {"warning(9B961F8B-0BC4-4214-90C5-D70343563807, inconsistent indexSID and indexByteCount)"}},
        {"a body offset without body SID",
         {header(0,
                 [](auto& v) {
                     v.bodySID = 0;
                     v.bodyOffset = 10;
                 })},
         {"warning(953387AB-8713-4F59-9A29-15A94BAE40BC, inconsistent bodySID and bodyOffset)"}},
        {"a body SID in the footer",
         {header(), footer(1024, [](auto& v) { v.bodySID = 1; })},
         {"warning(953387AB-8713-4F59-9A29-15A94BAE40BC, non-zero bodySID in footer)"}},
        {"a random index with a wrong offset",
         {header(), footer(1024), rip({{1, 0}, {0, 1000}})},
         {"warning(38344688-34BE-43F1-A04B-6BE924246448, incorrect random index value)"}},
        {"a random index in another order",
         {header(), footer(1024), rip({{0, 1024}, {1, 0}})},
         {"warning(38344688-34BE-43F1-A04B-6BE924246448, incorrect random index value)"}},
        {"a random index missing a partition",
         {header(), body(1024), footer(2048), rip({{1, 0}, {0, 2048}})},
         {"warning(38344688-34BE-43F1-A04B-6BE924246448, incorrect random index value)"}},
        {"without a locator no offset is checked",
         {header(0, [](auto& v) { v.thisPartition = 5; }), footer(1024), rip({{7, 7}})},
         {},
         0,
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate(c), c.findings);
    }
}

TEST(MXFStructureValidator, BrokenEventOrderIsAContractFailure)
{
    MXFPartitionValue const value;
    MXFRandomIndex const index{{0, 0}};
    auto const startHeader = [&](MXFStructureValidator& v) {
        v.startPartition(HeaderClosedCompletePartitionPackKey, value, 0);
    };
    auto const startFooter = [&](MXFStructureValidator& v) {
        v.startPartition(FooterClosedCompletePartitionPackKey, value, 0);
    };
    struct Row {
        char const* condition;
        std::function<void(MXFStructureValidator&)> calls;
    } const rows[] = {
        {"before start",
         [](MXFStructureValidator& v) {
             v.startStream();
             v.startStream();
         }},
        {"before partition", [&](MXFStructureValidator& v) { startHeader(v); }},
        {"before partition",
         [&](MXFStructureValidator& v) {
             v.startStream();
             startHeader(v);
             startHeader(v);
         }},
        {"is partition",
         [&](MXFStructureValidator& v) {
             v.startStream();
             v.startPartition(PrimerPackKey, value, 0);
         }},
        {"in partition",
         [](MXFStructureValidator& v) {
             v.startStream();
             v.endPartition(HeaderClosedCompletePartitionPackKey);
         }},
        {"is header or body partition",
         [&](MXFStructureValidator& v) {
             v.startStream();
             startHeader(v);
             v.endPartition(FooterClosedCompletePartitionPackKey);
         }},
        {"is footer partition",
         [&](MXFStructureValidator& v) {
             v.startStream();
             startFooter(v);
             v.endPartition(HeaderClosedCompletePartitionPackKey);
         }},
        {"before random index", [&](MXFStructureValidator& v) { v.randomIndex(index); }},
        {"before random index",
         [&](MXFStructureValidator& v) {
             v.startStream();
             startFooter(v);
             v.randomIndex(index);
         }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.condition);
        DullMXFStructureHandler next;
        MXFStructureValidator validator(next);
        try {
            row.calls(validator);
            ADD_FAILURE() << "no contract failure";
        } catch (util::assertion_failure const& failure) {
            EXPECT_EQ(std::string(failure.what()), std::string("assertion failure: ") + row.condition);
        }
    }
}
