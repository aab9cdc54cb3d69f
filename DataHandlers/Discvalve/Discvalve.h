// The data handler of MXF files on disc file-system volumes: it finds the
// system's own alias data handler and passes it every call but the reads,
// which go through the file's shared read queue (LyrnGlobalReaderFactory):
// a 1 MiB chunk cache on an optical drive (reads straight into the caller's
// buffer elsewhere), and a reader thread for the reads the caller need not
// wait for.
#pragma once

#include "DataHandlers/Discvalve/ScheduledReadQueue.h"
#include "DataHandlers/Frame/DataHandling.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "DataHandlers/Frame/MXFDataHandler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DataHandlers {

class Discvalve final : public LumoQuickTimeComponent, public DataHandling {
public:
    Discvalve(QuickTime::ComponentInstance instance, bool own);
    ~Discvalve() override;

    // The first registered alias data handler ('dhlr'/'alis') whose flags
    // have bit 0 set and whose manufacturer is not "RUZu", opened; null when
    // there is none or it does not open. Discvalve registers with flags 0,
    // so it never finds itself.
    static std::shared_ptr<MXFDataHandler> findDelegateComponent();
    // For tests: only components of this manufacturer are searched (0, the
    // default: any), so that a test can hide the system's handler or put
    // its own in its place.
    static void setDelegateManufacturer(QuickTime::OSType manufacturer);

    bool shouldDelegateMessage(QuickTime::SInt16) override { return false; }
    LumoQuickTimeComponent* delegate() override { return delegate_.get(); }
    // The delegate's flags for an alias to a ".mxf" file (in any case) on a
    // disc file-system volume; otherwise 0.
    long canUseDataRef(QuickTime::Handle dataRef) override;
    QuickTime::ComponentResult setDataRef(QuickTime::Handle dataRef) override;
    bool compareDataRef(QuickTime::Handle dataRef) override;
    std::string pathForDataRef() override;
    QuickTime::ComponentResult getVolumeList(QuickTime::DataHVolumeList* volumeList) override;
    void playbackHints(long flags, QuickTime::wide const* minOffset, QuickTime::wide const* maxOffset,
                       long bytesPerSecond) override;
    QuickTime::wide fileSize() override;
    // The delegate's status; then one use of the file's queue. A handler
    // open for read already answers noErr and takes no second use.
    QuickTime::ComponentResult openForRead() override;
    // Drops this handler's requests (none is delivered afterwards) and gives
    // the queue use back; then the delegate's status.
    QuickTime::ComponentResult closeForRead() override;
    QuickTime::ComponentResult scheduleData(QuickTime::Ptr buffer, QuickTime::wide const* offset, long size,
                                            long refCon, QuickTime::DataHSchedulePtr schedule,
                                            QuickTime::DataHCompletionUPP completion) override;
    QuickTime::ComponentResult finishData(QuickTime::Ptr buffer, bool cancel) override;
    void setTimeBase(QuickTime::TimeBase timeBase) override;
    void setIdleManager(QuickTime::IdleManager manager) override;
    void idle() override;

private:
    // The queue's own delegate: a new instance on the same reference, open
    // for read, so that this handler closing its delegate never takes the
    // queue's reads with it.
    std::shared_ptr<DataHandling> openReadingDelegate() const;
    void releaseQueue();
    // Idle every 25 ms while this handler has requests in the queue.
    void updateIdling();

    std::shared_ptr<MXFDataHandler> delegate_;
    std::shared_ptr<ScheduledReadQueue> reader_;
    std::string readerPath_;
    std::vector<std::uint8_t> dataRef_;
    QuickTime::TimeBase tb_ = nullptr;
    QuickTime::IdleManager im_ = nullptr;
};

struct DiscvalveFactory {
    static std::shared_ptr<DataHandling> createDataHandler(QuickTime::ComponentInstance self);
    static char const* handlerName() { return "Discvalve.component"; }
};

} // namespace DataHandlers
