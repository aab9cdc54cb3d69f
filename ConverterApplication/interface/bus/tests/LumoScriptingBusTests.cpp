// The scripting objects on a private bus over the recording delegate, driven
// by gdbus and busctl as any client would: properties read and written, the
// commands, the one error of every failure, the bus's own errors, the tree,
// and a second instance that has no objects.
#include "ConverterApplication/interface/bus/LumoScriptingBus.h"
#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "ConverterApplication/core/actions/LumoScripting.h"
#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "Foundation/Exception.h"
#include "Interapp/Bus.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

char const* const scriptingBusName = "com.vorn.quel.skiffa";
char const* const propertiesName = "org.freedesktop.DBus.Properties";

// Differs from the plain fake in this one answer, so that a test can hand both kinds to Eject and
// see which one reaches the delegate.
class EjectableScriptSource : public FakeFileSource {
public:
    using FakeFileSource::FakeFileSource;
    bool isEjectable() const override { return true; }
};

// The program's services and the scripting objects on a private bus: a
// folder source with two clips and an ejectable one with a third (a source
// without clips would look for them in the catalogue).
class ScriptingBus : public testing::Test {
protected:
    ScriptingBus()
    {
        // The clips' paths name real files, written into the temporary folder before the fakes are
        // made.
        for (char const* name : {"C0001.MXF", "C0002.MXF", "C0003.MXF"})
            std::ofstream(media.path() + "/" + name) << "essence";
        // Both sources stand on the same folder; which clips belong to which is decided by the
        // addClip calls below, not by the folder's contents.
        folder = std::make_shared<FakeFileSource>(media.path());
        disc = std::make_shared<EjectableScriptSource>(media.path());
        for (char const* name : {"C0001.MXF", "C0002.MXF"}) {
            auto clip = std::make_shared<FakeClip>(media.path() + "/" + name);
            // The qualified name calls the base class's own addClip, whatever the fake class
            // declares under that name.
            folder->MXFFileSource::addClip(clip, std::nullopt, std::nullopt, false);
            clips.push_back(clip);
        }
        // Index 2 belongs to the disc, indexes 0 and 1 to the folder; the tests rely on these
        // positions.
        clips.push_back(std::make_shared<FakeClip>(media.path() + "/C0003.MXF"));
        disc->MXFFileSource::addClip(clips[2], std::nullopt, std::nullopt, false);
        delegate.sources = {folder, disc};
        // The second clip is selected and no source is, which the selection properties are
        // compared with.
        delegate.selectedFiles = {clips[1]};
        // The sources are in the delegate before the objects go on the bus, and the services come
        // before the scripting objects, which are built on them.
        services.emplace(SkiffaBus::Callbacks{}, Interapp::Bus::connect(bus.address()));
        scripting.emplace(delegate, *services);
    }

    // Calls a method as an outside client through gdbus and returns its result. The service is in
    // this process, so serving has to keep it answering while gdbus waits. Arguments are GVariant
    // text; a failure comes back as a Foundation::Exception.
    Value call(std::string const& path, std::string const& interface, std::string const& method,
               std::vector<std::string> const& arguments = {})
    {
        return TestSupport::serving(
            [&] { return TestSupport::gdbusCall(scriptingBusName, path, interface, method, arguments); });
    }
    // Adds the single quotes that GVariant text needs around the two strings; neither may contain
    // a quote itself.
    Value property(std::string const& path, std::string const& interface, std::string const& name)
    {
        return call(path, propertiesName, "Get", {"'" + interface + "'", "'" + name + "'"});
    }
    // The value is a variant in GVariant text, such as "<'x'>" or "<uint32 5>". The type written
    // there goes over the bus, and the tests below depend on it.
    void setProperty(std::string const& path, std::string const& interface, std::string const& name,
                     std::string const& value)
    {
        call(path, propertiesName, "Set", {"'" + interface + "'", "'" + name + "'", value});
    }
    // The error name and text a call answers; "(answered)" when it did not fail.
    std::pair<std::string, std::string> failure(std::function<void()> const& action)
    {
        try {
            action();
        } catch (Foundation::Exception const& error) {
            return {error.name(), error.reason()};
        }
        return {"(answered)", ""};
    }
    // value() raises if the clip has no path, which ends the test instead of calling a wrong
    // object.
    std::string clipPath(std::size_t i) { return LumoScripting::pathOf(*clips[i]).value(); }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // scripting objects go before the services, and both before the bus, the delegate and the
    // clips.
    TemporaryFolder media;
    std::shared_ptr<FakeFileSource> folder;
    std::shared_ptr<EjectableScriptSource> disc;
    std::vector<std::shared_ptr<FakeClip>> clips;
    FakeAppDelegate delegate;
    TestSupport::TestBus bus;
    // Optional so that the constructor's body can fill the delegate first and then build these two
    // in order.
    std::optional<SkiffaBus::Services> services;
    std::optional<LumoScriptingBus> scripting;
};

