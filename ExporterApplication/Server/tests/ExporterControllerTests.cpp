// The queue and its worker with a gated export run in place of the real
// one: order, the main-thread steps around each run, progress in the table,
// retry and cancel, the completion signal, quitting, and dropped files.
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/PathStrings.h"
#include "Foundation/RunLoop.h"
#include "ServerScene.h"
#include "Server/LumoExporterController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

using Foundation::Dictionary;
using Foundation::Exception;
using Foundation::Value;
using State = LumoExportWorkItem::State;

namespace {

// A controller over a scene, every host call written to one log, and an
// export run that writes a few bytes, reports progress and then waits
// until the test lets it end (failing with the next reason queued, if any).
struct Harness {
    ServerScene scene;
    // Built from `scene.root`, so `scene` has to stay declared above it: members are initialised
    // in declaration order.
    std::string intermediate = scene.root + "/intermediate";

    // Guards `log`, `released`, `runs` and the taking of `failures`, which the worker's run shares
    // with the test. The alerts, completions, statuses and termination count carry no lock, so
    // they depend on the controller making those calls on the thread that serves the main loop.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    // A running total of permits, not a flag: run number n may end once `released` is at least n.
    // A permit given before its run begins therefore still counts.
    int released = 0;
    int runs = 0;
    // Taken one per run as it passes the gate, in queue order; a run that finds the deque empty
    // succeeds. Tests fill it before queueing the export that should fail.
    std::deque<std::string> failures;

    // Button titles taken one per alert. When none is left the alert gets its default button,
    // which for the export alert means another try.
    std::deque<std::string> answers;
    std::vector<LumoAlertLayout> alerts;
    // Runs while an alert is up, as requests are served then.
    std::function<void()> onAlert;
    std::vector<std::pair<std::string, Dictionary>> completions;
    bool quitWhenComplete = true;
    int terminations = 0;
    // Every status each item showed in the table, in order.
    std::map<long, std::vector<std::string>> statuses;
    // The token the destructor needs to take the table observer off again.
    std::uint64_t observation = 0;
    std::unique_ptr<LumoExporterController> controller;

    Harness()
    {
        std::filesystem::create_directories(intermediate);
        LumoExporterController::Host host;
        host.site = scene.site();
        // These lambdas hold `this`, so the harness must stay where it was built and outlive the
        // controller that calls them.
        host.run = [this](LumoExportWorkItem const& item, std::string const& mxf, int descriptor,
                          QTMXFExportDelegate& delegate) { run(item, mxf, descriptor, delegate); };
        host.badge = [this](long count) { note("badge " + std::to_string(count)); };
        host.completed = [this](std::string const& mxf, Dictionary const& userInfo) {
            note("completed " + PathStrings::lastPathComponent(mxf));
            completions.emplace_back(mxf, userInfo);
        };
        host.alert = [this](LumoAlertLayout const& layout) {
            alerts.push_back(layout);
            if (onAlert)
                onAlert();
            // Copied into a local before `pop_front`, which would destroy the string at the front.
            // It is picked after `onAlert`, and the log line comes later still, so whatever a
            // served request logs stands ahead of the alert's own line.
            std::string const answer = answers.empty() ? layout.defaultButton : answers.front();
            if (!answers.empty())
                answers.pop_front();
            note("alert " + layout.messageText + " " + answer);
            // A title other than the alternate button's counts as the default: "Cancel" on the
            // retry alert gives the alternate return, "OK" on the error alert the default one.
            return answer == layout.alternateButton ? LumoAlertAlternateReturn : LumoAlertDefaultReturn;
        };
        host.terminate = [this] {
            ++terminations;
            note("terminate");
        };
        // Asked through the member on each call, so a test can change `quitWhenComplete` after the
        // controller has started.
        host.quitWhenComplete = [this] { return quitWhenComplete; };
        host.intermediateFolder = [this] { return intermediate; };
        controller = std::make_unique<LumoExporterController>(std::move(host));
        auto& table = controller->exportParamsController();
        // Registered before `start()`, so the statuses of the first run are not missed.
        observation = table.addObserver(AppKit::ArrangedObjectsKey, [this, &table](Foundation::Observable::Change const&) {
            for (auto const& item : table.arrangedObjects()) {
                auto& seen = statuses[item->ID];
                // One change walks the whole table, so an item that did not change is seen again
                // with its old text. Skipping empty and repeated texts turns "Starting",
                // "Starting", "Exporting 50%..." into two entries.
                if (!item->status.empty() && (seen.empty() || seen.back() != item->status))
                    seen.push_back(item->status);
            }
        });
        controller->start();
    }
    ~Harness()
    {
        // Far more permits than a test has runs, so that a run still waiting at the gate, as after
        // a failed assertion, can end before the controller goes.
        release(1000);
        // Must come before the reset, since the table being observed belongs to the controller.
        controller->exportParamsController().removeObserver(observation);
        controller.reset();
    }

