/*
 * Presents the application, its arranged sources and their clips to scripts as a tree of text
 * paths. pathOf writes a path, and resolve and childrenOf read it back by walking the lists the
 * services give at that moment, so no object is remembered between calls. Each kind of object has
 * a property table whose getters and setters work on the resolved object. Commands turn their
 * direct parameter into objects or a folder and then call the application delegate. Helpers refuse
 * bad input by throwing; performDefaultImplementation turns that into an error number and text,
 * while a property setter's exception reaches its caller.
 */
#include "ConverterApplication/core/actions/LumoScripting.h"

#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Exception.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// Empty until setTracing or the first tracing() call decides; from then on it holds one answer for
// the whole process, shared by every LumoScripting object.
std::optional<bool> scriptingTracing;

// A lookup's trace line, written only while tracing.
void scriptingTrace(char const* format, ...) __attribute__((format(printf, 1, 2)));
void scriptingTrace(char const* format, ...)
{
    // Tested before any formatting, because lookups come through here for each source and clip
    // they compare.
    if (!LumoScripting::tracing())
        return;
    // vsnprintf cuts a longer line to 1023 characters plus the closing zero, so a long path is
    // shortened instead of overrunning the buffer.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The finished line is passed as an argument and not as the format, since a path given by a
    // script may contain percent signs.
    Foundation::log("%s", line);
}

using Foundation::Array;
using Foundation::Value;
using ScriptingObject = LumoScripting::Object;

