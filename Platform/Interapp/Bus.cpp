/*
 * Wraps a Qt D-Bus connection in a shared state, so that copies of a Bus use the same connection
 * and the same record of admitted senders. One state serves the process's session bus, while each
 * connect() makes a fresh one that closes its connection when its last owner goes. Callers' users
 * are looked up at the bus daemon and remembered per sender, under a lock because several threads
 * may ask. Service claims and releases well-known names through the same connection.
 */
#include "Interapp/Bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "Interapp/Callers.h"

#include <atomic>
#include <map>
#include <mutex>

#include <unistd.h>

namespace Interapp {

struct Bus::State {
    QDBusConnection connection;
    // Set for a connection of our own, which goes with its last owner.
    QString ownName;
    // The bus daemon's answers per sender; unique names are never reused.
    std::mutex callersLock;
    std::map<std::string, bool> callers;

    explicit State(QDBusConnection c, QString name = {}) : connection(std::move(c)), ownName(std::move(name)) {}
    ~State()
    {
        if (!ownName.isEmpty()) {
            // The member is replaced first, so that this state no longer holds the connection when
            // its name is taken from Qt's list.
            connection = QDBusConnection(QString());
            QDBusConnection::disconnectFromBus(ownName);
        }
    }
};

Bus Bus::session()
{
    static std::shared_ptr<State> const shared = std::make_shared<State>(QDBusConnection::sessionBus());
    return Bus(shared);
}

Bus Bus::connect(std::string const& address)
{
    // Qt hands back the existing connection when a name is used twice, so each call takes a new
    // number: "interapp-0", then "interapp-1". The counter is atomic as calls may come from
    // several threads.
    static std::atomic<unsigned> next{0};
    QString const name = QStringLiteral("interapp-%1").arg(next++);
    return Bus(std::make_shared<State>(QDBusConnection::connectToBus(QString::fromStdString(address), name), name));
}

bool Bus::isConnected() const
{
    return state_->connection.isConnected();
}

std::string Bus::uniqueName() const
{
    return state_->connection.baseService().toStdString();
}

std::string Bus::lastError() const
{
    QDBusError const error = state_->connection.lastError();
    return error.isValid() ? (error.name() + ": " + error.message()).toStdString() : std::string();
}

QDBusConnection& Bus::connection() const
{
    return state_->connection;
}

bool Bus::callerIsThisUser(std::string const& sender) const
{
    {
        // The lock covers the lookup but not the blocking call below, which may take up to 10 s.
        // Two threads may therefore both ask about a new sender; emplace then keeps the first
        // answer stored.
        std::lock_guard<std::mutex> lock(state_->callersLock);
        if (auto const found = state_->callers.find(sender); found != state_->callers.end())
            return found->second;
    }
    std::optional<std::uint32_t> user;
    if (!sender.empty()) {
        // GetConnectionUnixUser of the sender, as a plain call: the
        // connection may be asked from any thread.
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
        ask << QString::fromStdString(sender);
        QDBusReply<uint> const uid = state_->connection.call(ask, QDBus::Block, 10000);
        if (uid.isValid())
            user = uid.value();
    }
    // An empty sender or a failed lookup leaves the user unset, which admitsCaller refuses.
    bool const admitted = admitsCaller(user, ::getuid());
    std::lock_guard<std::mutex> lock(state_->callersLock);
    // Every call of a tool is a connection of its own: the answers kept
    // stay few.
    if (state_->callers.size() >= 1024)
        state_->callers.clear();
    state_->callers.emplace(sender, admitted);
    return admitted;
}

bool Service::request(std::string const& name)
{
    QDBusConnectionInterface* bus = bus_.connection().interface();
    if (bus == nullptr)
        return false;
    // Without queueing, a name held by another connection is refused at once, and without
    // replacement a later claimant cannot take it from this one.
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> const reply = bus->registerService(
        QString::fromStdString(name), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool Service::release(std::string const& name)
{
    QDBusConnectionInterface* bus = bus_.connection().interface();
    if (bus == nullptr)
        return false;
    QDBusReply<bool> const reply = bus->unregisterService(QString::fromStdString(name));
    return reply.isValid() && reply.value();
}

} // namespace Interapp
