/*
 * Passes data-handler calls on to another alias component, found once in the constructor, and
 * sends the reads to a queue shared through LyrnGlobalReaderFactory. A reference must be set
 * before openForRead, which opens the delegate first and then takes the queue; scheduleData opens
 * on demand. A non-null reader_ marks the handler as open, and closeForRead or the destructor
 * gives the queue back through releaseQueue. After scheduling, finishing, idling or closing,
 * updateIdling looks at the requests left and sets the next idle time.
 */
#include "DataHandlers/Discvalve/Discvalve.h"

#include "DataHandlers/Discvalve/LyrnGlobalReaderFactory.h"

#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Foundation/PathStrings.h"
#include "QuickTime/Alias.h"

#include <atomic>
#include <span>

namespace DataHandlers {

using namespace QuickTime;

namespace {

std::atomic<OSType> delegateManufacturer{0};

std::span<std::uint8_t const> bytesOf(Handle handle)
{
    if (handle == nullptr || *handle == nullptr || GetHandleSize(handle) <= 0)
        return {};
    // A view into the handle's own memory, not a copy: use it before the handle is resized or
    // disposed of.
    return {reinterpret_cast<std::uint8_t const*>(*handle), static_cast<std::size_t>(GetHandleSize(handle))};
}

std::string lowercased(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

Discvalve::Discvalve(ComponentInstance instance, bool own)
    : LumoQuickTimeComponent(instance, own), delegate_(findDelegateComponent())
{
}

Discvalve::~Discvalve()
{
    if (reader_ != nullptr) {
        releaseQueue();
        if (delegate_ != nullptr)
            delegate_->closeForRead();
    }
}

void Discvalve::setDelegateManufacturer(OSType manufacturer)
{
    // Handlers already built keep their delegate_, but openReadingDelegate searches again and so
    // follows the new value.
    delegateManufacturer = manufacturer;
}

std::shared_ptr<MXFDataHandler> Discvalve::findDelegateComponent()
{
    // Zero fields match anything, and the zero flags mask leaves flags out of the search, so the
    // loop tests them itself.
    ComponentDescription looking{DataHandlerType, fourCC("alis"), delegateManufacturer.load(), 0, 0};
    for (Component found = FindNextComponent(nullptr, &looking); found != nullptr;
         found = FindNextComponent(found, &looking)) {
        ComponentDescription description{};
        if (GetComponentInfo(found, &description, nullptr, nullptr, nullptr) != noErr)
            continue;
        if (description.componentManufacturer == fourCC("RUZu") || (description.componentFlags & 1) == 0)
            continue;
        ComponentInstance instance = nullptr;
        if (OpenAComponent(found, &instance) != noErr)
            return nullptr;
        return std::make_shared<MXFDataHandler>(instance, true);
    }
    return nullptr;
}

long Discvalve::canUseDataRef(Handle dataRef)
{
    if (delegate_ == nullptr)
        return 0;
    std::optional<std::string> const path = AliasRecordPath(bytesOf(dataRef));
    // The volume is looked at only once the extension fits; "A.MXF" passes as "mxf".
    if (!path || lowercased(PathStrings::pathExtension(*path)) != "mxf" ||
        !LumoVolumeUtilities::volumeIsGlimmer(*path))
        return 0;
    return delegate_->canUseDataRef(dataRef);
}

ComponentResult Discvalve::setDataRef(Handle dataRef)
{
    std::span<std::uint8_t const> const bytes = bytesOf(dataRef);
    // Kept as a copy because openReadingDelegate needs the reference again later, when the
    // caller's handle may be gone.
    dataRef_.assign(bytes.begin(), bytes.end());
    return delegate_ == nullptr ? noErr : delegate_->setDataRef(dataRef);
}

bool Discvalve::compareDataRef(Handle dataRef)
{
    return delegate_ != nullptr && delegate_->compareDataRef(dataRef);
}

std::string Discvalve::pathForDataRef()
{
    return delegate_ == nullptr ? std::string() : delegate_->pathForDataRef();
}

ComponentResult Discvalve::getVolumeList(DataHVolumeList* volumeList)
{
    return delegate_ == nullptr ? noErr : delegate_->getVolumeList(volumeList);
}

void Discvalve::playbackHints(long flags, wide const* minOffset, wide const* maxOffset, long bytesPerSecond)
{
    if (delegate_ != nullptr)
        delegate_->playbackHints(flags, minOffset, maxOffset, bytesPerSecond);
}

wide Discvalve::fileSize()
{
    return delegate_ == nullptr ? 0 : delegate_->fileSize();
}

std::shared_ptr<DataHandling> Discvalve::openReadingDelegate() const
{
    std::shared_ptr<MXFDataHandler> reading = findDelegateComponent();
    if (reading == nullptr)
        return nullptr;
    Handle const dataRef = NewHandleWithBytes(dataRef_.data(), static_cast<Size>(dataRef_.size()));
    ComponentResult const status = reading->setDataRef(dataRef);
    // Disposed of before the status is tested, so a refused reference frees the handle too.
    DisposeHandle(dataRef);
    if (status != noErr || reading->openForRead() != noErr)
        return nullptr;
    return reading;
}

ComponentResult Discvalve::openForRead()
{
    if (delegate_ == nullptr)
        return noErr;
    if (reader_ != nullptr)
        return noErr;
    // Before a reference this throws, which the entry point answers with
    // paramErr.
    std::string const path = delegate_->pathForDataRef();
    if (ComponentResult const status = delegate_->openForRead(); status != noErr)
        return status;
    reader_ = LyrnGlobalReaderFactory::sharedReaderFactory().retainQueueForDelegate(
        *delegate_, [this] { return openReadingDelegate(); });
    if (reader_ == nullptr) {
        // Undoes the open above, so that a null reader_ does not leave the delegate open.
        delegate_->closeForRead();
        return paramErr;
    }
    // releaseQueue must name the path the queue was taken for, even if setDataRef has changed the
    // reference since.
    readerPath_ = path;
    return noErr;
}

void Discvalve::releaseQueue()
{
    // Needs a non-null reader_, which both callers check. The member is emptied first, so a call
    // back into this handler finds it closed, while the local copy keeps the queue alive to the
    // end.
    std::shared_ptr<ScheduledReadQueue> const queue = std::move(reader_);
    reader_.reset();
    queue->clearItemsForHandler(this);
    LyrnGlobalReaderFactory::sharedReaderFactory().releaseQueueForDelegate(readerPath_);
}

ComponentResult Discvalve::closeForRead()
{
    if (reader_ != nullptr) {
        releaseQueue();
        updateIdling();
    }
    return delegate_ == nullptr ? noErr : delegate_->closeForRead();
}

ComponentResult Discvalve::scheduleData(Ptr buffer, wide const* offset, long size, long refCon,
                                        DataHSchedulePtr schedule, DataHCompletionUPP completion)
{
    // Judged by reader_ and not by the status: without a delegate openForRead answers noErr yet
    // leaves no queue.
    if (reader_ == nullptr && (openForRead(), reader_ == nullptr))
        return paramErr;
    if (buffer == nullptr || offset == nullptr)
        return paramErr;
    // Held here: a completion routine run inside may close this handler.
    std::shared_ptr<ScheduledReadQueue> const queue = reader_;
    // Passing this marks the request as ours, which is how clearItemsForHandler and
    // countItemsForHandler find it.
    ComponentResult const status = queue->scheduleData(buffer, offset, size, refCon, schedule, completion, this);
    updateIdling();
    return status;
}

ComponentResult Discvalve::finishData(Ptr buffer, bool cancel)
{
    std::shared_ptr<ScheduledReadQueue> const queue = reader_;
    if (queue == nullptr || buffer == nullptr)
        return paramErr;
    ComponentResult const status = queue->finishData(buffer, cancel);
    updateIdling();
    return status;
}

void Discvalve::setTimeBase(TimeBase timeBase)
{
    tb_ = timeBase;
    if (delegate_ != nullptr)
        delegate_->setTimeBase(timeBase);
}

void Discvalve::setIdleManager(IdleManager manager)
{
    im_ = manager;
    if (delegate_ != nullptr)
        delegate_->setIdleManager(manager);
    // Requests may already be waiting when the manager arrives, so the idle time is set at once.
    updateIdling();
}

void Discvalve::idle()
{
    if (std::shared_ptr<ScheduledReadQueue> const queue = reader_)
        queue->idle();
    updateIdling();
}

void Discvalve::updateIdling()
{
    if (im_ == nullptr)
        return;
    std::shared_ptr<ScheduledReadQueue> const queue = reader_;
    if (queue == nullptr || queue->countItemsForHandler(this) == 0) {
        // With nothing waiting, idle calls stop until another call here sets a time again.
        QTIdleManagerSetNextIdleTimeNever(im_);
    } else {
        QTIdleManagerSetNextIdleTimeNow(im_);
        QTIdleManagerSetNextIdleTimeDelta(im_, 25, 1000);
    }
}

std::shared_ptr<DataHandling> DiscvalveFactory::createDataHandler(ComponentInstance self)
{
    return std::make_shared<Discvalve>(self, false);
}

} // namespace DataHandlers
