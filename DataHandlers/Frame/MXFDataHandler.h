// Another data handler component presented as a handler object: each
// operation is the component's own call, and the reference it was given is
// kept as a path.
#pragma once

#include "DataHandlers/Frame/DataHandling.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"

#include <optional>

namespace DataHandlers {

class MXFDataHandler : public LumoQuickTimeComponent, public DataHandling {
public:
    using LumoQuickTimeComponent::LumoQuickTimeComponent;

    bool shouldDelegateMessage(QuickTime::SInt16) override { return false; }
    LumoQuickTimeComponent* delegate() override { return nullptr; }
    long canUseDataRef(QuickTime::Handle dataRef) override;
    // The component's status; the path is the alias its reference holds
    // (none when it does not resolve).
    QuickTime::ComponentResult setDataRef(QuickTime::Handle dataRef) override;
    bool compareDataRef(QuickTime::Handle dataRef) override;
    // Throws "-[MXFDataHandler pathForDataRef] called before setDataRef"
    // without a path.
    std::string pathForDataRef() override;
    QuickTime::ComponentResult getVolumeList(QuickTime::DataHVolumeList* volumeList) override;
    void playbackHints(long flags, QuickTime::wide const* minOffset, QuickTime::wide const* maxOffset,
                       long bytesPerSecond) override;
    QuickTime::wide fileSize() override;
    QuickTime::ComponentResult openForRead() override;
    QuickTime::ComponentResult closeForRead() override;
    QuickTime::ComponentResult scheduleData(QuickTime::Ptr buffer, QuickTime::wide const* offset, long size,
                                            long refCon, QuickTime::DataHSchedulePtr schedule,
                                            QuickTime::DataHCompletionUPP completion) override;
    QuickTime::ComponentResult finishData(QuickTime::Ptr buffer, bool cancel) override;
    void setTimeBase(QuickTime::TimeBase timeBase) override;
    void setIdleManager(QuickTime::IdleManager manager) override;
    void idle() override;

private:
    std::optional<std::string> path_;
};

} // namespace DataHandlers
