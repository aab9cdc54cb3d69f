// The application as scripts see it: the sources and each source's clips as
// objects named by paths, the properties each kind of object has, and the
// four commands (import, eject, add source, remove source). Objects are
// found again at every call from the delegate's services, by the transient
// identifiers of this run, so a path that outlived its object names
// nothing. No bus here: the program's adaptor (interface/LumoScriptingBus)
// puts this on the session bus. Main thread only.
#pragma once

#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A four-character code as the 32-bit integer scripts pass.
constexpr std::uint32_t LumoFourCharCode(char const (&code)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

class LumoScripting {
public:
    // The application's path; sources are "<root>/sources/<uniqueID>", their
    // clips "<source>/clips/<uniqueID>".
    static constexpr char const* rootPath = "/com/vorn/quel/skiffa";

    static constexpr std::uint32_t StatusOK = LumoFourCharCode("ok  ");
    static constexpr std::uint32_t StatusNotGood = LumoFourCharCode("notg");
    static constexpr std::uint32_t StatusGood = LumoFourCharCode("good");
    static constexpr std::uint32_t StatusNone = LumoFourCharCode("none");
    static constexpr std::uint32_t FormatFull = LumoFourCharCode("full");
    static constexpr std::uint32_t FormatProxy = LumoFourCharCode("prxy");

    explicit LumoScripting(LumoAppDelegateServices& services) : services_(services) {}

    // The lookups' trace lines (one per source, clip and property a script
    // reads) go to standard error only while switched on: off unless the
    // environment's SKIFFA_TRACE_SCRIPTING is 1, so a terminal is not
    // filled line by line while a script polls.
    static void setTracing(bool on);
    static bool tracing();

    LumoAppDelegateServices& services() { return services_; }

    // What a path names now; nothing for an unknown identifier or any other
    // text. Writes the trace lines of the lookups it makes while tracing.
    struct Object {
        enum class Kind { Application, Source, Clip };
        Kind kind = Kind::Application;
        std::shared_ptr<MXFSource> source;
        std::shared_ptr<LumoMediaObject> clip;
    };
    std::optional<Object> resolve(std::string const& path);
    // The names of the nodes directly below a path, for listing the tree
    // ("sources", the sources' identifiers, "clips", the clips'); none where
    // the tree has no node. No trace lines.
    std::optional<std::vector<std::string>> childrenOf(std::string const& path);

    // A source's path stays the same across runs: its element is the
    // catalogue's identifier ("/sources/12"); a source not in the catalogue
    // has one for this run only ("/sources/run3").
    static std::string pathOf(MXFSource const& source);
    static std::string pathElementOf(MXFSource const& source);
    // None for a clip without a source.
    static std::optional<std::string> pathOf(LumoMediaObject const& clip);

    // Each kind of object's properties: name, the bus type of the value,
    // how it is read and, for those that scripts may set, written. A failed
    // write raises (the script's -50).
    struct Property {
        char const* name;
        char const* signature;
        Foundation::Value (*get)(LumoScripting&, Object const&);
        void (*set)(LumoScripting&, Object const&, Foundation::Value const&);
    };
    static std::span<Property const> properties(Object::Kind kind);

    // The status codes: a clip's status read (any case), and the status a
    // code stores ("Invalid clip status" raised for another code).
    static std::uint32_t statusCodeForStatus(std::optional<std::string> const& status);
    static std::optional<std::string> statusForStatusCode(std::uint32_t code);
    // The import command's "ImportFormat": 'full' 1, 'prxy' 2, anything
    // else the default given.
    static int importFormatForOptions(Foundation::Dictionary const& options, int defaultFormat);
    // A folder's file URL ("file://" with an empty or "localhost" host, the
    // path percent-decoded): its absolute path without trailing "/"; none
    // for anything else (a plain path, another scheme, a query or fragment,
    // a broken escape, a NUL).
    static std::optional<std::string> pathOfFileURL(std::string const& url);

private:
    LumoAppDelegateServices& services_;
};

// A script command: its direct parameter (object paths, or the text the
// command takes) and its named arguments. Performing it never raises: a
// failure anywhere inside leaves the script error -50 with the failure's
// description, and no result.
class LumoAEScriptCommand {
public:
    static constexpr int failedErrorNumber = -50;

    LumoAEScriptCommand(LumoScripting& scripting, Foundation::Value directParameter,
                        Foundation::Dictionary arguments = {})
        : scripting_(scripting), directParameter_(std::move(directParameter)), arguments_(std::move(arguments))
    {
    }
    virtual ~LumoAEScriptCommand() = default;

    Foundation::Value performDefaultImplementation();
    int scriptErrorNumber() const { return errorNumber_; }
    std::string const& scriptErrorString() const { return errorString_; }

protected:
    virtual Foundation::Value performDefaultImplementationPrivate() { return {}; }
    // The direct parameter as a list of paths, each resolved: what they
    // name, in order. A command that would do nothing is refused in words:
    // an empty list, or a path that names nothing.
    std::vector<LumoScripting::Object> evaluatedDirectParameter();
    LumoAppDelegateServices& applicationDelegate() { return scripting_.services(); }

    LumoScripting& scripting_;
    Foundation::Value directParameter_;
    Foundation::Dictionary arguments_;

private:
    int errorNumber_ = 0;
    std::string errorString_;
};

// Clips' paths, option "ImportFormat": the paths of the movies scheduled;
// refused when they name no clip.
class LumoAEImportCommand : public LumoAEScriptCommand {
public:
    using LumoAEScriptCommand::LumoAEScriptCommand;

protected:
    Foundation::Value performDefaultImplementationPrivate() override;
};

// Sources' paths: the ejectable ones are ejected, in order; refused when
// none of them can be.
class LumoAEEjectCommand : public LumoAEScriptCommand {
public:
    using LumoAEScriptCommand::LumoAEScriptCommand;

protected:
    Foundation::Value performDefaultImplementationPrivate() override;
};

// A folder's file URL: the paths of the sources added there; refused for
// anything else.
class LumoAEAddSourceCommand : public LumoAEScriptCommand {
public:
    using LumoAEScriptCommand::LumoAEScriptCommand;

protected:
    Foundation::Value performDefaultImplementationPrivate() override;
};

// One source's path: removed without offering to delete its records, and
// not while busy.
class LumoAERemoveSourceCommand : public LumoAEScriptCommand {
public:
    using LumoAEScriptCommand::LumoAEScriptCommand;

protected:
    Foundation::Value performDefaultImplementationPrivate() override;
};
