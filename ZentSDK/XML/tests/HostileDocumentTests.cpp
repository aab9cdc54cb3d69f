// Documents from a medium that try to reach outside themselves or to exhaust
// the reader: each read ends with the document's code, nothing outside is
// opened or connected to, and the fuzz entry point takes them all.
#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/Streams.h"
#include "ZentSDK/TestSupport/TestDocument.h"
#include "ZentSDK/TestSupport/XMLReadingFuzz.h"
#include "ZentSDK/XML/ParserSupport/StdInputStream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

using namespace TestDocument;

namespace {

constexpr char Secret[] = "SECRET-TEXT-OF-THE-HOST";

// A folder holding a file an entity may name and a DTD beside the document,
// watched for any opening of its files.
class Surroundings {
public:
    Surroundings()
    {
        folder_ = ::testing::TempDir() + "zentsdk-hostile-XXXXXX";
        if (mkdtemp(folder_.data()) == nullptr)
            throw std::runtime_error("cannot make a folder");
        std::ofstream(folder_ + "/secret.txt") << Secret;
        std::ofstream(folder_ + "/beside.dtd") << "<!ENTITY e \"" << Secret << "\">";
        watch_ = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(watch_, folder_.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~Surroundings()
    {
        close(watch_);
        std::remove((folder_ + "/secret.txt").c_str());
        std::remove((folder_ + "/beside.dtd").c_str());
        rmdir(folder_.c_str());
    }

    std::string url(char const* name) const { return "file://" + folder_ + "/" + name; }

    // True when a file of the folder was opened or read since the last call.
    bool touched() const
    {
        char events[4096];
        bool any = false;
        while (read(watch_, events, sizeof events) > 0)
            any = true;
        return any;
    }

private:
    std::string folder_;
    int watch_ = -1;
};

// A port on 127.0.0.1 that listens and never answers: a reader that tried
// to fetch from it would leave a connection waiting.
class Listener {
public:
    Listener()
    {
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(socket_, 4) != 0 ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { stop(); }

    std::string url(char const* name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

    bool connected() const
    {
        pollfd waiting{socket_, POLLIN, 0};
        return poll(&waiting, 1, 0) > 0;
    }
    // Closing resets any connection waiting, so a reader stuck on it ends.
    void stop()
    {
        if (socket_ >= 0)
            close(socket_);
        socket_ = -1;
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

// The text of the SDKException that reading ends with; "" when it reads.
std::string readFailure(std::istream& in)
{
    try {
        TestParser::exec(in);
    } catch (ZENTCORE::SDKException const& exception) {
        EXPECT_EQ(exception.error(), Kind.code);
        std::string const what = exception.what();
        return what.substr(0, what.rfind(" @"));
    }
    return "";
}

std::string nestedEntities(int levels)
{
    return "<!DOCTYPE R [" + nestedEntityDeclarations(levels, "0123456789") + "]><R><T>&e" + std::to_string(levels) +
           ";</T></R>";
}

constexpr char Refused[] = "Error in DISCMETA.XML content (unknown error on parsing DISCMETA)";

} // namespace

TEST(HostileDocument, NothingOutsideTheDocumentIsReached)
{
    Surroundings const around;
    Listener listener;
    struct Case {
        char const* name;
        std::string document;
    } const cases[] = {
        {"external entity naming a file",
         "<!DOCTYPE R [<!ENTITY e SYSTEM \"" + around.url("secret.txt") + "\">]><R><T>&e;</T></R>"},
        {"DTD beside the document", "<!DOCTYPE R SYSTEM \"" + around.url("beside.dtd") + "\"><R><T>&e;</T></R>"},
        {"public DTD", "<!DOCTYPE R PUBLIC \"-//x//y\" \"" + around.url("beside.dtd") + "\"><R/>"},
        {"external parameter entity",
         "<!DOCTYPE R [<!ENTITY % p SYSTEM \"" + around.url("beside.dtd") + "\"> %p;]><R><T>&e;</T></R>"},
        {"entity on the network",
         "<!DOCTYPE R [<!ENTITY e SYSTEM \"" + listener.url("x") + "\">]><R><T>&e;</T></R>"},
        {"DTD on the network", "<!DOCTYPE R SYSTEM \"" + listener.url("x.dtd") + "\"><R/>"},
        {"nested entities over the limit", nestedEntities(2)},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NO-SUCH-ENCODING\"?><R/>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::future<std::string> reading = std::async(std::launch::async, [&] {
            std::istringstream in(c.document);
            return readFailure(in);
        });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            listener.stop();
            ADD_FAILURE() << "the reader waits on the network";
        }
        std::string const failure = reading.get();
        EXPECT_EQ(failure, Refused);
        EXPECT_EQ(failure.find(Secret), std::string::npos);
        EXPECT_FALSE(around.touched());
        EXPECT_FALSE(listener.connected());
    }
}

TEST(HostileDocument, InternalEntitiesPredefinedEntitiesAndCharacterReferencesAreRead)
{
    std::string references;
    for (int i = 0; i < 300; ++i)
        references += "&amp;&#x41;&#66;";
    std::istringstream in("<!DOCTYPE R [<!ENTITY e \"x\">]><R><T>&e;" + references + "</T></R>");
    auto const root = TestParser::exec(in);
    std::wstring expected = L"x";
    for (int i = 0; i < 300; ++i)
        expected += L"&AB";
    EXPECT_EQ(root->getT()->getValueAsString(), expected);

    std::istringstream nested(nestedEntities(1)); // eleven expansions
    EXPECT_EQ(TestParser::exec(nested)->getT()->getValueAsString().size(), 100u);
}

TEST(HostileDocument, ADocumentOverTheLimitIsRefused)
{
    // A whole document, then whitespace past the limit: stopping at the limit
    // alone would read it.
    GeneratedInput input("<R xmlns=\"urn:test\"/>", ' ', xercesc_x::MaximumDocumentSize + 1024 * 1024, "");
    std::istream in(&input);
    EXPECT_EQ(readFailure(in), Refused);
}

TEST(HostileDocument, TheFuzzEntryPointTakesDamagedAndHostileDocuments)
{
    std::string const good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:R xmlns:p=\"urn:test\" note=\"a&amp;b\">"
                             "<p:A a=\"1\"/><p:C><p:E/><p:E/></p:C><p:T>t\xC3\xA9xt\n</p:T></p:R>";
    std::vector<std::string> inputs;
    for (std::size_t size = 0; size <= good.size(); ++size)
        inputs.push_back(good.substr(0, size));
    for (std::size_t at = 0; at < good.size(); at += 3) {
        std::string damaged = good;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x80);
        inputs.push_back(damaged);
    }
    inputs.push_back(nestedEntities(3));
    inputs.push_back("<R><T>\n</T></R>");
    inputs.push_back("<R><T/></R>");
    for (std::string const& input : inputs)
        EXPECT_EQ(fuzzOne(reinterpret_cast<std::uint8_t const*>(input.data()), input.size()), 0) << input;
}
