// The handler objects behind a data handler component built on the frame:
// one object per open component instance receives the component's calls as
// these operations. Statuses are the movie layer's (noErr, paramErr, ...);
// an operation may throw, and the entry point turns that into paramErr.
#pragma once

#include "QuickTime/DataHandlers.h"

#include <string>

namespace DataHandlers {

class LumoQuickTimeComponent;

class DataHandling {
public:
    virtual ~DataHandling() = default;

    // True: the call with this selector goes to the delegate instead.
    virtual bool shouldDelegateMessage(QuickTime::SInt16 selector) = 0;
    // The component that serves the selectors this handler does not; null
    // for none. The handler keeps it.
    virtual LumoQuickTimeComponent* delegate() = 0;
    // Use flags (kDataHCanRead, ...); 0: cannot use it.
    virtual long canUseDataRef(QuickTime::Handle dataRef) = 0;
    virtual QuickTime::ComponentResult setDataRef(QuickTime::Handle dataRef) = 0;
    virtual bool compareDataRef(QuickTime::Handle dataRef) = 0;
    // The current reference as a path; throws when there is none.
    virtual std::string pathForDataRef() = 0;
    virtual QuickTime::ComponentResult getVolumeList(QuickTime::DataHVolumeList* volumeList) = 0;
    virtual void playbackHints(long flags, QuickTime::wide const* minOffset, QuickTime::wide const* maxOffset,
                               long bytesPerSecond) = 0;
    virtual QuickTime::wide fileSize() = 0;
    virtual QuickTime::ComponentResult openForRead() = 0;
    virtual QuickTime::ComponentResult closeForRead() = 0;
    virtual QuickTime::ComponentResult scheduleData(QuickTime::Ptr buffer, QuickTime::wide const* offset, long size,
                                                    long refCon, QuickTime::DataHSchedulePtr schedule,
                                                    QuickTime::DataHCompletionUPP completion) = 0;
    virtual QuickTime::ComponentResult finishData(QuickTime::Ptr buffer, bool cancel) = 0;
    virtual void setTimeBase(QuickTime::TimeBase timeBase) = 0;
    virtual void setIdleManager(QuickTime::IdleManager manager) = 0;
    virtual void idle() = 0;
};

} // namespace DataHandlers
