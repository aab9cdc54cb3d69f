// dhcat: writes a file to standard output through a data handler, so that
// any data handler (the file one, a component one) can be checked against
// the file itself or another tool's reading of it.
//
//   dhcat --components DIR... [--handler NAME] [--piece BYTES] [--async] TYPE PATH
//
// The folders' components are registered; the handler is the first of the
// reference type (TYPE: 'alis' or "zENT"), or the component of that name.
// PATH becomes the reference of that type ('alis': an alias record, "zENT":
// its UTF-16LE code units). The file is read in pieces (64 KiB unless told)
// through DataHScheduleData64; with --async each piece goes with a schedule
// record and a completion routine, and the handler is tasked until it
// completes. Exit 0, or 1 with the failing call and its status.
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"

#include "ConverterLibrary/UTF16Text.h"

#include "QuickTime/Alias.h"
#include "QuickTime/DataHandlers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace QuickTime;

namespace {

char const Usage[] = "usage: dhcat --components DIR... [--handler NAME] [--piece BYTES] [--async] TYPE PATH\n";

int usage()
{
    std::fputs(Usage, stderr);
    return 2;
}

int failed(char const* call, long status)
{
    std::fprintf(stderr, "dhcat: %s: %ld\n", call, status);
    return 1;
}

std::vector<std::uint8_t> referenceOf(OSType type, std::string const& path)
{
    if (type == fourCC("zENT")) {
        // Code units of the path, little-endian; the path is UTF-8.
        std::vector<std::uint8_t> bytes;
        for (char16_t const unit : UTF16Text::fromUTF8(path)) {
            bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return bytes;
    }
    std::error_code error;
    std::filesystem::path const absolute = std::filesystem::absolute(path, error);
    return NewAliasRecord(error ? path : absolute.string());
}

bool pieceDone = false;
OSErr pieceStatus = noErr;

void pieceCompleted(Ptr, long, OSErr status)
{
    pieceDone = true;
    pieceStatus = status;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    std::vector<std::string> operands;
    std::optional<std::string> handlerName;
    long piece = 64 * 1024;
    bool async = false;
    bool inFolders = false;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        if (arg == "--components") {
            inFolders = true;
        } else if (arg == "--handler" && i + 1 < argc) {
            handlerName = argv[++i];
            inFolders = false;
        } else if (arg == "--piece" && i + 1 < argc) {
            char* end = nullptr;
            errno = 0;
            piece = std::strtol(argv[++i], &end, 10);
            if (errno != 0 || *end != '\0' || piece <= 0 || piece > 0x7FFFFFFF)
                return usage();
            inFolders = false;
        } else if (arg == "--async") {
            async = true;
            inFolders = false;
        } else if (arg.starts_with("--")) {
            return usage();
        } else if (inFolders) {
            folders.push_back(arg);
        } else {
            operands.push_back(arg);
        }
    }
    // The folders' list ends where the two operands begin.
    while (operands.size() < 2 && !folders.empty()) {
        operands.insert(operands.begin(), folders.back());
        folders.pop_back();
    }
    if (operands.size() != 2 || operands[0].size() != 4)
        return usage();
    for (std::string const& folder : folders)
        RegisterComponentsInFolder(folder);
    OSType type = 0;
    for (char const c : operands[0])
        type = type << 8 | static_cast<std::uint8_t>(c);
    std::string const& path = operands[1];

    DataHandlers::LumoQuickTimeComponent handler(nullptr, true);
    if (handlerName) {
        handler = DataHandlers::LumoQuickTimeComponent::componentWithName(*handlerName);
        if (handler.component() == nullptr)
            return failed("componentWithName", paramErr);
    } else {
        ComponentInstance instance = nullptr;
        if (OSErr const status = OpenADefaultComponent(DataHandlerType, type, &instance); status != noErr)
            return failed("OpenADefaultComponent", status);
        handler = DataHandlers::LumoQuickTimeComponent(instance, true);
    }
    DataHandler const dh = handler.component();
    std::vector<std::uint8_t> const reference = referenceOf(type, path);
    Handle const dataRef = NewHandleWithBytes(reference.data(), static_cast<Size>(reference.size()));
    ComponentResult status = DataHSetDataRef(dh, dataRef);
    DisposeHandle(dataRef);
    if (status != noErr)
        return failed("DataHSetDataRef", status);
    if ((status = DataHOpenForRead(dh)) != noErr)
        return failed("DataHOpenForRead", status);
    wide size = 0;
    if ((status = DataHGetFileSize64(dh, &size)) != noErr)
        return failed("DataHGetFileSize64", status);
    std::vector<char> buffer(static_cast<std::size_t>(piece));
    DataHScheduleRecord schedule{};
    for (wide offset = 0; offset < size;) {
        long const count = static_cast<long>(std::min<wide>(piece, size - offset));
        if (async) {
            pieceDone = false;
            status = DataHScheduleData64(dh, buffer.data(), &offset, count, 0, &schedule, pieceCompleted);
            while (status == noErr && !pieceDone)
                status = DataHTask(dh);
            if (status == noErr)
                status = pieceStatus;
        } else {
            status = DataHScheduleData64(dh, buffer.data(), &offset, count, 0, nullptr, nullptr);
        }
        if (status != noErr)
            return failed("DataHScheduleData64", status);
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(count), stdout) != static_cast<std::size_t>(count)) {
            std::fprintf(stderr, "dhcat: standard output: %s\n", std::strerror(errno));
            return 1;
        }
        offset += count;
    }
    DataHCloseForRead(dh);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "dhcat: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
