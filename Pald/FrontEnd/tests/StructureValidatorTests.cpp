/*
 * Scripts MXF partition streams as lists of small steps, plays them into a PaldStructureValidator
 * and compares what it reports with the expected findings. The validator stands in front of a
 * recording handler and works with a PaldCrossValidator, which remembers the containers and stream
 * identifiers of a file. In the shared fixture both report to one recorder, so the order of their
 * findings is tested too. Builder functions give legal partitions of each class, and a case
 * changes just the fields it is about. Further tests cover events out of order, several streams
 * through one validator, and a missing error handler.
 */
#include "FrontEnd/PaldStructureValidator.h"
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "TestSupport/Contract.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The findings, identifier and text, as the error handler records them.
std::string const StatusWarning = "warning(98B40D98-7C0B-432D-A111-5D8E8455B2E1, open or incomplete partition status)";
std::string const KAGFinding = "error(29FDCF98-66E5-4FD7-ABD5-5FD9899248B8, unsupported KAG value)";
// The offset is measured against the partition's own KAG: 1000 fails with 512, and 150 fails with
// 100 even in a file of no class. A proxy partition at 5000 passes because its KAG is 0.
std::string const AlignmentFinding = "error(29FDCF98-66E5-4FD7-ABD5-5FD9899248B8, incorrect KLV alignment)";
// In a header 5242368 octets pass and 5242369 do not. The case of 1ULL << 32 would slip through if
// the count were cut to 32 bits, since it would then read as 0.
std::string const HeaderBytesFinding = "error(6B75B4BB-512F-4EA1-84B6-F22BC1F49F06, unsupported headerByteCount value)";
std::string const HeaderBytesWarning = "warning(6B75B4BB-512F-4EA1-84B6-F22BC1F49F06, non-zero headerByteCount value)";
// Reported for a D-10 header with bodySID 0, for an MPEG HD header with one other than 0, and for
// a body partition that disagrees with the remembered value, such as 3 after 1.
std::string const BodySIDFinding = "error(D2B285AC-3D69-4BBF-8EF6-A15BD8744508, unexpected bodySID value)";
std::string const IndexSIDFinding = "error(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, unexpected indexSID value)";
// Same identifier and text as the warning below, so only the severity tells them apart: an error
// in the first MPEG HD body partition, a warning in a D-10 footer.
std::string const NonZeroIndexSIDFinding = "error(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, non-zero indexSID value)";
std::string const NonZeroIndexSIDWarning = "warning(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, non-zero indexSID value)";
std::string const BodyPartitionFinding = "error(A70DE289-BA66-4941-A718-6483EC5B0532, unexpected body partition)";
std::string const FooterPartitionFinding = "error(A70DE289-BA66-4941-A718-6483EC5B0532, unexpected footer partition)";
std::string const RandomIndexFinding = "error(487F5E8A-94A6-4018-AF78-48697253FDB5, unexpected random index)";
std::string const MissingRandomIndexFinding = "error(487F5E8A-94A6-4018-AF78-48697253FDB5, missing random index)";
std::string const MissingFooterFinding = "error(77B64B2B-F99F-4351-837E-C466ED85E66E, missing footer partition)";
std::string const ContainersFinding = "error(B95AAF4F-23C8-4ACC-8BCF-4E38F53F4F36, unsupported essenceContainers value)";
std::string const PatternFinding = "error(7F0FBE09-412B-451E-BD27-1475EAFDF6A6, unsupported operationalPattern value)";

using Findings = std::vector<std::string>;

// Builds the key from the closed complete header key by replacing octet 13 (kind) and octet 14
// (status). A kind other than 'H' or 'B' becomes a footer: partitionKey('B', 0x03) ends up with
// 0x03 in both octets, an open complete body.
KLVKey partitionKey(char kind, unsigned char status)
{
    KLVKey key = HeaderClosedCompletePartitionPackKey;
    key[13] = kind == 'H' ? 0x02 : kind == 'B' ? 0x03 : 0x04;
    key[14] = status;
    return key;
}

// One step of a scripted stream: a whole partition (start and end) or, for
// kind 'R', the random index pack.
struct Step {
    char kind;
    MXFPartitionValue value;
    // Closed and complete, the status that draws no warning; 0x02 (closed, incomplete) and 0x03
    // (open, complete) do.
    unsigned char status = 0x04;

