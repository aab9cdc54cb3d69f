// An object on the bus: a path with one interface of methods whose handlers
// take and answer property-list values (Values.h), introspectable. Handlers
// run on the main thread. A handler that raises a Foundation::Exception
// answers the error "<interface>.Error.<name>" (the exception's name reduced
// to letters, digits and "_") with the reason as its message, unless an error
// mapping names the error; anything else it raises answers
// "<interface>.Error.Exception". Arguments that do not decode answer
// "org.freedesktop.DBus.Error.InvalidArgs" and never reach the handler.
#pragma once

#include "Foundation/Exception.h"
#include "Foundation/Value.h"
#include "Interapp/Bus.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Interapp {

struct Method {
    std::string name;
    // The arguments' complete types, in order ("sv"; "" for none), and the
    // answer's single complete type ("" for none). Values.h lists the types
    // a value has a form in.
    std::string inSignature;
    std::string outSignature;
    std::function<Foundation::Value(Foundation::Array const& arguments)> handler;
};

struct SignalDescription {
    std::string name;
    std::string signature;
};

// The complete types of a signature, in order ("sa{sv}" gives "s" and
// "a{sv}"); raises InvalidArgs when it is not one.
std::vector<std::string> completeTypes(std::string const& signature);

class ExportedObject {
public:
    // The full error name for a caught exception; empty for the usual one.
    using ErrorMapping = std::function<std::string(Foundation::Exception const&)>;

    // Registered at once; isRegistered says whether the path was free.
    ExportedObject(Bus bus, std::string path, std::string interface, std::vector<Method> methods,
                   std::vector<SignalDescription> signalList = {});
    ~ExportedObject();
    ExportedObject(ExportedObject const&) = delete;
    ExportedObject& operator=(ExportedObject const&) = delete;

    bool isRegistered() const;
    void setErrorMapping(ErrorMapping mapping);
    // The interface's introspection element.
    std::string introspection() const;
    // Emits a signal of the interface from the path; the arguments take the
    // forms of `signature`'s complete types.
    void emitSignal(std::string const& name, Foundation::Array const& arguments, std::string const& signature);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// "<interface>.Error.<name>" for an exception's name.
std::string errorName(std::string const& interface, std::string const& exceptionName);

} // namespace Interapp
