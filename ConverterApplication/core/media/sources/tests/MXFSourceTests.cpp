// The source base: identity, the lazily made worker, the synchronisation
// entry points and the plain answers.
#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// Stands in for a medium whose synchronisation can be counted and made to fail. It notes the
// populate flag as it stands inside synchronise(), before it throws, so a raising case still
// records what the call saw.
class SyncingSource : public MXFSource {
public:
    bool writable = true;
    bool raises = false;
    int synchronised = 0;
    // Starts as true, so a false found later can only have been written by a synchronise() that
    // ran with the flag off.
    bool populateDuringSync = true;

    bool isWritable() const override { return writable; }
    void synchronise() override
    {
        ++synchronised;
        populateDuringSync = populateOnSync();
        if (raises)
            throw std::runtime_error("medium gone");
    }
};

} // namespace

TEST(MXFSource, IdentityNameAndAnswers)
{
    MXFSource first, second;
    EXPECT_GT(first.transientSourceID(), 0);
    // IDs are handed out in steps of one, so this holds only while nothing else makes a source
    // between the two.
    EXPECT_EQ(second.transientSourceID(), first.transientSourceID() + 1);
    EXPECT_EQ(first.persistentSourceID(), 0);
    EXPECT_EQ(first.displayName(), "");
    first.setName("Card A");
    EXPECT_EQ(first.displayName(), "Card A");
    first.setName(std::nullopt);
    EXPECT_EQ(first.displayName(), "");
    EXPECT_TRUE(first.populateOnSync());
    EXPECT_TRUE(first.wantsAutoRefresh());
    EXPECT_FALSE(first.isOnline() || first.isAvailable() || first.isEjectable() || first.isWritable() ||
                 first.canSupportFullScreen() || first.hasOnMediaMetadata());
    EXPECT_EQ(first.discType(), 0);
    EXPECT_EQ(first.displayType(), std::nullopt);
    EXPECT_EQ(first.source(), &first);
}

TEST(MXFSource, TheWorkerIsMadeOnceOnFirstUse)
{
    MXFSource source;
    EXPECT_EQ(source.countWorkItems(), 0);
    // Asking for the count made no worker: the source's comes after this one.
    std::shared_ptr<LumoConversionWorker> const probe = LumoConversionWorker::create(nullptr);
    probe->stop();
    std::shared_ptr<LumoConversionWorker> fromA, fromB;
    // Two threads ask at once for a worker that does not exist yet; both must come back with the
    // same one.
    std::thread a([&] { fromA = source.worker(); }), b([&] { fromB = source.worker(); });
    a.join();
    b.join();
    EXPECT_EQ(fromA, fromB);
    // Had countWorkItems() made the worker, its ID would have been taken before the probe's and so
    // be lower, not one higher.
    EXPECT_EQ(fromA->workerID(), probe->workerID() + 1);
    EXPECT_EQ(fromA->owner(), &source);
    EXPECT_EQ(source.worker(), fromA);
    source.cancelWorkItems();
    EXPECT_EQ(source.countWorkItems(), 0);
}

TEST(MXFSource, SynchronisationEntryPoints)
{
    struct Case {
        char const* what;
        bool writable, raises, populate;
        // The last row starts with the flag off, which tells restoring the earlier value from
        // simply switching it on: after the throw it must still be false.
        int synchronised;
    } const cases[] = {
        {"writable", true, false, true, 1},
        {"not writable: no sync", false, false, true, 0},
        {"raising: flag restored", true, true, true, 1},
        {"raising with the flag off", true, true, false, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SyncingSource source;
        source.writable = c.writable;
        source.raises = c.raises;
        source.setPopulateOnSync(c.populate);
        if (c.raises)
            EXPECT_THROW(source.synchroniseForImport(), std::runtime_error);
        else
            source.synchroniseForImport();
        EXPECT_EQ(source.synchronised, c.synchronised);
        EXPECT_EQ(source.populateOnSync(), c.populate);
        // Without a synchronise() call the recorded value is still its initial true, so the
        // unwritable case has nothing to check here.
        if (c.synchronised > 0) {
            EXPECT_FALSE(source.populateDuringSync);
        }
    }
}
