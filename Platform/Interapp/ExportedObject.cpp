#include "Interapp/ExportedObject.h"

#include "Interapp/Values.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <exception>

namespace Interapp {
namespace {

char const* const invalidArgsError = "org.freedesktop.DBus.Error.InvalidArgs";

std::size_t completeTypeLength(std::string const& signature, std::size_t at, int depth)
{
    auto broken = [&]() -> std::size_t {
        throw Foundation::Exception(Values::invalidArgs, "\"" + signature + "\" is no signature");
    };
    if (at >= signature.size() || depth > 64)
        return broken();
    char const c = signature[at];
    if (std::string_view("ybnqiuxtdsogvh").find(c) != std::string_view::npos)
        return 1;
    if (c == 'a')
        return 1 + completeTypeLength(signature, at + 1, depth + 1);
    char const close = c == '(' ? ')' : c == '{' ? '}' : '\0';
    if (close == '\0')
        return broken();
    std::size_t length = 1;
    while (at + length < signature.size() && signature[at + length] != close)
        length += completeTypeLength(signature, at + length, depth + 1);
    if (at + length >= signature.size() || length == 1)
        return broken();
    return length + 1;
}

std::string reduced(std::string const& name)
{
    std::string out;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            out += c;
    if (out.empty())
        return "Exception";
    if (out[0] >= '0' && out[0] <= '9')
        out.insert(out.begin(), '_');
    return out;
}

} // namespace

std::vector<std::string> completeTypes(std::string const& signature)
{
    std::vector<std::string> types;
    for (std::size_t at = 0; at < signature.size();) {
        std::size_t const length = completeTypeLength(signature, at, 0);
        types.push_back(signature.substr(at, length));
        at += length;
    }
    return types;
}

std::string errorName(std::string const& interface, std::string const& exceptionName)
{
    return interface + ".Error." + reduced(exceptionName);
}

struct ExportedObject::State : QDBusVirtualObject {
    Bus bus;
    QString path;
    std::string interface;
    std::vector<Method> methods;
    std::vector<SignalDescription> signalList;
    ErrorMapping mapping;
    bool registered = false;

    State(Bus b, std::string p, std::string i, std::vector<Method> m, std::vector<SignalDescription> s)
        : bus(std::move(b)), path(QString::fromStdString(p)), interface(std::move(i)), methods(std::move(m)),
          signalList(std::move(s))
    {
        for (Method const& method : methods) {
            completeTypes(method.inSignature);
            if (completeTypes(method.outSignature).size() > 1)
                throw Foundation::Exception(Values::invalidArgs, "a method answers one value at most");
        }
    }

    QString introspect(QString const&) const override { return QString::fromStdString(introspection()); }

    std::string introspection() const
    {
        std::string xml = "  <interface name=\"" + interface + "\">\n";
        for (Method const& method : methods) {
            xml += "    <method name=\"" + method.name + "\">\n";
            int n = 0;
            for (std::string const& type : completeTypes(method.inSignature))
                xml += "      <arg name=\"arg" + std::to_string(n++) + "\" type=\"" + type + "\" direction=\"in\"/>\n";
            if (!method.outSignature.empty())
                xml += "      <arg name=\"result\" type=\"" + method.outSignature + "\" direction=\"out\"/>\n";
            xml += "    </method>\n";
        }
        for (SignalDescription const& signal : signalList) {
            xml += "    <signal name=\"" + signal.name + "\">\n";
            for (std::string const& type : completeTypes(signal.signature))
                xml += "      <arg type=\"" + type + "\"/>\n";
            xml += "    </signal>\n";
        }
        return xml + "  </interface>\n";
    }

    void answer(QDBusMessage const& message, QDBusConnection const& connection, QDBusMessage const& reply)
    {
        if (message.isReplyRequired())
            connection.send(reply);
    }

    QDBusMessage error(QDBusMessage const& message, std::string const& name, std::string const& text)
    {
        return message.createErrorReply(QString::fromStdString(name), QString::fromStdString(text));
    }

