/*
 * Reads byte ranges of a movie's samples through data handler components, keeping one open handler
 * for each pair of reference type and reference bytes. A read looks its reference up in that map,
 * opens a handler on first use, checks the range against the size noted at opening, and then has
 * the handler fill the caller's buffer. The lock covers the map and the handlers; memory
 * references use neither.
 */
#include "QuickTime/Player/DataHandlerSampleSource.h"

#include "QuickTime/DataHandlers.h"
#include "QuickTime/Kit.h"
#include "QuickTime/MovieFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace QuickTime {

namespace {

// A handle holding the reference's bytes, for the handler's calls.
struct SampleSourceReference {
    explicit SampleSourceReference(std::vector<std::uint8_t> const& bytes) : handle(NewHandle(static_cast<long>(bytes.size())))
    {
        // A failed allocation leaves the handle null, and an empty vector may have no data pointer
        // to copy from.
        if (handle != nullptr && !bytes.empty())
            std::memcpy(*handle, bytes.data(), bytes.size());
    }
    ~SampleSourceReference() { DisposeHandle(handle); }
    // A copy would dispose of the same handle twice.
    SampleSourceReference(SampleSourceReference const&) = delete;
    SampleSourceReference& operator=(SampleSourceReference const&) = delete;
    Handle handle;
};

void closeSampleSourceHandler(DataHandler handler)
{
    if (handler == nullptr)
        return;
    DataHCloseForRead(handler);
    CloseComponent(handler);
}

struct SampleSourceChoice {
    DataHandler handler = nullptr;
    Component component = nullptr;
};

// The handler for the reference: of an alias, the one answering the highest
// use flags; of another type, the first.
SampleSourceChoice chooseSampleSourceHandler(OSType type, Handle reference)
{
    ComponentDescription looking{DataHandlerType, type, 0, 0, 0};
    SampleSourceChoice best;
    long bestFlags = 0;
    for (Component found = FindNextComponent(nullptr, &looking); found != nullptr;
         found = FindNextComponent(found, &looking)) {
        DataHandler handler = nullptr;
        if (OpenAComponent(found, &handler) != noErr || handler == nullptr)
            continue;
        // The first component that opens is taken without being asked whether it can use the
        // reference.
        if (type != AliasDataHandlerSubType)
            return {handler, found};
        long flags = 0;
        // The flags compare as whole numbers, so one high bit outweighs all lower ones: with the
        // read bit in both, 9 beats 7.
        if (DataHCanUseDataRef(handler, reference, &flags) == noErr && (flags & kDataHCanRead) != 0 &&
            flags >= bestFlags) {
            closeSampleSourceHandler(best.handler);
            best = {handler, found};
            bestFlags = flags;
        } else {
            CloseComponent(handler);
        }
    }
    return best;
}

std::string sampleSourceComponentName(Component component)
{
    Handle const name = NewHandle(0);
    ComponentDescription description{};
    std::string text;
    // The name is a Pascal string, its length in the first byte. That length is cut to what the
    // handle holds: a length byte of 10 in a 6-byte handle gives 5 characters.
    if (name != nullptr && GetComponentInfo(component, &description, name, nullptr, nullptr) == noErr &&
        GetHandleSize(name) > 0)
        text.assign(*name + 1, std::min<std::size_t>(static_cast<unsigned char>((*name)[0]),
                                                     static_cast<std::size_t>(GetHandleSize(name) - 1)));
    DisposeHandle(name);
    return text;
}

} // namespace

DataHandlerSampleSource::~DataHandlerSampleSource()
{
    // No lock is taken, so no read may still be running.
    for (auto& [key, opened] : opened_)
        closeSampleSourceHandler(opened.handler);
}

std::size_t DataHandlerSampleSource::openHandlerCount() const
{
    std::lock_guard lock(lock_);
    std::size_t count = 0;
    for (auto const& [key, opened] : opened_)
        count += opened.handler != nullptr ? 1 : 0;
    return count;
}

std::vector<std::string> DataHandlerSampleSource::openHandlerNames() const
{
    std::lock_guard lock(lock_);
    std::vector<std::string> names;
    for (auto const& [key, opened] : opened_)
        if (opened.handler != nullptr)
            names.push_back(opened.name);
    return names;
}

