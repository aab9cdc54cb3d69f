// The file handle base: what a handle that overrides nothing refuses, and
// trim, with which the clip reader cuts byte and edit-unit ranges.
#include "ZentSDK/SDKCommon/Extent.h"
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace ZENTCORE;
using ZentExtent::Extent;

namespace {

// Adds nothing to the base, so each call in the test reaches the base's own version.
struct BareHandle : GenericReaderWriter {
    BareHandle() : GenericReaderWriter(nullptr) {}
};

} // namespace

TEST(GenericReaderWriter, RefusesWhatAHandleDoesNotOverride)
{
    auto const handle = std::make_shared<BareHandle>();
    unsigned char byte = 0;
    // The 7s are marks: the checks after the loop find them unchanged only if the refused calls
    // left their output arguments alone.
    unsigned count = 7;
    long long position = 7;
    struct Case {
        char const* name;
        std::function<void()> call;
    } const cases[] = {
        {"GetClipId", [&] { handle->GetClipId(); }},
        {"GetFileSize", [&] { handle->GetFileSize(); }},
        {"Read", [&] { handle->Read(&byte, 1, &count); }},
        {"Seek", [&] { handle->Seek(0, &position, _ZENT_SEEK_BEGIN); }},
        {"Write", [&] { handle->Write(&byte, 1, &count); }},
    };
    for (Case const& c : cases) {
        SDKFailure const failure = sdkFailure(c.call);
        EXPECT_EQ(failure.code, -6) << c.name;
        EXPECT_EQ(failure.text, std::string("API call was not supported on the supplied handle (") + c.name + ")");
        // rfind limited to position 0 is a test for a prefix, so whatever follows the file's name
        // in the place is left open.
        EXPECT_EQ(failure.place.rfind(placeOf("GenericReaderWriter.cpp"), 0), 0u) << failure.place;
    }
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(position, 7);
    EXPECT_EQ(handle->GetFileType(), 1u);
    // Without a volume, and without a shared pointer, closing does nothing.
    handle->Close();
    BareHandle unshared;
    unshared.Close();
    EXPECT_EQ(handle->handle(), -1);
}

TEST(ZentExtent, TrimKeepsThePartInsideTheBound)
{
    // Each pair is a start and a size, not a start and an end: {10, 20} covers 10 to 29, so the
    // bound {15, 100} leaves 15 units from 15 on. Where nothing is shared, the result keeps the
    // extent's own start with size 0, as with the bound {30, 5}. The bounds {29, 1} and {9, 1}
    // test the last unit inside and the one just before the start.
    struct Case {
        Extent<long long> extent, bound, result;
    } const cases[] = {
        {{10, 20}, {0, 15}, {10, 5}},   {{10, 20}, {15, 100}, {15, 15}}, {{10, 20}, {30, 5}, {10, 0}},
        {{10, 0}, {0, 100}, {10, 0}},   {{10, 20}, {12, 0}, {10, 0}},    {{10, 20}, {0, 10}, {10, 0}},
        {{10, 20}, {12, 3}, {12, 3}},   {{10, 20}, {0, 100}, {10, 20}},  {{-10, 20}, {-5, 5}, {-5, 5}},
        {{10, 20}, {29, 1}, {29, 1}},   {{10, 20}, {9, 1}, {10, 0}},
    };
    for (Case const& c : cases) {
        auto const t = ZentExtent::trim(c.extent, c.bound);
        EXPECT_EQ(t.start, c.result.start) << c.extent.start << "+" << c.extent.size << " by " << c.bound.start;
        EXPECT_EQ(t.size, c.result.size) << c.extent.start << "+" << c.extent.size << " by " << c.bound.start;
    }
    // Edit units and blocks compare unsigned.
    auto const units = ZentExtent::trim(Extent<unsigned int>{119, 3}, Extent<unsigned int>{120, 60});
    // The extent covers units 119 to 121; the bound starts at 120, which leaves 120 and 121.
    EXPECT_EQ(units.start, 120u);
    EXPECT_EQ(units.size, 2u);
    // Units 0 to 59 end right before the bound's first unit, so touching ranges share nothing.
    EXPECT_EQ(ZentExtent::trim(Extent<unsigned int>{0, 60}, Extent<unsigned int>{60, 5}).size, 0u);
}
