// The bus layer on a private bus: values across two connections and through
// gdbus, names, errors, distributed notifications across processes, and what
// a hostile peer sends.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "Foundation/Exception.h"
#include "Foundation/PropertyList.h"
#include "Foundation/RunLoop.h"
#include "Interapp/Bus.h"
#include "Interapp/Callers.h"
#include "Interapp/Client.h"
#include "Interapp/DistributedNotificationCenter.h"
#include "Interapp/ExportedObject.h"
#include "Interapp/FileManager.h"
#include "Interapp/Values.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <future>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

using Foundation::Array;
using Foundation::Data;
using Foundation::Date;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Arrays of arrays of integers, typed ("aa...ax"), so that deep values need
// few variants: the bus refuses a message of more than 64 containers.
template <int Levels>
struct Nested {
    using Type = QList<typename Nested<Levels - 1>::Type>;
    // Builds one array in one array down to a single integer: Nested<2>::make() is {{1}}. Holding
    // just one element per level keeps the value deep but small, so the nesting bound is met long
    // before the element bound.
    static Type make() { return {Nested<Levels - 1>::make()}; }
    // Qt marshals an array by its element's type: each level registered.
    static void registerTypes()
    {
        // Inner levels register first, because marshalling a level needs the marshaller of its
        // element type. The recursion ends at Nested<0>, a qlonglong, which Qt knows without
        // registration.
        Nested<Levels - 1>::registerTypes();
        qDBusRegisterMetaType<Type>();
    }
};
// Ends the recursion of the template above; without it Nested<Levels - 1> would be instantiated
// without end.
template <>
struct Nested<0> {
    using Type = qlonglong;
    static Type make() { return 1; }
    static void registerTypes() {}
};

// The service and the interface share one text but are separate roles: the first is the bus name
// requested in SetUp, the second prefixes the error names that the tests expect.
char const* const echoService = "com.vorn.test.Echo";
char const* const echoPath = "/com/vorn/test/Echo";
char const* const echoInterface = "com.vorn.test.Echo";

using TestSupport::serving;
using TestSupport::serveUntil;

// Text of a value for failure messages. The value is wrapped in a one-element array, so every
// message shows an array around it, and a value with no XML form prints as "?".
std::string xml(Value const& value)
{
    using Foundation::PropertyList;
    std::optional<Data> const text = PropertyList::toData(Array{value}, PropertyList::Format::XML);
    return text ? std::string(text->begin(), text->end()) : std::string("?");
}

Date date(long long milliseconds)
{
    return Date(std::chrono::milliseconds(978307200000LL + milliseconds));
}

// What a value is after a trip: nulls left out of dictionaries.
Value withoutNulls(Value const& value)
{
    // Array elements are cleaned inside but never removed, so a null that stands directly in an
    // array stays. That matches the bus form, where such a null is refused and not skipped.
    if (value.is<Array>()) {
        Array out;
        for (Value const& element : value.as<Array>())
            out.push_back(withoutNulls(element));
        return out;
    }
    // The null check is made on each entry before recursing. A dictionary whose entries are all
    // null therefore becomes an empty dictionary, not a missing one.
    if (value.is<Dictionary>()) {
        Dictionary out;
        for (auto const& [key, element] : value.as<Dictionary>())
            if (!element.isNull())
                out[key] = withoutNulls(element);
        return out;
    }
    return value;
}

// Records as a listing answers them: dictionaries holding every kind, a
// null left out, dictionaries and arrays within.
Array busTestRecords()
{
    // Answers four records: three with ids 0, 1 and 2, where "flag" is true only for id 1, and an
    // empty one. The "list" entry holds an empty array and an empty dictionary, whose types must
    // survive without any element to show them.
    Array records;
    for (std::int64_t i = 0; i < 3; ++i)
        records.push_back(Dictionary{
            {"id", i},
            {"name", "caf\xc3\xa9 " + std::to_string(i)},
            {"gone", Value()},
            {"inner", Dictionary{{"flag", i == 1}, {"rate", 29.97}, {"list", Array{"a", Array{}, Dictionary{}}}}},
        });
    // An empty dictionary among full ones checks that an entry of "aa{sv}" without keys keeps its
    // place in the array.
    records.push_back(Dictionary{});
    return records;
}

// A service on one connection with an echo and a failing method; a client
// on another.
class BusTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both connections live in this process, but being separate they make each call go through
        // the bus daemon, so values are really marshalled and read back.
        server_ = Interapp::Bus::connect(bus_.address());
        client_ = Interapp::Bus::connect(bus_.address());
        ASSERT_TRUE(server_->isConnected()) << server_->lastError();
        ASSERT_TRUE(client_->isConnected()) << client_->lastError();
        // Each entry gives the name, the argument signature, the result signature and the handler.
        // Depth answers a number in place of the value, so a test can check a decoded value whose
        // own encoding would be too deep to send back.
        std::vector<Interapp::Method> methods = {
            {"Echo", "v", "v", [](Array const& arguments) { return arguments[0]; }},
            {"Count", "sav", "x",
             [](Array const& arguments) {
                 return Value(static_cast<std::int64_t>(arguments[1].as<Array>().size()));
             }},
            {"Depth", "v", "x", [](Array const& arguments) { return Value(Interapp::Values::depth(arguments[0])); }},
            {"Records", "", "aa{sv}", [](Array const&) { return Value(busTestRecords()); }},
            {"Fail", "ss", "",
             [](Array const& arguments) -> Value {
                 // The kind picks what is raised: "standard" gives a std::runtime_error, any other
                 // text becomes the name of a Foundation::Exception. The second argument is the
                 // reason in both cases.
                 std::string const& kind = arguments[0].as<std::string>();
                 if (kind == "standard")
                     throw std::runtime_error(arguments[1].as<std::string>());
                 throw Foundation::Exception(kind, arguments[1].as<std::string>());
             }},
        };
        // The object is registered before the name is requested, so a caller that sees the name
        // owned also finds the object there.
        object_.emplace(*server_, echoPath, echoInterface, std::move(methods));
        ASSERT_TRUE(object_->isRegistered());
        ASSERT_TRUE(Interapp::Service(*server_).request(echoService));
    }

    // The object that answers is served by the same thread, so this relies on Client::call
    // handling events while it waits. Encoding errors raise here before anything is sent, and
    // error replies raise as well.
    Value echo(Value const& value)
    {
        return Interapp::Client(*client_).call(echoService, echoPath, echoInterface, "Echo", {value});
    }

    // Sends a message built by hand, as a peer that does not use this
    // layer would, and answers the reply.
    QDBusMessage sendRaw(QList<QVariant> const& arguments, char const* method = "Echo")
    {
        // Skips Interapp's encoder, so values it would refuse to send can still reach the decoder
        // on the service's side.
        QDBusMessage call = QDBusMessage::createMethodCall(echoService, echoPath, echoInterface, method);
        call.setArguments(arguments);
        // BlockWithGui runs an event loop during the wait. A plain blocking call would stop this
        // thread from serving the object, and every call would run into the 10 second limit.
        return client_->connection().call(call, QDBus::BlockWithGui, 10000);
    }

    // Members are destroyed in reverse order: the exported object first, then the connections, and
    // the bus last. Keep this order, since each one uses those declared before it.
    TestSupport::TestBus bus_;
    std::optional<Interapp::Bus> server_, client_;
    std::optional<Interapp::ExportedObject> object_;
};