DataHandlerSampleSource::Opened& DataHandlerSampleSource::handlerFor(SampleLocation const& where)
{
    // The key is the reference's own bytes, not the resolved path, so two different aliases of one
    // file get a handler each.
    auto [entry, added] = opened_.try_emplace({where.type, where.data});
    Opened& opened = entry->second;
    if (!added)
        return opened;
    // An alias goes to its handler as the file the movie's reader resolved
    // it to (by its levels relative to the movie, then its absolute path).
    std::vector<std::uint8_t> bytes = where.data;
    if (where.type == AliasDataHandlerSubType && where.path)
        if (std::shared_ptr<QTDataReference> const resolved = QTDataReference::dataReferenceWithReferenceToFile(*where.path))
            bytes.assign(*resolved->dataRef(), *resolved->dataRef() + GetHandleSize(resolved->dataRef()));
    SampleSourceReference const reference(bytes);
    SampleSourceChoice const choice = chooseSampleSourceHandler(where.type, reference.handle);
    DataHandler const handler = choice.handler;
    if (handler == nullptr) {
        // The entry stays in the map without a handler only until read has taken its status and
        // erased it.
        opened.status = cantFindHandler;
        return opened;
    }
    wide size = 0;
    OSErr status = static_cast<OSErr>(DataHSetDataRef(handler, reference.handle));
    if (status == noErr)
        status = static_cast<OSErr>(DataHOpenForRead(handler));
    if (status == noErr)
        status = static_cast<OSErr>(DataHGetFileSize64(handler, &size));
    // A negative size has to fail here: cast to unsigned, -1 would become the largest number and
    // let every range through.
    if (status != noErr || size < 0) {
        CloseComponent(handler);
        opened.status = status != noErr ? status : OSErr(readErr);
        return opened;
    }
    // Set only once every call has succeeded, so an entry with a handler is open and has a size.
    opened.handler = handler;
    opened.name = sampleSourceComponentName(choice.component);
    opened.size = static_cast<std::uint64_t>(size);
    return opened;
}

OSErr DataHandlerSampleSource::read(SampleLocation const& where, std::uint64_t offset, std::uint64_t size,
                                    std::vector<std::uint8_t>& into)
{
    if (where.memory)
        return memory_.read(where, offset, size, into);
    // Held to the end, so that no other read erases the entry or uses the handler meanwhile.
    std::lock_guard lock(lock_);
    Opened& opened = handlerFor(where);
    if (opened.handler == nullptr) {
        // Not kept: a file that is not there yet (a movie still being
        // written refers to it) opens at a later read.
        OSErr const status = opened.status;
        // The status is copied first, since this destroys the entry that `opened` refers to.
        opened_.erase({where.type, where.data});
        return status;
    }
    if (size > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<wide>::max()))
        return paramErr;
    // Subtracting avoids the overflow that offset + size could have. With 1000 bytes known, 200 at
    // 900 exceeds the 100 left; if the data has since grown to 1100, the read goes ahead.
    if (offset > opened.size || size > opened.size - offset) {
        // The data may have grown since it was opened (a file still being
        // written); asked again before the read is refused.
        wide now = 0;
        if (DataHGetFileSize64(opened.handler, &now) == noErr && now >= 0)
            opened.size = static_cast<std::uint64_t>(now);
        if (offset > opened.size || size > opened.size - offset)
            return eofErr;
    }
    // Refusals before this line leave the caller's buffer as it was; a failed read below empties
    // it.
    into.resize(static_cast<std::size_t>(size));
    wide const at = static_cast<wide>(offset);
    // Without a completion routine the call is synchronous, so the bytes are in place when it
    // returns.
    ComponentResult const status = DataHScheduleData64(opened.handler, reinterpret_cast<Ptr>(into.data()), &at,
                                                       static_cast<long>(size), 0, nullptr, nullptr);
    if (status != noErr) {
        into.clear();
        return static_cast<OSErr>(status);
    }
    return noErr;
}

} // namespace QuickTime
