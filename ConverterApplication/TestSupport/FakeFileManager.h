// A file manager on a test's private bus: owns "org.freedesktop.FileManager1"
// and keeps the file URIs of every "ShowItems" it is asked. Exported
// objects answer on the main thread, so a caller that waits for the answer
// calls from another thread while the test's thread serves (ServeUntil.h).
#pragma once

#include "ConverterApplication/TestSupport/TestBus.h"
#include "Interapp/Bus.h"
#include "Interapp/ExportedObject.h"
#include "Interapp/FileManager.h"

#include <string>
#include <vector>

namespace TestSupport {

class FakeFileManager {
public:
    explicit FakeFileManager(TestBus const& bus)
        : bus_(Interapp::Bus::connect(bus.address())),
          object_(bus_, Interapp::FileManager::kPath, Interapp::FileManager::kService,
                  {{"ShowItems", "ass", "", [this](Foundation::Array const& arguments) { return record(arguments); }}})
    {
        owned_ = object_.isRegistered() && Interapp::Service(bus_).request(Interapp::FileManager::kService);
    }

    bool owned() const { return owned_; }
    // The URIs of each call, in order.
    std::vector<std::vector<std::string>> const& shown() const { return shown_; }

private:
    Foundation::Value record(Foundation::Array const& arguments)
    {
        std::vector<std::string> uris;
        if (!arguments.empty() && arguments.front().is<Foundation::Array>())
            for (Foundation::Value const& uri : arguments.front().as<Foundation::Array>())
                uris.push_back(uri.is<std::string>() ? uri.as<std::string>() : std::string("(not a string)"));
        shown_.push_back(std::move(uris));
        return Foundation::Value();
    }

    Interapp::Bus bus_;
    Interapp::ExportedObject object_;
    bool owned_ = false;
    std::vector<std::vector<std::string>> shown_;
};

} // namespace TestSupport
