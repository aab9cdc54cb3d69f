// A source that goes while its worker is in the middle of an item: the item
// ends before anything of the source's own class goes. The sanitizers see a
// call into a source whose own part is already destroyed (a member call on
// an object no longer of its class, a freed member).
#include "ConverterApplication/core/media/sources/LumoSingleFileSource.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/sources/MXFKlobFileSource.h"
#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "ConverterApplication/core/media/sources/MXFOmbraLyrnSource.h"
#include "ConverterApplication/core/media/sources/MXFZentFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Once started, calls into its source through the source's own class until
// it is cancelled, as an item reading the medium's documents does.
class LifetimeProbeItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LifetimeProbeItem, LumoWorkItem)
public:
    explicit LifetimeProbeItem(std::function<void()> touch) : touch_(std::move(touch)) {}
    void perform() override
    {
        started = true;
        while (!cancelled()) {
            touch_();
            ++touches;
        }
    }
    std::atomic<bool> started{false};
    std::atomic<long> touches{0};

private:
    std::function<void()> touch_;
};

struct Made {
    std::shared_ptr<MXFFileSource> source;
    std::function<void()> touch;
};

// The calls go through the most-derived class, so that the sanitizer
// checks the object is still of it.
template <class Source>
Made made(std::shared_ptr<Source> const& source)
{
    Source* const own = source.get();
    return {source, [own] {
                (void)own->isOnline();
                (void)own->isAvailable();
                (void)own->displayType();
                (void)own->sourceDisplayOrder();
                (void)own->rootPath();
            }};
}

} // namespace

TEST(SourceLifetime, EverySourceKindEndsItsWorkersItemBeforeItsOwnMembersGo)
{
    std::string const folder =
        (std::filesystem::temp_directory_path() / ("source-lifetime-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    struct Kind {
        char const* name;
        std::function<Made()> make;
    };
    Kind const kinds[] = {
        {"a folder", [&] { return made(std::make_shared<MXFFileSource>("Folder", folder)); }},
        {"a single folder of clips", [&] { return made(std::make_shared<LumoSingleFileSource>(folder)); }},
        {"a disc folder", [&] { return made(std::make_shared<MXFOmbraFileSource>("Disc", folder)); }},
        {"a disc in a drive", [] { return made(std::make_shared<MXFOmbraLyrnSource>()); }},
        {"a drive layout folder", [&] { return made(std::make_shared<MXFZentFileSource>("Drive", folder)); }},
        {"a drive in its drive mode", [] { return made(std::make_shared<MXFZentBareDriveSource>()); }},
        {"a card folder", [&] { return made(std::make_shared<MXFKlobFileSource>("Card", folder)); }},
        {"a mounted card", [&] { return made(std::make_shared<MXFKlobCardSource>("Card", folder)); }},
    };
    // Several at once and again, so that the ends fall at many points of
    // the items' calls while the machine is busy with the others.
    constexpr int rounds = 6, together = 4;
    for (Kind const& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::shared_ptr<MXFFileSource>> sources;
            std::vector<std::shared_ptr<LifetimeProbeItem>> probes;
            for (int i = 0; i < together; ++i) {
                Made const one = kind.make();
                auto const probe = std::make_shared<LifetimeProbeItem>(one.touch);
                one.source->worker()->scheduleWorkItem(probe);
                sources.push_back(one.source);
                probes.push_back(probe);
            }
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (auto const& probe : probes)
                while ((!probe->started || probe->touches == 0) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            // Half are let go on another thread, as a source held last by
            // a finished notification is.
            std::thread other([far = std::vector(sources.begin(), sources.begin() + together / 2)]() mutable {
                far.clear();
            });
            sources.erase(sources.begin(), sources.begin() + together / 2);
            sources.clear();
            other.join();
            for (auto const& probe : probes) {
                EXPECT_TRUE(probe->started);
                EXPECT_TRUE(probe->cancelled());
            }
        }
    }
    std::filesystem::remove_all(folder);
}
