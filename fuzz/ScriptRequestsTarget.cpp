// What a script sends, over the scripting objects of a recording delegate
// with two sources and three clips. The input's first line is a file URL,
// its second an option ("KEY=VALUE", a value of four octets taken as a
// four-character code), every further line an object path. Each path
// resolves to the object its text names or to nothing, and lists children
// only where it names a node; the URL gives an absolute path without NUL or
// nothing; the import format is 1, 2 or the default; the commands over the
// paths answer or fail as scripts see them (-50), and ask the delegate only
// of objects it holds.
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoScripting.h"
#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Two sources in a temporary folder: "a" with C0001.MXF and C0002.MXF, "b" with C0001.MXF alone.
// The lists here are the reference that the checks compare against; the delegate gets its own copy
// of the sources for each input, so whatever a command does to that copy cannot weaken a check.
struct ScriptFixture {
    FakeAppDelegate delegate;
    LumoAppDelegateServices::Sources sources;
    LumoAppDelegateServices::Clips clips;

    ScriptFixture()
    {
        std::string const folder = fuzz::temporaryFolder("script");
        for (char const* name : {"a", "b"}) {
            std::string const root = folder + "/" + name;
            std::filesystem::create_directories(root);
            auto source = std::make_shared<FakeFileSource>(root);
            sources.push_back(source);
            for (int i = 1; i <= (name[0] == 'a' ? 2 : 1); ++i) {
                std::string const file = root + "/C000" + std::to_string(i) + ".MXF";
                std::ofstream(file) << "essence";
                auto clip = std::make_shared<FakeClip>(file);
                // The qualified name calls the base class's addClip directly, even where
                // FakeFileSource overrides it.
                source->MXFFileSource::addClip(clip, std::nullopt, std::nullopt, false);
                clips.push_back(clip);
            }
            delegate.sourcesAtPath[root] = {source};
        }
        // The clips were added in the order a/C0001, a/C0002, b/C0001, so index 2 is the one clip
        // of "b".
        delegate.selectedFiles = {clips[2]};
    }

    // Compares pointers, not contents: a clip equal in name but made elsewhere does not count, and
    // neither does null, since the list holds none.
    bool holds(std::shared_ptr<LumoMediaObject> const& clip) const
    {
        return std::find(clips.begin(), clips.end(), clip) != clips.end();
    }
    bool holds(std::shared_ptr<MXFSource> const& source) const
    {
        return std::find(sources.begin(), sources.end(), source) != sources.end();
    }
};

// The condition says what must hold, the text what went wrong when it does not.
void scriptCheck(bool holds, char const* what)
{
    if (!holds)
        fuzz::finding(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // Built on the first input and kept for all later ones, so the folders and files are made
    // once. What the commands record in the delegate has to be cleared below, or one input's
    // result would be judged by another's.
    static ScriptFixture fixture;
    FakeAppDelegate& delegate = fixture.delegate;
    delegate.sources = fixture.sources;
    delegate.pathsAdded.clear();
    delegate.ejected.clear();
    delegate.removed.clear();
    delegate.importsAsked.clear();
    delegate.importAnswer = std::vector<std::string>{"/imports/C0001.mov"};

    // Starting with one empty line makes lines.back() valid from the first octet. A closing
    // newline leaves an empty last line, which counts as a path when it is the third or later.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    // The URL and the option are then always there to index: "abc" alone gives "abc" and an empty
    // option.
    lines.resize(std::max<std::size_t>(lines.size(), 2));

    LumoScripting scripting(delegate);
    std::optional<std::string> const path = LumoScripting::pathOfFileURL(lines[0]);
    if (path)
        scriptCheck(!path->empty() && path->front() == '/' && path->find('\0') == std::string::npos,
                    "a URL gave a path that is not absolute or holds NUL");

    Foundation::Dictionary options;
    // Splits at the first "=", so "K=A=B" gives key "K" and value "A=B", which stays text because
    // it has three octets.
    if (std::size_t const equals = lines[1].find('='); equals != std::string::npos) {
        std::string const value = lines[1].substr(equals + 1);
        if (value.size() == 4)
            options[lines[1].substr(0, equals)] = static_cast<std::int64_t>(
                LumoFourCharCode({value[0], value[1], value[2], value[3], '\0'}));
        else
            options[lines[1].substr(0, equals)] = value;
    }
    // 7 is neither real format, so getting it back shows that the option chose none.
    int const format = LumoScripting::importFormatForOptions(options, 7);
    scriptCheck(format == 1 || format == 2 || format == 7, "an import format outside 1, 2 and the default");

    Foundation::Array paths;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string const& text = lines[i];
        // Paths that resolve to nothing go to the commands too.
        paths.push_back(text);
        std::optional<LumoScripting::Object> const object = scripting.resolve(text);
        std::optional<std::vector<std::string>> const children = scripting.childrenOf(text);
        if (!object)
            continue;
        scriptCheck(children.has_value(), "an object that lists no node");
        switch (object->kind) {
        case LumoScripting::Object::Kind::Application:
            scriptCheck(text == LumoScripting::rootPath, "another path named the application");
            break;
        case LumoScripting::Object::Kind::Source:
            // The holds test comes first and fails on null, so the pointer is not followed then.
            // Writing the object's path must give back the very text that named it.
            scriptCheck(fixture.holds(object->source) && LumoScripting::pathOf(*object->source) == text,
                        "a path named a source it does not write");
            break;
        case LumoScripting::Object::Kind::Clip:
            scriptCheck(fixture.holds(object->clip) && LumoScripting::pathOf(*object->clip) == text,
                        "a path named a clip it does not write");
            break;
        }
    }

    // The error number is read only after the command has run; a failure must also come with a
    // null result.
    auto perform = [](LumoAEScriptCommand& command) {
        Foundation::Value const result = command.performDefaultImplementation();
        scriptCheck(command.scriptErrorNumber() == 0 || (command.scriptErrorNumber() == -50 && result.isNull()),
                    "a command failed otherwise than with -50");
    };
    LumoAEImportCommand importing(scripting, paths, options);
    perform(importing);
    // Without a format asked for, the defaults' format.
    int const expected = format == 7 ? static_cast<int>(LumoDefaults::sharedDefaults().importFormat()) : format;
    // Passes when no import was asked for, as with paths that name nothing.
    for (auto const& [clips, asked] : delegate.importsAsked)
        for (auto const& clip : clips)
            scriptCheck(fixture.holds(clip) && asked == expected, "an import of a clip not held or another format");
    LumoAEEjectCommand ejecting(scripting, paths);
    perform(ejecting);
    scriptCheck(delegate.ejected.empty(), "a source that is not ejectable was ejected");
    LumoAEAddSourceCommand adding(scripting, lines[0]);
    perform(adding);
    // The command gets the same first line as pathOfFileURL above, so it may add a source only if
    // that gave a path.
    scriptCheck(delegate.pathsAdded.size() <= 1 && (delegate.pathsAdded.empty() || path),
                "a source was added for what is no folder's URL");
    // Removal comes last, so that the import and eject commands work on the full list of sources.
    // A repeated line asks again for a source that may already be gone.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        LumoAERemoveSourceCommand removing(scripting, lines[i]);
        perform(removing);
    }
    for (auto const& source : delegate.removed)
        scriptCheck(fixture.holds(source), "a source not held was removed");
    return 0;
}