    // Called from the export run as well as from the host calls. The wake-up makes a main loop
    // sleeping in `serveUntil` look at its condition again; without it a line logged off the main
    // thread could go unnoticed for a while.
    void note(std::string const& line)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            log.push_back(line);
        }
        changed.notify_all();
        Foundation::RunLoop::main().wakeUp();
    }
    // Returns a copy made under the lock, so callers can walk it while a run appends more lines.
    std::vector<std::string> logged()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    // Gives `more` further runs leave to end. The total never goes down, so calls add up whether
    // the runs have begun or not.
    void release(int more = 1)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released += more;
        }
        changed.notify_all();
    }

    // Stands in for the export: reports start and half way, leaves a file behind, waits for its
    // permit, reports the end and then throws if a failure is queued. The file exists before the
    // wait, so a failed run leaves a partial one for the controller to deal with.
    void run(LumoExportWorkItem const& item, std::string const& mxf, int descriptor, QTMXFExportDelegate& delegate)
    {
        // What the main thread set before the run: read after its step.
        note("run " + std::to_string(item.ID) + " as " + item.nameDisplay);
        EXPECT_EQ(item.mxf, mxf);
        delegate.exportDidStartWithID(item.ID);
        delegate.exportDidProgressWithID(item.ID, 0.5f);
        // A valid descriptor is this function's to close; a negative one means the controller
        // handed over no open file.
        if (descriptor >= 0) {
            EXPECT_EQ(::write(descriptor, "MXF", 3), 3);
            ::close(descriptor);
        } else {
            // The file could not be made (its folder was missing); someone
            // else makes it meanwhile.
            std::filesystem::create_directories(PathStrings::deletingLastPathComponent(mxf));
            std::ofstream(mxf) << "theirs";
        }
        std::string failure;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Numbered under the same lock as the wait. A retry is a new run with a new number: an
            // item tried twice uses up permits 1 and 2, and the item after it needs the third.
            int const mine = ++runs;
            changed.wait(lock, [&] { return released >= mine; });
            // Taken after the gate, so the reason goes to the run that is ending, and a run that
            // is still held uses up none.
            if (!failures.empty()) {
                failure = failures.front();
                failures.pop_front();
            }
        }
        // The end is reported for a failing run too, before the throw, and both happen after the
        // lock is let go.
        delegate.exportDidEndWithID(item.ID);
        if (!failure.empty())
            throw Exception("Export Failed", failure);
    }

    // Serves the main loop until `done`; no when it did not come in time.
    bool serveUntil(std::function<bool()> const& done)
    {
        // The deadline turns a hang into a failed assertion in the calling test. Its length
        // matters only when something is wrong, since the loop ends as soon as `done` holds.
        return Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20), done);
    }
    // Matches a whole line, not a part of one: "badge 1" is not found in "badge 10".
    bool logHas(std::string const& line)
    {
        std::vector<std::string> const lines = logged();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    Dictionary request(std::string const& name, std::string const& movie)
    {
        // Leaves out `dontdeletemovie`, so whether the movie survives is decided by its folder:
        // one inside `intermediate` goes, one elsewhere stays.
        return {{"movie", Value(movie)}, {"destination", Value(scene.out)}, {"name", Value(name)}};
    }
};