// One decimal identifier as a path writes it: digits, no leading zero, in
// the 32-bit range.
std::optional<std::uint32_t> scriptingIdentifier(std::string_view text)
{
    // Refusing a leading zero leaves one spelling per identifier: "7" and "0" pass, "07" does not.
    // Ten digits are enough for 32 bits, and the limit keeps the 64-bit sum below from
    // overflowing.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Ten digits can still be too many: 4294967295 passes, 4294967296 is refused here before the
    // cast could wrap it to 0.
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// A source's element as a path writes it: the catalogue's identifier, or
// "run" and this run's.
bool scriptingSourceElement(std::string_view text)
{
    // "run12" leaves "12" to be checked; "run" alone leaves an empty text, which
    // scriptingIdentifier refuses.
    if (text.substr(0, 3) == "run")
        text.remove_prefix(3);
    return scriptingIdentifier(text).has_value();
}

// The path's elements after the root ("sources", "3", "clips", "7"); none
// for a path outside it. The root itself gives no elements.
std::optional<std::vector<std::string_view>> scriptingElements(std::string const& path)
{
    std::string_view const root = LumoScripting::rootPath;
    std::string_view rest(path);
    // The elements returned are views into the caller's string, so that string must outlive them.
    if (rest.substr(0, root.size()) != root)
        return std::nullopt;
    rest.remove_prefix(root.size());
    std::vector<std::string_view> elements;
    while (!rest.empty()) {
        // A slash has to follow the root and each element, which refuses a path that merely starts
        // with the root's characters. A fifth element is refused because the tree ends at the
        // clips, four elements deep.
        if (rest[0] != '/' || elements.size() == 4)
            return std::nullopt;
        rest.remove_prefix(1);
        // For the last element find gives npos, and min turns that into the length of what is
        // left. A length of zero means a doubled or trailing slash, and the whole path is refused.
        std::size_t const end = std::min(rest.find('/'), rest.size());
        if (end == 0)
            return std::nullopt;
        elements.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return elements;
}

// A source that is no MXFFileSource gives an empty list instead of an error, so its "clips" node
// exists but has no children.
LumoAppDelegateServices::Clips scriptingClipsOf(MXFSource& source)
{
    auto* const fileSource = dynamic_cast<MXFFileSource*>(&source);
    return fileSource != nullptr ? fileSource->files() : LumoAppDelegateServices::Clips{};
}

std::string scriptingSpecifier(std::string const& path)
{
    return path;
}

Array scriptingPathsOfSources(LumoAppDelegateServices::Sources const& sources)
{
    Array paths;
    for (auto const& source : sources)
        if (source)
            paths.push_back(LumoScripting::pathOf(*source));
    return paths;
}

// A clip without a source has no path and is left out, so the result can be shorter than the list
// and its positions need not match.
Array scriptingPathsOfClips(LumoAppDelegateServices::Clips const& clips)
{
    Array paths;
    for (auto const& clip : clips)
        if (clip)
            if (std::optional<std::string> path = LumoScripting::pathOf(*clip))
                paths.push_back(std::move(*path));
    return paths;
}

// --- properties --------------------------------------------------------------

// A display value as text: "" for none.
Value scriptingDisplayText(ScriptingObject const& object, char const* key)
{
    // std::to_string writes a double with six decimals, so 25.0 reads as "25.000000". A value of a
    // type not handled here reads as "", just like a missing one.
    std::optional<Value> const value = object.clip->displayMetadata().valueForKey(key);
    if (!value || value->isNull())
        return std::string();
    if (value->is<std::string>())
        return value->as<std::string>();
    if (value->is<std::int64_t>())
        return std::to_string(value->as<std::int64_t>());
    if (value->is<double>())
        return std::to_string(value->as<double>());
    return std::string();
}

// An empty text is stored as no value, the counterpart of scriptingDisplayText, which reads no
// value as "". Writing back what was read therefore leaves a missing value missing.
void scriptingSetDisplayText(ScriptingObject const& object, char const* key, Value const& value)
{
    if (!value.is<std::string>())
        Foundation::throwString("A text is expected");
    std::string const& text = value.as<std::string>();
    object.clip->displayMetadata().setValue(text.empty() ? std::nullopt : std::optional<Value>(text), key);
}

// The key is a template argument so that each property gets a plain function of its own, which the
// constexpr tables below can point to.
template <char const* Key>
Value scriptingGetText(LumoScripting&, ScriptingObject const& object)
{
    return scriptingDisplayText(object, Key);
}

template <char const* Key>
void scriptingSetText(LumoScripting&, ScriptingObject const& object, Value const& value)
{
    scriptingSetDisplayText(object, Key, value);
}

// The keys are named arrays because a string literal cannot be a template argument for a pointer
// parameter.
constexpr char scriptingTitleKey[] = "clipTitle";
constexpr char scriptingCreatorKey[] = "clipCreator";
constexpr char scriptingDescriptionKey[] = "clipDescription";
constexpr char scriptingFormatKey[] = "clipVideoFormat";
constexpr char scriptingBitRateKey[] = "clipVideoBitRate";
constexpr char scriptingEditRateKey[] = "clipVideoEditRate";
constexpr char scriptingAspectRatioKey[] = "clipVideoAspectRatio";
constexpr char scriptingDimensionsKey[] = "clipVideoDimensions";

// This is the list resolve searches, so a source outside it cannot be reached by its path.
Value scriptingOrderedSources(LumoScripting& scripting, ScriptingObject const&)
{
    return scriptingPathsOfSources(scripting.services().arrangedSources());
}

Value scriptingSourceSelection(LumoScripting& scripting, ScriptingObject const&)
{
    return scriptingPathsOfSources(scripting.services().currentlySelectedSources());
}

Value scriptingClipSelection(LumoScripting& scripting, ScriptingObject const&)
{
    return scriptingPathsOfClips(scripting.services().currentlySelectedFiles());
}

Value scriptingImportLocation(LumoScripting&, ScriptingObject const&)
{
    // The directory is kept with its tilde abbreviation and expanded on reading, so scripts see a
    // full path, or "" when none is set.
    std::optional<std::string> const directory = LumoDefaults::sharedDefaults().importDirectory();
    return directory ? LumoDefaults::expandingTilde(*directory) : std::string();
}

void scriptingSetImportLocation(LumoScripting&, ScriptingObject const&, Value const& value)
{
    // The test for empty text comes before the look at the first character. A location such as
    // "~/Movies" is refused too, since it does not begin with a slash.
    if (!value.is<std::string>() || value.as<std::string>().empty() || value.as<std::string>()[0] != '/')
        Foundation::throwString("Import location must be an absolute path");
    // Movies are written there: a folder that is there and writable.
    std::string const& location = value.as<std::string>();
    // Creating a file in a folder needs both write and search permission on it, hence the two
    // flags together.
    if (!LumoExtensions::directoryExists(location) || ::access(location.c_str(), W_OK | X_OK) != 0)
        Foundation::throwString("Import location must be an existing folder you may write: '" + location + "'");
    LumoDefaults::sharedDefaults().setImportDirectory(LumoDefaults::abbreviatingWithTilde(value.as<std::string>()));
}

Value scriptingOrderedClips(LumoScripting&, ScriptingObject const& object)
{
    scriptingTrace("[MXFFileSource orderedClips]");
    return scriptingPathsOfClips(scriptingClipsOf(*object.source));
}

Value scriptingSourceName(LumoScripting&, ScriptingObject const& object)
{
    return object.source->displayName();
}

// The medium as the sources list names it ("Folder", "Disc", ...).
Value scriptingSourceKind(LumoScripting&, ScriptingObject const& object)
{
    return object.source->displayType().value_or(std::string());
}

// Where its clips are: the folder or the mount point; "" for none.
Value scriptingSourcePath(LumoScripting&, ScriptingObject const& object)
{
    auto* const fileSource = dynamic_cast<MXFFileSource*>(object.source.get());
    return fileSource != nullptr ? fileSource->pathNoValidate().value_or(std::string()) : std::string();
}

// This number is the transient one and need not be what the path shows: a source with persistent
// identifier 3 and transient identifier 7 has uniqueID 7 but the path element "3".
Value scriptingSourceID(LumoScripting&, ScriptingObject const& object)
{
    std::int32_t const id = object.source->transientSourceID();
    scriptingTrace("[MXFFileSource uniqueID]: %d", id);
    return static_cast<std::int64_t>(id);
}

Value scriptingClipID(LumoScripting&, ScriptingObject const& object)
{
    std::uint32_t const id = object.clip->transientFileID();
    scriptingTrace("[LumoMediaObject uniqueID]: %u", id);
    // The unsigned identifier is passed through a signed 32-bit value to fit the property's type
    // "i": 4294967295 reads as -1. resolve casts it back to unsigned before comparing, which
    // restores the number.
    return static_cast<std::int64_t>(static_cast<std::int32_t>(id));
}

Value scriptingStatus(LumoScripting&, ScriptingObject const& object)
{
    // A status that is missing or no text is handed on as none and reads as StatusNone.
    std::optional<Value> const status = object.clip->displayMetadata().valueForKey("clipStatus");
    return static_cast<std::int64_t>(LumoScripting::statusCodeForStatus(
        status && status->is<std::string>() ? std::optional<std::string>(status->as<std::string>()) : std::nullopt));
}

void scriptingSetStatus(LumoScripting&, ScriptingObject const& object, Value const& value)
{
    // The range is checked on the 64-bit value, because the cast below would wrap 4294967296 to 0
    // and let it pass as another code.
    if (!value.is<std::int64_t>() || value.as<std::int64_t>() < 0 ||
        value.as<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
        Foundation::throwString("Invalid clip status");
    // Checked before anything changes.
    std::optional<std::string> const status =
        LumoScripting::statusForStatusCode(static_cast<std::uint32_t>(value.as<std::int64_t>()));
    // StatusNone gives no text, so writing it stores no value under "clipStatus".
    object.clip->displayMetadata().setValue(status ? std::optional<Value>(*status) : std::nullopt, "clipStatus");
}

// Each row holds the name, the type signature, the getter and the setter. A null setter marks a
// property that can only be read, so callers must test it before calling.
constexpr LumoScripting::Property scriptingApplicationProperties[] = {
    {"orderedSources", "ao", scriptingOrderedSources, nullptr},
    {"sourceSelection", "ao", scriptingSourceSelection, nullptr},
    {"clipSelection", "ao", scriptingClipSelection, nullptr},
    {"importLocation", "s", scriptingImportLocation, scriptingSetImportLocation},
};

constexpr LumoScripting::Property scriptingSourceProperties[] = {
    {"orderedClips", "ao", scriptingOrderedClips, nullptr},
    {"uniqueID", "i", scriptingSourceID, nullptr},
    {"name", "s", scriptingSourceName, nullptr},
    {"kind", "s", scriptingSourceKind, nullptr},
    {"path", "s", scriptingSourcePath, nullptr},
};

constexpr LumoScripting::Property scriptingClipProperties[] = {
    {"uniqueID", "i", scriptingClipID, nullptr},
    {"displayTitle", "s", scriptingGetText<scriptingTitleKey>, scriptingSetText<scriptingTitleKey>},
    {"displayCreator", "s", scriptingGetText<scriptingCreatorKey>, scriptingSetText<scriptingCreatorKey>},
    {"displayComment", "s", scriptingGetText<scriptingDescriptionKey>, scriptingSetText<scriptingDescriptionKey>},
    {"displayStatus", "u", scriptingStatus, scriptingSetStatus},
    {"displayFormat", "s", scriptingGetText<scriptingFormatKey>, nullptr},
    {"displayBitRate", "s", scriptingGetText<scriptingBitRateKey>, nullptr},
    {"displayFrameRate", "s", scriptingGetText<scriptingEditRateKey>, nullptr},
    {"displayAspectRatio", "s", scriptingGetText<scriptingAspectRatioKey>, nullptr},
    {"displaySize", "s", scriptingGetText<scriptingDimensionsKey>, nullptr},
};

// The status codes both ways: the statuses (lower case) that read as the
// code, and what writing the code stores. A clip marked to keep is a good
// one: "KEEP" is what the media and the rest of the program know, so that
// is what 'good' stores; "GOOD" still reads as 'good'.
struct ScriptingStatusRow {
    std::uint32_t code;
    // Compared with the lowered status, so the entries must be lower case. Unused places are null
    // and are skipped by the search.
    std::array<char const*, 2> reads;
    // Null means that writing the code removes the status.
    char const* stores;
};
constexpr ScriptingStatusRow scriptingStatusRows[] = {
    {LumoScripting::StatusOK, {"ok", nullptr}, "OK"},
    {LumoScripting::StatusNotGood, {"ng", nullptr}, "NG"},
    {LumoScripting::StatusGood, {"keep", "good"}, "KEEP"},
    {LumoScripting::StatusNone, {nullptr, nullptr}, nullptr},
};

// Gives -1 for a character that is no hexadecimal digit, which pathOfFileURL relies on to refuse a
// broken escape.
int scriptingHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string scriptingLowered(std::string_view text)
{
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // a plain char can have.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

void LumoScripting::setTracing(bool on)
{
    scriptingTracing = on;
}

bool LumoScripting::tracing()
{
    // The environment is read once, and only if setTracing has not decided before. Exactly "1"
    // turns tracing on; another value or none leaves it off.
    if (!scriptingTracing) {
        char const* const set = std::getenv("SKIFFA_TRACE_SCRIPTING");
        scriptingTracing = set != nullptr && std::string(set) == "1";
    }
    return *scriptingTracing;
}

// --- objects -------------------------------------------------------------------

std::string LumoScripting::pathElementOf(MXFSource const& source)
{
    // A source without a positive persistent identifier gets the "run" form from its transient
    // one, and the prefix keeps the two number ranges apart: "7" and "run7" are different sources.
    // The element changes if the source later gains a persistent identifier.
    if (source.persistentSourceID() > 0)
        return std::to_string(source.persistentSourceID());
    return "run" + std::to_string(source.transientSourceID());
}

std::string LumoScripting::pathOf(MXFSource const& source)
{
    return std::string(rootPath) + "/sources/" + pathElementOf(source);
}

std::optional<std::string> LumoScripting::pathOf(LumoMediaObject const& clip)
{
    // The path is built from the owning source, so a clip that has none cannot be addressed.
    MXFFileSource const* const source = clip.source();
    if (source == nullptr)
        return std::nullopt;
    return pathOf(*source) + "/clips/" + std::to_string(clip.transientFileID());
}

std::optional<LumoScripting::Object> LumoScripting::resolve(std::string const& path)
{
    std::optional<std::vector<std::string_view>> const elements = scriptingElements(path);
    if (!elements)
        return std::nullopt;
    if (elements->empty())
        return Object{};
    // One or three elements name the containers "sources" and "clips", which are no objects;
    // childrenOf accepts them. Past this test the second element can be read without a further
    // check.
    if (elements->size() != 2 && elements->size() != 4)
        return std::nullopt;
    std::string_view const sourceElement = (*elements)[1];
    if ((*elements)[0] != "sources" || !scriptingSourceElement(sourceElement))
        return std::nullopt;
    std::string const sourcePath = std::string(rootPath) + "/sources/" + std::string((*elements)[1]);
    scriptingTrace("[MXFFileSource indicesOfObjectsByEvaluatingObjectSpecifier]: %s",
                    scriptingSpecifier(sourcePath).c_str());
    Object found;
    found.kind = Object::Kind::Source;
    for (auto const& source : services_.arrangedSources()) {
        if (!source)
            continue;
        Object const candidate{Object::Kind::Source, source, nullptr};
        // Called for its trace line alone; the comparison below uses the path element.
        scriptingSourceID(*this, candidate);
        // Compared in the form pathElementOf writes, so a source with persistent identifier 3 and
        // transient identifier 7 is found as "3" and not as "run7".
        if (pathElementOf(*source) == sourceElement) {
            found.source = source;
            break;
        }
    }
    if (!found.source)
        return std::nullopt;
    if (elements->size() == 2)
        return found;
    std::optional<std::uint32_t> const clipID = scriptingIdentifier((*elements)[3]);
    if ((*elements)[2] != "clips" || !clipID)
        return std::nullopt;
    scriptingTrace("[LumoMediaObject indicesOfObjectsByEvaluatingObjectSpecifier]: %s",
                    scriptingSpecifier(path).c_str());
    // Also called for its trace line; the loop below takes the clips themselves.
    scriptingOrderedClips(*this, found);
    for (auto const& clip : scriptingClipsOf(*found.source)) {
        if (!clip)
            continue;
        Object const candidate{Object::Kind::Clip, found.source, clip};
        if (static_cast<std::uint32_t>(scriptingClipID(*this, candidate).as<std::int64_t>()) == *clipID) {
            found.kind = Object::Kind::Clip;
            found.clip = clip;
            return found;
        }
    }
    // With a clip element that matches nothing the lookup fails as a whole, and the source already
    // found is not returned in its place.
    return std::nullopt;
}

// No value means that the path does not exist; an empty list means that it exists and has no
// children, as for a clip.
std::optional<std::vector<std::string>> LumoScripting::childrenOf(std::string const& path)
{
    std::optional<std::vector<std::string_view>> const elements = scriptingElements(path);
    if (!elements)
        return std::nullopt;
    if (elements->empty())
        return std::vector<std::string>{"sources"};
    if ((*elements)[0] != "sources")
        return std::nullopt;
    std::shared_ptr<MXFSource> source;
    std::vector<std::string> names;
    // One pass collects all names and picks out the source the path asks for. The names are the
    // answer only for "/sources" itself; deeper paths need just the source.
    for (auto const& candidate : services_.arrangedSources()) {
        if (!candidate)
            continue;
        std::string id = pathElementOf(*candidate);
        if (elements->size() > 1 && id == (*elements)[1])
            source = candidate;
        names.push_back(std::move(id));
    }
    if (elements->size() == 1)
        return names;
    if (!source)
        return std::nullopt;
    if (elements->size() == 2)
        return std::vector<std::string>{"clips"};
    if ((*elements)[2] != "clips")
        return std::nullopt;
    names.clear();
    // With three elements the path names the clip container, which needs no match. Starting as
    // true also stops the test in the loop from reading a fourth element that is not there.
    bool found = elements->size() == 3;
    for (auto const& clip : scriptingClipsOf(*source)) {
        if (!clip)
            continue;
        std::string id = std::to_string(clip->transientFileID());
        found = found || id == (*elements)[3];
        names.push_back(std::move(id));
    }
    if (!found)
        return std::nullopt;
    return elements->size() == 3 ? names : std::vector<std::string>{};
}

std::span<LumoScripting::Property const> LumoScripting::properties(Object::Kind kind)
{
    // The spans refer to constexpr tables with static lifetime, so callers may keep them.
    switch (kind) {
    case Object::Kind::Application:
        return scriptingApplicationProperties;
    case Object::Kind::Source:
        return scriptingSourceProperties;
    case Object::Kind::Clip:
        return scriptingClipProperties;
    }
    return {};
}

// --- codes -------------------------------------------------------------------------

std::uint32_t LumoScripting::statusCodeForStatus(std::optional<std::string> const& status)
{
    if (!status)
        return StatusNone;
    // Case does not matter: "Good" is lowered to "good" and reads as StatusGood, and so does
    // "KEEP". A text in no row reads as StatusNone, not as an error.
    std::string const lowered = scriptingLowered(*status);
    for (ScriptingStatusRow const& row : scriptingStatusRows)
        for (char const* reads : row.reads)
            if (reads != nullptr && lowered == reads)
                return row.code;
    return StatusNone;
}

std::optional<std::string> LumoScripting::statusForStatusCode(std::uint32_t code)
{
    // StatusNone has a row and gives no text, whereas a code without a row is refused below.
    // Callers can thus tell clearing a status from a wrong code.
    for (ScriptingStatusRow const& row : scriptingStatusRows)
        if (row.code == code)
            return row.stores != nullptr ? std::optional<std::string>(row.stores) : std::nullopt;
    Foundation::throwString("Invalid clip status");
}

int LumoScripting::importFormatForOptions(Foundation::Dictionary const& options, int defaultFormat)
{
    // A missing option, one that is no integer and an unknown code all fall back to the caller's
    // default without an error.
    auto const found = options.find("ImportFormat");
    if (found == options.end() || !found->second.is<std::int64_t>())
        return defaultFormat;
    std::int64_t const code = found->second.as<std::int64_t>();
    if (code == FormatFull)
        return 1;
    if (code == FormatProxy)
        return 2;
    return defaultFormat;
}

std::optional<std::string> LumoScripting::pathOfFileURL(std::string const& url)
{
    std::string_view rest(url);
    if (rest.size() < 5 || scriptingLowered(rest.substr(0, 5)) != "file:")
        return std::nullopt;
    rest.remove_prefix(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t const slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        std::string const host = scriptingLowered(rest.substr(0, slash));
        // Another host would name a folder on a different machine, which a local path cannot
        // express.
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char const c = rest[i];
        // A bare '?' or '#' would start a query or fragment, so a folder name containing one must
        // have it escaped: "%23" gives 2 * 16 + 3 = 35, the '#'. A zero byte is refused here and
        // as "%00", since it would end the path early for C functions.
        if (c == '?' || c == '#' || c == '\0')
            return std::nullopt;
        if (c != '%') {
            path += c;
            continue;
        }
        // Both digits must lie inside the text, so "%4" at the end gives -1. The second digit is
        // read only when the first was valid, which also proves that its index is in range.
        int const high = i + 2 < rest.size() ? scriptingHexDigit(rest[i + 1]) : -1;
        int const low = high >= 0 ? scriptingHexDigit(rest[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // Each escape yields one byte and is decoded once: a UTF-8 character written as several
        // escapes comes together byte by byte, and "%2525" becomes "%25".
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Trailing slashes are dropped so that one folder has one spelling; the length test keeps "/"
    // itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// --- commands ---------------------------------------------------------------------

Value LumoAEScriptCommand::performDefaultImplementation()
{
    // Cleared first, so that a command run again does not show the failure of its previous run.
    errorNumber_ = 0;
    errorString_.clear();
    try {
        return performDefaultImplementationPrivate();
    } catch (Foundation::Exception const& failure) {
        errorString_ = failure.reason();
    } catch (std::exception const& failure) {
        errorString_ = failure.what();
    } catch (...) {
        errorString_ = "Unknown failure";
    }
    // Reached only after a failure. Callers must look at the error number, because ejecting and
    // removing also return an empty value when they succeed.
    errorNumber_ = failedErrorNumber;
    return {};
}

// Takes one path or a list of them. One path that does not resolve fails the whole call, so
// commands get their objects before they act on any. An object given twice is returned twice, and
// an empty list is an error.
std::vector<LumoScripting::Object> LumoAEScriptCommand::evaluatedDirectParameter()
{
    std::vector<LumoScripting::Object> objects;
    auto evaluate = [&](Value const& specifier) {
        std::string const path = specifier.is<std::string>() ? specifier.as<std::string>() : std::string();
        std::optional<LumoScripting::Object> object = scripting_.resolve(path);
        if (!object)
            Foundation::throwString("No such object '" + path + "'");
        objects.push_back(std::move(*object));
    };
    if (directParameter_.is<Array>())
        for (Value const& specifier : directParameter_.as<Array>())
            evaluate(specifier);
    else
        evaluate(directParameter_);
    if (objects.empty())
        Foundation::throwString("No objects were given");
    return objects;
}

Value LumoAEImportCommand::performDefaultImplementationPrivate()
{
    LumoAppDelegateServices::Clips clips;
    // Sources and the application among the objects are passed over; it is an error only if no
    // clip remains.
    for (LumoScripting::Object const& object : evaluatedDirectParameter())
        if (object.kind == LumoScripting::Object::Kind::Clip)
            clips.push_back(object.clip);
    if (clips.empty())
        Foundation::throwString("None of the objects given is a clip to import");
    int const format = LumoScripting::importFormatForOptions(
        arguments_, static_cast<int>(LumoDefaults::sharedDefaults().importFormat()));
    // No value means that importing is unavailable and becomes an error, while an empty list is
    // passed on as a result.
    std::optional<std::vector<std::string>> const scheduled = applicationDelegate().importClipsForScript(clips, format);
    if (!scheduled)
        Foundation::throwString("Importing clips is not available");
    return Array(scheduled->begin(), scheduled->end());
}

Value LumoAEEjectCommand::performDefaultImplementationPrivate()
{
    // The sources are gathered before the first is ejected, so a wrong path stops the command with
    // nothing ejected. The shared pointers also keep each source alive while ejecting changes the
    // application's lists.
    std::vector<std::shared_ptr<MXFSource>> ejectable;
    for (LumoScripting::Object const& object : evaluatedDirectParameter())
        if (object.kind == LumoScripting::Object::Kind::Source && object.source->isEjectable())
            ejectable.push_back(object.source);
    if (ejectable.empty())
        Foundation::throwString("None of the objects given is a source that can be ejected");
    for (std::shared_ptr<MXFSource> const& source : ejectable)
        applicationDelegate().scriptEjectSource(source);
    return {};
}

Value LumoAEAddSourceCommand::performDefaultImplementationPrivate()
{
    // A parameter that is no text becomes "", which pathOfFileURL refuses, so it ends in the same
    // error as a bad URL.
    std::string const url = directParameter_.is<std::string>() ? directParameter_.as<std::string>() : std::string();
    std::optional<std::string> const path = LumoScripting::pathOfFileURL(url);
    if (!path || !LumoExtensions::directoryExists(*path))
        Foundation::throwString("'" + url + "' is no file URL of an existing folder");
    return scriptingPathsOfSources(applicationDelegate().scriptAddSourcesForPath(*path, true, true));
}

Value LumoAERemoveSourceCommand::performDefaultImplementationPrivate()
{
    // Takes a single path; a list counts as no text and ends in the error below, unlike in the
    // import and eject commands.
    std::string const path = directParameter_.is<std::string>() ? directParameter_.as<std::string>() : std::string();
    std::optional<LumoScripting::Object> const object = scripting_.resolve(path);
    if (!object || object->kind != LumoScripting::Object::Kind::Source)
        Foundation::throwString("No such source '" + path + "'");
    applicationDelegate().scriptRemoveSource(object->source, false, false);
    return {};
}
