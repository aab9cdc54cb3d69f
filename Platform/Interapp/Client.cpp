#include "Interapp/Client.h"

#include "Foundation/Exception.h"
#include "Interapp/ExportedObject.h"
#include "Interapp/Values.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QThread>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace Interapp {

namespace {

// The call on the main thread, its event loop served while it waits. Qt's
// own blocking call that serves events (QDBus::BlockWithGui) was seen to
// wait past its timeout, for good, in about one run in three hundred of a
// plug-in's calls on a loaded machine: the answer had been sent and no
// socket held it. Here the wait is this process's own: it ends on the
// watcher's signal, on a look every 20 ms at whether the call has finished,
// or at the timeout with a little to spare, when the call fails as the bus
// library's own timeout does (NoReply).
QDBusMessage callServingEvents(QDBusConnection& connection, QDBusMessage const& message,
                               std::chrono::milliseconds timeout)
{
    QDBusPendingCall const pending = connection.asyncCall(message, static_cast<int>(timeout.count()));
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QElapsedTimer waited;
    waited.start();
    // No timeout given is the bus library's own, 25 s.
    std::chrono::milliseconds const limit =
        (timeout.count() > 0 ? timeout : std::chrono::milliseconds(25000)) + std::chrono::seconds(1);
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (pending.isFinished() || waited.elapsed() > limit.count())
            loop.quit();
    });
    look.start();
    if (!pending.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!pending.isFinished())
        return message.createErrorReply(QDBusError::NoReply,
                                        QStringLiteral("No answer to \"%1\" in time").arg(message.member()));
    return pending.reply();
}

} // namespace

Foundation::Value Client::call(std::string const& service, std::string const& path, std::string const& interface,
                               std::string const& method, Foundation::Array const& arguments,
                               std::chrono::milliseconds timeout, std::string const& signature) const
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromStdString(service), QString::fromStdString(path),
                                       QString::fromStdString(interface), QString::fromStdString(method));
    QList<QVariant> encoded;
    if (signature.empty()) {
        for (Foundation::Value const& argument : arguments)
            encoded.append(Values::encode(argument, "v"));
    } else {
        std::vector<std::string> const types = completeTypes(signature);
        if (types.size() != arguments.size())
            throw Foundation::Exception(Values::invalidArgs, "\"" + signature + "\" does not describe " +
                                                                 std::to_string(arguments.size()) + " arguments");
        for (std::size_t i = 0; i < types.size(); ++i)
            encoded.append(Values::encode(arguments[i], types[i]));
    }
    message.setArguments(encoded);
    QCoreApplication const* application = QCoreApplication::instance();
    bool const serveEvents = application != nullptr && QThread::currentThread() == application->thread();
    QDBusMessage const reply = serveEvents ? callServingEvents(bus_.connection(), message, timeout)
                                           : bus_.connection().call(message, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw Foundation::Exception(reply.errorName().toStdString(), reply.errorMessage().toStdString());
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw Foundation::Exception("org.freedesktop.DBus.Error.Failed", "no answer to \"" + method + "\"");
    Values::Decoder decoder;
    Foundation::Array results;
    for (QVariant const& argument : reply.arguments())
        results.push_back(decoder.decode(argument));
    if (results.empty())
        return {};
    if (results.size() == 1)
        return results.front();
    return results;
}

bool Client::hasOwner(std::string const& name) const
{
    QDBusConnectionInterface* bus = bus_.connection().interface();
    if (bus == nullptr)
        return false;
    QDBusReply<bool> const reply = bus->isServiceRegistered(QString::fromStdString(name));
    return reply.isValid() && reply.value();
}

struct Client::NameWatch::State {
    std::unique_ptr<QDBusServiceWatcher> watcher;
};

Client::NameWatch Client::watchName(std::string const& name, std::function<void(bool owned)> changed) const
{
    auto state = std::make_shared<NameWatch::State>();
    state->watcher = std::make_unique<QDBusServiceWatcher>(QString::fromStdString(name), bus_.connection(),
                                                           QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(state->watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, state->watcher.get(),
                     [changed = std::move(changed)](QString const&, QString const&, QString const& newOwner) {
                         changed(!newOwner.isEmpty());
                     });
    return NameWatch(std::move(state));
}

} // namespace Interapp
