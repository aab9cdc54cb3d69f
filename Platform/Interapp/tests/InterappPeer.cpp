// Another process on the test's bus: posts one distributed notification
// and ends once the bus has it.
//   InterappPeer post NAME OBJECT
#include "Interapp/DistributedNotificationCenter.h"

#include "Interapp/Client.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4 || std::strcmp(argv[1], "post") != 0) {
        std::fprintf(stderr, "usage: InterappPeer post NAME OBJECT\n");
        return 2;
    }
    Interapp::Bus const bus = Interapp::Bus::session();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "InterappPeer: no session bus: %s\n", bus.lastError().c_str());
        return 1;
    }
    Interapp::DistributedNotificationCenter centre(bus);
    using Foundation::Array;
    using Foundation::Dictionary;
    centre.post(argv[2], argv[3],
                Dictionary{{"count", 3},
                           {"title", "Clip \"A\" / 1"},
                           {"ratio", 0.5},
                           {"flags", Array{true, false}},
                           {"nested", Dictionary{{"umid", Foundation::Data{0x06, 0x0a, 0x2b}}}}});
    // Messages leave in order: once this answer is back, the signal is out.
    Interapp::Client(bus).hasOwner("org.freedesktop.DBus");
    return 0;
}
