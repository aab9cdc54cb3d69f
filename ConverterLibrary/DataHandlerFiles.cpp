/*
 * Opens a movie file for writing through the file data handler, writes its opening bytes and
 * closes it again. CreateDataHandler yields the instance that PadFile writes through and
 * CloseDataHandler ends, and PadFile advances the caller's offset so that media data can follow
 * directly.
 */
#include "ConverterLibrary/DataHandlerFiles.h"

#include "QuickTime/Alias.h"
#include "QuickTime/Model.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace Pald {

using namespace QuickTime;

OSErr CreateDataHandler(std::string const& path, ComponentInstance* outInstance)
{
    if (path.empty() || outInstance == nullptr)
        return paramErr;
    *outInstance = nullptr;
    // Created or emptied here: the handler keeps an existing file as it is.
    int const file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0)
        return detail::statusOfErrno(errno);
    ::close(file);

    ComponentDescription looking{DataHandlerType, AliasDataHandlerSubType, 0, 64, 0};
    ComponentInstance instance = nullptr;
    OSErr status = detail::shortStatus(OpenAComponent(FindNextComponent(nullptr, &looking), &instance));
    if (status != noErr)
        return status;
    std::vector<std::uint8_t> const alias = NewAliasRecord(path);
    Handle const dataRef =
        alias.empty() ? nullptr : NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
    // From here each step runs only while the status is still noErr, so the first failure is the
    // one reported.
    status = dataRef == nullptr ? OSErr{paramErr} : detail::shortStatus(DataHSetDataRef(instance, dataRef));
    // Disposed of whether or not the handler accepted it, so no later return has to think of it.
    if (dataRef != nullptr)
        DisposeHandle(dataRef);
    if (status == noErr)
        status = detail::shortStatus(DataHCreateFile(instance, fourCC("appl"), false));
    if (status == noErr)
        status = detail::shortStatus(DataHOpenForWrite(instance));
    // The instance is closed here because the caller receives none on failure and could not close
    // it.
    if (status != noErr) {
        CloseComponent(instance);
        return status;
    }
    *outInstance = instance;
    return noErr;
}

void CloseDataHandler(ComponentInstance instance)
{
    if (instance == nullptr)
        return;
    DataHCloseForWrite(instance);
    CloseComponent(instance);
}

OSErr PadFile(ComponentInstance instance, wide* offset, long /*length*/)
{
    if (offset == nullptr)
        return -1;
    // Bytes 0 to 7 are a complete 'wide' atom of size 8, and bytes 8 to 15 an 'mdat' header with
    // size 0. The spare atom leaves room for the header to grow into one with a 64-bit size
    // without moving the media data. Starting at offset 0, media begins at 16.
    std::array<char, 16> preamble{0, 0, 0, 8, 'w', 'i', 'd', 'e', 0, 0, 0, 0, 'm', 'd', 'a', 't'};
    OSErr const status = detail::shortStatus(
        DataHWrite64(instance, preamble.data(), offset, static_cast<long>(preamble.size()), nullptr, 0));
    if (status == noErr)
        *offset += static_cast<wide>(preamble.size());
    return status;
}

} // namespace Pald