// Sends each kind with its edge values through Echo, so every value is encoded and decoded twice,
// once in each direction.
TEST_F(BusTest, EveryValueKindRoundTripsBetweenConnections)
{
    // 0.1 has no exact binary form, so it compares equal only if the double travels unchanged. The
    // negative date is 31 years of 365 days before 2001, which is 1970-01-09. The empty string,
    // data, array and dictionary have to keep their kind with no content to tell it.
    Value const cases[] = {
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        0.1,
        -1.0e300,
        std::string(),
        "caf\xc3\xa9 \"quoted\" \\ 'single'\n",
        Data{},
        Data{0x00, 0x01, 0xff},
        date(0),
        date(-86400000LL * 365 * 31),
        date(600123456789LL),
        date(8000000000000LL), // near the clock's end, 2254
        Array{},
        Array{1, "two", Array{3.0, Data{4}}},
        Dictionary{},
        Dictionary{{"a", 1}, {"gone", Value()}, {"inner", Dictionary{{"b", Array{Dictionary{{"c", false}}}}}}},
    };
    // The expected side drops nulls first: the last case goes out with "gone" and must come back
    // without it. The second echo belongs to the failure message and runs only when the comparison
    // fails.
    for (Value const& value : cases)
        EXPECT_TRUE(echo(value) == withoutNulls(value)) << xml(withoutNulls(value)) << " came back as " << xml(echo(value));

    // Null has no form except as a dictionary's value, which is left out.
    EXPECT_THROW(echo(Value()), Foundation::Exception);
    // A null in an array cannot be left out without moving the elements after it, so the whole
    // value is refused.
    EXPECT_THROW(echo(Array{1, Value()}), Foundation::Exception);
    // The length 10 is needed: built from the literal alone, the string would end at the NUL and
    // "nul" would be sent without complaint.
    EXPECT_THROW(echo(std::string("nul\0inside", 10)), Foundation::Exception);
    // Nor does decoding take one, so that whatever decodes can be sent on.
    EXPECT_THROW(Interapp::Values::decode(QVariant(QStringLiteral("nul") + QChar(0))), Foundation::Exception);
}

// Checks the wire forms against a client that shares no code with this layer. Two connections of
// our own could agree on a wrong form and still round trip.
TEST_F(BusTest, GdbusReadsAndWritesTheSameForms)
{
    // The arguments are in GVariant text form, where angle brackets make a variant and a leading
    // type name or @ fixes the type. Without its annotation, the empty array in <@ay []> would
    // give gdbus no element type. Narrower integers widen, so byte 0xff is expected as 255.
    struct Case {
        char const* argument;
        Value expected;
    } const cases[] = {
        {"<true>", true},
        {"<int64 -5>", -5},
        {"<int32 7>", 7},
        {"<byte 0xff>", 255},
        {"<uint64 9223372036854775807>", std::numeric_limits<std::int64_t>::max()},
        {"<2.5>", 2.5},
        {"<'text'>", "text"},
        {"<[byte 0x01, 0xff]>", Data{0x01, 0xff}},
        {"<@ay []>", Data{}},
        {"<['a', 'b']>", Array{"a", "b"}},
        {"<[<int64 1>, <'x'>, <[<true>]>]>", Array{1, "x", Array{true}}},
        {"<{'a': <int64 1>, 'b': <{'c': <'d'>}>}>", Dictionary{{"a", 1}, {"b", Dictionary{{"c", "d"}}}}},
        {"<{'plain': 'strings'}>", Dictionary{{"plain", "strings"}}},
        {"<('date', 86400.5)>", date(86400500)},
    };
    for (Case const& c : cases) {
        // gdbus is another process calling an object that this thread serves, so the wait for it
        // has to keep handling events here.
        Value const answer = serving(
            [&] { return TestSupport::gdbusCall(echoService, echoPath, echoInterface, "Echo", {c.argument}); });
        // gdbus prints a date as the structure it is.
        Value const expected = c.expected.is<Date>() ? Value(Array{"date", 86400.5}) : c.expected;
        EXPECT_EQ(answer, expected) << c.argument;
    }
    // Count is declared "sav", so gdbus is given two arguments, the second an array of three
    // variants. The answer 3 shows that the empty dictionary is counted as an element of its own.
    EXPECT_EQ(serving([] {
                  return TestSupport::gdbusCall(echoService, echoPath, echoInterface, "Count",
                                                {"'x'", "[<1>, <'a'>, <@a{sv} {}>]"});
              }),
              Value(3));
}

