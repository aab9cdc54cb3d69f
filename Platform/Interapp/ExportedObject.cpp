/*
 * Puts C++ handlers on the bus as D-Bus objects, either one object at a fixed path or a whole
 * subtree whose objects a resolver finds for each message. A message first has its sender
 * admitted, then introspection is left to the bus layer, and other calls go to a dispatcher that
 * finds the method or property, checks the signature, decodes the arguments and runs the handler.
 * The result or the exception becomes the reply, at once or later through a Reply that a deferred
 * handler keeps. Interface descriptions have their signatures checked before they are served, and
 * the same descriptions produce the introspection XML.
 */
#include "Interapp/ExportedObject.h"

#include "Interapp/Callers.h"
#include "Interapp/Values.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>

namespace Interapp {
namespace {

char const* const invalidArgsError = invalidArgsErrorName;
char const* const propertiesInterface = "org.freedesktop.DBus.Properties";

// Measures the one complete type that starts at `at`, calling itself for what containers hold. In
// "a{sv}i" from 0, the brace part counts 1 for "{", 1 for "s", 1 for "v" and 1 for "}", and the
// "a" adds one more: 5, which leaves "i" as the next type. Raises an exception when no complete
// type starts there.
std::size_t completeTypeLength(std::string const& signature, std::size_t at, int depth)
{
    auto broken = [&]() -> std::size_t {
        throw Foundation::Exception(Values::invalidArgs, "\"" + signature + "\" is no signature");
    };
    // Reaching the end here means that an "a" had no element type after it. The depth limit bounds
    // the recursion for a long run of nested containers.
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
    // Starts at 1 for the opening bracket and grows by one member type at a time until the closing
    // bracket is next.
    std::size_t length = 1;
    while (at + length < signature.size() && signature[at + length] != close)
        length += completeTypeLength(signature, at + length, depth + 1);
    // Refuses a container that is not closed, and an empty one such as "()", where the length is
    // still 1.
    if (at + length >= signature.size() || length == 1)
        return broken();
    return length + 1;
}

// Keeps the characters that a D-Bus error name element allows: "No such clip" becomes
// "Nosuchclip". A name with nothing left becomes "Exception", and since an element may not begin
// with a digit, "404 gone" becomes "_404gone".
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

bool isPathElement(std::string const& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Names and signatures go into the XML as they are, without escaping. Arguments are numbered by
// complete type, so the input signature "sa{sv}" gives arg0 of type "s" and arg1 of type "a{sv}".
std::string interfaceIntrospection(Interface const& interface)
{
    std::string xml = "  <interface name=\"" + interface.name + "\">\n";
    for (Method const& method : interface.methods) {
        xml += "    <method name=\"" + method.name + "\">\n";
        int n = 0;
        for (std::string const& type : completeTypes(method.inSignature))
            xml += "      <arg name=\"arg" + std::to_string(n++) + "\" type=\"" + type + "\" direction=\"in\"/>\n";
        // The signature is written as a single argument, which holds because checkInterface allows
        // a method one result type at most.
        if (!method.outSignature.empty())
            xml += "      <arg name=\"result\" type=\"" + method.outSignature + "\" direction=\"out\"/>\n";
        xml += "    </method>\n";
    }
    for (SignalDescription const& signal : interface.signalList) {
        xml += "    <signal name=\"" + signal.name + "\">\n";
        for (std::string const& type : completeTypes(signal.signature))
            xml += "      <arg type=\"" + type + "\"/>\n";
        xml += "    </signal>\n";
    }
    for (Property const& property : interface.properties)
        xml += "    <property name=\"" + property.name + "\" type=\"" + property.signature + "\" access=\"" +
               (property.setter ? "readwrite" : "read") + "\"/>\n";
    return xml + "  </interface>\n";
}

void checkInterface(Interface const& interface)
{
    for (Method const& method : interface.methods) {
        // Called for its exception alone: a malformed input signature is refused when the
        // interface is added, not when a call arrives.
        completeTypes(method.inSignature);
        if (completeTypes(method.outSignature).size() > 1)
            throw Foundation::Exception(Values::invalidArgs, "a method answers one value at most");
    }
    for (Property const& property : interface.properties)
        if (completeTypes(property.signature).size() != 1)
            throw Foundation::Exception(Values::invalidArgs, "a property has one complete type");
}

// The D-Bus signature of a received variant's content.
std::string contentSignature(QVariant const& content)
{
    // Qt leaves arrays, structures and maps it has no ready type for in a QDBusArgument, which
    // knows its own signature. Other values are looked up by their Qt type, and a type unknown to
    // D-Bus gives an empty string, which matches no property.
    if (content.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(content).currentSignature().toStdString();
    char const* signature = QDBusMetaType::typeToSignature(content.metaType());
    return signature != nullptr ? signature : "";
}

// The error name of a handler's exception: the interface's mapping, the
// object's, or the interface's error of the exception's name.
std::string failureName(Interface const& interface, ErrorMapping const& objectMapping,
                        Foundation::Exception const& failure)
{
    std::string name = interface.errorMapping ? interface.errorMapping(failure) : std::string();
    if (name.empty() && objectMapping)
        name = objectMapping(failure);
    if (name.empty())
        name = errorName(interface.name, failure.name());
    return name;
}

} // namespace

// What a deferred answer needs after the dispatcher has returned. The message, the connection and
// the interface's name and mapping are copies, because the interface may have been replaced or
// removed by the time the answer comes.
struct Reply::State {
    QDBusMessage message;
    QDBusConnection connection;
    std::string outSignature;
    std::string interfaceName;
    ErrorMapping interfaceMapping;
    ErrorMapping objectMapping;
    std::atomic<bool> answered{false};

    State(QDBusMessage m, QDBusConnection c, std::string out, Interface const& interface, ErrorMapping object)
        : message(std::move(m)), connection(std::move(c)), outSignature(std::move(out)),
          interfaceName(interface.name), interfaceMapping(interface.errorMapping), objectMapping(std::move(object))
    {
    }
    ~State()
    {
        // When the last holder lets go without answering, the caller gets an error instead of
        // waiting for its timeout. After an answer this does nothing, as the flag is already set.
        send([this] {
            return message.createErrorReply(QString::fromStdString(errorName(interfaceName, "Exception")),
                                            QStringLiteral("The request was dropped before it was answered"));
        });
    }

    template <class Make>
    void send(Make make)
    {
        // The exchange lets the first answer through and turns later ones away, also when two
        // threads answer at the same moment.
        if (answered.exchange(true))
            return;
        // The reply is built only when the caller wants one, so a value for a call without reply
        // is not even encoded.
        if (message.isReplyRequired())
            connection.send(make());
    }
};

void Reply::answer(Foundation::Value value) const
{
    State& state = *state_;
    state.send([&] {
        // The request already counts as answered here, so a value that does not fit the signature
        // has to become an error reply within this same send; a later fail() would be ignored.
        try {
            return state.outSignature.empty()
                       ? state.message.createReply()
                       : state.message.createReply(Values::encode(std::move(value), state.outSignature));
        } catch (Foundation::Exception const& failure) {
            return state.message.createErrorReply(
                QString::fromStdString(errorName(state.interfaceName, failure.name())),
                QString::fromStdString(failure.reason()));
        }
    });
}

void Reply::fail(Foundation::Exception const& failure) const
{
    State& state = *state_;
    // failureName reads nothing but the name and the mapping of an interface, so one holding just
    // these two stands for the original.
    Interface owner;
    owner.name = state.interfaceName;
    owner.errorMapping = state.interfaceMapping;
    state.send([&] {
        return state.message.createErrorReply(QString::fromStdString(failureName(owner, state.objectMapping, failure)),
                                              QString::fromStdString(failure.reason()));
    });
}

bool Reply::answered() const
{
    return state_->answered;
}

namespace {

// Serves calls to one path of interfaces: their methods, their properties
// through the standard interface. Introspection is left to the caller.
class CallDispatcher {
public:
    // The message, the connection and the interfaces are kept as references, so the dispatcher
    // must not outlive the call it serves; both users below make it as a temporary.
    CallDispatcher(QDBusMessage const& message, QDBusConnection const& connection,
                   std::vector<Interface> const& interfaces, ErrorMapping const& objectMapping)
        : message_(message), connection_(connection), interfaces_(interfaces), objectMapping_(objectMapping)
    {
    }

    // Finds the member, checks the call against its signature and runs it. Each way out answers
    // the call once or hands that duty to a Reply.
    void dispatch()
    {
        std::string const member = message_.member().toStdString();
        std::string const called = message_.interface().toStdString();
        if (called == propertiesInterface)
            return properties(member);
        Interface const* owner = nullptr;
        Method const* method = nullptr;
        // D-Bus lets a call leave out the interface, and then all of them are searched. The search
        // does not stop at a match, so of two interfaces with the same method name the later one
        // is taken.
        for (Interface const& interface : interfaces_)
            if (called.empty() || called == interface.name)
                for (Method const& candidate : interface.methods)
                    if (candidate.name == member) {
                        owner = &interface;
                        method = &candidate;
                    }
        if (method == nullptr)
            return answer(error("org.freedesktop.DBus.Error.UnknownMethod",
                                "No method \"" + member + "\" in the interface \"" + called + "\""));
        // The signatures must be equal as text. This also makes the number of received arguments
        // equal to the number of types, which the indexing below relies on.
        if (message_.signature().toStdString() != method->inSignature)
            return answer(error(invalidArgsError, "\"" + member + "\" takes \"" + method->inSignature + "\", not \"" +
                                                      message_.signature().toStdString() + "\""));
        Foundation::Array arguments;
        // Decoding has its own try block, so that a bad argument is answered as InvalidArgs and
        // not passed through the error mappings meant for handlers.
        try {
            Values::Decoder decoder;
            std::vector<std::string> const types = completeTypes(method->inSignature);
            QList<QVariant> const received = message_.arguments();
            for (qsizetype i = 0; i < received.size(); ++i)
                arguments.push_back(decoder.decodeAs(received[i], types.at(static_cast<std::size_t>(i))));
        } catch (Foundation::Exception const& refusal) {
            return answer(error(invalidArgsError, refusal.reason()));
        }
        if (method->deferred) {
            // This local Reply keeps the state alive until the handler has returned. If the
            // handler kept no copy and sent no answer, the state's destructor then answers with an
            // error.
            Reply const reply(std::make_shared<Reply::State>(message_, connection_, method->outSignature, *owner,
                                                             objectMapping_));
            try {
                method->deferred(arguments, reply);
            } catch (Foundation::Exception const& failure) {
                // Has no effect when the handler answered before it threw, because the first
                // answer stands.
                reply.fail(failure);
            } catch (std::exception const& failure) {
                reply.fail(Foundation::Exception("Exception", failure.what()));
            }
            return;
        }
        // The result is encoded inside the function given to run, so that a value that does not
        // fit the output signature is answered as an error as well.
        run(*owner, [&] {
            Foundation::Value result = method->handler(arguments);
            return method->outSignature.empty()
                       ? message_.createReply()
                       : message_.createReply(Values::encode(std::move(result), method->outSignature));
        });
    }

private:
    void answer(QDBusMessage const& reply)
    {
        if (message_.isReplyRequired())
            connection_.send(reply);
    }

    QDBusMessage error(std::string const& name, std::string const& text)
    {
        return message_.createErrorReply(QString::fromStdString(name), QString::fromStdString(text));
    }

    // Runs a member's handler and answers its reply or its failure.
    template <class Handler>
    void run(Interface const& interface, Handler handler)
    {
        QDBusMessage reply;
        try {
            reply = handler();
        } catch (Foundation::Exception const& failure) {
            reply = error(failureName(interface, objectMapping_, failure), failure.reason());
        } catch (std::exception const& failure) {
            // Exceptions from outside Foundation skip both mappings here and take the interface's
            // own "Exception" error.
            reply = error(errorName(interface.name, "Exception"), failure.what());
        }
        answer(reply);
    }

    // Answers the call itself when there is no such interface, so the caller has only to return on
    // null and must not send a second reply. propertyNamed works the same way.
    Interface const* interfaceNamed(std::string const& name)
    {
        for (Interface const& interface : interfaces_)
            if (interface.name == name)
                return &interface;
        answer(error("org.freedesktop.DBus.Error.UnknownInterface", "No interface \"" + name + "\""));
        return nullptr;
    }

    Property const* propertyNamed(Interface const& interface, std::string const& name)
    {
        for (Property const& property : interface.properties)
            if (property.name == name)
                return &property;
        answer(error("org.freedesktop.DBus.Error.UnknownProperty",
                     "No property \"" + name + "\" in the interface \"" + interface.name + "\""));
        return nullptr;
    }

    void properties(std::string const& member)
    {
        QList<QVariant> const received = message_.arguments();
        std::string const signature = message_.signature().toStdString();
        // Doubles as the list of known members: an empty entry means that the method does not
        // exist. Once the signature matches, received[0] is present, and received[1] is too for
        // Get and Set.
        std::string const expected = member == "Get" ? "ss" : member == "GetAll" ? "s" : member == "Set" ? "ssv" : "";
        if (expected.empty())
            return answer(error("org.freedesktop.DBus.Error.UnknownMethod",
                                "No method \"" + member + "\" in the interface \"" + propertiesInterface + "\""));
        if (signature != expected)
            return answer(error(invalidArgsError, "\"" + member + "\" takes \"" + expected + "\", not \"" + signature + "\""));
        std::string const interfaceName = received[0].toString().toStdString();
        Interface const* interface = interfaceNamed(interfaceName);
        if (interface == nullptr)
            return;
        // One getter that throws, or one value that cannot be encoded, fails the whole GetAll; no
        // partial map is sent.
        if (member == "GetAll")
            return run(*interface, [&] {
                QVariantMap values;
                for (Property const& property : interface->properties)
                    values.insert(QString::fromStdString(property.name),
                                  Values::encode(property.getter(), property.signature));
                return message_.createReply(QVariant::fromValue(values));
            });
        Property const* property = propertyNamed(*interface, received[1].toString().toStdString());
        if (property == nullptr)
            return;
        if (member == "Get")
            return run(*interface, [&] {
                // The standard Get answers a variant, so the value is wrapped in a QDBusVariant;
                // unwrapped, it would go out under the property's own signature.
                return message_.createReply(
                    QVariant::fromValue(QDBusVariant(Values::encode(property->getter(), property->signature))));
            });
        if (!property->setter)
            return answer(error("org.freedesktop.DBus.Error.PropertyReadOnly",
                                "The property \"" + property->name + "\" is read-only"));
        QVariant const content = qvariant_cast<QDBusVariant>(received[2]).variant();
        // The caller chooses the variant's type, so it is compared before anything is decoded: a
        // property of type "i" refuses a variant that holds a "u".
        if (contentSignature(content) != property->signature)
            return answer(error(invalidArgsError, "The property \"" + property->name + "\" takes \"" +
                                                      property->signature + "\", not \"" + contentSignature(content) + "\""));
        Foundation::Value value;
        // Decoded before run, so that a value of the wrong form is InvalidArgs, while an exception
        // from the setter goes through the error mappings.
        try {
            value = Values::Decoder().decodeAs(content, property->signature);
        } catch (Foundation::Exception const& refusal) {
            return answer(error(invalidArgsError, refusal.reason()));
        }
        run(*interface, [&] {
            property->setter(value);
            return message_.createReply();
        });
    }

    QDBusMessage const& message_;
    QDBusConnection const& connection_;
    std::vector<Interface> const& interfaces_;
    ErrorMapping const& objectMapping_;
};

bool isIntrospection(QDBusMessage const& message)
{
    // Both names must match, so an Introspect call that names no interface is treated as an
    // ordinary method call.
    return message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
           message.member() == QLatin1String("Introspect");
}

// Whether the message's sender may reach the objects; answers AccessDenied
// when not.
bool admitted(Bus const& bus, QDBusMessage const& message, QDBusConnection const& connection)
{
    // The service of a received message is the unique name of its sender, which is what the bus is
    // asked about.
    if (bus.callerIsThisUser(message.service().toStdString()))
        return true;
    if (message.isReplyRequired())
        connection.send(message.createErrorReply(QString::fromLatin1(accessDeniedError),
                                                 QString::fromLatin1(accessDeniedMessage)));
    return false;
}

} // namespace

// Cuts a signature into its complete types: "sa{sv}i" gives "s", "a{sv}" and "i", cut at 0, 1 and
// 6. An empty signature gives an empty list, and a malformed one raises an exception, which other
// functions here use as their check.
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

// The exception name is reduced first, so "No clip" from the interface "org.example.Clips" becomes
// "org.example.Clips.Error.Noclip".
std::string errorName(std::string const& interface, std::string const& exceptionName)
{
    return interface + ".Error." + reduced(exceptionName);
}

struct ExportedObject::State : QDBusVirtualObject {
    Bus bus;
    QString path;
    std::vector<Interface> interfaces;
    ErrorMapping mapping;
    bool registered = false;

    State(Bus b, std::string p, Interface first) : bus(std::move(b)), path(QString::fromStdString(p))
    {
        // A malformed interface throws here, before anything has been registered on the bus.
        checkInterface(first);
        interfaces.push_back(std::move(first));
    }

    // The path can be ignored because this object is registered for a single path.
    QString introspect(QString const&) const override { return QString::fromStdString(introspection()); }

    std::string introspection() const
    {
        std::string xml;
        for (Interface const& interface : interfaces)
            xml += interfaceIntrospection(interface);
        return xml;
    }

    bool handleMessage(QDBusMessage const& message, QDBusConnection const& connection) override
    {
        // True tells the bus layer that the message is dealt with. A refused sender has already
        // had its error from admitted, and false would let the bus layer handle the call after
        // all. The check precedes introspection, so the interfaces are not shown to other users
        // either.
        if (!admitted(bus, message, connection))
            return true;
        // The bus layer answers introspection with the interfaces above, the
        // standard ones and the objects registered below this one.
        if (isIntrospection(message))
            return false;
        CallDispatcher(message, connection, interfaces, mapping).dispatch();
        return true;
    }
};

ExportedObject::ExportedObject(Bus bus, std::string path, std::string interface, std::vector<Method> methods,
                               std::vector<SignalDescription> signalList)
    : state_(std::make_unique<State>(std::move(bus), std::move(path),
                                     Interface{std::move(interface), std::move(methods), {}, std::move(signalList)}))
{
    // Calls reach the object in its thread: the main one.
    if (QCoreApplication* application = QCoreApplication::instance();
        application != nullptr && state_->thread() != application->thread())
        state_->moveToThread(application->thread());
    // Registered last, since calls may arrive as soon as this returns; the interfaces and the
    // thread must be settled by then. On failure the object stays usable but unreachable, and
    // isRegistered says so.
    state_->registered = state_->bus.connection().registerVirtualObject(state_->path, state_.get());
}

ExportedObject::~ExportedObject()
{
    // An object that failed to register may have lost the path to another one, and unregistering
    // by path would remove that one.
    if (state_->registered)
        state_->bus.connection().unregisterObject(state_->path);
}

bool ExportedObject::isRegistered() const
{
    return state_->registered;
}

void ExportedObject::setErrorMapping(ErrorMapping mapping)
{
    // Consulted after the interface's own mapping gives no name. Deferred requests copied the
    // mapping when they began, so a change here does not reach them.
    state_->mapping = std::move(mapping);
}

void ExportedObject::addInterface(Interface interface)
{
    // Checked before the old interface of the same name is removed, so that a refused one leaves
    // the list as it was.
    checkInterface(interface);
    removeInterface(interface.name);
    state_->interfaces.push_back(std::move(interface));
}

void ExportedObject::removeInterface(std::string const& name)
{
    std::erase_if(state_->interfaces, [&](Interface const& interface) { return interface.name == name; });
}

std::string ExportedObject::introspection() const
{
    return state_->introspection();
}

void ExportedObject::emitSignal(std::string const& name, Foundation::Array const& arguments,
                                std::string const& signature)
{
    // The arguments are paired with the complete types by position, so their counts must agree
    // before encoding starts.
    std::vector<std::string> const types = completeTypes(signature);
    if (types.size() != arguments.size())
        throw Foundation::Exception(Values::invalidArgs, "the signal \"" + name + "\" takes " +
                                                             std::to_string(types.size()) + " arguments");
    // Signals go out under the interface at the front of the list, which must therefore not be
    // empty.
    QDBusMessage signal = QDBusMessage::createSignal(state_->path, QString::fromStdString(state_->interfaces.front().name),
                                                     QString::fromStdString(name));
    QList<QVariant> encoded;
    for (std::size_t i = 0; i < types.size(); ++i)
        encoded.append(Values::encode(arguments[i], types[i]));
    signal.setArguments(encoded);
    state_->bus.connection().send(signal);
}

// Holds no objects of its own: the resolver is asked for each message and each introspection, so
// the tree may change between two calls without any registration.
struct ExportedSubtree::State : QDBusVirtualObject {
    Bus bus;
    QString prefix;
    Resolver resolver;
    ErrorMapping mapping;
    bool registered = false;

    State(Bus b, std::string p, Resolver r) : bus(std::move(b)), prefix(QString::fromStdString(p)), resolver(std::move(r))
    {
    }

    // Below the prefix only: the bus layer hands a subtree every path that
    // begins with it, "/a/bc" too for "/a/b".
    std::optional<Node> resolve(QString const& path) const
    {
        if (path != prefix && !path.startsWith(prefix + QLatin1Char('/')))
            return std::nullopt;
        std::optional<Node> node = resolver(path.toStdString());
        // Nodes are made anew each time, so their signatures are checked on each resolve. In
        // handleMessage a malformed one counts as a failed resolve.
        if (node)
            for (Interface const& interface : node->interfaces)
                checkInterface(interface);
        return node;
    }

    QString introspect(QString const& path) const override
    {
        std::optional<Node> const node = resolve(path);
        if (!node)
            return {};
        std::string xml;
        for (Interface const& interface : node->interfaces)
            xml += interfaceIntrospection(interface);
        // Children whose names could not be an element of an object path are left out, as no
        // object could be reached under them.
        for (std::string const& child : node->children)
            if (isPathElement(child))
                xml += "  <node name=\"" + child + "\"/>\n";
        return QString::fromStdString(xml);
    }

    bool handleMessage(QDBusMessage const& message, QDBusConnection const& connection) override
    {
        // Comes before the resolver, so that a refused sender does not make it run.
        if (!admitted(bus, message, connection))
            return true;
        std::optional<Node> node;
        try {
            node = resolve(message.path());
        } catch (std::exception const& failure) {
            // The reason goes to the log, while the caller is told below that there is no such
            // object.
            Foundation::log("The objects at %s could not be resolved: %s", message.path().toUtf8().constData(),
                            failure.what());
        }
        if (!node) {
            if (message.isReplyRequired())
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                                         QStringLiteral("No object at ") + message.path()));
            return true;
        }
        // Asked after the node is found, so that introspecting an unknown path gives
        // UnknownObject. The bus layer then calls introspect, which resolves the path once more.
        if (isIntrospection(message))
            return false;
        // The node lives on this stack frame and outlasts the dispatch; a deferred Reply has
        // copied what it needs from it.
        CallDispatcher(message, connection, node->interfaces, mapping).dispatch();
        return true;
    }
};

ExportedSubtree::ExportedSubtree(Bus bus, std::string prefix, Resolver resolver)
    : state_(std::make_unique<State>(std::move(bus), std::move(prefix), std::move(resolver)))
{
    if (QCoreApplication* application = QCoreApplication::instance();
        application != nullptr && state_->thread() != application->thread())
        state_->moveToThread(application->thread());
    // SubPath brings messages for paths under the prefix to this one object, and resolve sorts out
    // which of them belong to it.
    state_->registered =
        state_->bus.connection().registerVirtualObject(state_->prefix, state_.get(), QDBusConnection::SubPath);
}

ExportedSubtree::~ExportedSubtree()
{
    if (state_->registered)
        state_->bus.connection().unregisterObject(state_->prefix, QDBusConnection::UnregisterTree);
}

bool ExportedSubtree::isRegistered() const
{
    return state_->registered;
}

void ExportedSubtree::setErrorMapping(ErrorMapping mapping)
{
    state_->mapping = std::move(mapping);
}

} // namespace Interapp