    // The setters return the step itself so that calls can be chained on a builder's temporary, as
    // in d10('F').at(1000). Copy the result within the same expression, as the case lists do; a
    // reference kept longer would dangle.
    Step& at(unsigned long long offset) { return value.thisPartition = offset, *this; }
    Step& kag(std::uint32_t size) { return value.kagSize = size, *this; }
    Step& headerBytes(unsigned long long count) { return value.headerByteCount = count, *this; }
    Step& sids(std::uint32_t body, std::uint32_t index) { return value.bodySID = body, value.indexSID = index, *this; }
    Step& containers(std::vector<KLVKey> labels) { return value.essenceContainers = std::move(labels), *this; }
    Step& pattern(KLVKey const& label) { return value.operationalPattern = label, *this; }
    Step& withStatus(unsigned char s) { return status = s, *this; }
};

Step rip()
{
    // play reads neither value nor status for this kind, so both stay at their defaults.
    return Step{'R', {}};
}

// Partitions as a legal file of each class has them: KAG 512 (0 for proxy),
// header at 0 with 1 KiB of metadata, later partitions at 4 KiB steps.
Step d10(char kind)
{
    // Only the header gets identifiers and a metadata count. A body or footer keeps the default
    // identifiers, so a case that wants essence or index there has to call sids itself.
    Step s{kind, {}};
    s.containers({D10Container525x5994I50Defined}).pattern(OP1aMultiTrack).kag(512);
    if (kind == 'H')
        s.headerBytes(1024).sids(1, 2);
    else
        s.at(kind == 'B' ? 4096 : 8192);
    return s;
}

Step dv(char kind)
{
    // DV differs from D-10 here in its containers alone; KAG, pattern, offsets and identifiers are
    // taken over. The call below replaces the D-10 label rather than adding to it.
    Step s = d10(kind);
    return s.containers({IECDVContainer625x50I25FrameWrapped, AES3ContainerFrameWrapped});
}

Step mpeg(char kind, unsigned long long offset = 0)
{
    // The offset is ignored for a header, which stays at the start of the file. The header names
    // no stream, a body names essence 1 without index, and the footer names index 2 without
    // essence; a body that carries index overrides this with sids(1, 2).
    Step s{kind, {}};
    s.containers({MPEGESVideo0FrameWrappedLabel, AES3ContainerFrameWrapped}).pattern(OP1aMultiTrack).kag(512);
    if (kind == 'H')
        s.headerBytes(1024);
    else if (kind == 'B')
        s.at(offset).sids(1, 0);
    else
        s.at(offset).sids(0, 2);
    return s;
}

Step proxy(char kind)
{
    // No KAG is set, so 1000 octets of metadata and a footer at 5000 are legal although neither is
    // a multiple of 512. Once a case sets KAG 512, the footer must also move, for instance to
    // 5120, or the alignment finding joins the KAG finding.
    Step s{kind, {}};
    s.containers({MPEGProxyContainerLabel, ALawContainerCustomWrapped}).pattern(ProxyOperationalPattern);
    if (kind == 'H')
        s.headerBytes(1000).sids(1, 2);
    else
        s.at(5000);
    return s;
}

// A legal MPEG HD stream: header, body of essence, body of index, footer, RIP.
std::vector<Step> mpegFile()
{
    // The first body must have no index; index 2 first appears in the second body, and the footer
    // has to repeat it.
    return {mpeg('H'), mpeg('B', 4096), mpeg('B', 8192).sids(1, 2), mpeg('F', 12288), rip()};
}

// Every event as it reaches a handler, values in full.
struct Recorder : MXFStructureHandler {
    // An event string holds the key and pack size but not the partition value, which goes into
    // values in the same order. Of a random index only the entry count is kept.
    std::vector<std::string> events;
    std::vector<MXFPartitionValue> values;
    void startStream() override { events.push_back("startStream"); }
    void endStream() override { events.push_back("endStream"); }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override
    {
        events.push_back("startPartition(" + toString(key) + ", " + std::to_string(packSize) + ")");
        values.push_back(value);
    }
    void endPartition(KLVKey const& key) override { events.push_back("endPartition(" + toString(key) + ")"); }
    void randomIndex(MXFRandomIndex const& rip) override
    {
        events.push_back("randomIndex(" + std::to_string(rip.size()) + ")");
    }
};

