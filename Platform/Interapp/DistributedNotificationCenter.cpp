/*
 * Carries notifications between processes as D-Bus signals and hands them to local observers on
 * the main loop. An incoming signal reaches the receiver on the centre's own thread, where the
 * sender's user is checked and the arguments are decoded; matching handlers are then queued to the
 * main thread. The observer list is shared between that thread and those which add or remove
 * observers, so a mutex guards it. Posting also notes the time, so that the process can delay its
 * exit until receivers have had time to ask who it is.
 */
#include "Interapp/DistributedNotificationCenter.h"

#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"
#include "Interapp/PostedReceiver.h"
#include "Interapp/Values.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace Interapp {
namespace {

QString const centrePath = QStringLiteral("/com/vorn/quel/DistributedNotificationCenter");
QString const centreInterface = QStringLiteral("com.vorn.quel.DistributedNotificationCenter");
QString const postedSignal = QStringLiteral("Posted");

// Receivers ask the bus who posted (no other user's post is heard), and the
// bus cannot say of a connection that is gone: a process that has just
// posted stays this long before it ends, so that its last posts are heard.
constexpr std::chrono::milliseconds postLinger{1000};
// The time of the latest post in steady clock ticks, kept as a plain number so that it can be
// atomic.
std::atomic<std::chrono::steady_clock::rep> lastPost{0};

void lingerAfterPosting()
{
    // The wait counts from the last post, not from the exit: a process that posted at 5.0 s and
    // exits at 5.3 s sleeps 0.7 s, and one that exits at 6.2 s does not sleep.
    auto const until = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastPost.load())) +
                       postLinger;
    auto const now = std::chrono::steady_clock::now();
    if (now < until)
        std::this_thread::sleep_for(until - now);
}

void notePost()
{
    lastPost = std::chrono::steady_clock::now().time_since_epoch().count();
    // The time above is renewed by each post, but the exit handler is registered once, so the
    // process sleeps at most one linger however many posts it sent.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(lingerAfterPosting); });
}

} // namespace

struct DistributedNotificationCenter::State : std::enable_shared_from_this<State> {
    struct Observer {
        std::uint64_t id;
        std::string name;
        std::string object;
        // The list holds the lasting reference to the handler. Deliveries waiting in the main loop
        // hold weak ones, so erasing the entry is enough to silence them.
        std::shared_ptr<Handler> handler;
    };

    Bus bus;
    // Posts are taken on a thread of their own: the bus is asked who posted
    // while the poster is surely still there, however busy the main thread.
    QThread thread;
    // Declared after the thread and so destroyed before it; the centre's destructor has already
    // stopped the thread by then.
    PostedReceiver receiver{[this](QDBusMessage const& message) { posted(message); }};
    bool listening = false;
    // Guards observers and nextId.
    std::mutex mutex;
    std::vector<Observer> observers;
    std::uint64_t nextId = 1;

    explicit State(Bus b) : bus(std::move(b)) {}

    void deliver(DistributedNotification const& notification)
    {
        // Handlers are gathered under the lock and queued after it is released, so the lock is not
        // held while work is passed to the main loop.
        std::vector<std::shared_ptr<Handler>> matching;
        {
            std::lock_guard lock(mutex);
            for (Observer const& observer : observers)
                if ((observer.name.empty() || observer.name == notification.name) &&
                    (observer.object.empty() || observer.object == notification.object))
                    matching.push_back(observer.handler);
        }
        for (std::shared_ptr<Handler> const& handler : matching) {
            std::weak_ptr<Handler> weak = handler;
            Foundation::performOnMain(
                [weak, notification] {
                    // The strong reference taken here keeps the handler alive through its own
                    // call, even when that call removes its observation.
                    if (std::shared_ptr<Handler> const live = weak.lock())
                        (*live)(notification);
                },
                false);
        }
    }

    void posted(QDBusMessage const& message);
};

void DistributedNotificationCenter::State::posted(QDBusMessage const& message)
{
    // Another user of a shared bus could otherwise tell this program that
    // sources came and went, or that an export it never asked for is done.
    if (!bus.callerIsThisUser(message.service().toStdString()))
        return;
    // Anything but name, object and user information is dropped without a log line; user
    // information that fails to decode is logged below.
    QList<QVariant> const arguments = message.arguments();
    if (arguments.size() != 3)
        return;
    try {
        Values::Decoder decoder;
        Foundation::Value const info = decoder.decode(arguments[2]);
        if (!info.is<Foundation::Dictionary>())
            return;
        deliver({arguments[0].toString().toStdString(), arguments[1].toString().toStdString(),
                          info.as<Foundation::Dictionary>()});
    } catch (Foundation::Exception const& refusal) {
        Foundation::log("A distributed notification from %s was dropped: %s", message.service().toUtf8().constData(),
                        refusal.reason().c_str());
    }
}

void DistributedNotificationCenter::Observation::remove() noexcept
{
    // The reference is weak, so an observation may outlive its centre; there is then nothing to
    // erase. Resetting it below makes a second call do nothing, and 0 is no observer's id, as ids
    // start at 1.
    if (std::shared_ptr<State> const state = state_.lock()) {
        std::lock_guard lock(state->mutex);
        std::erase_if(state->observers, [&](State::Observer const& observer) { return observer.id == id_; });
    }
    state_.reset();
    id_ = 0;
}

DistributedNotificationCenter::DistributedNotificationCenter(Bus bus) : state_(std::make_shared<State>(std::move(bus)))
{
    state_->thread.start();
    // The receiver moves before the signal is connected, so that even the first post is taken on
    // the centre's thread and not on the one constructing it.
    state_->receiver.moveToThread(&state_->thread);
    state_->listening = state_->bus.connection().connect(QString(), centrePath, centreInterface, postedSignal,
                                                         QStringLiteral("ssa{sv}"), &state_->receiver,
                                                         SLOT(posted(QDBusMessage)));
}

DistributedNotificationCenter::~DistributedNotificationCenter()
{
    if (state_->listening)
        state_->bus.connection().disconnect(QString(), centrePath, centreInterface, postedSignal,
                                            QStringLiteral("ssa{sv}"), &state_->receiver, SLOT(posted(QDBusMessage)));
    // A post being taken is taken to its end; none comes after.
    state_->thread.quit();
    // A QThread must not be destroyed while it runs, and the receiver may still be using the
    // observers until the thread has ended.
    state_->thread.wait();
}

bool DistributedNotificationCenter::isListening() const
{
    return state_->listening;
}

void DistributedNotificationCenter::post(std::string const& name, std::string const& object,
                                         Foundation::Dictionary const& userInfo)
{
    QDBusMessage signal = QDBusMessage::createSignal(centrePath, centreInterface, postedSignal);
    // The encoded forms must add up to "ssa{sv}", the signature the constructor subscribes to; a
    // post of another shape would not match it.
    signal << Values::encode(name, "s") << Values::encode(object, "s") << Values::encode(userInfo, "a{sv}");
    state_->bus.connection().send(signal);
    notePost();
}

DistributedNotificationCenter::Observation DistributedNotificationCenter::addObserver(std::string name,
                                                                                      std::string object,
                                                                                      Handler handler)
{
    std::lock_guard lock(state_->mutex);
    std::uint64_t const id = state_->nextId++;
    state_->observers.push_back({id, std::move(name), std::move(object), std::make_shared<Handler>(std::move(handler))});
    return Observation(state_, id);
}

} // namespace Interapp
