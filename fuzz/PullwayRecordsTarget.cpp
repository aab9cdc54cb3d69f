// The import window's tables over records another process sends: the input
// as a property list, its "sources" taken as the browse server's source
// list, its "files" as every source's clip list and its "info" as a
// notification's user information, through the window's model: every
// cell, the thumbnails, selections and the import button rule. Answers
// only: no exception escapes, the button is never on without an available
// source and a selected clip.
#include "Foundation/PropertyList.h"
#include "PullwayClient.h"
#include "PullwayController.h"
#include "PullwayRecords.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace {

Foundation::Array pullwayFuzzArray(Foundation::Value const& input, char const* key)
{
    Foundation::Value const& value = PullwayRecord::field(input, key);
    return value.is<Foundation::Array>() ? value.as<Foundation::Array>() : Foundation::Array{};
}

// The browse server's answers, without a bus.
class PullwayFuzzClient : public PullwayClient {
public:
    PullwayFuzzClient(Foundation::Array sources, Foundation::Array files)
        : PullwayClient(environment()), sources_(std::move(sources)), files_(std::move(files))
    {
    }
    bool connect(PullwayClientDelegate*) override { return true; }
    std::int64_t version() override { return supportedVersion; }
    Foundation::Array const& sources() override { return sources_; }
    Foundation::Array const& filesForSource(std::int64_t) override { return files_; }
    std::string exportLocation() override { return {}; }

private:
    static Environment environment()
    {
        Environment environment;
        environment.bus = Interapp::Bus::connect("unix:path=/nonexistent/bus");
        return environment;
    }
    Foundation::Array sources_;
    Foundation::Array files_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::optional<Foundation::Value> const input =
        Foundation::PropertyList::fromData(std::span<std::uint8_t const>(data, size));
    if (!input)
        return 0;
    PullwayController::Environment environment;
    environment.makeClient = [&input] {
        return std::make_unique<PullwayFuzzClient>(pullwayFuzzArray(*input, "sources"), pullwayFuzzArray(*input, "files"));
    };
    environment.alert = [](std::string const&, std::string const&) {};
    PullwayController controller(std::move(environment));
    controller.windowDidBecomeKey();
    std::size_t const sources = std::min<std::size_t>(controller.numberOfSources(), 64);
    for (std::size_t source = 0; source < sources; ++source) {
        controller.selectSource(source);
        std::size_t const files = std::min<std::size_t>(controller.numberOfFiles(), 64);
        for (std::size_t row = 0; row < files; ++row) {
            for (char const* column : PullwayController::fileColumns)
                (void)controller.fileText(column, row);
            (void)controller.fileImagePath(row);
        }
        controller.selectFiles({0, files, files / 2});
        if (controller.importEnabled() &&
            (!PullwaySource::available(controller.sourceAt(source)) || controller.selectedFiles().empty()))
            std::abort();
    }
    Foundation::Value const& info = PullwayRecord::field(*input, "info");
    controller.remoteSourceWasUnmounted(PullwayRecord::integerValue(PullwayRecord::field(info, "sourceID")));
    controller.fileInfoWasCompletedForFile(PullwayRecord::integerValue(PullwayRecord::field(info, "fileID")),
                                           PullwayRecord::integerValue(PullwayRecord::field(info, "sourceID")));
    return 0;
}
