// The base of every file handle a volume opens: the synthesized clip files,
// the volume's generated and cached documents, the real files and the
// virtual folders. The exported file functions read, seek, size, type and
// close a handle only through these operations, holding the handle's own
// lock (object::mutex) around each call, so the calls on one handle never
// overlap. An operation a kind of handle does not support is refused with
// SDKException -6 and the operation's name.
#pragma once

#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/Volume/VolumeHandle.h"

#include <memory>
#include <string>

namespace ZENTCORE {

class FileStructureManager;

class GenericReaderWriter : public VolumeHandle {
public:
    ~GenericReaderWriter() override;

    // Unregisters the handle from its volume (unregisterFromFSM).
    void Close() override;
    // Refused: -6 "GetClipId".
    virtual std::wstring const& GetClipId() const;
    // Refused: -6 "GetFileSize".
    virtual long long GetFileSize();
    // 1 for every kind.
    virtual unsigned GetFileType();
    // Reads up to `count` bytes at the position; the count delivered goes to
    // `read` when it is not null. Refused: -6 "Read".
    virtual void Read(void* buffer, unsigned count, unsigned* read);
    // Moves the position from the origin (_ZENT_SEEK_BEGIN, _CURRENT, _END);
    // the new position goes to `newPosition` when it is not null. Refused:
    // -6 "Seek".
    virtual void Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence);
    // Refused: -6 "Write".
    virtual void Write(void const* buffer, unsigned count, unsigned* written);
    // Writes up to `count` bytes from the position to the descriptor
    // `output`, as many as Read would deliver, moving the position past
    // them; the count sent goes to `sent` when it is not null. This default
    // reads them and writes them; a kind of handle may have the kernel move
    // some of them (SendOutput). A failure of the output (SDKException -1400
    // "output: " and its reason) leaves the position past the bytes
    // read for it; Read's failures leave it as Read does.
    virtual void Send(int output, unsigned count, unsigned* sent);
    // Asks the owning volume to forget this handle. Nothing happens when the
    // volume is gone or the handle was never held by a shared pointer.
    virtual void unregisterFromFSM();

protected:
    // `owner` may be empty (a handle no volume opened). The handle refers to
    // its volume weakly: the volume owns its open handles, not the other way
    // round.
    explicit GenericReaderWriter(std::shared_ptr<FileStructureManager> const& owner);

    std::shared_ptr<FileStructureManager> owner() const { return owner_.lock(); }

private:
    std::weak_ptr<FileStructureManager> owner_;
};

} // namespace ZENTCORE
