#include "HostileDocuments.h"

#include "Streams.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/XML/ParserSupport/StdInputStream.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <vector>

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
        std::ofstream(folder_ + "/beside.xsd") << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>";
        watch_ = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(watch_, folder_.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~Surroundings()
    {
        close(watch_);
        std::remove((folder_ + "/secret.txt").c_str());
        std::remove((folder_ + "/beside.dtd").c_str());
        std::remove((folder_ + "/beside.xsd").c_str());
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

// The text of the SDKException that reading ends with, up to the place of
// the throw; "" when it reads.
std::string readFailure(std::function<void(std::istream&)> const& read, std::istream& in, std::int32_t code)
{
    try {
        read(in);
    } catch (ZENTCORE::SDKException const& exception) {
        EXPECT_EQ(exception.error(), code);
        std::string const what = exception.what();
        return what.substr(0, what.rfind(" @"));
    }
    return "";
}

} // namespace

std::string nestedElements(std::size_t depth)
{
    std::string elements;
    elements.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i)
        elements += "<x>";
    for (std::size_t i = 0; i < depth; ++i)
        elements += "</x>";
    return elements;
}

std::string nestedEntities(DocumentShape const& shape, int levels)
{
    return "<!DOCTYPE " + shape.root + " [" + nestedEntityDeclarations(levels, "0123456789") + "]>" +
           shape.body("", "&e" + std::to_string(levels) + ";");
}

void expectHostileDocumentsRefused(DocumentShape const& shape, ZENTCORE::GDXML::DocumentKind const& kind,
                                   std::function<void(std::istream&)> const& read)
{
    Surroundings const around;
    Listener listener;
    std::string const longValue(ZENTCORE::GDXML::MaximumValueLength, 'a');
    std::string const doctype = "<!DOCTYPE " + shape.root;
    // How a read must end: with the parse error (`refused` below), with any
    // refusal of the document's code (a reader may refuse what it finds
    // before a limit is reached), or by the document's own rules.
    enum class End { Refused, RefusedSomehow, ByItsRules, ByItsLimit };
    struct Case {
        char const* name;
        std::string document;
        End end = End::Refused;
    } const cases[] = {
        {"external entity naming a file",
         doctype + " [<!ENTITY e SYSTEM \"" + around.url("secret.txt") + "\">]>" + shape.body("", "&e;")},
        {"DTD beside the document", doctype + " SYSTEM \"" + around.url("beside.dtd") + "\">" + shape.body("", "&e;")},
        {"public DTD", doctype + " PUBLIC \"-//x//y\" \"" + around.url("beside.dtd") + "\">" + shape.body("", "x")},
        {"external parameter entity",
         doctype + " [<!ENTITY % p SYSTEM \"" + around.url("beside.dtd") + "\"> %p;]>" + shape.body("", "&e;")},
        {"entity on the network",
         doctype + " [<!ENTITY e SYSTEM \"" + listener.url("x") + "\">]>" + shape.body("", "&e;")},
        {"DTD on the network", doctype + " SYSTEM \"" + listener.url("x.dtd") + "\">" + shape.body("", "x")},
        {"nested entities over the limit", nestedEntities(shape, 2)},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NO-SUCH-ENCODING\"?>" + shape.body("", "x")},
        // Deeper than the limit where the text is: the read stops at the
        // limit at the latest, however deep the document goes on.
        {"elements nested past the limit", shape.body("", nestedElements(ZENTCORE::GDXML::MaximumDepth + 1)),
         End::RefusedSomehow},
        {"elements nested 300,000 deep", shape.body("", nestedElements(300000)), End::RefusedSomehow},
        {"an attribute value past the limit", shape.body(" v=\"" + longValue + "a\"", "x"), End::ByItsLimit},
        // No disc document is near either limit: these are judged by the
        // document's rules alone.
        {"elements nested within the limit", shape.body("", nestedElements(200)), End::ByItsRules},
        {"an attribute value at the limit", shape.body(" v=\"" + longValue + "\"", "x"), End::ByItsRules},
    };
    std::string const refused = ZENTCORE::preDefinedErrorMessage(kind.code) + " (unknown error on parsing " +
                                kind.word + ")";
    std::string const schemas = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:a " +
                                around.url("beside.xsd") + " urn:b " + listener.url("b.xsd") +
                                "\" xsi:noNamespaceSchemaLocation=\"" + around.url("beside.xsd") + "\"";
    auto const attempt = [&](char const* name, std::string const& document, End end) {
        SCOPED_TRACE(name);
        std::future<std::string> reading =
            std::async(std::launch::async, [&] {
                std::istringstream in(document);
                return readFailure(read, in, kind.code);
            });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            listener.stop();
            ADD_FAILURE() << "the reader waits on the network";
        }
        std::string const failure = reading.get();
        if (end == End::Refused)
            EXPECT_EQ(failure, refused);
        else if (end == End::ByItsLimit)
            EXPECT_EQ(failure, ZENTCORE::preDefinedErrorMessage(kind.code) + " (" + kind.word +
                                   ": the value of attribute v longer than 1048576 characters)");
        else if (end == End::RefusedSomehow)
            EXPECT_NE(failure, "");
        else
            EXPECT_NE(failure, refused);
        EXPECT_EQ(failure.find(Secret), std::string::npos);
        EXPECT_FALSE(around.touched());
        EXPECT_FALSE(listener.connected());
    };
    for (Case const& c : cases)
        attempt(c.name, c.document, c.end);
    attempt("schema locations", shape.body(schemas, "x"), End::ByItsRules);

    // A whole document, then white space past the limit: stopping at the
    // limit alone would read it.
    SCOPED_TRACE("a document over the size limit");
    GeneratedInput input(shape.body("", "x"), ' ', xercesc_x::MaximumDocumentSize + 1024 * 1024, "");
    std::istream in(&input);
    EXPECT_EQ(readFailure(read, in, kind.code), refused);
}