TEST_F(ScriptingBus, PropertiesReadAndWriteAndFailAsTheyShould)
{
    ASSERT_TRUE(scripting->isServing());
    std::string const root = LumoScripting::rootPath;
    std::string const folderPath = LumoScripting::pathOf(*folder), discPath = LumoScripting::pathOf(*disc);
    // The order is part of the check: the folder was put into the delegate before the disc.
    EXPECT_EQ(property(root, "com.vorn.quel.skiffa.Application", "orderedSources"), Value(Array{folderPath, discPath}));
    EXPECT_EQ(property(root, "com.vorn.quel.skiffa.Application", "clipSelection"), Value(Array{clipPath(1)}));
    EXPECT_EQ(property(root, "com.vorn.quel.skiffa.Application", "sourceSelection"), Value(Array{}));
    EXPECT_EQ(property(folderPath, "com.vorn.quel.skiffa.Source", "orderedClips"), Value(Array{clipPath(0), clipPath(1)}));
    // Integers are compared as 64-bit values, whatever width they have on the bus.
    EXPECT_EQ(property(discPath, "com.vorn.quel.skiffa.Source", "uniqueID"), Value(std::int64_t{disc->transientSourceID()}));

    std::string const clip = clipPath(0);
    // Written through Set, then read back through GetAll, and for the status also from the clip
    // itself, to show that the write reached the object and not just the bus side.
    setProperty(clip, "com.vorn.quel.skiffa.Clip", "displayTitle", "<'Interview 07'>");
    setProperty(clip, "com.vorn.quel.skiffa.Clip", "displayStatus", "<uint32 0x6E6F7467>");
    Value const all = call(clip, propertiesName, "GetAll", {"'com.vorn.quel.skiffa.Clip'"});
    ASSERT_TRUE(all.is<Dictionary>());
    EXPECT_EQ(all.as<Dictionary>().at("displayTitle"), Value("Interview 07"));
    EXPECT_EQ(all.as<Dictionary>().at("displayStatus"), Value(std::int64_t{0x6E6F7467}));
    // A comment that was not set is present as an empty string, not left out.
    EXPECT_EQ(all.as<Dictionary>().at("displayComment"), Value(std::string()));
    // The number of the clip's properties; adding one to the interface changes it.
    EXPECT_EQ(all.as<Dictionary>().size(), 10u);
    // The number written above is kept in the clip as the status text "NG".
    EXPECT_EQ(clips[0]->displayMetadata().valueForKey("clipStatus"), std::optional<Value>(Value("NG")));

    // Failures of ours are the one error with their text; the bus's own
    // errors for what names nothing or has the wrong form.
    struct Case {
        // One refused write. The error's name is compared for each case; text is null where the
        // error is the bus's own, whose wording is not checked.
        char const* what;
        std::string path, interface, name, value;
        char const* error;
        char const* text;
    } const cases[] = {
        {"a status outside the table", clip, "com.vorn.quel.skiffa.Clip", "displayStatus", "<uint32 0x12345678>",
         LumoScriptingBus::scriptingErrorName, "Invalid clip status"},
        {"a relative import location", root, "com.vorn.quel.skiffa.Application", "importLocation", "<'Imports'>",
         LumoScriptingBus::scriptingErrorName, "Import location must be an absolute path"},
        {"a text for the status", clip, "com.vorn.quel.skiffa.Clip", "displayStatus", "<'notg'>",
         "org.freedesktop.DBus.Error.InvalidArgs", nullptr},
        {"a signed status", clip, "com.vorn.quel.skiffa.Clip", "displayStatus", "<int32 5>",
         "org.freedesktop.DBus.Error.InvalidArgs", nullptr},
        {"a read-only property", clip, "com.vorn.quel.skiffa.Clip", "displaySize", "<'1x1'>",
         "org.freedesktop.DBus.Error.PropertyReadOnly", nullptr},
        {"an unknown property", clip, "com.vorn.quel.skiffa.Clip", "displayColour", "<'red'>",
         "org.freedesktop.DBus.Error.UnknownProperty", nullptr},
        {"another kind's interface", clip, "com.vorn.quel.skiffa.Source", "uniqueID", "<int32 1>",
         "org.freedesktop.DBus.Error.UnknownInterface", nullptr},
        {"an unknown clip", folderPath + "/clips/99999", "com.vorn.quel.skiffa.Clip", "displayTitle", "<'x'>",
         "org.freedesktop.DBus.Error.UnknownObject", nullptr},
        {"a path beside the sources", root + "/sourcesX/1", "com.vorn.quel.skiffa.Source", "uniqueID", "<int32 1>",
         "org.freedesktop.DBus.Error.UnknownObject", nullptr},
    };
    // The cases need no reset between them, since a refused write is expected to change nothing.
    for (Case const& c : cases) {
        auto const [error, text] = failure([&] { setProperty(c.path, c.interface, c.name, c.value); });
        EXPECT_EQ(error, c.error) << c.what;
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text) << c.what;
        }
    }
    // Three of the cases tried to replace this status and failed, so it must still hold the number
    // from the start of the test.
    EXPECT_EQ(property(clip, "com.vorn.quel.skiffa.Clip", "displayStatus"), Value(std::int64_t{0x6E6F7467}));
}

