// An object on the bus: a path with interfaces of methods and properties
// whose handlers take and answer property-list values (Values.h),
// introspectable; or a subtree of such objects that one resolver serves,
// found at each call. Properties answer "org.freedesktop.DBus.Properties"
// Get, GetAll and Set (no PropertiesChanged signal). Handlers run on the
// main thread. A handler that raises a Foundation::Exception
// answers the error "<interface>.Error.<name>" (the exception's name reduced
// to letters, digits and "_") with the reason as its message, unless an error
// mapping names the error; anything else it raises answers
// "<interface>.Error.Exception". Arguments that do not decode answer
// "org.freedesktop.DBus.Error.InvalidArgs" and never reach the handler.
// Every call, introspection included, from a connection of another user
// than this process's answers "org.freedesktop.DBus.Error.AccessDenied"
// (Callers.h) and reaches nothing.
#pragma once

#include "Foundation/Exception.h"
#include "Foundation/Value.h"
#include "Interapp/Bus.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Interapp {

// The answer to one call, given later: by a method whose work goes on off
// the main thread, so that neither the main thread nor the caller's other
// calls wait for it. Answered once, from any thread (later answers are
// ignored); a reply whose last copy goes unanswered answers the call with
// an error, so that no caller waits for its time-out.
class Reply {
public:
    // The method's answer, in its out signature (none for "").
    void answer(Foundation::Value value = {}) const;
    // The error a handler's exception answers (the error mappings apply).
    void fail(Foundation::Exception const& failure) const;
    bool answered() const;

    struct State;
    explicit Reply(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

struct Method {
    std::string name;
    // The arguments' complete types, in order ("sv"; "" for none), and the
    // answer's single complete type ("" for none). Values.h lists the types
    // a value has a form in.
    std::string inSignature;
    std::string outSignature;
    std::function<Foundation::Value(Foundation::Array const& arguments)> handler;
    // In place of the handler: one that answers through the Reply when its
    // work is done. An exception it raises answers at once.
    std::function<void(Foundation::Array const& arguments, Reply reply)> deferred = {};
};

struct SignalDescription {
    std::string name;
    std::string signature;
};

// The full error name for a caught exception; empty for the usual one.
using ErrorMapping = std::function<std::string(Foundation::Exception const&)>;

struct Property {
    std::string name;
    // One complete type ("s", "u", "ao", ...). A value set must arrive in
    // it, or the set answers InvalidArgs without reaching the setter.
    std::string signature;
    std::function<Foundation::Value()> getter;
    // None: read-only ("org.freedesktop.DBus.Error.PropertyReadOnly").
    std::function<void(Foundation::Value const&)> setter;
};

struct Interface {
    std::string name;
    std::vector<Method> methods;
    std::vector<Property> properties = {};
    std::vector<SignalDescription> signalList = {};
    // For failures of this interface's members; the object's otherwise.
    ErrorMapping errorMapping = {};
};

// The complete types of a signature, in order ("sa{sv}" gives "s" and
// "a{sv}"); raises InvalidArgs when it is not one.
std::vector<std::string> completeTypes(std::string const& signature);

class ExportedObject {
public:
    using ErrorMapping = Interapp::ErrorMapping;

    // Registered at once; isRegistered says whether the path was free.
    ExportedObject(Bus bus, std::string path, std::string interface, std::vector<Method> methods,
                   std::vector<SignalDescription> signalList = {});
    ~ExportedObject();
    ExportedObject(ExportedObject const&) = delete;
    ExportedObject& operator=(ExportedObject const&) = delete;

    bool isRegistered() const;
    void setErrorMapping(ErrorMapping mapping);
    // A further interface at the path (one of the same name replaced), and
    // its removal.
    void addInterface(Interface interface);
    void removeInterface(std::string const& name);
    // The interfaces' introspection elements.
    std::string introspection() const;
    // Emits a signal of the interface from the path; the arguments take the
    // forms of `signature`'s complete types.
    void emitSignal(std::string const& name, Foundation::Array const& arguments, std::string const& signature);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Every path from a prefix down (the prefix's own included) served by one
// resolver, asked at each call, so that nothing is registered per object.
// Introspection lists the children the resolver names.
class ExportedSubtree {
public:
    struct Node {
        std::vector<Interface> interfaces;
        // The names of the nodes directly below.
        std::vector<std::string> children;
    };
    // None: nothing at that path ("org.freedesktop.DBus.Error.UnknownObject").
    using Resolver = std::function<std::optional<Node>(std::string const& path)>;

    ExportedSubtree(Bus bus, std::string prefix, Resolver resolver);
    ~ExportedSubtree();
    ExportedSubtree(ExportedSubtree const&) = delete;
    ExportedSubtree& operator=(ExportedSubtree const&) = delete;

    bool isRegistered() const;
    void setErrorMapping(ErrorMapping mapping);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// "<interface>.Error.<name>" for an exception's name.
std::string errorName(std::string const& interface, std::string const& exceptionName);

} // namespace Interapp
