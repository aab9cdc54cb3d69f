// The export server's queue: requests checked and appended on the main
// thread, worked through in arrival order by one worker thread, one export
// run at a time. Every change of what the window shows (busy, progress,
// the chosen name, the end of an item, alerts) happens on the main thread;
// the worker hands its steps there and waits for them, progress without
// waiting. No thread waits for the main thread while it holds the queue's
// lock or the condition's.
//
// Everything outside the queue comes through the host: the export run, the
// badge, the completion signal, alerts, quitting and the machine's answers.
#pragma once

#include "Export/QTMXFExport.h"
#include "Platform/AppKit/ArrayController.h"
#include "Server/LumoExportWorkItem.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LumoAlertLayout;

class LumoExporterController : public QTMXFExportDelegate {
public:
    using Item = std::shared_ptr<LumoExportWorkItem>;

    struct Host {
        LumoExportSite site = LumoExportSite::system();
        // One export run into the descriptor (taken over by the run; -1 when
        // the file could not be made); raises on failure. Default: QTMXFExport.
        std::function<void(LumoExportWorkItem const&, std::string const& mxf, int descriptor, QTMXFExportDelegate&)>
            run;
        // The work count, on the main thread: 0 removes the badge.
        std::function<void(long count)> badge;
        // The completion signal's object (the MXF path, "" when no name was
        // chosen) and user information.
        std::function<void(std::string const& mxf, Foundation::Dictionary const& userInfo)> completed;
        // A modal alert; answers LumoAlertDefaultReturn and so on. Default:
        // LumoAlertUtilities' presenter.
        std::function<int(LumoAlertLayout const&)> alert;
        std::function<void()> terminate;
        // The "QuitWhenComplete" default.
        std::function<bool()> quitWhenComplete;
        // The folder whose movies may be deleted. Default: the converter's
        // "ExportDirectory", read at each deletion.
        std::function<std::string()> intermediateFolder;
    };

    explicit LumoExporterController(Host host);
    // Stops the worker after the run it is in.
    ~LumoExporterController() override;
    LumoExporterController(LumoExporterController const&) = delete;
    LumoExporterController& operator=(LumoExporterController const&) = delete;

    // Starts the worker thread.
    void start();
    // Stops it after the run it is in, serving the main loop meanwhile (on
    // the main thread) so that a step it waits for there can run.
    void stop();

    // The requests that may wait at once: a peer cannot make the queue (and
    // the table that shows it) grow without bound.
    static constexpr std::size_t maximumWaitingExports = 100;

    // Main thread: checks the request and queues it; raises the refusal,
    // also when maximumWaitingExports wait already. Without triggering the
    // worker is not told of it.
    void exportMovieWithParams(Foundation::Dictionary const& params, bool trigger = true);
    // Main thread: queues each movie (named after its file, kept), stopping
    // at the first refusal with an "Error" alert; tells the worker once.
    void addFilesToWorkQueue(std::vector<std::string> const& paths);
    // Tells the worker whether anything waits.
    void trigger();

    Item workItemWithID(long id) const;
    std::size_t countUnprocessedWorkItems() const;
    std::size_t countIncompleteWorkItems() const;
    // The queue in order, a copy.
    std::vector<Item> workItems() const;

    // The table's content: the queue as the main thread last announced it.
    AppKit::ArrayController<Item>& exportParamsController() { return table_; }
    // Removes the completed ones among the items from the table.
    void deleteItems(std::vector<Item> const& items);

    // The export run's delegate, on the worker thread.
    void exportDidStartWithID(long id) override;
    void exportDidProgressWithID(long id, float percentage) override;
    void exportDidEndWithID(long id) override;

private:
    void addExportParams(Item item, bool trigger);
    void processExportQueue();
    void processWorkItem(Item const& item);
    void markWorkItemAsBusy(Item const& item, std::size_t count);
    void markWorkItemAsComplete(Item const& item, std::size_t count);
    void updateWorkItemProgress(long id, std::string const& message);
    void announce();
    void setCondition(bool work);

    Host host_;
    // The queue, guarded by its own lock.
    mutable std::mutex queueLock_;
    std::vector<Item> exportParams_;
    long nextID_ = 0;
    // The condition: yes when an unprocessed item waits.
    std::mutex conditionLock_;
    std::condition_variable conditionChanged_;
    bool condition_ = false;
    bool stopping_ = false;
    std::thread worker_;
    // The worker's last progress text: the main thread hears only of a new
    // one (at most a hundred a run, not one per edit unit).
    std::string lastProgress_;
    AppKit::ArrayController<Item> table_;
};