    QDBusMessage errorFor(QDBusMessage const& message, Foundation::Exception const& failure)
    {
        std::string name = mapping ? mapping(failure) : std::string();
        if (name.empty())
            name = errorName(interface, failure.name());
        return error(message, name, failure.reason());
    }

    bool handleMessage(QDBusMessage const& message, QDBusConnection const& connection) override
    {
        std::string const member = message.member().toStdString();
        std::string const called = message.interface().toStdString();
        if (called == "org.freedesktop.DBus.Introspectable" && member == "Introspect") {
            std::string const xml = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n" +
                                    introspection() + "</node>\n";
            answer(message, connection, message.createReply(QString::fromStdString(xml)));
            return true;
        }
        Method const* method = nullptr;
        if (called.empty() || called == interface)
            for (Method const& candidate : methods)
                if (candidate.name == member)
                    method = &candidate;
        if (method == nullptr) {
            answer(message, connection,
                   error(message, "org.freedesktop.DBus.Error.UnknownMethod",
                         "No method \"" + member + "\" in the interface \"" + called + "\""));
            return true;
        }
        if (message.signature().toStdString() != method->inSignature) {
            answer(message, connection,
                   error(message, invalidArgsError,
                         "\"" + member + "\" takes \"" + method->inSignature + "\", not \"" +
                             message.signature().toStdString() + "\""));
            return true;
        }
        Foundation::Array arguments;
        try {
            Values::Decoder decoder;
            for (QVariant const& argument : message.arguments())
                arguments.push_back(decoder.decode(argument));
        } catch (Foundation::Exception const& refusal) {
            answer(message, connection, error(message, invalidArgsError, refusal.reason()));
            return true;
        }
        QDBusMessage reply;
        try {
            Foundation::Value const result = method->handler(arguments);
            reply = method->outSignature.empty()
                        ? message.createReply()
                        : message.createReply(Values::encode(result, method->outSignature));
        } catch (Foundation::Exception const& failure) {
            reply = errorFor(message, failure);
        } catch (std::exception const& failure) {
            reply = error(message, errorName(interface, "Exception"), failure.what());
        }
        answer(message, connection, reply);
        return true;
    }
};

ExportedObject::ExportedObject(Bus bus, std::string path, std::string interface, std::vector<Method> methods,
                               std::vector<SignalDescription> signalList)
    : state_(std::make_unique<State>(std::move(bus), std::move(path), std::move(interface), std::move(methods),
                                     std::move(signalList)))
{
    // Calls reach the object in its thread: the main one.
    if (QCoreApplication* application = QCoreApplication::instance();
        application != nullptr && state_->thread() != application->thread())
        state_->moveToThread(application->thread());
    state_->registered = state_->bus.connection().registerVirtualObject(state_->path, state_.get());
}

ExportedObject::~ExportedObject()
{
    if (state_->registered)
        state_->bus.connection().unregisterObject(state_->path);
}

bool ExportedObject::isRegistered() const
{
    return state_->registered;
}

void ExportedObject::setErrorMapping(ErrorMapping mapping)
{
    state_->mapping = std::move(mapping);
}

std::string ExportedObject::introspection() const
{
    return state_->introspection();
}

void ExportedObject::emitSignal(std::string const& name, Foundation::Array const& arguments,
                                std::string const& signature)
{
    std::vector<std::string> const types = completeTypes(signature);
    if (types.size() != arguments.size())
        throw Foundation::Exception(Values::invalidArgs, "the signal \"" + name + "\" takes " +
                                                             std::to_string(types.size()) + " arguments");
    QDBusMessage signal = QDBusMessage::createSignal(state_->path, QString::fromStdString(state_->interface),
                                                     QString::fromStdString(name));
    QList<QVariant> encoded;
    for (std::size_t i = 0; i < types.size(); ++i)
        encoded.append(Values::encode(arguments[i], types[i]));
    signal.setArguments(encoded);
    state_->bus.connection().send(signal);
}

} // namespace Interapp
