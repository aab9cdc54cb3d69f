// Variant trees a peer may send, for the bus layer's values to decode or
// refuse. The input is a small program that builds one argument: basic
// values of every D-Bus type, variants nested in variants, arrays, string
// keyed and otherwise keyed dictionaries, object paths and signatures, dates
// and other structures, deep chains and wide arrays. The argument goes, as a
// call of this process's own connection, through the bus library's
// marshalling and back, to an exported echo whose answer comes back the same
// way. A refusal is normal; a value that decodes must be no deeper than the
// bound, must echo back as itself when its answer can be sent, and must
// encode again.
#include "Foundation/Exception.h"
#include "Interapp/Bus.h"
#include "Interapp/ExportedObject.h"
#include "Interapp/Values.h"
#include "SameValue.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QMap>

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

[[noreturn]] void finding(char const* text)
{
    std::fprintf(stderr, "fuzz finding: %s\n", text);
    std::abort();
}

// A private bus for the process, a child that ends with it (also when the
// fuzzer aborts), in a folder that goes at exit.
std::string startBus()
{
    char folder[] = "/tmp/skiffa-fuzz-bus-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        finding("no folder for the bus");
    std::string const configuration = std::string(folder) + "/bus.conf";
    std::ofstream(configuration) << "<busconfig><type>session</type><listen>unix:path=" << folder
                                 << "/socket</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>";
    int pipe[2];
    if (::pipe(pipe) != 0)
        finding("no pipe for the bus");
    pid_t const parent = ::getpid();
    pid_t const child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        std::string const config = "--config-file=" + configuration;
        ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--print-address=1",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string address;
    char c;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        address += c;
    if (address.empty())
        finding("dbus-daemon did not start");
    return address;
}

// Once connected, the socket's folder is no longer needed: it goes at once,
// so that an aborted run leaves nothing behind.
void removeBusFolder(std::string const& address)
{
    std::string const mark = "unix:path=";
    std::size_t const end = address.find("/socket");
    if (address.rfind(mark, 0) == 0 && end != std::string::npos) {
        std::error_code ignored;
        std::filesystem::remove_all(address.substr(mark.size(), end - mark.size()), ignored);
    }
}

struct Setup {
    std::unique_ptr<QCoreApplication> application;
    std::optional<Interapp::Bus> bus;
    std::optional<Interapp::ExportedObject> echo;
    QString self;

    Setup()
    {
        static int argc = 1;
        static char name[] = "fuzz_interapp_values";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
        qDBusRegisterMetaType<QMap<qlonglong, QDBusVariant>>();
        qDBusRegisterMetaType<QMap<QDBusObjectPath, QDBusVariant>>();
        qDBusRegisterMetaType<QList<qlonglong>>();
        qDBusRegisterMetaType<QList<QList<qlonglong>>>();
        std::string const address = startBus();
        bus = Interapp::Bus::connect(address);
        removeBusFolder(address);
        if (!bus->isConnected())
            finding("no connection to the bus");
        echo.emplace(*bus, "/fuzz", "com.vorn.fuzz", std::vector<Interapp::Method>{
            {"Echo", "v", "v", [](Array const& arguments) { return arguments[0]; }},
        });
        self = QString::fromStdString(bus->uniqueName());
    }
};

// Reads the input as a program of one-octet operations.
class Builder {
public:
    Builder(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}