TEST(ExporterController, RequestsRunOneAtATimeInArrivalOrderWithTheirStepsAround)
{
    Harness h;
    std::string const kept = h.scene.movie("kept.mov");
    // Queued before the worker hears of them, as three requests that come
    // at once.
    h.controller->exportMovieWithParams(h.request("a", ServerScene::touch(h.intermediate + "/a.mov")), false);
    // With `false` the request is queued without starting the worker; the `trigger()` below does
    // that for the three together. Left to the default argument, the first could be running before
    // the third arrives and the counts would vary.
    h.controller->exportMovieWithParams(h.request("b", kept), false);
    Dictionary third = h.request("c", ServerScene::touch(h.intermediate + "/c.mov"));
    third["dontdeletemovie"] = Value(true);
    h.controller->exportMovieWithParams(third, false);
    EXPECT_EQ(h.controller->countUnprocessedWorkItems(), 3u);
    h.controller->trigger();
    ASSERT_TRUE(h.serveUntil([&] { return h.logHas("run 0 as a.MXF"); }));
    // The first run holds the worker: nothing else starts meanwhile.
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    // The held item still counts as incomplete but no longer as unprocessed, hence 3 against 2.
    EXPECT_EQ(h.controller->countIncompleteWorkItems(), 3u);
    EXPECT_EQ(h.controller->countUnprocessedWorkItems(), 2u);
    EXPECT_EQ(h.controller->workItemWithID(0)->state, State::Busy);
    EXPECT_EQ(h.controller->exportParamsController().arrangedCount(), 3u);
    for (int i = 0; i < 3; ++i)
        h.release();
    ASSERT_TRUE(h.serveUntil([&] { return h.terminations == 1; }));

    // The badge is set before a run and again after a completion that leaves work, so "badge 2"
    // and "badge 1" come in pairs. The last completion leads straight to "terminate" with no
    // "badge 0".
    std::vector<std::string> const expected = {
        "badge 3", "run 0 as a.MXF", "completed a.MXF", "badge 2", "badge 2", "run 1 as b.MXF", "completed b.MXF",
        "badge 1", "badge 1", "run 2 as c.MXF", "completed c.MXF", "terminate"};
    EXPECT_EQ(h.logged(), expected);
    for (long id = 0; id < 3; ++id)
        EXPECT_EQ(h.statuses[id], (std::vector<std::string>{"Starting", "Exporting 50%...", "Complete"})) << id;
    ASSERT_EQ(h.completions.size(), 3u);
    EXPECT_EQ(h.completions[0].first, h.scene.out + "/a.MXF");
    // Success is a status of 0 and nothing else; a `reason` key comes only with a failure.
    EXPECT_EQ(h.completions[0].second, (Dictionary{{"status", Value(0)}}));
    EXPECT_EQ(TestSupport::readFile(h.scene.out + "/c.MXF"), "MXF");
    // Deleted: the movie in the export folder; kept: the one outside it and
    // the one the request asked to keep.
    EXPECT_FALSE(std::filesystem::exists(h.intermediate + "/a.mov"));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::exists(h.intermediate + "/c.mov"));
    EXPECT_EQ(h.controller->exportParamsController().arrangedCount(), 0u);
    EXPECT_TRUE(h.alerts.empty());
}

// Requests that come faster than they are worked through wait up to the
// bound; the one beyond it is refused in words and leaves the queue as it
// was.
TEST(ExporterController, TheQueueIsBounded)
{
    Harness h;
    h.quitWhenComplete = false;
    std::string const movie = h.scene.movie();
    // Queued without a trigger, so no item leaves the queue while it fills and the count stands
    // exactly at the bound when the extra request comes.
    for (std::size_t i = 0; i < LumoExporterController::maximumWaitingExports; ++i)
        h.controller->exportMovieWithParams(h.request("n" + std::to_string(i), movie), false);
    try {
        h.controller->exportMovieWithParams(h.request("over", movie), false);
        ADD_FAILURE() << "queued beyond the bound";
    } catch (Exception const& refusal) {
        EXPECT_EQ(refusal.name(), "Export Failed");
        EXPECT_EQ(refusal.reason(),
                  "The export queue is full: 100 exports wait. Send this one again when some have finished.");
    }
    // Still equal to the bound: the refused request was not added and pushed no other one out.
    EXPECT_EQ(h.controller->countUnprocessedWorkItems(), LumoExporterController::maximumWaitingExports);
}

