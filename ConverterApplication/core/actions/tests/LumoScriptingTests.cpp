// The scripting objects over a recording delegate with two sources and
// three clips: paths both ways, properties, the status and format codes,
// the commands and their -50 failures, the trace lines.
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoScripting.h"
#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;
using ScriptingKind = LumoScripting::Object::Kind;

namespace {

// Gives the fixture a source that answers true to isEjectable(), so that the eject command can be
// tested against one source it takes and one it leaves out.
class EjectableFileSource : public FakeFileSource {
public:
    using FakeFileSource::FakeFileSource;
    bool isEjectable() const override { return true; }
};

// Source A (ejectable) with the clips C0001 and C0002, source B with C0001.
class Scripting : public CatalogueTest {
protected:
    Scripting()
    {
        // The folders come first: std::ofstream creates no directories, so the write of C0002.MXF
        // below would fail without a word if media/a were not there.
        std::filesystem::create_directories(media.path() + "/a");
        std::filesystem::create_directories(media.path() + "/b");
        // The clip folders sit in optionals so that they can be built here, after their
        // directories exist, and not in the member initialisation.
        a.emplace(media.path() + "/a");
        b.emplace(media.path() + "/b");
        // Stands over the same folder as a. The delegate lists this source for folder a, so the
        // tests ask ejectable, not a's own source, for paths and identifiers.
        ejectable = std::make_shared<EjectableFileSource>(media.path() + "/a");
        // The folder's clips moved to the ejectable source, with a second.
        std::ofstream(media.path() + "/a/C0002.MXF") << "essence";
        // Made after the loop's two folders and left out of addToCatalogue() and merge() below.
        // This clip therefore starts without title, creator or comment, which the text property
        // test relies on.
        second = std::make_shared<FakeClip>(media.path() + "/a/C0002.MXF");
        for (FakeClipFolder* folder : {&*a, &*b}) {
            folder->addToCatalogue();
            folder->merge();
        }
        // Listed as the sources' files, as synchronising lists them.
        ejectable->MXFFileSource::addClip(a->clip, std::nullopt, std::nullopt, false);
        // The qualified call picks MXFFileSource's own addClip() even where a derived class
        // overrides it. The clip of folder a goes in before this one, and the tests expect
        // orderedClips and the trace lines in that order.
        ejectable->MXFFileSource::addClip(second, std::nullopt, std::nullopt, false);
        b->source->MXFFileSource::addClip(b->clip, std::nullopt, std::nullopt, false);
        // The order matters: orderedSources and childrenOf() are expected to list ejectable first
        // and b's source second.
        delegate.sources = {ejectable, b->source};
        delegate.selectedSources = {b->source};
        // Clips of two sources, only one of which is selected, and in another order than the
        // sources. The clipSelection property must give back exactly this order.
        delegate.selectedFiles = {second, b->clip};
    }

    // Reads a property as a script would: finds it by name in the table for the object's kind and
    // calls its getter. An unknown name marks the test as failed and gives an empty Value, so the
    // test goes on.
    Value get(LumoScripting::Object const& object, std::string const& name)
    {
        for (LumoScripting::Property const& property : LumoScripting::properties(object.kind))
            if (name == property.name)
                return property.get(scripting, object);
        ADD_FAILURE() << "no property " << name;
        return {};
    }
    // Writes through the same table. What a setter throws passes through to the caller, and the
    // tests of refused values depend on that when they wrap this call in failureOf().
    void set(LumoScripting::Object const& object, std::string const& name, Value const& value)
    {
        for (LumoScripting::Property const& property : LumoScripting::properties(object.kind))
            if (name == property.name) {
                // A null setter is how the table marks a read-only property. ASSERT_NE leaves only
                // this helper, not the test that called it; the test is marked as failed but runs
                // on.
                ASSERT_NE(property.set, nullptr) << name << " is read-only";
                property.set(scripting, object, value);
                return;
            }
        ADD_FAILURE() << "no property " << name;
    }
    // Goes from the clip to its path and back to an object, so it works only while the clip's
    // source is in delegate.sources. If the path resolves to nothing, value() throws and the test
    // fails there.
    LumoScripting::Object clipObject(std::shared_ptr<FakeClip> const& clip)
    {
        return scripting.resolve(*LumoScripting::pathOf(*clip)).value();
    }
    std::string sourcePath(MXFSource const& source) { return LumoScripting::pathOf(source); }
    // A clip's path is optional where a source's is a plain string. A clip without one makes
    // value() throw instead of handing an empty path to the test.
    std::string clipPath(LumoMediaObject const& clip) { return LumoScripting::pathOf(clip).value(); }

