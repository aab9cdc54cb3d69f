// Stopping a KLV read at a position or at the next partition pack, and the
// filter that keeps a shared output's run to itself.
#include "KLV/KLVReader.h"
#include "Stream/MXFPartitionFilter.h"
#include "StreamTestSupport.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Items at 0 and 40, a body partition pack at 80, an item at 188.
std::string const Stream = [] {
    // An item of 40 octets is a key of 16, a length of 4 and a value of 20, the count seen in
    // Start. The partition pack takes 108 octets, from 80 up to 188.
    StreamBuilder s;
    s.item(EssenceKey, 40).item(EssenceKey, 40);
    s.partition(BodyClosedCompletePartitionPackKey, Partition());
    s.item(EssenceKey, 40);
    return s.text();
}();

std::string const Start = "startIndividualItem(" + toString(EssenceKey) + ", 20)";
std::string const End = "endIndividualItem(" + toString(EssenceKey) + ")";

class FilterLocator : public Locator {
public:
    // Kept as a member because getPosition returns a reference to it.
    std::streampos position{0};
    std::streampos const& getPosition() override { return position; }
};

} // namespace

TEST(MXFPartitionFilter, StopsBeforeTheStopPositionOrTheNextPartitionPack)
{
    // Tells which of the two exceptions must end the read. A stop position of 0 means none: the
    // row starting at 80 with 0 ends at the partition pack, while the one starting at 188 with 40
    // stops at once.
    enum Stop { AtPartition, AtPosition };
    struct Row {
        char const* name;
        std::streamoff from;
        std::streamoff stopPosition;
        std::vector<std::string> events;
        Stop stop;
        std::streamoff position;
    } const rows[] = {
        {"no stop position", 0, 0,
         {"setLocator", "start(true)", "lengthForm(0x83)", Start, End, Start, End, "end"}, AtPartition, 80},
        {"a stop position where an item begins", 0, 40,
         {"setLocator", "start(true)", "lengthForm(0x83)", Start, End, "end"}, AtPosition, 40},
        {"a stop position inside an item", 0, 60,
         {"setLocator", "start(true)", "lengthForm(0x83)", Start, End, Start, End, "end"}, AtPosition, 80},
        {"a stop position at the start", 40, 40, {"setLocator"}, AtPosition, 40},
        {"a stop position before the start", 188, 40, {"setLocator"}, AtPosition, 188},
        {"a partition pack first", 80, 0, {"setLocator", "start(true)", "lengthForm(0x83)", "end"}, AtPartition, 80},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        KLVRecorder recorder;
        // The recorder declines the items, so no value events come between their start and end.
        recorder.accept = false;
        MXFPartitionFilter filter(recorder, row.stopPosition);
        GenericKLVReader reader(filter);
        std::istringstream in(Stream);
        // Positions stay those of the whole stream, so a read begun at 188 also reports 188.
        in.seekg(row.from);
        try {
            // Both ways of stopping leave parse by an exception, so a normal return is a failure.
            reader.parse(in);
            ADD_FAILURE() << "read to the end";
        } catch (MXFPartitionFilter::EndPartition const&) {
            EXPECT_EQ(row.stop, AtPartition);
        } catch (MXFPartitionFilter::StopPosition const&) {
            EXPECT_EQ(row.stop, AtPosition);
        }
        // A stop falls between items: 60 lies inside the second item, which is finished first,
        // giving 80. The handler gets its end before the exception leaves, but when the read stops
        // where it began on a stop position, it gets neither start nor end.
        EXPECT_EQ(recorder.events, row.events);
        EXPECT_EQ(static_cast<std::streamoff>(filter.position()), row.position);
    }
}

TEST(MXFPartitionFilter, EndReachesTheHandlerOnce)
{
    KLVRecorder recorder;
    FilterLocator locator;
    MXFPartitionFilter filter(recorder, 0);
    filter.setLocator(locator);
    filter.start(true);
    filter.end();
    // The repeated call must add no event.
    filter.end();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"setLocator", "start(true)", "end"}));
}

TEST(KLVStreamFilter, KeepsTheRunOfItsOutputToItself)
{
    KLVRecorder recorder;
    recorder.accept = false;
    FilterLocator locator;
    KLVStreamFilter filter(recorder);
    filter.setLocator(locator);
    filter.start(true);
    // An empty item still gives a start and an end. They are all the recorder sees, as the filter
    // holds back the locator, start and end of the run.
    writeKLVItem(filter, EssenceKey, nullptr, 0);
    filter.end();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"startIndividualItem(" + toString(EssenceKey) + ", 0)",
                                                         "endIndividualItem(" + toString(EssenceKey) + ")"}));
}
