// How the mode estimator judges a stream of read requests on the layouts of
// an HD and an SD fixture and of a made-up HD clip beyond 4 GiB: metadata
// only, contiguous forward or backward (over packs and index segments too),
// random.
#include "ZentSDK/Reader/ApplicationModeEstimator.h"

#include "ClipGathering.h"
#include "FakeHDClip.h"

#include <gtest/gtest.h>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;

namespace {

struct Step {
    ByteExtent request;
    std::uint32_t mode;
    double speed;
};

void expectVerdicts(std::shared_ptr<FileStructureDatabase> const& layout, std::vector<Step> const& steps,
                    std::string const& what)
{
    auto const estimator = ApplicationModeEstimator::create(layout);
    EXPECT_EQ(estimator->getOperationMode().mode, OperationMode::MetadataOnly) << what;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        OperationMode const mode = estimator->setNewRequest(steps[i].request);
        EXPECT_EQ(mode.mode, steps[i].mode) << what << " request " << i;
        EXPECT_EQ(mode.speed, steps[i].speed) << what << " request " << i;
        EXPECT_EQ(estimator->getOperationMode().mode, mode.mode) << what;
    }
    EXPECT_FALSE(estimator->isShuttle());
}

} // namespace

TEST(ApplicationModeEstimatorFixtures, JudgesTheRequestsOfAnHDAndAnSDFile)
{
    Gathered const hd = gather(discClipFixture("hd_25_4ch"));
    auto const layout = createFileStructureDatabase(hd.facts);
    ASSERT_GT(layout->getNumberOfBodyPartitions(), 1u);
    long long const essence = layout->getHeaderExtent().sup() + layout->getNonEssenceDataSize(0);
    long long const second = layout->getBodyPartitionExtent(1).start;
    long long const secondEssence = second + layout->getNonEssenceDataSize(1);
    long long const size = layout->getFileSize();
    long long const k64 = 65536;
    expectVerdicts(layout,
                   {
                       {{0, 512}, 4, 0.0},                           // the header only
                       {{512, essence - 512}, 4, 0.0},                // up to the first essence byte
                       {{essence, k64}, 1, 1.0},                      // into the essence
                       {{essence + k64, k64}, 1, 1.0},
                       {{essence, k64}, 1, -1.0},                     // behind it
                       {{size / 2, k64}, 2, 0.0},                     // a jump
                       {{size, 0}, 2, 0.0},                           // nothing at the end
                       {{second - k64, k64}, 2, 0.0},
                       {{secondEssence, k64}, 1, 1.0},                // over a pack and index segment
                       {{second, secondEssence - second}, 4, 0.0},    // that pack and segment alone
                       {{layout->getFooterExtent().start, 100}, 4, 0.0},
                       {{second - 100, 200}, 2, 0.0},                 // essence and the next pack
                   },
                   "hd_25_4ch");

    Gathered const sd = gather(discClipFixture("d10_50_625"));
    auto const sdLayout = createFileStructureDatabase(sd.facts);
    expectVerdicts(sdLayout,
                   {
                       {{0, 512}, 2, 0.0},
                       {{512, k64}, 1, 1.0},
                       {{sdLayout->getFooterExtent().start, 100}, 2, 0.0},
                       {{0, 512}, 2, 0.0},
                   },
                   "d10_50_625");
}

TEST(ApplicationModeEstimator, StaysContiguousBeyondFourGigabytes)
{
    // 1500 pictures of 4 MiB: partitions of about 1 GB, the last beyond 4 GiB.
    auto const layout = createFileStructureDatabase(std::make_shared<FakeClip>(
        MXFRational{25, 1}, 1500, [](unsigned j) { return j % 12 == 0; }, 4, 0, 4000, 4u << 20));
    unsigned const last = layout->getNumberOfBodyPartitions() - 1;
    long long const start = layout->getBodyPartitionExtent(last).start;
    ASSERT_GT(start, 1LL << 32);
    long long const essence = start + layout->getNonEssenceDataSize(last);
    expectVerdicts(layout,
                   {
                       {{start - (1 << 20), 1 << 20}, 2, 0.0},
                       {{essence, 1 << 20}, 1, 1.0},
                       {{start - (1 << 20), 1 << 20}, 1, -1.0},
                       {{essence + (1 << 20), 1 << 20}, 2, 0.0},
                   },
                   "5 GB");
}
