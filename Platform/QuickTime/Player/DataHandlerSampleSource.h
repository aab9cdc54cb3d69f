// Sample bytes read the way any movie client reads them: through the data
// handler component of each reference's type, so that a reference kind of
// the system's own (a virtual clip) plays, and a file on a disc file-system
// volume goes through the handler that keeps that volume's cache. Memory
// references are read as the layer's own source reads them.
#pragma once

#include "QuickTime/Player/SampleSource.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QuickTime {

struct ComponentInstanceRecord;

class DataHandlerSampleSource : public SampleSource {
public:
    DataHandlerSampleSource() = default;
    // Every handler opened is closed.
    ~DataHandlerSampleSource() override;
    DataHandlerSampleSource(DataHandlerSampleSource const&) = delete;
    DataHandlerSampleSource& operator=(DataHandlerSampleSource const&) = delete;

    // An alias reference goes to the registered file data handler that
    // answers the highest use flags for it (a later one on a tie, so that
    // a handler of the system's own wins over the layer's); any other kind
    // to the first data handler of its type. Each reference's handler is
    // opened for reading once and kept; one that does not open is tried
    // again at the next read. A read that would end past the
    // data answers eofErr before anything is allocated; cantFindHandler
    // when no handler takes the reference.
    OSErr read(SampleLocation const& where, std::uint64_t offset, std::uint64_t size,
               std::vector<std::uint8_t>& into) override;

    // How many handlers are open, and their components' names.
    std::size_t openHandlerCount() const;
    std::vector<std::string> openHandlerNames() const;

private:
    struct Opened {
        ComponentInstanceRecord* handler = nullptr;
        std::string name;
        OSErr status = noErr;
        std::uint64_t size = 0;
    };
    Opened& handlerFor(SampleLocation const& where);

    mutable std::mutex lock_;
    std::map<std::pair<OSType, std::vector<std::uint8_t>>, Opened> opened_;
    FileSampleSource memory_;
};

} // namespace QuickTime
