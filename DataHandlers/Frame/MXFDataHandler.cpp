/*
 * Forwards data handler operations to the component instance held by the base class. Most calls
 * pass their arguments and status straight through; a few turn a failed status into a plain answer
 * such as 0 or false. The one piece of state kept here is the path, which setDataRef renews and
 * pathForDataRef hands out.
 */
#include "DataHandlers/Frame/MXFDataHandler.h"

#include "QuickTime/Alias.h"

#include <span>
#include <stdexcept>
#include <vector>

namespace DataHandlers {

using namespace QuickTime;

long MXFDataHandler::canUseDataRef(Handle dataRef)
{
    long flags = 0;
    // On failure the answer is 0, whatever the component may have written to flags.
    if (DataHCanUseDataRef(component(), dataRef, &flags) != noErr)
        return 0;
    return flags;
}

ComponentResult MXFDataHandler::setDataRef(Handle dataRef)
{
    ComponentResult const status = DataHSetDataRef(component(), dataRef);
    // Dropped before the new reference is looked at, so a path from an earlier reference cannot
    // outlive a call that yields none.
    path_.reset();
    Handle current = nullptr;
    // The path comes from the reference the component now holds, not from the argument, and is
    // worked out whatever the status above was.
    if (DataHGetDataRef(component(), &current) == noErr && current != nullptr) {
        auto const* bytes = reinterpret_cast<std::uint8_t const*>(*current);
        // The bytes are copied out so that the handle can be disposed of before the alias is
        // resolved.
        std::vector<std::uint8_t> const copy(bytes, bytes + GetHandleSize(current));
        DisposeHandle(current);
        path_ = AliasRecordPath(copy);
    }
    return status;
}

bool MXFDataHandler::compareDataRef(Handle dataRef)
{
    Boolean equal = false;
    return DataHCompareDataRef(component(), dataRef, &equal) == noErr && equal;
}

std::string MXFDataHandler::pathForDataRef()
{
    // The path is missing before the first setDataRef, and also after one whose alias did not
    // resolve.
    if (!path_)
        throw std::runtime_error("-[MXFDataHandler pathForDataRef] called before setDataRef");
    return *path_;
}

ComponentResult MXFDataHandler::getVolumeList(DataHVolumeList* volumeList)
{
    return DataHGetVolumeList(component(), volumeList);
}

void MXFDataHandler::playbackHints(long flags, wide const* minOffset, wide const* maxOffset, long bytesPerSecond)
{
    DataHPlaybackHints64(component(), flags, minOffset, maxOffset, bytesPerSecond);
}

wide MXFDataHandler::fileSize()
{
    wide size = 0;
    // A failed query answers 0, which a caller cannot tell from an empty file.
    return DataHGetFileSize64(component(), &size) == noErr ? size : 0;
}

ComponentResult MXFDataHandler::openForRead()
{
    return DataHOpenForRead(component());
}

ComponentResult MXFDataHandler::closeForRead()
{
    return DataHCloseForRead(component());
}

ComponentResult MXFDataHandler::scheduleData(Ptr buffer, wide const* offset, long size, long refCon,
                                             DataHSchedulePtr schedule, DataHCompletionUPP completion)
{
    return DataHScheduleData64(component(), buffer, offset, size, refCon, schedule, completion);
}

ComponentResult MXFDataHandler::finishData(Ptr buffer, bool cancel)
{
    return DataHFinishData(component(), buffer, cancel);
}

void MXFDataHandler::setTimeBase(TimeBase timeBase)
{
    DataHSetTimeBase(component(), timeBase);
}

void MXFDataHandler::setIdleManager(IdleManager manager)
{
    DataHSetIdleManager(component(), manager);
}

void MXFDataHandler::idle()
{
    DataHTask(component());
}

} // namespace DataHandlers