TEST_F(ScriptingBus, CommandsAnswerAndEveryFailureIsMinus50)
{
    std::string const root = LumoScripting::rootPath;
    std::string const application = "com.vorn.quel.skiffa.Application";
    std::string const folderPath = LumoScripting::pathOf(*folder), discPath = LumoScripting::pathOf(*disc);

    // The fake delegate hands this list out as the result of the import.
    delegate.importAnswer = std::vector<std::string>{"/imports/media/Interview 07.mov"};
    // The word objectpath before the first element gives the whole array its type; without it
    // gdbus could take the elements for plain strings.
    EXPECT_EQ(call(root, application, "Import",
                   {"[objectpath '" + clipPath(0) + "', '" + folderPath + "']", "{'ImportFormat': <uint32 0x70727879>}"}),
              Value(Array{"/imports/media/Interview 07.mov"}));
    ASSERT_EQ(delegate.importsAsked.size(), 1u);
    EXPECT_EQ(delegate.importsAsked[0].second, 2);
    EXPECT_EQ(delegate.importsAsked[0].first.size(), 1u);

    // Both sources are given but only the disc is ejectable, so the folder is left out without an
    // error.
    call(root, application, "Eject", {"[objectpath '" + folderPath + "', '" + discPath + "']"});
    EXPECT_EQ(delegate.ejected, LumoAppDelegateServices::Sources{disc});

    // The folder has to exist, and its name has a space: the URL carries "%20", while the delegate
    // is asked for the decoded path, the key used here.
    std::filesystem::create_directories(media.path() + "/new folder");
    delegate.sourcesAtPath[media.path() + "/new folder"] = {disc};
    EXPECT_EQ(call(root, application, "AddSource", {"'file://" + media.path() + "/new%20folder'"}),
              Value(Array{discPath}));

    // The first case below depends on this removal: the same path must then be unknown.
    call(root, application, "RemoveSource", {"objectpath '" + discPath + "'"});
    EXPECT_EQ(delegate.removed, LumoAppDelegateServices::Sources{disc});

    // One failing command. arrange prepares the delegate just before the call, and an empty text
    // means that the error's text is not compared.
    struct Case {
        char const* what;
        std::function<void()> arrange;
        std::string method;
        std::vector<std::string> arguments;
        std::string error, text;
    } const cases[] = {
        {"a source removed already", [] {}, "RemoveSource", {"objectpath '" + discPath + "'"},
         LumoScriptingBus::scriptingErrorName, "No such source '" + discPath + "'"},
        {"the delegate's check", [&] { delegate.failure = "Not enough space"; }, "Import",
         {"[objectpath '" + clipPath(1) + "']", "@a{sv} {}"}, LumoScriptingBus::scriptingErrorName, "Not enough space"},
        {"no import there", [&] { delegate.importAnswer.reset(); }, "Import",
         {"[objectpath '" + clipPath(1) + "']", "@a{sv} {}"}, LumoScriptingBus::scriptingErrorName,
         "Importing clips is not available"},
        {"an unknown method", [] {}, "Format", {}, "org.freedesktop.DBus.Error.UnknownMethod", ""},
        // What would do nothing is refused with the reason.
        {"an import of nothing", [] {}, "Import", {"@ao []", "@a{sv} {}"}, LumoScriptingBus::scriptingErrorName,
         "No objects were given"},
        {"an eject of an unknown source", [] {}, "Eject", {"[objectpath '/com/vorn/quel/skiffa/sources/99999']"},
         LumoScriptingBus::scriptingErrorName, "No such object '/com/vorn/quel/skiffa/sources/99999'"},
        {"a source that is no folder's URL", [] {}, "AddSource", {"'" + media.path() + "/new folder'"},
         LumoScriptingBus::scriptingErrorName, "'" + media.path() + "/new folder' is no file URL of an existing folder"},
        // An alert is never shown to wait for: it is the call's error, told
        // once (answered Cancel, the import asked no more).
        {"an import that alerts", [&] { delegate.alertsDuringImport = 3; }, "Import",
         {"[objectpath '" + clipPath(1) + "']", "@a{sv} {}"}, LumoScriptingBus::scriptingErrorName,
         "Missing High-Resolution File: The high-resolution file for the clip '0' cannot be found."},
    };
    // Records alerts in place of showing them; it has to stay empty through the whole loop.
    auto const presenter = std::make_shared<ScriptedAlertPresenter>();
    LumoAlertUtilities::setPresenter(presenter);
    for (Case const& c : cases) {
        // Only these two are reset between cases. The import answer that one case removes stays
        // removed for those after it, so the order of the table matters.
        delegate.failure.reset();
        delegate.alertsDuringImport = 0;
        c.arrange();
        auto const [error, text] = failure([&] { call(root, application, c.method, c.arguments); });
        EXPECT_EQ(error, c.error) << c.what;
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text) << c.what;
        }
    }
    // Taken back before the checks below, as the presenter outlives the test in the process
    // otherwise.
    LumoAlertUtilities::setPresenter(nullptr);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(presenter->shown.empty()) << presenter->titles().front();
    // The desktop's interface beside it still answers.
    delegate.failure.reset();
    // The same object carries both interfaces, and the error's prefix shows which one answered:
    // the desktop's, not the scripting one.
    EXPECT_EQ(failure([&] { call(root, "org.freedesktop.Application", "ActivateAction", {"'other'", "[]", "{}"}); })
                  .first,
              "org.freedesktop.Application.Error.UnknownAction");
}