TEST_F(BusTest, RecordsReachAClientAndGdbusAsTheyWereAnswered)
{
    // The handler answers records that still hold the null "gone" entries, so the expected value
    // is the cleaned copy.
    Value const expected = withoutNulls(busTestRecords());
    EXPECT_EQ(Interapp::Client(*client_).call(echoService, echoPath, echoInterface, "Records"), expected);
    EXPECT_EQ(serving([] { return TestSupport::gdbusCall(echoService, echoPath, echoInterface, "Records", {}); }),
              expected);
    // Kinds with no plain text form in gdbus's output, through the client.
    Value const kinds = Array{Dictionary{{"when", date(86400500)}, {"bytes", Data{0x00, 0xff}}}};
    // The dictionary sits in an array, so the date and the octets are read two containers down and
    // not just at the top of the argument.
    EXPECT_EQ(echo(kinds), kinds);
    // A key with NUL is refused before anything is sent, as a value with one is.
    EXPECT_THROW(echo(Dictionary{{std::string("k\0ey", 4), 1}}), Foundation::Exception);
    // The null lies in an array in a dictionary in an array. A check of the outer levels alone
    // would miss it, so this shows that the whole value is examined before sending.
    EXPECT_THROW(echo(Array{Dictionary{{"a", Array{Value()}}}}), Foundation::Exception);
    EXPECT_EQ(echo("still here"), Value("still here"));
}

// The name starts with the server, is refused to the client, and passes to it only after the
// server's release.
TEST_F(BusTest, ASecondOwnerIsRefused)
{
    Interapp::Service second(*client_);
    // SetUp gave the name to the server's connection, so a request over the client's must fail and
    // leave the owner as it is.
    EXPECT_FALSE(second.request(echoService));
    EXPECT_TRUE(Interapp::Service(*server_).request(echoService)) << "the owner asking again owns it";
    // Releasing a name that this connection does not own answers false and takes nothing from the
    // owner.
    EXPECT_FALSE(second.release(echoService));

    // owned starts as true, the opposite of the expected result, so the later check passes only if
    // the watcher delivered false.
    bool changed = false, owned = true;
    Interapp::Client::NameWatch const watch = Interapp::Client(*client_).watchName(echoService, [&](bool now) {
        changed = true;
        owned = now;
    });
    EXPECT_TRUE(Interapp::Service(*server_).release(echoService));
    // The change of owner arrives as a signal through the event loop, after release has returned,
    // so it has to be waited for.
    EXPECT_TRUE(serveUntil([&] { return changed; }));
    EXPECT_FALSE(owned);
    // This also shows that the earlier refusal left no lasting mark: the same Service object gets
    // the name once it is free.
    EXPECT_TRUE(second.request(echoService));
    EXPECT_TRUE(Interapp::Client(*server_).hasOwner(echoService));
}