TEST(ExporterController, TryAgainKeepsTheItemsPlaceAndCancelEndsItWithItsFailure)
{
    Harness h;
    h.answers = {"Try Again", "Cancel"};
    // The second reason carries format specifiers to show that the text travels to the completion
    // as it is, without being used as a format string.
    h.failures = {"Error writing MXF file", "Error writing MXF file %d %@"};
    // Lies in the intermediate folder, so it may be deleted once the item is over. It has to
    // outlast the first failure, as the retry reads from it.
    std::string const movie = ServerScene::touch(h.intermediate + "/a.mov");
    h.controller->exportMovieWithParams(h.request("a", movie), false);
    h.controller->exportMovieWithParams(h.request("b", h.scene.movie()));
    // Three releases in this test for two items: the first try of a, its second try, and b.
    h.release();
    ASSERT_TRUE(h.serveUntil([&] { return h.logHas("run 0 as a.MXF") && h.alerts.size() == 1; }));
    // The failed run's file went; the item runs again under its ID, ahead
    // of the one behind it.
    h.release();
    ASSERT_TRUE(h.serveUntil([&] { return h.alerts.size() == 2; }));
    h.release();
    ASSERT_TRUE(h.serveUntil([&] { return h.terminations == 1; }));

    // The retry sets the badge to 2 again because the failed item still counts. It drops to 1 only
    // after Cancel has completed the item with its failure.
    std::vector<std::string> const expected = {
        "badge 2", "run 0 as a.MXF", "alert Export Failed Try Again", "badge 2", "run 0 as a.MXF",
        "alert Export Failed Cancel", "completed a.MXF", "badge 1", "badge 1", "run 1 as b.MXF", "completed b.MXF",
        "terminate"};
    EXPECT_EQ(h.logged(), expected);
    EXPECT_EQ(h.alerts[0].informativeText, "Please check that the volume you are exporting is not locked or full."
                                           "\n\nError writing MXF file\n");
    EXPECT_EQ(h.alerts[1].defaultButton, "Try Again");
    EXPECT_EQ(h.alerts[1].alternateButton, "Cancel");
    ASSERT_EQ(h.completions.size(), 2u);
    EXPECT_EQ(h.completions[0].first, h.scene.out + "/a.MXF");
    EXPECT_EQ(h.completions[0].second,
              (Dictionary{{"status", Value(-1)}, {"reason", Value("Error writing MXF file %d %@")}}));
    EXPECT_FALSE(std::filesystem::exists(h.scene.out + "/a.MXF")) << "the partial file is deleted";
    EXPECT_FALSE(std::filesystem::exists(movie));
    EXPECT_EQ(ServerScene::entries(h.scene.out), (std::vector<std::string>{"b.MXF"}));
}