TEST_F(ScriptingBus, TheTreeListsEveryObjectAndASecondInstanceHasNone)
{
    ASSERT_TRUE(scripting->isServing());
    // busctl finds the objects by introspecting from the top down, so a parent that does not list
    // a child hides it and what is below. The introspection calls are answered by this process,
    // hence serving.
    TestSupport::ProgramResult const tree = TestSupport::serving([&] {
        return TestSupport::runProgram({"busctl", "--address=" + bus.address(), "tree", "--list", scriptingBusName});
    });
    ASSERT_EQ(tree.status, 0) << tree.errors;
    std::string const folderPath = LumoScripting::pathOf(*folder);
    // The line break is part of the search: without it the path ending in "/sources" would also be
    // found inside the longer path of a source.
    for (std::string const& path : {std::string(LumoScripting::rootPath), std::string(LumoScripting::rootPath) + "/sources",
                                    folderPath, folderPath + "/clips", clipPath(0), clipPath(1),
                                    LumoScripting::pathOf(*disc), clipPath(2)})
        EXPECT_NE(tree.output.find(path + "\n"), std::string::npos) << path << " not in\n" << tree.output;

    // A second connection stands for a second program; the first still owns the name, so this
    // request has to fail.
    SkiffaBus::Services second(SkiffaBus::Callbacks{}, Interapp::Bus::connect(bus.address()));
    EXPECT_FALSE(second.ownsName());
    // Built on services that do not own the name, the scripting objects are not served, even
    // though the delegate is the same.
    LumoScriptingBus secondScripting(delegate, second);
    EXPECT_FALSE(secondScripting.isServing());
    // The first instance still answers under the name after the second has come.
    EXPECT_EQ(property(clipPath(0), "com.vorn.quel.skiffa.Clip", "uniqueID"),
              Value(std::int64_t{clips[0]->transientFileID()}));
}

} // namespace