    // Declared first, so it is built before and destroyed after the members below, whose paths lie
    // inside it.
    TemporaryFolder media;
    std::optional<FakeClipFolder> a, b;
    std::shared_ptr<EjectableFileSource> ejectable;
    std::shared_ptr<FakeClip> second;
    FakeAppDelegate delegate;
    // Built over the delegate, hence declared after it. The tests change delegate.sources later
    // and expect the next lookup to follow, so one scripting object serves a whole test.
    LumoScripting scripting{delegate};
};

std::string scriptingTestRoot()
{
    // Turned into a std::string so that the tests can append path elements with +.
    return LumoScripting::rootPath;
}

TEST_F(Scripting, PathsNameEveryElementAndSelectionAndNothingElse)
{
    std::string const root = scriptingTestRoot();
    // Not in the catalogue: a path for this run only.
    ASSERT_EQ(ejectable->persistentSourceID(), 0);
    std::string const sourceA = root + "/sources/run" + std::to_string(ejectable->transientSourceID());
    std::string const clip2 = sourceA + "/clips/" + std::to_string(second->transientFileID());
    EXPECT_EQ(sourcePath(*ejectable), sourceA);
    EXPECT_EQ(clipPath(*second), clip2);

    LumoScripting::Object const application = scripting.resolve(root).value();
    EXPECT_EQ(application.kind, ScriptingKind::Application);
    // Object lists reach a script as arrays of path strings in the delegate's order, not as nested
    // objects.
    EXPECT_EQ(get(application, "orderedSources"), Value(Array{sourceA, sourcePath(*b->source)}));
    EXPECT_EQ(get(application, "sourceSelection"), Value(Array{sourcePath(*b->source)}));
    EXPECT_EQ(get(application, "clipSelection"), Value(Array{clip2, clipPath(*b->clip)}));
    LumoScripting::Object const source = scripting.resolve(sourceA).value();
    EXPECT_EQ(source.kind, ScriptingKind::Source);
    EXPECT_EQ(source.source, ejectable);
    EXPECT_EQ(get(source, "orderedClips"), Value(Array{clipPath(*a->clip), clip2}));
    // For a source outside the catalogue, uniqueID is the bare transient number, without the "run"
    // that stands in its path.
    EXPECT_EQ(get(source, "uniqueID"), Value(std::int64_t{ejectable->transientSourceID()}));
    LumoScripting::Object const clip = scripting.resolve(clip2).value();
    EXPECT_EQ(clip.kind, ScriptingKind::Clip);
    EXPECT_EQ(clip.clip, second);
    EXPECT_EQ(get(clip, "uniqueID"), Value(std::int64_t{second->transientFileID()}));

    // Every listed path resolves to what it lists; the tree lists them too.
    Value const listed = get(source, "orderedClips");
    // The array belongs to listed, which has to outlive the loop. With get() called inside the
    // loop header, the temporary Value would be gone before the first pass in C++ before C++23.
    for (Value const& path : listed.as<Array>())
        EXPECT_TRUE(scripting.resolve(path.as<std::string>())) << path.as<std::string>();
    // childrenOf() gives single path elements, not whole paths; a caller joins them to the path it
    // asked about.
    EXPECT_EQ(scripting.childrenOf(root + "/sources"),
              (std::vector<std::string>{"run" + std::to_string(ejectable->transientSourceID()),
                                        LumoScripting::pathElementOf(*b->source)}));
    EXPECT_EQ(scripting.childrenOf(sourceA), std::vector<std::string>{"clips"});
    EXPECT_EQ(scripting.childrenOf(sourceA + "/clips")->size(), 2u);
    // A clip exists but has no children, so the answer is an empty list. A path that names nothing
    // gives no list at all, as the checks for 99999 further down show.
    EXPECT_EQ(scripting.childrenOf(clip2), std::vector<std::string>{});

    // A clip of one source under another, identifiers written otherwise,
    // other names and shapes: nothing.
    std::string const bClipID = std::to_string(b->clip->transientFileID());
    // Matching is exact. "/sources" and "/clips" are only steps on the way and name no object, a
    // trailing slash is refused, and an identifier must be spelled as pathOf() writes it, without
    // leading zero or plus sign. The bare transient number fails because "run" is missing.
    // 4294967297 is 2^32 + 1, which would become 1 if it were cut to 32 bits.
    std::string const unknown[] = {
        "",
        "/",
        root + "/",
        root + "x",
        root + "/sources",
        root + "/sources/",
        root + "/sources/0",
        root + "/sources/99999",
        root + "/sources/" + std::to_string(ejectable->transientSourceID()),
        root + "/sources/run0" + std::to_string(ejectable->transientSourceID()),
        root + "/sources/run+" + std::to_string(ejectable->transientSourceID()),
        root + "/sources/run",
        root + "/sources/4294967297",
        sourceA + "/",
        sourceA + "/clips",
        sourceA + "/clips/" + bClipID + "x",
        sourceA + "/files/" + std::to_string(second->transientFileID()),
        clip2 + "/clips/1",
        "/com/vorn/quel/skiffa2/sources/1",
    };
    for (std::string const& path : unknown)
        EXPECT_FALSE(scripting.resolve(path)) << path;
    EXPECT_FALSE(scripting.childrenOf(root + "/sources/99999"));
    EXPECT_FALSE(scripting.childrenOf(sourceA + "/clips/99999"));

    // A source removed: its path and its clips' paths name nothing now.
    std::string const bPath = sourcePath(*b->source), bClip = clipPath(*b->clip);
    // The source and its clip are still alive in b; only the delegate's list has changed. The
    // paths, taken beforehand, must stop resolving all the same, since the list decides what
    // exists for a script.
    delegate.sources = {ejectable};
    EXPECT_FALSE(scripting.resolve(bPath));
    EXPECT_FALSE(scripting.resolve(bClip));
    EXPECT_FALSE(scripting.childrenOf(bPath));
}

// A source in the catalogue keeps its path from one run to the next, and
// says what it is: a script finds the source it added yesterday.
TEST_F(Scripting, ASourcesPathIsItsCatalogueIdentifierAndItTellsItsNameKindAndPath)
{
    std::string const root = scriptingTestRoot();
    // Taken before the persistent identifier is set, because pathOf() builds the path from the
    // source's present state.
    std::string const thisRun = sourcePath(*ejectable);
    ejectable->setPersistentSourceID(42);
    ejectable->setName(std::string("Field Recordings"));
    EXPECT_EQ(sourcePath(*ejectable), root + "/sources/42");
    // A source answers to one path at a time: once it has a persistent identifier, its "run" form
    // names nothing.
    EXPECT_FALSE(scripting.resolve(thisRun));
    // Whatever the order of the list.
    delegate.sources = {b->source, ejectable};
    LumoScripting::Object const source = scripting.resolve(root + "/sources/42").value();
    EXPECT_EQ(source.source, ejectable);
    EXPECT_EQ(get(source, "name"), Value("Field Recordings"));
    // An assertion and not an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(ejectable->displayType());
    EXPECT_EQ(get(source, "kind"), Value(*ejectable->displayType()));
    EXPECT_EQ(get(source, "path"), Value(media.path() + "/a"));
    // The list was turned round above, so ejectable is now the last child. Its element is the bare
    // number 42, without "run".
    EXPECT_EQ(scripting.childrenOf(root + "/sources")->back(), "42");
    // rfind() with position 0 tests for a prefix: the result is 0 only if the path starts with the
    // given text. The clip's path follows its source's new identifier without any change to the
    // clip.
    EXPECT_EQ(clipPath(*second).rfind(root + "/sources/42/clips/", 0), 0u);
    EXPECT_TRUE(scripting.resolve(clipPath(*second)));
}

TEST_F(Scripting, StatusCodesReadAndWriteThroughTheTable)
{
    // Letter case makes no difference on reading, and "keep" and "good" share one code. A status
    // outside the table reads like no status, so "maybe" gives StatusNone and not an error.
    struct Read {
        std::optional<std::string> stored;
        std::uint32_t code;
    } const reads[] = {
        {"ok", LumoScripting::StatusOK},    {"OK", LumoScripting::StatusOK},
        {"NG", LumoScripting::StatusNotGood}, {"ng", LumoScripting::StatusNotGood},
        {"KEEP", LumoScripting::StatusGood}, {"keep", LumoScripting::StatusGood},
        {"good", LumoScripting::StatusGood}, {"GOOD", LumoScripting::StatusGood},
        {std::nullopt, LumoScripting::StatusNone}, {"maybe", LumoScripting::StatusNone},
    };
    LumoScripting::Object const clip = clipObject(b->clip);
    for (Read const& r : reads) {
        EXPECT_EQ(LumoScripting::statusCodeForStatus(r.stored), r.code) << r.stored.value_or("(none)");
        // std::nullopt clears the stored value, which lets the case without a status run through
        // the same loop. The code is checked twice, once from the bare function and once through
        // the property, to show that the two agree.
        b->clip->displayMetadata().setValue(r.stored ? std::optional<Value>(*r.stored) : std::nullopt, "clipStatus");
        EXPECT_EQ(get(clip, "displayStatus"), Value(std::int64_t{r.code})) << r.stored.value_or("(none)");
    }

    // Writing is narrower than reading: each code has one stored spelling, in capitals. A clip
    // stored as "good" reads as StatusGood, but writing that code stores "KEEP". The code for no
    // status removes the value.
    struct Write {
        std::uint32_t code;
        std::optional<std::string> stored;
    } const writes[] = {
        {0x6F6B2020, "OK"},
        {0x6E6F7467, "NG"},
        {0x676F6F64, "KEEP"},
        {0x6E6F6E65, std::nullopt},
    };
    for (Write const& w : writes) {
        // Every write starts from "NG", so that the code for no status has something to clear.
        b->clip->displayMetadata().setValue(Value("NG"), "clipStatus");
        set(clip, "displayStatus", Value(std::int64_t{w.code}));
        std::optional<Value> const stored = b->clip->displayMetadata().valueForKey("clipStatus");
        // A missing value and a null one both count as no status here. Asking isNull() first keeps
        // as<std::string>() away from a null.
        EXPECT_EQ(stored && !stored->isNull() ? std::optional<std::string>(stored->as<std::string>()) : std::nullopt,
                  w.stored)
            << std::hex << w.code;
    }

    // Any other code fails and leaves the status as it was.
    b->clip->displayMetadata().setValue(Value("NG"), "clipStatus");
    // Three ways to be wrong: a number outside the table, a negative number and text in place of a
    // number. The setter must refuse before it stores anything, which the second check confirms by
    // reading StatusNotGood back.
    for (Value const& code : {Value(std::int64_t{0x12345678}), Value(std::int64_t{-1}), Value("ok  ")}) {
        EXPECT_EQ(failureOf([&] { set(clip, "displayStatus", code); }), "Invalid clip status");
        EXPECT_EQ(get(clip, "displayStatus"), Value(std::int64_t{LumoScripting::StatusNotGood}));
    }
}

TEST_F(Scripting, TextPropertiesReadEmptyForNothingAndEmptyClears)
{
    LumoScripting::Object const clip = clipObject(second);
    struct Case {
        char const* property;
        char const* key;
    } const cases[] = {
        {"displayTitle", "clipTitle"},
        {"displayCreator", "clipCreator"},
        {"displayComment", "clipDescription"},
    };
    for (Case const& c : cases) {
        // Nothing is stored yet, and the property reads as an empty string, not as null, so a
        // script gets text in either case.
        EXPECT_EQ(get(clip, c.property), Value(std::string())) << c.property;
        set(clip, c.property, Value("Interview 07"));
        EXPECT_EQ(get(clip, c.property), Value("Interview 07")) << c.property;
        EXPECT_EQ(second->displayMetadata().valueForKey(c.key), std::optional<Value>(Value("Interview 07")));
        set(clip, c.property, Value(std::string()));
        EXPECT_EQ(get(clip, c.property), Value(std::string())) << c.property;
        // Writing an empty string removes the key instead of storing "". Reading the property
        // cannot tell the two apart, so the metadata itself is asked.
        EXPECT_FALSE(second->displayMetadata().valueForKey(c.key)) << c.key;
    }
    // The merged document's values are what the clip shows.
    LumoScripting::Object const merged = clipObject(b->clip);
    // These values come from the merge in the fixture's constructor, not from anything set in this
    // test.
    EXPECT_EQ(get(merged, "displayTitle"), Value("Harbour"));
    EXPECT_EQ(get(merged, "displayCreator"), Value("A. Operator"));
    // The expected size is taken from the metadata, with an empty string for a missing value,
    // which is the same rule the text properties follow.
    EXPECT_EQ(get(merged, "displaySize"),
              Value(b->clip->displayMetadata().valueForKey("clipVideoDimensions").value_or(Value(std::string()))));
    for (char const* readOnly : {"displayFormat", "displayBitRate", "displayFrameRate", "displayAspectRatio",
                                 "displaySize"})
        for (LumoScripting::Property const& property : LumoScripting::properties(ScriptingKind::Clip))
            if (std::string(property.name) == readOnly) {
                // The table entry is looked at directly because set() would report a null setter
                // as a test failure.
                EXPECT_EQ(property.set, nullptr) << readOnly;
            }
}

TEST_F(Scripting, ImportLocationIsStoredUnderTheTildeAndReadExpanded)
{
    LumoScripting::Object const application = scripting.resolve(scriptingTestRoot()).value();
    // A home of the test's own: the location must exist to be taken.
    std::string const savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Lies inside the temporary folder, so the test neither reads nor changes the real home
    // folder.
    std::string const home = media.path() + "/home";
    ::setenv("HOME", home.c_str(), 1);
    // Puts HOME back in a destructor, so that it also happens when an assertion or an exception
    // ends the test early. HOME belongs to the whole process, and later tests would otherwise see
    // this one's folder.
    struct RestoreHome {
        std::string saved;
        ~RestoreHome() { ::setenv("HOME", saved.c_str(), 1); }
    } const restoreHome{savedHome};
    std::filesystem::create_directories(home + "/Imports");
    set(application, "importLocation", Value(home + "/Imports"));
    // The home part is cut off for storage and put back on reading: with HOME at /t/home,
    // /t/home/Imports is stored as ~/Imports and read as /t/home/Imports.
    EXPECT_EQ(LumoDefaults::sharedDefaults().importDirectory(), "~/Imports");
    EXPECT_EQ(get(application, "importLocation"), Value(home + "/Imports"));
    // Beside the home folder and not below it, so there is nothing to shorten and the path is
    // stored as it was given.
    std::string const outside = media.path() + "/imports";
    std::filesystem::create_directories(outside);
    set(application, "importLocation", Value(outside));
    EXPECT_EQ(LumoDefaults::sharedDefaults().importDirectory(), outside);
    // The tilde form is refused from a script although the setting itself is stored that way.
    // After each refusal the earlier location must still be in place.
    for (char const* refused : {"Imports", "", "~/Imports"}) {
        EXPECT_EQ(failureOf([&] { set(application, "importLocation", Value(refused)); }),
                  "Import location must be an absolute path")
            << refused;
        EXPECT_EQ(LumoDefaults::sharedDefaults().importDirectory(), outside);
    }
    // Movies are written there: a folder that is there (and, but for root,
    // one the user may write).
    std::string const file = media.path() + "/a/C0002.MXF";
    // Absolute paths that pass the first check and fail the second: a plain file, a path whose
    // parent is missing too, and a missing folder in one that exists. The message for these quotes
    // the path.
    std::vector<std::string> refusedPaths = {file, "/nonexistent/x", media.path() + "/missing"};
    // Root may write to /etc, so the refusal can be expected only for other users.
    if (::geteuid() != 0)
        refusedPaths.push_back("/etc");
    for (std::string const& refused : refusedPaths) {
        EXPECT_EQ(failureOf([&] { set(application, "importLocation", Value(refused)); }),
                  "Import location must be an existing folder you may write: '" + refused + "'");
        EXPECT_EQ(LumoDefaults::sharedDefaults().importDirectory(), outside);
    }
}

TEST_F(Scripting, ImportSendsTheClipsNamedInTheFormatAskedAndAnswersTheScheduledPaths)
{
    // Read from the settings, not written as a number, so that the cases hold whatever default is
    // in force.
    std::int64_t const fallback = LumoDefaults::sharedDefaults().importFormat();
    // Two codes choose a format, 1 and 2. Anything else falls back to the default without an
    // error: a number that is no format code, text instead of a number, or no option at all.
    struct Case {
        std::optional<Value> importFormat;
        int format;
    } const cases[] = {
        {Value(std::int64_t{0x66756C6C}), 1},
        {Value(std::int64_t{0x70727879}), 2},
        {Value(std::int64_t{0x6F6B2020}), static_cast<int>(fallback)},
        {Value("prxy"), static_cast<int>(fallback)},
        {std::nullopt, static_cast<int>(fallback)},
    };
    // Fixed paths that the fake delegate hands out. The command must return them unchanged as its
    // result; no file is written for them.
    delegate.importAnswer = std::vector<std::string>{"/imports/B/Harbour.mov", "/imports/A/C0002.mov"};
    for (Case const& c : cases) {
        Dictionary options;
        if (c.importFormat)
            options["ImportFormat"] = *c.importFormat;
        // Emptied for each case, so that the size check below counts the requests of this command
        // alone.
        delegate.importsAsked.clear();
        // A source's path among them contributes nothing.
        LumoAEImportCommand command(scripting, Array{clipPath(*b->clip), sourcePath(*b->source), clipPath(*second)},
                                    options);
        EXPECT_EQ(command.performDefaultImplementation(),
                  Value(Array{"/imports/B/Harbour.mov", "/imports/A/C0002.mov"}));
        EXPECT_EQ(command.scriptErrorNumber(), 0);
        ASSERT_EQ(delegate.importsAsked.size(), 1u);
        // The clips arrive in the order in which they were named, with b's clip first, and not in
        // source order. The source's path between them is dropped.
        EXPECT_EQ(delegate.importsAsked[0].first, (LumoAppDelegateServices::Clips{b->clip, second}));
        EXPECT_EQ(delegate.importsAsked[0].second, c.format);
    }

    // No clip named, or a path that names nothing: refused, nothing asked.
    for (Array const& named : {Array{sourcePath(*b->source)}, Array{clipPath(*second), "/nowhere"}, Array{}}) {
        delegate.importsAsked.clear();
        LumoAEImportCommand none(scripting, named);
        EXPECT_TRUE(none.performDefaultImplementation().isNull());
        EXPECT_EQ(none.scriptErrorNumber(), -50);
        EXPECT_TRUE(delegate.importsAsked.empty());
    }
}

TEST_F(Scripting, FailuresInsideACommandBecomeMinus50WithTheirText)
{
    // Each case changes the delegate, builds a command and gives the start of the expected
    // message. The command is a function, so that it is built inside the loop, after the delegate
    // has been prepared.
    struct Case {
        char const* name;
        std::function<void(FakeAppDelegate&)> arrange;
        std::function<std::unique_ptr<LumoAEScriptCommand>()> command;
        char const* text;
    } const cases[] = {
        {"no import available", [](FakeAppDelegate& d) { d.importAnswer.reset(); },
         [&] { return std::make_unique<LumoAEImportCommand>(scripting, Array{clipPath(*second)}); },
         "Importing clips is not available"},
        {"the delegate's check", [](FakeAppDelegate& d) { d.failure = "The clips are busy"; },
         [&] { return std::make_unique<LumoAEImportCommand>(scripting, Array{clipPath(*second)}); },
         "The clips are busy"},
        {"eject raises", [](FakeAppDelegate& d) { d.failure = "Eject failed"; },
         [&] { return std::make_unique<LumoAEEjectCommand>(scripting, Array{sourcePath(*ejectable)}); },
         "Eject failed"},
        {"remove of no source", [](FakeAppDelegate&) {},
         [&] { return std::make_unique<LumoAERemoveSourceCommand>(scripting, Value(clipPath(*second))); },
         "No such source '"},
        // Commands that would do nothing say why.
        {"import of an unknown clip", [](FakeAppDelegate&) {},
         [&] {
             // The source part of the path is real and only the clip number is not, so the lookup
             // fails at the last step.
             return std::make_unique<LumoAEImportCommand>(scripting,
                                                          Array{sourcePath(*b->source) + "/clips/99999"});
         },
         "No such object '"},
        {"import of no clip", [](FakeAppDelegate&) {},
         [&] { return std::make_unique<LumoAEImportCommand>(scripting, Array{sourcePath(*b->source)}); },
         "None of the objects given is a clip to import"},
        {"import of nothing", [](FakeAppDelegate&) {},
         [&] { return std::make_unique<LumoAEImportCommand>(scripting, Array{}); }, "No objects were given"},
        {"eject of an unknown source", [](FakeAppDelegate&) {},
         [&] { return std::make_unique<LumoAEEjectCommand>(scripting, Array{"/nowhere"}); }, "No such object '/nowhere'"},
        {"eject of a source that cannot be", [](FakeAppDelegate&) {},
         [&] { return std::make_unique<LumoAEEjectCommand>(scripting, Array{sourcePath(*b->source)}); },
         "None of the objects given is a source that can be ejected"},
        {"eject of nothing", [](FakeAppDelegate&) {},
         [&] { return std::make_unique<LumoAEEjectCommand>(scripting, Array{}); }, "No objects were given"},
    };
    for (Case const& c : cases) {
        // Both fields are reset for each case so that one arrangement does not leak into the next.
        // An empty vector means that importing is available and schedules nothing; an empty
        // optional means that it is not available.
        delegate.importAnswer = std::vector<std::string>{};
        delegate.failure.reset();
        c.arrange(delegate);
        std::unique_ptr<LumoAEScriptCommand> command = c.command();
        EXPECT_TRUE(command->performDefaultImplementation().isNull()) << c.name;
        EXPECT_EQ(command->scriptErrorNumber(), -50) << c.name;
        // Only the beginning is compared, because some messages go on with the path, as after "No
        // such source '". The full text is printed if the check fails.
        EXPECT_EQ(command->scriptErrorString().rfind(c.text, 0), 0u) << c.name << ": " << command->scriptErrorString();
    }
}

TEST_F(Scripting, EjectTakesOnlyEjectableSourcesAndRemoveTakesOneSourceOnce)
{
    // Objects that exist but cannot be ejected are passed over as long as one that can be is among
    // them. Only when none is left does the command fail, as the failure cases above show.
    LumoAEEjectCommand eject(scripting, Array{sourcePath(*b->source), clipPath(*second), sourcePath(*ejectable)});
    EXPECT_TRUE(eject.performDefaultImplementation().isNull());
    EXPECT_EQ(eject.scriptErrorNumber(), 0);
    EXPECT_EQ(delegate.ejected, LumoAppDelegateServices::Sources{ejectable});

    std::string const path = sourcePath(*b->source);
    LumoAERemoveSourceCommand remove(scripting, Value(path));
    EXPECT_TRUE(remove.performDefaultImplementation().isNull());
    EXPECT_EQ(remove.scriptErrorNumber(), 0);
    EXPECT_EQ(delegate.removed, LumoAppDelegateServices::Sources{b->source});
    // One removal reaches the delegate, with both flags false.
    EXPECT_EQ(delegate.removeFlags, (std::vector<std::pair<bool, bool>>{{false, false}}));
    // The same path a second time: it names nothing after the first removal, so the command fails
    // before it reaches the delegate, and the list of removed sources stays at one.
    LumoAERemoveSourceCommand again(scripting, Value(path));
    again.performDefaultImplementation();
    EXPECT_EQ(again.scriptErrorNumber(), -50);
    EXPECT_EQ(again.scriptErrorString(), "No such source '" + path + "'");
    EXPECT_EQ(delegate.removed.size(), 1u);
}

TEST_F(Scripting, AddSourceTakesOnlyAnExistingFolderFileURL)
{
    std::string const spaced = media.path() + "/with space";
    std::filesystem::create_directories(spaced);
    std::string const encoded = media.path() + "/with%20space";
    // The fake is keyed by the decoded path. A command that passed "with%20space" on as it stands
    // would not match this entry.
    delegate.sourcesAtPath[spaced] = {b->source};
    // Accepted are an empty host, localhost in any letter case, the short "file:" form and a
    // trailing slash; all four lead to the same decoded path. Refused are a bare path, another
    // scheme or host, a file, a missing folder, a query, and the escapes %2 (cut short), %zz (no
    // hex digits) and %00 (a zero byte, which would end a C string early).
    struct Case {
        std::string url;
        std::optional<std::string> added;
    } const cases[] = {
        {"file://" + encoded, spaced},
        {"file://localhost" + encoded + "/", spaced},
        {"FILE://LocalHost" + encoded, spaced},
        {"file:" + encoded, spaced},
        {spaced, std::nullopt},
        {"http://example.com" + encoded, std::nullopt},
        {"file://otherhost" + encoded, std::nullopt},
        {"file://" + media.path() + "/a/C0002.MXF", std::nullopt},
        {"file://" + media.path() + "/missing", std::nullopt},
        {"file://" + encoded + "?x=1", std::nullopt},
        {"file://" + encoded + "%2", std::nullopt},
        {"file://" + encoded + "%00", std::nullopt},
        {"file://" + encoded + "%zz", std::nullopt},
        {"", std::nullopt},
    };
    for (Case const& c : cases) {
        delegate.pathsAdded.clear();
        LumoAEAddSourceCommand command(scripting, Value(c.url));
        Value const answer = command.performDefaultImplementation();
        if (c.added) {
            EXPECT_EQ(command.scriptErrorNumber(), 0) << c.url;
            // The recorded text holds the path and the words after it, so the check covers the
            // options passed along as well as the decoding and the dropped slash.
            EXPECT_EQ(delegate.pathsAdded, std::vector<std::string>{*c.added + " contents selected"}) << c.url;
            EXPECT_EQ(answer, Value(Array{sourcePath(*b->source)})) << c.url;
        } else {
            // Refused in words, nothing added.
            EXPECT_EQ(command.scriptErrorNumber(), -50) << c.url;
            // The message quotes the URL as the script gave it, before any decoding.
            EXPECT_EQ(command.scriptErrorString(), "'" + c.url + "' is no file URL of an existing folder");
            EXPECT_TRUE(delegate.pathsAdded.empty()) << c.url;
            EXPECT_TRUE(answer.isNull()) << c.url;
        }
    }
}

TEST_F(Scripting, AClipLookupWritesItsTraceLinesInOrderOnlyWhileTracing)
{
    // Both paths are worked out before the capture starts, so that the captured text comes from
    // resolve() alone.
    std::string const source = sourcePath(*ejectable), clip = clipPath(*second);
    // Off, as a program starts: a script's reads leave the terminal alone.
    LumoScripting::setTracing(false);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(scripting.resolve(clip));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    LumoScripting::setTracing(true);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(scripting.resolve(clip));
    std::string const logged = testing::internal::GetCapturedStderr();
    // The lines follow the lookup: the source's path and identifier, then the clip's path, then a
    // walk through the source's clips. The clip asked for is the second in the list, so the
    // identifier of a's clip is traced before its own.
    std::string const expected =
        "[MXFFileSource indicesOfObjectsByEvaluatingObjectSpecifier]: " + source + "\n" +
        "[MXFFileSource uniqueID]: " + std::to_string(ejectable->transientSourceID()) + "\n" +
        "[LumoMediaObject indicesOfObjectsByEvaluatingObjectSpecifier]: " + clip + "\n" +
        "[MXFFileSource orderedClips]\n" +
        "[LumoMediaObject uniqueID]: " + std::to_string(a->clip->transientFileID()) + "\n" +
        "[LumoMediaObject uniqueID]: " + std::to_string(second->transientFileID()) + "\n";
    EXPECT_EQ(logged, expected);
    LumoScripting::setTracing(false);
}

} // namespace