TEST(ExporterController, TheLastItemQuitsOnlyWhenAskedAndNotWhileARequestCameMeanwhile)
{
    {
        // Failed and cancelled, QuitWhenComplete YES: the server quits.
        Harness h;
        h.answers = {"Cancel"};
        h.failures = {"Error opening movie"};
        h.controller->exportMovieWithParams(h.request("a", h.scene.movie()));
        h.release();
        ASSERT_TRUE(h.serveUntil([&] { return h.terminations == 1; }));
        EXPECT_EQ(h.completions.at(0).second.at("status"), Value(-1));
    }
    {
        Harness h;
        h.quitWhenComplete = false;
        h.controller->exportMovieWithParams(h.request("a", h.scene.movie()));
        h.release();
        // With quitting off, the emptied queue shows as "badge 0", which makes it the line to wait
        // for; by then a termination would have been counted.
        ASSERT_TRUE(h.serveUntil([&] { return h.logHas("badge 0"); }));
        EXPECT_EQ(h.terminations, 0);
    }
    {
        // A request served while the retry alert is up keeps the server
        // running for it.
        Harness h;
        h.failures = {"Error opening movie"};
        h.answers = {"Cancel"};
        // Both permits are given ahead, one for a and one for the late item, since the test has no
        // step between the two runs.
        h.release(2);
        std::string const late = h.scene.movie("late.mov");
        // Queues from inside the alert call, while the failed item is still undecided. One failure
        // means one alert, so this adds a single request.
        h.onAlert = [&h, late] { h.controller->exportMovieWithParams(h.request("late", late)); };
        h.controller->exportMovieWithParams(h.request("a", h.scene.movie()));
        ASSERT_TRUE(h.serveUntil([&] { return h.terminations == 1; }));
        // "badge 1" follows the completion of a because the late item now waits; "terminate" comes
        // only after that one has completed as well.
        std::vector<std::string> const expected = {"badge 1", "run 0 as a.MXF", "alert Export Failed Cancel",
                                                   "completed a.MXF", "badge 1", "badge 1", "run 1 as late.MXF",
                                                   "completed late.MXF", "terminate"};
        EXPECT_EQ(h.logged(), expected);
    }
}

TEST(ExporterController, AFailedRunDeletesOnlyAFileTheServerMade)
{
    Harness h;
    h.answers = {"Cancel"};
    h.failures = {"Error opening MXF file"};
    // Without this folder the controller cannot create the output, so `run` gets a negative
    // descriptor and takes the branch that writes "theirs". `remove` deletes a directory only when
    // it is empty.
    std::filesystem::remove(h.scene.disc + "/Clip");
    h.controller->exportMovieWithParams({{"movie", Value(h.scene.movie())}, {"destination", Value(h.scene.disc)}});
    h.release();
    ASSERT_TRUE(h.serveUntil([&] { return h.terminations == 1; }));
    EXPECT_EQ(h.completions.at(0).first, h.scene.disc + "/Clip/C0001.MXF");
    // The run failed and was cancelled, yet the content is intact: the controller had not created
    // this file, so the clean-up left it alone.
    EXPECT_EQ(TestSupport::readFile(h.scene.disc + "/Clip/C0001.MXF"), "theirs");
}

TEST(ExporterController, DroppedFilesQueueUntilTheFirstRefusalAndStillStart)
{
    Harness h;
    std::string const first = h.scene.movie("first.mov");
    std::string const notMovie = h.scene.movie("notes.txt");
    std::string const third = h.scene.movie("third.mov");
    // Dropped paths bring no destination of their own, so the scene has to offer a default one.
    h.scene.defaultDestination = h.scene.out;
    // The refusal of the second path ends the loop over the files: `third` is a valid movie but is
    // not queued, as the single item below shows.
    h.controller->addFilesToWorkQueue({first, notMovie, third});
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_EQ(h.alerts[0].messageText, "Error");
    EXPECT_EQ(h.alerts[0].informativeText,
              "Given the path of a non-movie file (file at '" + notMovie + "' does not end with .mov)");
    EXPECT_EQ(h.alerts[0].defaultButton, "OK");
    std::vector<LumoExporterController::Item> const queued = h.controller->workItems();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->movie, first);
    // The name keeps its extension here, so the output is called "first.mov.MXF".
    EXPECT_EQ(queued[0]->name, "first.mov");
    EXPECT_TRUE(queued[0]->dontdeletemovie);
    h.release();
    ASSERT_TRUE(h.serveUntil([&] { return h.terminations == 1; }));
    EXPECT_TRUE(h.logHas("run 0 as first.mov.MXF"));
    // The alert comes before even the first badge: the queue is started once the refusal has been
    // answered, not when the first file is accepted.
    EXPECT_EQ(h.logged().front(), "alert Error OK");
    EXPECT_TRUE(std::filesystem::exists(first)) << "a dropped movie is kept";
}

} // namespace