    QVariant build(int containers = 1)
    {
        // The bus library refuses messages of more than 64 containers; a
        // tree near that stays legal.
        std::uint8_t const op = next();
        bool const room = containers < 60;
        switch (room ? op % 20 : op % 8) {
        case 0: return QString::fromUtf8(bytes());
        case 1: return static_cast<qlonglong>(word(8));
        case 2: return static_cast<qulonglong>(word(8));
        case 3: {
            std::uint64_t const bits = word(8);
            double real;
            std::memcpy(&real, &bits, sizeof real);
            return real;
        }
        case 4: return (next() & 1) != 0;
        case 5: return QVariant::fromValue(static_cast<uchar>(next()));
        case 6: return QVariant::fromValue(static_cast<short>(word(2)));
        case 7: return QVariant::fromValue(static_cast<uint>(word(4)));
        case 8: return QVariant::fromValue(QDBusVariant(build(containers + 1)));
        case 9: {
            QVariantList list;
            for (std::size_t n = next(); n > 0 && !done() && take(1) == 1; --n)
                list.append(build(containers + 2));
            return list;
        }
        case 10: {
            QVariantMap map;
            for (std::size_t n = next(); n > 0 && !done() && take(1) == 1; --n) {
                QString const key = QString::fromUtf8(bytes());
                map.insert(key, build(containers + 3));
            }
            return map;
        }
        case 11: {
            QMap<qlonglong, QDBusVariant> map;
            for (std::size_t n = next(); n > 0 && !done() && take(1) == 1; --n)
                map.insert(static_cast<qlonglong>(next()), QDBusVariant(build(containers + 3)));
            return QVariant::fromValue(map);
        }
        case 12: {
            QMap<QDBusObjectPath, QDBusVariant> map;
            for (std::size_t n = next(); n > 0 && !done() && take(1) == 1; --n)
                map.insert(QDBusObjectPath("/k" + QString::number(next())), QDBusVariant(build(containers + 3)));
            return QVariant::fromValue(map);
        }
        case 13: {
            QStringList list;
            for (std::size_t n = next(); n > 0 && !done() && take(1) == 1; --n)
                list.append(QString::fromUtf8(bytes()));
            return list;
        }
        case 14: return QByteArray(bytes());
        case 15: {
            // A date's form, its text and seconds from the input.
            QDBusArgument structure;
            structure.beginStructure();
            std::uint64_t const bits = word(8);
            double seconds;
            std::memcpy(&seconds, &bits, sizeof seconds);
            structure << ((next() & 1) != 0 ? QStringLiteral("date") : QString::fromUtf8(bytes())) << seconds;
            structure.endStructure();
            return QVariant::fromValue(structure);
        }
        case 16: {
            QDBusArgument structure;
            structure.beginStructure();
            structure << static_cast<int>(word(4)) << QString::fromUtf8(bytes());
            structure.endStructure();
            return QVariant::fromValue(structure);
        }
        case 17: {
            QString path = QStringLiteral("/");
            for (std::size_t n = next() % 4; n > 0; --n)
                path += QStringLiteral("p%1/").arg(next());
            path.chop(path.size() > 1 ? 1 : 0);
            return (next() & 1) != 0 ? QVariant::fromValue(QDBusObjectPath(path))
                                     : QVariant::fromValue(QDBusSignature(QStringLiteral("a{sv}")));
        }
        case 18: {
            // A chain of variants as deep as the next octet says.
            int const depth = std::min<int>(next() % 64, 58 - containers);
            QVariant value = build(containers + depth + 1);
            for (int i = 0; i < depth; ++i)
                value = QVariant::fromValue(QDBusVariant(value));
            return value;
        }
        default: {
            // A wide array of one repeated element: integers, as many as
            // the bound of entries or one more; variants, up to a thousand
            // (each costs a marshalling of its own).
            if ((next() & 1) != 0) {
                std::size_t const count = take((next() & 1) != 0 ? Interapp::Values::maximumElements + (next() & 1)
                                                                 : word(2));
                QList<qlonglong> wide(static_cast<qsizetype>(count), 7);
                return QVariant::fromValue(wide);
            }
            std::size_t const wanted = std::size_t{next()} * 4;
            std::size_t const before = budget_;
            QVariant const element = build(containers + 2);
            std::size_t const cost = before - budget_ + 1;
            std::size_t const count = take(std::min(wanted, budget_ / cost) * cost) / cost;
            QVariantList wide;
            for (std::size_t i = 0; i < count; ++i)
                wide.append(element);
            return wide;
        }
        }
    }

private:
    // The entries of the whole tree are bounded, so that a wide array of
    // wide arrays stays a message of a few MiB: past the decoder's bound,
    // not past the memory.
    std::size_t take(std::size_t wanted)
    {
        std::size_t const taken = std::min(wanted, budget_);
        budget_ -= taken;
        return taken;
    }
    bool done() const { return at_ >= size_ || budget_ == 0; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint64_t word(int octets)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < octets; ++i)
            value = value << 8 | next();
        return value;
    }
    QByteArray bytes()
    {
        std::size_t const length = std::min<std::size_t>(next(), size_ - at_);
        QByteArray out(reinterpret_cast<char const*>(data_ + at_), static_cast<qsizetype>(length));
        at_ += length;
        return out;
    }

    std::uint8_t const* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::size_t budget_ = 4 * Interapp::Values::maximumElements;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Setup setup;
    QVariant const argument = Builder(data, size).build();

    // Decoded where it was built: the form a caller inside the process has.
    std::optional<Value> direct;
    try {
        direct = Interapp::Values::decode(argument);
    } catch (Foundation::Exception const&) {
    }

    // And as a peer's call: marshalled, delivered and answered.
    QDBusMessage call = QDBusMessage::createMethodCall(setup.self, "/fuzz", "com.vorn.fuzz", "Echo");
    call << QVariant::fromValue(QDBusVariant(argument));
    QDBusMessage const reply = setup.bus->connection().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return 0;
    Value answer;
    try {
        answer = Interapp::Values::decode(reply.arguments().value(0));
    } catch (Foundation::Exception const&) {
        finding("an answer that was sent does not decode");
    }
    if (Interapp::Values::depth(answer) > Interapp::Values::maximumDepth)
        finding("a value deeper than the bound decoded");
    try {
        Interapp::Values::encode(answer);
    } catch (Foundation::Exception const&) {
        finding("an answer that was sent does not encode again");
    }
    if (direct && !fuzz::sameValue(*direct, answer, std::equal_to<>()))
        finding("the echo differs from the value sent");
    return 0;
}