void play(MXFStructureHandler& handler, std::vector<Step> const& steps, bool endStream = true)
{
    handler.startStream();
    // The size goes up by one with each partition, 100, 101 and so on, so a validator that passed
    // on a stale or constant size would fail the comparison with the direct recording.
    unsigned long long packSize = 100;
    for (Step const& step : steps) {
        if (step.kind == 'R') {
            // The entries are fixed and do not follow the offsets of the script, so the expected
            // findings depend on whether and where the pack comes, not on its contents.
            handler.randomIndex({{1, 0}, {0, 4096}});
            continue;
        }
        KLVKey const key = partitionKey(step.kind, step.status);
        handler.startPartition(key, step.value, packSize++);
        handler.endPartition(key);
    }
    if (endStream)
        handler.endStream();
}

struct Validation {
    // The order of the members matters: next and cross must be constructed before the validator
    // that is given them.
    Recorder next;
    PaldCrossValidator cross;
    PaldStructureValidator validator{next, cross};
    RecordingErrorHandler errors;
    Validation()
    {
        cross.setErrorHandler(errors);
        validator.setErrorHandler(errors);
    }
};

} // namespace

TEST(PaldStructureValidator, FindingsOfScriptedStreams)
{
    // Inserts a third body with indexSID 3 before the footer and moves the footer from 12288 to
    // 16384. Only the inserted body is refused: index 2 stays remembered, and the footer's 2 still
    // agrees with it.
    std::vector<Step> mpegTwoIndexSIDs = mpegFile();
    mpegTwoIndexSIDs.insert(mpegTwoIndexSIDs.begin() + 3, mpeg('B', 12288).sids(1, 3));
    mpegTwoIndexSIDs[4].at(16384);

    struct Case {
        char const* name;
        std::vector<Step> steps;
        Findings findings;
        // False does not drop the end of the stream; it leaves the last partition open when the
        // stream ends. Such a case needs at least one step, and its last step must be a partition,
        // not a random index pack.
        bool endStream = true;
    } const cases[] = {
        {"legal D-10", {d10('H'), d10('F')}, {}},
        {"legal DV", {dv('H'), dv('F')}, {}},
        {"legal MPEG HD", mpegFile(), {}},
        {"legal proxy", {proxy('H'), proxy('F')}, {}},
        {"open complete header", {d10('H').withStatus(0x03), d10('F')}, {StatusWarning}},
        {"closed incomplete footer", {d10('H'), d10('F').withStatus(0x02)}, {StatusWarning}},
        {"D-10 with KAG 0", {d10('H').kag(0), d10('F')}, {KAGFinding}},
        {"DV with KAG 256", {dv('H').kag(256), dv('F')}, {KAGFinding}},
        {"proxy with KAG 512 on every partition", {proxy('H').kag(512), proxy('F').at(5120).kag(512)},
         {KAGFinding, KAGFinding}},
        {"KAG of a file of no class is not tested", {d10('H').kag(0).containers({AES3ContainerFrameWrapped})},
         {ContainersFinding}, false},
        {"misaligned footer", {d10('H'), d10('F').at(1000)}, {AlignmentFinding}},
        {"misaligned partition of a file of no class", {d10('H').containers({}).kag(100).at(150)},
         {ContainersFinding, AlignmentFinding}, false},
        {"proxy with KAG 512 at a misaligned offset", {proxy('H'), proxy('F').kag(512)},
         {KAGFinding, AlignmentFinding}},
        {"largest header metadata", {d10('H').headerBytes(5242368), d10('F')}, {}},
        {"header metadata one octet too large", {d10('H').headerBytes(5242369), d10('F')}, {HeaderBytesFinding}},
        {"header byte count beyond 32 bits", {d10('H').headerBytes(1ULL << 32), d10('F')}, {HeaderBytesFinding}},
        {"footer with header metadata", {d10('H'), d10('F').headerBytes(512)}, {HeaderBytesWarning}},
        {"D-10 header without essence", {d10('H').sids(0, 2), d10('F')}, {BodySIDFinding}},
        {"D-10 header without index", {d10('H').sids(1, 0), d10('F')}, {IndexSIDFinding}},
        {"D-10 footer with index", {d10('H'), d10('F').sids(0, 2)}, {NonZeroIndexSIDWarning}},
        {"D-10 with a body partition", {d10('H'), d10('B').sids(1, 0), d10('F')}, {BodyPartitionFinding}},
        {"DV with a random index pack", {dv('H'), dv('F'), rip()}, {RandomIndexFinding}},
        {"D-10 without footer", {d10('H')}, {MissingFooterFinding}},
        {"two footers", {d10('H'), d10('F'), d10('F').at(9216)}, {FooterPartitionFinding}},
        {"D-10 of the wrong operational pattern", {d10('H').pattern(OP1aUniTrack), d10('F')}, {PatternFinding}},
        {"footer of another container set", {d10('H'), dv('F')}, {ContainersFinding}},
        // The bodySID refused in the header is not remembered: the body's 2 is.
        {"MPEG HD header with essence",
         {mpeg('H').sids(1, 0), mpeg('B', 4096).sids(2, 0), mpeg('B', 8192).sids(2, 2), mpeg('F', 12288), rip()},
         {BodySIDFinding}},
        {"MPEG HD header with index", {mpeg('H').sids(0, 2), mpeg('B', 4096), mpeg('F', 8192), rip()},
         {IndexSIDFinding}},
        {"MPEG HD first body with index", {mpeg('H'), mpeg('B', 4096).sids(1, 2), mpeg('F', 8192), rip()},
         {NonZeroIndexSIDFinding}},
        {"MPEG HD bodies of two indexSIDs", mpegTwoIndexSIDs, {IndexSIDFinding}},
        {"MPEG HD bodies of two bodySIDs", {mpeg('H'), mpeg('B', 4096), mpeg('B', 8192).sids(3, 2), mpeg('F', 12288), rip()},
         {BodySIDFinding}},
        {"MPEG HD body with header metadata", {mpeg('H'), mpeg('B', 4096).headerBytes(512), mpeg('F', 8192), rip()},
         {HeaderBytesWarning}},
        {"MPEG HD footer without index", {mpeg('H'), mpeg('B', 4096), mpeg('F', 8192).sids(0, 0), rip()},
         {IndexSIDFinding}},
        {"MPEG HD without random index", {mpeg('H'), mpeg('B', 4096), mpeg('F', 8192)}, {MissingRandomIndexFinding}},
        {"MPEG HD without footer and random index", {mpeg('H'), mpeg('B', 4096)},
         {MissingFooterFinding, MissingRandomIndexFinding}},
        {"no header partition: no end checks", {}, {}},
        {"stream ends inside a partition: no end checks", {d10('H')}, {}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so no remembered identifier or finding carries over to the
        // next.
        Validation v;
        if (c.endStream) {
            play(v.validator, c.steps);
        } else {
            // The last partition is left open.
            std::vector<Step> steps = c.steps;
            // Taken as a copy, because pop_back destroys the element.
            Step const last = steps.back();
            steps.pop_back();
            play(v.validator, steps, false);
            // No endPartition follows. A lone D-10 header therefore gives no finding here, whereas
            // the same step played in full gives the missing footer.
            v.validator.startPartition(partitionKey(last.kind, last.status), last.value, 100);
            v.validator.endStream();
        }
        EXPECT_EQ(v.errors.events, c.findings);

        // Every event reached the next handler unchanged.
        if (c.endStream) {
            // The expected sequence comes from playing the same steps straight into a bare
            // recorder, so it need not be written out for each case.
            Recorder direct;
            play(direct, c.steps);
            EXPECT_EQ(v.next.events, direct.events);
            EXPECT_EQ(v.next.values, direct.values);
        }
    }
}

TEST(PaldStructureValidator, EventsOutOfOrderAreContractFailures)
{
    KLVKey const header = partitionKey('H', 0x04);
    MXFPartitionValue const value = d10('H').value;
    struct Case {
        char const* name;
        // Brings a fresh validator into the state the case needs; offending then sends the one
        // event that must be refused in that state.
        std::function<void(PaldStructureValidator&)> events;
        std::function<void(PaldStructureValidator&)> offending;
        char const* text;
    } const cases[] = {
        {"partition inside a partition", [&](PaldStructureValidator& v) { v.startPartition(header, value, 0); },
         [&](PaldStructureValidator& v) { v.startPartition(header, value, 0); },
         "assertion failure: valid state change, entering MXF partition"},
        {"end outside a partition", [](PaldStructureValidator&) {},
         [&](PaldStructureValidator& v) { v.endPartition(header); },
         "assertion failure: valid state change, leaving MXF partition"},
        {"random index inside a partition", [&](PaldStructureValidator& v) { v.startPartition(header, value, 0); },
         [](PaldStructureValidator& v) { v.randomIndex({}); },
         "assertion failure: valid state, between MXF partitions"},
        {"no partition pack key", [](PaldStructureValidator&) {},
         [&](PaldStructureValidator& v) { v.startPartition(PrimerPackKey, value, 0); },
         "assertion failure: valid partition key"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Validation v;
        v.validator.startStream();
        c.events(v.validator);
        // Taken after the preparation, so the comparison below shows the effect of the offending
        // event alone.
        std::vector<std::string> const before = v.next.events;
        Findings const findings = v.errors.events;
        try {
            // The call has to throw. ADD_FAILURE does not stop the test, so the checks after the
            // handler still run when nothing is thrown.
            c.offending(v.validator);
            ADD_FAILURE() << "no contract failure";
        } catch (util::assertion_failure const& failure) {
            // Compares the whole message, prefix included; EXPECT_CONTRACT further down is given
            // the text without the prefix.
            EXPECT_STREQ(failure.what(), c.text);
        }
        // The offending event went no further and reported nothing.
        EXPECT_EQ(v.next.events, before);
        EXPECT_EQ(v.errors.events, findings);
    }

    // The state is unchanged after the failure: the open partition can still end.
    Validation v;
    v.validator.startStream();
    v.validator.startPartition(header, value, 0);
    // The refused start must neither close the open partition nor count as a second one: the first
    // endPartition succeeds and the next is refused.
    EXPECT_CONTRACT(v.validator.startPartition(header, value, 0), "valid state change, entering MXF partition");
    v.validator.endPartition(header);
    EXPECT_CONTRACT(v.validator.endPartition(header), "valid state change, leaving MXF partition");
}

TEST(PaldStructureValidator, EachStreamStartsAfresh)
{
    Validation v;
    // Leaves bodySID 1 and index 2 behind as the remembered identifiers. If they survived the next
    // startStream, bodySID 7 in the second stream would be reported.
    play(v.validator, {d10('H'), d10('F')});
    // Another file of another class, with other identifiers: the cross
    // validator was cleared, and the footer of the first does not count.
    play(v.validator, {mpeg('H'), mpeg('B', 4096).sids(7, 0)});
    EXPECT_EQ(v.errors.events, (Findings{MissingFooterFinding, MissingRandomIndexFinding}));

    // Without startStream the flags of the stream before remain.
    v.errors.events.clear();
    // The header seen before still counts, so the end checks run, and this footer now satisfies
    // one of them. Index 3 draws nothing because the second stream had named no index so far.
    v.validator.startPartition(partitionKey('F', 0x04), mpeg('F', 8192).sids(0, 3).value, 0);
    v.validator.endPartition(partitionKey('F', 0x04));
    v.validator.endStream();
    EXPECT_EQ(v.errors.events, Findings{MissingRandomIndexFinding});

    // clear resets the flags and the cross validator as startStream does, and passes nothing on.
    std::size_t const forwarded = v.next.events.size();
    v.validator.clear();
    // Before the call this was the MPEG container of the second stream; a default key is the
    // answer when no primary container is known.
    EXPECT_EQ(v.cross.getPrimaryEssenceKey(), KLVKey());
    EXPECT_EQ(v.next.events.size(), forwarded);
}

TEST(PaldStructureValidator, WithoutErrorHandlerTheCrossValidatorStillLearns)
{
    RecordingErrorHandler errors;
    Recorder next;
    PaldCrossValidator cross;
    cross.setErrorHandler(errors);
    // Only the cross validator has an error handler. With one here too, the incomplete status and
    // the random index pack would both be reported.
    PaldStructureValidator validator(next, cross);
    // The D-10 header with a random index pack: the validator's own findings stay silent.
    play(validator, {d10('H').withStatus(0x01), rip()}, false);
    EXPECT_EQ(errors.events, Findings{});
    EXPECT_EQ(cross.getPrimaryEssenceKey(), D10Container525x5994I50Defined);
    // The cross validator was given the header's identifiers.
    cross.validateBodySID(1);
    // The header named index 2, so 3 is refused, while bodySID 1 just before agrees and stays
    // silent. Had the cross validator learnt nothing, 3 would have passed as well.
    cross.validateIndexSID(3);
    EXPECT_EQ(errors.events, Findings{"error(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, unexpected indexSID value)"});
    validator.endStream();
    // Start of stream, start and end of the one partition, random index, end of stream: forwarding
    // does not depend on an error handler.
    EXPECT_EQ(next.events.size(), 5u);
}
