// The data handler of "zENT" references: the synthesized MXF file of a clip
// on a virtual volume, read through the clip's shared stream, synchronously
// on the caller's thread. It has no delegate.
//
// The reference's bytes are the UTF-16 code units (little-endian) of the
// clip file's full path, no terminator; an odd last byte is ignored.
#pragma once

#include "DataHandlers/Frame/DataHandling.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "DataHandlers/Zentvalve/ZentGlobalStreamFactory.h"

#include <memory>
#include <optional>
#include <string>

namespace DataHandlers {

// The path a "zENT" reference names; none for a missing or empty handle or
// code units that are not UTF-16 (an unpaired surrogate).
std::optional<std::string> zentReferencePath(QuickTime::Handle dataRef);

class Zentvalve : public LumoQuickTimeComponent, public DataHandling {
public:
    using LumoQuickTimeComponent::LumoQuickTimeComponent;
    ~Zentvalve() override;

    bool shouldDelegateMessage(QuickTime::SInt16) override { return false; }
    LumoQuickTimeComponent* delegate() override { return nullptr; }
    long canUseDataRef(QuickTime::Handle dataRef) override;
    QuickTime::ComponentResult setDataRef(QuickTime::Handle dataRef) override;
    bool compareDataRef(QuickTime::Handle dataRef) override;
    std::string pathForDataRef() override { return virtualPath_; }
    QuickTime::ComponentResult getVolumeList(QuickTime::DataHVolumeList*) override { return QuickTime::paramErr; }
    void playbackHints(long, QuickTime::wide const*, QuickTime::wide const*, long) override {}
    QuickTime::wide fileSize() override;
    // paramErr when the clip's stream cannot be opened (nothing is cached).
    QuickTime::ComponentResult openForRead() override;
    QuickTime::ComponentResult closeForRead() override;
    // A read that ends past the end fills what the file has, zeroes the
    // rest and answers eofErr (the completion routine gets it too).
    QuickTime::ComponentResult scheduleData(QuickTime::Ptr buffer, QuickTime::wide const* offset, long size,
                                            long refCon, QuickTime::DataHSchedulePtr schedule,
                                            QuickTime::DataHCompletionUPP completion) override;
    QuickTime::ComponentResult finishData(QuickTime::Ptr, bool) override { return QuickTime::paramErr; }
    void setTimeBase(QuickTime::TimeBase) override {}
    void setIdleManager(QuickTime::IdleManager manager) override;
    void idle() override {}

private:
    std::string virtualPath_;
    std::string streamPath_;
    std::shared_ptr<ZentGlobalStreamFactory::SharedStream> stream_;
};

struct ZentvalveFactory {
    static std::shared_ptr<DataHandling> createDataHandler(QuickTime::ComponentInstance self);
    static char const* handlerName() { return "Zentvalve.component"; }
};

} // namespace DataHandlers