TEST_F(BusTest, TheFileManagerIsAskedToShowItemsByTheirURLs)
{
    namespace FileManager = Interapp::FileManager;
    // No file manager: no answer, and the caller falls back.
    EXPECT_FALSE(FileManager::showItems(*client_, {"/media/a b.mov"}));

    // Both variables are captured by reference, so the test can read what arrived and change the
    // manager's behaviour later without exporting it again.
    std::vector<Array> shown;
    bool refuse = false;
    // kService serves as the interface name here and as the bus name in the request below. The
    // object is on the server's connection, while showItems is called over the client's.
    Interapp::ExportedObject manager(*server_, FileManager::kPath, FileManager::kService,
                                     {{"ShowItems", "ass", "", [&](Array const& arguments) -> Value {
                                           // The refusal is raised before the arguments are
                                           // recorded, so a refused call does not add to shown.
                                           if (refuse)
                                               throw Foundation::Exception("Refused", "no window");
                                           shown.push_back(arguments);
                                           return Value();
                                       }}});
    ASSERT_TRUE(manager.isRegistered());
    ASSERT_TRUE(Interapp::Service(*server_).request(FileManager::kService));
    // Of the three paths the relative one is dropped and the others become file URLs in their
    // order: the space is written %20, and the percent sign %25 so that it is not read as the
    // start of an escape.
    EXPECT_TRUE(FileManager::showItems(*client_, {"/media/a b.mov", "relative.mov", "/media/%.mov"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (Array{Value(Array{Value("file:///media/a%20b.mov"), Value("file:///media/%25.mov")}),
                               Value("")}));
    // Nothing absolute to show, or a manager that answers an error: no.
    EXPECT_FALSE(FileManager::showItems(*client_, {"relative.mov"}));
    refuse = true;
    EXPECT_FALSE(FileManager::showItems(*client_, {"/media/a b.mov"}));
    // Still one entry: had the call with only a relative path been sent, the manager would have
    // recorded it, because refuse was still false then.
    EXPECT_EQ(shown.size(), 1u);
}

// The exception's name becomes the last part of the D-Bus error name, and its reason travels as
// the error's message.
TEST_F(BusTest, ExceptionsBecomeErrorsOfTheInterface)
{
    // D-Bus allows only letters, digits and underscores in a name's element, and no leading digit.
    // So "Not a-name!" loses its space, hyphen and exclamation mark and ends as Notaname, and "42"
    // becomes _42.
    struct Case {
        char const* kind;
        char const* error;
    } const cases[] = {
        {"Exception", "com.vorn.test.Echo.Error.Exception"},
        {"LumoClipException", "com.vorn.test.Echo.Error.LumoClipException"},
        {"Not a-name!", "com.vorn.test.Echo.Error.Notaname"},
        {"42", "com.vorn.test.Echo.Error._42"},
        {"", "com.vorn.test.Echo.Error.Exception"},
        {"standard", "com.vorn.test.Echo.Error.Exception"},
    };
    for (Case const& c : cases) {
        try {
            serving([&] {
                return TestSupport::gdbusCall(echoService, echoPath, echoInterface, "Fail",
                                              {std::string("'") + c.kind + "'", "'the <b>reason</b>: 50%'"});
            });
            // Reached only when the call returned normally. Without it a Fail that answered would
            // pass the test unnoticed, since the checks stand in the catch block.
            ADD_FAILURE() << c.kind << " answered";
        } catch (Foundation::Exception const& error) {
            EXPECT_EQ(error.name(), c.error) << c.kind;
            // Markup and a percent sign in the reason must arrive as they were, neither escaped
            // nor taken as a format.
            EXPECT_EQ(error.reason(), "the <b>reason</b>: 50%") << c.kind;
        }
    }
    // Between two connections of ours the error comes back the same.
    try {
        Interapp::Client(*client_).call(echoService, echoPath, echoInterface, "Fail", {"Exception", "why"},
                                        std::chrono::seconds(10), "ss");
        ADD_FAILURE() << "Fail answered";
    } catch (Foundation::Exception const& error) {
        EXPECT_EQ(error.name(), "com.vorn.test.Echo.Error.Exception");
        EXPECT_EQ(error.reason(), "why");
    }

    // The mapping answers a complete error name, or an empty string to keep the usual name built
    // from the interface. The two cases below take one path each.
    object_->setErrorMapping([](Foundation::Exception const& caught) {
        return caught.name() == "ScriptingError" ? std::string("com.vorn.test.ScriptError") : std::string();
    });
    for (Case const& c : {Case{"ScriptingError", "com.vorn.test.ScriptError"},
                          Case{"Other", "com.vorn.test.Echo.Error.Other"}}) {
        std::string const kind = c.kind, error = c.error;
        try {
            serving([&] {
                return TestSupport::gdbusCall(echoService, echoPath, echoInterface, "Fail",
                                              {std::string("'") + kind + "'", "'mapped'"});
            });
            ADD_FAILURE() << kind << " answered";
        } catch (Foundation::Exception const& caught) {
            EXPECT_EQ(caught.name(), error);
            EXPECT_EQ(caught.reason(), "mapped");
        }
    }
}

// A method that answers later: the caller waits for its answer while the
// object serves other calls; a reply dropped unanswered, a handler that
// raises, or a second answer each give the caller one clear outcome.
TEST_F(BusTest, ADeferredMethodAnswersWhenItsWorkIsDone)
{
    // Keeps copies of replies beyond their handler's return, which is what leaves the caller
    // waiting.
    std::vector<Interapp::Reply> held;
    Interapp::Interface later;
    later.name = "com.vorn.test.Later";
    // The empty braces fill the place of the immediate handler. The last function takes the Reply
    // and returns nothing, so the answer comes from the Reply and not from a return value.
    later.methods.push_back({"Later", "s", "s", {}, [&held](Array const& arguments, Interapp::Reply reply) {
                                 std::string const& how = arguments[0].as<std::string>();
                                 if (how == "raise")
                                     throw Foundation::Exception("Refused", "not now");
                                 if (how == "twice") {
                                     // Only the first answer reaches the caller. The second must
                                     // be ignored, since a method call gets one reply.
                                     reply.answer("first");
                                     reply.answer("second");
                                 }
                                 // Storing a copy keeps the request open. For "drop" no copy is
                                 // stored, so the last one goes when the handler returns and the
                                 // caller receives the dropped-request error.
                                 if (how == "hold")
                                     held.push_back(reply);
                                 // "drop": the last copy goes unanswered.
                             }});
    // The object was registered in SetUp, so this also checks that an interface added afterwards
    // is served.
    object_->addInterface(std::move(later));
    auto const call = [](std::string const& how) {
        return TestSupport::gdbusCall(echoService, echoPath, "com.vorn.test.Later", "Later", {"'" + how + "'"});
    };
    // Folds an answer or an error into one string, so that each way of ending can be compared in a
    // single line.
    auto const outcome = [&](std::string const& how) -> std::string {
        try {
            return serving([&] { return call(how); }).as<std::string>();
        } catch (Foundation::Exception const& error) {
            return error.name() + ": " + error.reason();
        }
    };
    EXPECT_EQ(outcome("twice"), "first");
    EXPECT_EQ(outcome("raise"), "com.vorn.test.Later.Error.Refused: not now");
    EXPECT_EQ(outcome("drop"), "com.vorn.test.Later.Error.Exception: The request was dropped before it was answered");

    // Held: other calls are served meanwhile, and the answer comes when given.
    auto waiting = std::async(std::launch::async, [&] { return call("hold"); });
    // A filled held means that the call has reached the handler; only then can the test claim that
    // other calls are served while this one is open.
    ASSERT_TRUE(serveUntil([&] { return !held.empty(); }));
    EXPECT_EQ(echo("meanwhile"), Value("meanwhile"));
    EXPECT_FALSE(held.front().answered());
    held.front().answer("done");
    EXPECT_TRUE(held.front().answered());
    // Polls the future with a zero wait so that the main loop keeps running between looks. Calling
    // get() at once would block the thread that has to send the answer, and neither side would
    // finish.
    ASSERT_TRUE(serveUntil([&] { return waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(waiting.get(), Value("done"));
}

// A call from the main thread serves its events while it waits (this
// process's own object answers it there) and ends at its timeout when no
// answer comes; an answer given after that goes nowhere.
TEST_F(BusTest, AMainThreadCallServesItsEventsAndEndsAtItsTimeout)
{
    // Hold never answers by itself. Whether and when an answer comes is decided by the timer
    // below, which can only fire if the waiting call handles events.
    std::vector<Interapp::Reply> held;
    Interapp::Interface later;
    later.name = "com.vorn.test.Held";
    later.methods.push_back({"Hold", "s", "s", {}, [&held](Array const&, Interapp::Reply reply) {
                                 held.push_back(reply);
                             }});
    object_->addInterface(std::move(later));
    Interapp::Client const client(*client_);
    struct Case {
        char const* what;
        bool answered; // while the call waits
        char const* outcome;
    };
    for (Case const c : {Case{"answered", true, "done"},
                         Case{"held", false, "org.freedesktop.DBus.Error.NoReply"}}) {
        SCOPED_TRACE(c.what);
        // Drops the previous round's reply, so that held.front() and the size check below refer to
        // this round's call.
        held.clear();
        int ticks = 0;
        QTimer tick;
        tick.setInterval(10);
        // Runs from inside the blocking call. The answered() check keeps it to one answer, as the
        // timer fires again every 10 ms until the call returns.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            if (c.answered && !held.empty() && !held.front().answered())
                held.front().answer("done");
        });
        tick.start();
        auto const started = std::chrono::steady_clock::now();
        std::string outcome;
        try {
            // The 400 ms limit is long against the 10 ms tick, so the answered case ends well
            // before it, while the held case has to use it up.
            outcome = client.call(echoService, echoPath, "com.vorn.test.Held", "Hold", {Value("x")},
                                  std::chrono::milliseconds(400), "s")
                          .as<std::string>();
        } catch (Foundation::Exception const& error) {
            outcome = error.name();
        }
        auto const waited = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(outcome, c.outcome);
        ASSERT_EQ(held.size(), 1u) << "the object was served during the wait";
        EXPECT_GT(ticks, 0) << "timers fired during the wait";
        // The limit is 400 ms: the lower bound of 200 ms leaves room for early timers, and the
        // upper one of 10 seconds for a slow machine, yet both tell a timeout from an immediate
        // failure and from an endless wait.
        if (!c.answered) {
            // Timers may fire a little early: not at once, though.
            EXPECT_GE(waited, std::chrono::milliseconds(200));
            EXPECT_LT(waited, std::chrono::seconds(10)) << "the wait ends at its timeout";
            // Answered too late: dropped, and the connection goes on.
            held.front().answer("late");
            // A successful echo over the same connection shows that the late answer neither broke
            // it nor was taken for the reply to this next call.
            EXPECT_EQ(echo("after"), Value("after"));
        }
    }
}

TEST_F(BusTest, CallsOutsideTheInterfaceAreRefused)
{
    // The uint64 is one above the signed maximum that the gdbus test accepts. The date 8589930512
    // plus 978307200, the origin's Unix time, is 9568237712 seconds, more than the 9223372036 that
    // a 64-bit count of nanoseconds holds. A structure passes only as a pair beginning with
    // "date", so ('other', 1.0) and (1, 2, 3) fail.
    struct Case {
        char const* method;
        std::vector<std::string> arguments;
        char const* error;
    } const cases[] = {
        {"Missing", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"Echo", {"<objectpath '/a'>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Echo", {"<signature 'sv'>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Echo", {"<uint64 9223372036854775808>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Echo", {"<('other', 1.0)>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Echo", {"<(1, 2, 3)>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Echo", {"<{1: <'integer key'>}>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Echo", {"<{objectpath '/k': <'path key'>}>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Echo", {"<('date', 1e300)>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        // Past what the clock holds from its epoch, though within 9e9 s of
        // the bus's origin.
        {"Echo", {"<('date', 8589930512.0)>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Echo", {"<('date', -1.0e10)>"}, "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (Case const& c : cases) {
        try {
            serving([&] { return TestSupport::gdbusCall(echoService, echoPath, echoInterface, c.method, c.arguments); });
            ADD_FAILURE() << c.method << " answered";
        } catch (Foundation::Exception const& error) {
            // These are the bus's standard error names and not ones under the interface's own
            // prefix, so any client can recognise a malformed call.
            EXPECT_EQ(error.name(), c.error) << c.method << " " << (c.arguments.empty() ? "" : c.arguments[0]);
        }
    }
    // Despite its name this holds gdbus's readable listing, since the command does not ask for
    // XML. It also hides the xml function within this test.
    std::string const xml = serving([] {
        return TestSupport::runProgram({"gdbus", "introspect", "--session", "--dest", echoService, "--object-path",
                                        echoPath});
    }).output;
    // The two spaces after "in" are gdbus's own alignment with "out", so the text has to match
    // exactly.
    EXPECT_NE(xml.find("Echo(in  v arg0,"), std::string::npos) << xml;
    EXPECT_NE(xml.find("out v result"), std::string::npos) << xml;
}

TEST_F(BusTest, HostileValuesGetErrorsAndTheServiceRunsOn)
{
    // Qt can marshal this map only once its type is registered. It is sent as a{xv}, a valid D-Bus
    // dictionary whose keys are not strings.
    qDBusRegisterMetaType<QMap<qlonglong, QDBusVariant>>();
    // The outermost wrapper is Echo's "v" argument itself and does not count as nesting. So 34
    // wraps make variants 33 deep, one too many, and 33 wraps make 32, which is the bound.
    auto nestedVariants = [](int depth) {
        QVariant value = QVariant(QStringLiteral("core"));
        for (int i = 0; i < depth; ++i)
            value = QVariant::fromValue(QDBusVariant(value));
        return value;
    };
    Nested<18>::registerTypes();
    // 15 arrays of variants around typed arrays 17 or 18 deep.
    auto nestedArrays = [](QVariant value) {
        // Each round adds one array whose element is a variant, so 15 rounds add 15 levels: with
        // 18 typed arrays inside the depth is 33, with 17 it is 32. The message itself stays under
        // the bus's 64 containers, at 1 + 15 * 2 + 18 = 49, so the refusal comes from the decoder
        // and not from the bus.
        for (int i = 0; i < 15; ++i)
            value = QVariantList{value};
        return QVariant::fromValue(QDBusVariant(value));
    };
    // 100,000 elements are above the bound of 65536. The list is used again below, cut to exactly
    // the bound.
    QVariantList wide;
    for (int i = 0; i < 100000; ++i)
        wide.append(qlonglong(i));
    // A string list is sent as "as" and not as an array of variants, so it checks that the element
    // bound also covers arrays of a plain type.
    QStringList wideStrings;
    for (int i = 0; i < 100000; ++i)
        wideStrings.append(QStringLiteral("s"));
    QMap<qlonglong, QDBusVariant> integerKeys;
    integerKeys.insert(1, QDBusVariant(QStringLiteral("one")));

    struct Case {
        char const* what;
        QVariant argument;
    } const refused[] = {
        {"variants 33 deep", nestedVariants(34)},
        {"arrays 33 deep", nestedArrays(QVariant::fromValue(Nested<18>::make()))},
        {"integer keys", QVariant::fromValue(QDBusVariant(QVariant::fromValue(integerKeys)))},
        {"100,000 elements", QVariant::fromValue(QDBusVariant(wide))},
        {"100,000 strings", QVariant::fromValue(QDBusVariant(wideStrings))},
        {"an object path", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath("/a"))))},
        {"no variant", QVariant(QStringLiteral("a string"))},
    };
    for (Case const& c : refused) {
        QDBusMessage const reply = sendRaw({c.argument});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.what;
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << c.what;
        // Runs after each refused value, so a failure names the value that harmed the service or
        // its connection.
        EXPECT_EQ(echo("still here"), Value("still here")) << c.what;
    }
    // At the bound itself the values decode.
    EXPECT_EQ(sendRaw({nestedVariants(33)}).type(), QDBusMessage::ReplyMessage);
    // Asks for Depth because the value can be received but not echoed: the answer would need more
    // containers than a message may hold.
    QDBusMessage const deepest = sendRaw({nestedArrays(QVariant::fromValue(Nested<17>::make()))}, "Depth");
    ASSERT_EQ(deepest.type(), QDBusMessage::ReplyMessage) << deepest.errorMessage().toStdString();
    // 15 arrays of variants and 17 typed ones make 32, equal to maximumDepth, so the bound itself
    // is still accepted.
    EXPECT_EQ(deepest.arguments().value(0).toLongLong(), 32);
    // An answer deeper than a message carries is refused before it is sent,
    // and the service keeps its connection.
    Value deep = 1;
    // Wraps the integer in 32 arrays. Encoded, each level costs an array and a variant, which is
    // 64 containers before the outer variant is counted, so encode raises on the client's side and
    // nothing is sent.
    for (int i = 0; i < 32; ++i)
        deep = Array{deep};
    // Here the request is decoded, but the answer is written with a variant at every level, unlike
    // the typed arrays that came in. The service must reply with an error, because sending that
    // answer would cost it the connection.
    QDBusMessage const tooDeep = sendRaw({nestedArrays(QVariant::fromValue(Nested<17>::make()))}, "Echo");
    EXPECT_EQ(tooDeep.type(), QDBusMessage::ErrorMessage);
    EXPECT_THROW(echo(deep), Foundation::Exception);
    EXPECT_EQ(echo("still here"), Value("still here"));
    // Exactly 65536 elements pass in both directions, so the element bound is inclusive too.
    QDBusMessage const full = sendRaw({QVariant::fromValue(QDBusVariant(wide.mid(0, 65536)))}, "Echo");
    EXPECT_EQ(full.type(), QDBusMessage::ReplyMessage) << full.errorMessage().toStdString();
}

TEST(CallerCheck, OnlyTheProcesssOwnUserIsAdmitted)
{
    // The rule is equality of the two user ids and nothing else: root is refused by another user's
    // process, and a caller whose id is unknown is refused even when the process runs as root.
    struct Case {
        std::optional<std::uint32_t> caller;
        std::uint32_t own;
        bool admitted;
    } const cases[] = {
        {1000, 1000, true}, {0, 0, true}, {65534, 1000, false}, {0, 1000, false},
        {1000, 0, false},   {std::nullopt, 1000, false}, {std::nullopt, 0, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Interapp::admitsCaller(c.caller, c.own), c.admitted)
            << (c.caller ? std::to_string(*c.caller) : "none") << " calling " << c.own;
}

TEST(CallerCheck, PeerNamesLoseTheirControlCharacters)
{
    // Each control character becomes one underscore, including U+009B and U+0085, which take two
    // octets in UTF-8. A sequence cut short, as in "cut\xc2", stays as it is. The literal after
    // \x9b is split because the following 2 would otherwise be read as part of the hexadecimal
    // escape.
    struct Case {
        std::string given;
        std::string made;
    } const cases[] = {
        {"plain name", "plain name"},
        {"a\nb\x1b[2J", "a_b_[2J"},
        {std::string("nul\0x", 5), "nul_x"},
        {"tab\there\r", "tab_here_"},
        {"del\x7f", "del_"},
        // U+009B, a terminal's one-byte control sequence introducer, and
        // U+0085; U+00A0 and other letters stay.
        {"c1\xc2\x9b" "2J\xc2\x85", "c1_2J_"},
        {"caf\xc3\xa9 \xc2\xa0\xe2\x80\x94", "caf\xc3\xa9 \xc2\xa0\xe2\x80\x94"},
        {"cut\xc2", "cut\xc2"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Interapp::withoutControlCharacters(c.given), c.made) << c.given;
        // Ties the two functions together: a name is reported as having control characters exactly
        // when cleaning would change it.
        EXPECT_EQ(Interapp::hasControlCharacters(c.given), c.given != c.made) << c.given;
    }
}

// A bus that admits every user, an object and a subtree served on it, and
// calls from another user (nobody, through setpriv) and from this one. Only
// root can start a program as another user: elsewhere the table above is
// the check.
TEST(CallerCheck, AnotherUserOfTheBusReachesNoObject)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can call as another user here; the decision is checked as a table";
    // The bus has to let the other user in, otherwise the daemon would refuse the connection and
    // the layer's own check would never be exercised.
    TestSupport::TestBus bus(TestSupport::TestBus::Admits::AnyUser);
    Interapp::Bus server = Interapp::Bus::connect(bus.address());
    ASSERT_TRUE(server.isConnected()) << server.lastError();
    // Raised by the method, the property getter and the subtree's resolver, so that a refusal
    // which comes only after one of them has run is still noticed.
    int calls = 0;
    Interapp::ExportedObject object(server, echoPath, echoInterface,
                                    {{"Echo", "s", "s", [&calls](Array const& arguments) {
                                          ++calls;
                                          return arguments[0];
                                      }}});
    object.addInterface({"com.vorn.test.Props",
                         {},
                         {{"secret", "s", [&calls] {
                               ++calls;
                               return Value("the user's");
                           },
                           {}}}});
    // Answers the same node whatever the path, with one child named "child". Its resolver counts,
    // so even looking up a path for another user would show.
    Interapp::ExportedSubtree subtree(server, "/com/vorn/test/tree", [&calls](std::string const&) {
        ++calls;
        return Interapp::ExportedSubtree::Node{
            {{"com.vorn.test.Leaf", {{"Ping", "", "s", [](Array const&) { return Value("pong"); }}}}}, {"child"}};
    });
    ASSERT_TRUE(object.isRegistered() && subtree.isRegistered());
    ASSERT_TRUE(Interapp::Service(server).request(echoService));

    // Both users run the same dbus-send command; for nobody it is started through setpriv, which
    // also clears the extra groups. --print-reply makes dbus-send wait for the answer, so an error
    // reply shows in its status.
    auto send = [&](bool asNobody, std::vector<std::string> call) {
        std::vector<std::string> arguments;
        if (asNobody)
            arguments = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        for (std::string const& part : {std::string("dbus-send"), "--bus=" + bus.address(), std::string("--print-reply")})
            arguments.push_back(part);
        arguments.insert(arguments.end(), call.begin(), call.end());
        return serving([&] { return TestSupport::runProgram(arguments, {}, std::chrono::seconds(20)); });
    };
    // Asks the bus itself for its id first. If nobody cannot even connect, every call below would
    // fail for that reason and look like a proper refusal, so the test is skipped instead.
    TestSupport::ProgramResult const reach =
        send(true, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"});
    if (reach.status != 0)
        GTEST_SKIP() << "another user cannot reach the test's bus here: " << reach.errors;

    std::string const dest = std::string("--dest=") + echoService;
    // Entries 0, 1 and 4 are sent again further down as this user, so a new entry belongs at the
    // end. Element 2 of each is the member called, which the failure messages print.
    std::vector<std::vector<std::string>> const calls_ = {
        {dest, echoPath, std::string(echoInterface) + ".Echo", "string:hello"},
        {dest, echoPath, "org.freedesktop.DBus.Properties.Get", "string:com.vorn.test.Props", "string:secret"},
        {dest, echoPath, "org.freedesktop.DBus.Properties.GetAll", "string:com.vorn.test.Props"},
        {dest, echoPath, "org.freedesktop.DBus.Introspectable.Introspect"},
        {dest, "/com/vorn/test/tree/child", "com.vorn.test.Leaf.Ping"},
        {dest, "/com/vorn/test/tree", "org.freedesktop.DBus.Introspectable.Introspect"},
    };
    for (std::vector<std::string> const& call : calls_) {
        TestSupport::ProgramResult const refused = send(true, call);
        EXPECT_NE(refused.status, 0) << call[2] << ": " << refused.output;
        // A failing status alone could have other causes, so the error's name and message are
        // looked for as well.
        EXPECT_NE(refused.errors.find(std::string(Interapp::accessDeniedError) + ": " + Interapp::accessDeniedMessage),
                  std::string::npos)
            << call[2] << ": " << refused.errors;
        EXPECT_EQ(refused.output.find("hello"), std::string::npos) << call[2];
        EXPECT_EQ(refused.output.find("the user's"), std::string::npos) << call[2];
    }
    // Must stay ahead of the calls below: those come from this user and raise the counter.
    EXPECT_EQ(calls, 0) << "a handler or resolver ran for another user";

    // This user's calls, over a connection of their own, are served.
    TestSupport::ProgramResult const echoed = send(false, calls_[0]);
    EXPECT_EQ(echoed.status, 0) << echoed.errors;
    EXPECT_NE(echoed.output.find("\"hello\""), std::string::npos) << echoed.output;
    TestSupport::ProgramResult const read = send(false, calls_[1]);
    EXPECT_NE(read.output.find("the user's"), std::string::npos) << read.output << read.errors;
    TestSupport::ProgramResult const pinged = send(false, calls_[4]);
    EXPECT_NE(pinged.output.find("pong"), std::string::npos) << pinged.output << pinged.errors;
}

// Posts on a bus that admits every user: another user's (nobody's, through
// setpriv) reach no observer, this user's from another process do. Only
// root can start a program as another user.
TEST(CallerCheck, AnotherUsersNotificationsReachNoObserver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can post as another user here; the decision is checked as a table";
    TestSupport::TestBus bus(TestSupport::TestBus::Admits::AnyUser);
    Interapp::Bus const connection = Interapp::Bus::connect(bus.address());
    Interapp::DistributedNotificationCenter centre(connection);
    ASSERT_TRUE(centre.isListening());
    std::vector<std::string> heard;
    // The observer records names and objects of whatever it is given, so a notification let
    // through by mistake would appear in heard.
    auto const everything = centre.addObserver("", "", [&](auto const& n) { heard.push_back(n.name + " " + n.object); });
    auto const post = [&](bool asNobody, char const* name) {
        std::vector<std::string> arguments;
        if (asNobody)
            arguments = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // Runs the InterappPeer program, which exits with 0 only after its post has gone to the
        // bus. A non-zero status therefore means that nothing was tested.
        arguments.insert(arguments.end(), {INTERAPP_PEER, "post", name, "browser"});
        return serving([&] { return TestSupport::runProgram(arguments, {}, std::chrono::seconds(20)); });
    };
    // The peer returns once the bus has its post, and the bus passes posts
    // on in the order it had them: the user's, heard, comes after nobody's.
    TestSupport::ProgramResult const forged = post(true, "kLumoSourceWasRemovedNotification");
    if (forged.status != 0)
        GTEST_SKIP() << "another user cannot reach the test's bus here: " << forged.errors;
    // Posted after nobody's on purpose: once this one is heard, the earlier one has already been
    // passed on or dropped, so its absence can be checked without guessing at a delay.
    TestSupport::ProgramResult const own = post(false, "kLumoSourceWasAddedNotification");
    ASSERT_EQ(own.status, 0) << own.errors;
    ASSERT_TRUE(serveUntil([&] { return !heard.empty(); }));
    // Anything still queued to the main loop is delivered too.
    serveUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(heard, (std::vector<std::string>{"kLumoSourceWasAddedNotification browser"}));
}

TEST(DistributedNotificationCenterTest, ANotificationCrossesProcessesWithItsUserInformation)
{
    TestSupport::TestBus bus;
    Interapp::Bus const connection = Interapp::Bus::connect(bus.address());
    Interapp::DistributedNotificationCenter centre(connection);
    ASSERT_TRUE(centre.isListening());
    // heard belongs to the observer of one name, any to the observer of everything, so the counts
    // below show which of them received a post.
    std::vector<Interapp::DistributedNotification> heard, any;
    auto const named = centre.addObserver("LumoClipsChanged", "", [&](auto const& n) { heard.push_back(n); });
    auto const everything = centre.addObserver("", "", [&](auto const& n) { any.push_back(n); });
    // An observation given another registration ends the one it held.
    auto otherObject = centre.addObserver("", "", [&](auto const& n) { any.push_back(n); });
    // The observation replaced here would have matched the peer's post and added a second copy to
    // any. The new one wants an object that nobody posts, so it adds nothing.
    otherObject = centre.addObserver("", "someone-else", [&](auto const& n) { any.push_back(n); });

    TestSupport::ProgramResult const posted =
        serving([] { return TestSupport::runProgram({INTERAPP_PEER, "post", "LumoClipsChanged", "browser"}); });
    ASSERT_EQ(posted.status, 0) << posted.errors;
    ASSERT_TRUE(serveUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.front().name, "LumoClipsChanged");
    EXPECT_EQ(heard.front().object, "browser");
    // These entries repeat what InterappPeer.cpp posts and must be changed together with it. They
    // cover an integer, a real, quoted text, booleans in an array, and octets in a nested
    // dictionary.
    EXPECT_EQ(Value(heard.front().userInfo),
              Value(Dictionary{{"count", 3},
                               {"title", "Clip \"A\" / 1"},
                               {"ratio", 0.5},
                               {"flags", Array{true, false}},
                               {"nested", Dictionary{{"umid", Data{0x06, 0x0a, 0x2b}}}}}));

    // The poster's own centre hears its posts too; an ended observation
    // hears nothing more.
    centre.post("Local", "", Dictionary{{"n", 1}, {"skipped", Value()}});
    // One entry from the peer and one from this centre. The index 1 below counts on it: a replaced
    // observation that was still alive would put the peer's post there a second time.
    ASSERT_TRUE(serveUntil([&] { return any.size() == 2; }));
    EXPECT_EQ(any[1].name, "Local");
    EXPECT_EQ(Value(any[1].userInfo), Value(Dictionary{{"n", 1}}));
    // The observer of LumoClipsChanged must not hear "Local", although both were posted on the
    // same centre's bus.
    EXPECT_EQ(heard.size(), 1u);
}

} // namespace

namespace {

// The typed forms of arguments and properties carry only what their type
// holds: a value out of range or no object path is refused before sending.
TEST(InterappValues, TypedFormsRefuseWhatTheyCannotCarry)
{
    // The integer cases sit at the edges: -2147483648 is the lowest "i" and 2147483648 one past
    // its highest, 4294967295 the highest "u". The text "1" is not converted to a number. An
    // object path starts with a slash, has no empty element, ends in a slash only as the root, and
    // uses letters, digits and underscores. In "ao" one bad element refuses the whole array.
    struct Case {
        char const* signature;
        Value value;
        bool carried;
    } const cases[] = {
        {"i", std::int64_t{-2147483648LL}, true},
        {"i", std::int64_t{2147483648LL}, false},
        {"u", std::int64_t{4294967295LL}, true},
        {"u", std::int64_t{-1}, false},
        {"u", "1", false},
        {"o", "/", true},
        {"o", "/com/vorn/a_1/B2", true},
        {"o", "", false},
        {"o", "com/vorn", false},
        {"o", "/com//vorn", false},
        {"o", "/com/vorn/", false},
        {"o", "/com/vorn-x", false},
        {"ao", Array{"/a", "/b"}, true},
        {"ao", Array{}, true},
        {"ao", Array{"/a", "b"}, false},
        {"ao", Array{"/a", 1}, false},
    };
    for (Case const& c : cases) {
        bool carried = true;
        try {
            // The encoded result is thrown away, since only whether encode raises matters here; no
            // bus is needed for it.
            Interapp::Values::encode(c.value, c.signature);
        } catch (Foundation::Exception const&) {
            carried = false;
        }
        EXPECT_EQ(carried, c.carried) << c.signature << " " << xml(c.value);
    }
}

} // namespace
