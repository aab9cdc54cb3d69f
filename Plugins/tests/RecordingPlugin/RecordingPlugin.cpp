// A plug-in for the host's own tests: it registers an export and an import
// command and writes what the host answers on standard output, one line a
// fact. RECORDING_OUT names a folder for the interchange documents;
// RECORDING_RENDER a movie path to render to, with RECORDING_PRESET.
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/PropertyList.h"
#include "HostInterface.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Each line is flushed as it is written, so a reader on a pipe has the earlier facts even when a
// later host call brings the process down.
void say(std::string const& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A null element gives the bare word null, so callers can hand over the result of a look-up
// unchecked.
std::string describe(HostElement* element)
{
    return element == nullptr ? "null" : element->type(0) + " \"" + element->name() + "\"";
}

// Percent-encodes a path byte by byte and leaves slashes alone, so the folders stay separate. The
// loop variable is unsigned: with a signed char, bytes above 127 would give a negative index into
// hex. A space, 0x20, becomes %20, and the two UTF-8 bytes C3 A9 become %C3%A9.
std::string fileURL(std::string const& path)
{
    std::string url = "file://";
    char const* const hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            url += static_cast<char>(c);
        else
            url += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return url;
}

class RecordingPlugin : public PRODataInterchange {
public:
    int dataInterchangePlugin(HostRegistration& registration) override
    {
        // The IDs are dropped on return, since executeCommand tells the two commands apart by
        // their user data.
        long exportID = 0, importID = 0;
        int const first = registration.registerDataInterchangeCommand("kExportCmd", "Recording Export...",
                                                                      kHostCommandLocationExport, 2, 0, &exportID);
        int const second = registration.registerDataInterchangeCommand("kImportCmd", "Recording Import...",
                                                                       kHostCommandLocationImport, 1, 4, &importID);
        // Both commands are registered even when the first is refused; the first non-zero status
        // is the one returned.
        return first != 0 ? first : second;
    }

    int executeCommand(long commandID, HostServices& services, HostElement* defaultElement,
                       std::string const& userData) override
    {
        say("command " + std::to_string(commandID) + " " + userData);
        say("default " + describe(defaultElement));
        // The import command just tells the chain from the default element up through its parents,
        // and returns before it asks the services for anything.
        if (userData == "kImportCmd") {
            for (HostElement* e = defaultElement; e != nullptr; e = e->parentElement())
                say("up " + describe(e));
            return 0;
        }
        HostElement* const root = services.retrieveRootElement();
        walk(root, 0);
        long const presets = root->countPropertiesByType("sequencePresetName");
        // Properties are counted from 1, so the loop includes the last number.
        for (long i = 1; i <= presets; ++i) {
            auto const bytes = root->retrieveProperty("sequencePresetName", i);
            auto const value = bytes ? Foundation::PropertyList::fromData(*bytes) : std::nullopt;
            // Bytes that do not decode to a string still get a line, with their size, or 0 when
            // the host returned none.
            if (value && value->is<std::string>())
                say("preset " + std::to_string(i) + " " + value->as<std::string>());
            else
                say("preset " + std::to_string(i) + " undecodable " + std::to_string(bytes ? bytes->size() : 0));
        }
        // A render needs both the variable and a default element. An unset preset goes to the host
        // as no value.
        if (char const* const render = std::getenv("RECORDING_RENDER"); render != nullptr && defaultElement) {
            char const* const preset = std::getenv("RECORDING_PRESET");
            int const answer = defaultElement->exportQuickTimeMovie(
                fileURL(render), preset ? std::optional<std::string>(preset) : std::nullopt,
                kHostExportVideo | kHostExportAudio | kHostExportSelfContained);
            say("render " + std::to_string(answer));
        }
        if (std::getenv("RECORDING_ALERT") != nullptr)
            say("alert " + std::to_string(LumoAlertUtilities::cancelAlertWithTitle("Recording", "Go on?")));
        // The missing default element is reported last, as status 7, after the walk and the
        // presets have been told.
        return defaultElement == nullptr ? 7 : 0;
    }

private:
    // Goes depth first and tells an element before its children. Each line ends with the types of
    // its ancestors, nearest first, so parentElement can be checked against the path the walk took
    // down.
    void walk(HostElement* element, int depth)
    {
        long const count = element->childCount();
        std::string parents;
        for (HostElement* up = element->parentElement(); up != nullptr; up = up->parentElement())
            parents += " < " + up->type(0);
        // Children are numbered from 1 to count. Asking for 0 and count + 1 shows what the host
        // answers just past either end.
        say("element " + std::to_string(depth) + " " + describe(element) + (element->isSelected() ? " selected" : "") +
            " children " + std::to_string(count) + " outside " + describe(element->childByIndex(0)) + " " +
            describe(element->childByIndex(count + 1)) + parents);
        std::string const type = element->type(0);
        if (type == "sequence" || type == "clip") {
            // Counted before the document is asked for, so the number on the xml line and the file
            // name agree even when an earlier element gave null.
            ++documents_;
            auto const xml = element->retrieveXMLRepresentation("xmeml", 1.0, 0);
            auto const other = element->retrieveXMLRepresentation("fcpxml", 1.0, 0);
            say("xml " + std::to_string(documents_) + " " + (xml ? "data" : "null") + " other " +
                (other ? "data" : "null"));
            if (char const* const out = std::getenv("RECORDING_OUT"); out != nullptr && xml)
                std::ofstream(std::string(out) + "/" + std::to_string(documents_) + ".xml", std::ios::binary)
                    .write(reinterpret_cast<char const*>(xml->data()), static_cast<std::streamsize>(xml->size()));
        }
        for (long i = 1; i <= count; ++i)
            walk(element->childByIndex(i), depth + 1);
    }

    int documents_ = 0;
};

} // namespace

// C linkage keeps the name unmangled, so a loader can look it up. The caller owns the returned
// object.
extern "C" __attribute__((visibility("default"))) PRODataInterchange* createDataInterchangePlugin()
{
    return new RecordingPlugin;
}
