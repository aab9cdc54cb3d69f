// dhcat: writes a file to standard output through a data handler, so that
// any data handler (the file one, a component one) can be checked against
// the file itself or another tool's reading of it.
//
//   dhcat --components DIR... [--handler NAME] [--piece BYTES] [--seed N]
//         [--async [--outstanding N]] TYPE PATH
//
// The folders' data handler components for references of TYPE ('alis' or
// "zENT") are registered (no other module is loaded: reading a file pays for
// no importer or decoder, nor for another handler's libraries); the handler
// is the first of the reference type, or the component of that name.
// PATH becomes the reference of that type ('alis': an alias record, "zENT":
// its UTF-16LE code units). The file is read in pieces (64 KiB unless told;
// --piece 0: sizes from 1 byte to 3 MiB, more of them small, drawn from
// the seed, 1 unless told) through DataHScheduleData64; with --async each
// piece goes with a schedule record and a completion routine, up to N of
// them out at once (1 unless told), and the handler is tasked until the
// oldest completes. Exit 0, or 1 with the failing call and its status.
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"

#include "ConverterLibrary/UTF16Text.h"

#include "QuickTime/Alias.h"
#include "QuickTime/DataHandlers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace QuickTime;

namespace {

char const Usage[] = "usage: dhcat --components DIR... [--handler NAME] [--piece BYTES] [--seed N] "
                     "[--async [--outstanding N]] TYPE PATH\n";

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

// A reading buffer that starts on a page, as cat's does: the kernel copies
// into a destination off a 64-octet line at about half the speed on some
// processors, which would be charged to the handler being timed.
class AlignedBuffer {
public:
    void resize(std::size_t count)
    {
        if (count > capacity_) {
            std::size_t const page = 4096;
            capacity_ = (count + page - 1) / page * page;
            bytes_.reset(static_cast<char*>(std::aligned_alloc(page, capacity_)));
            if (!bytes_)
                throw std::bad_alloc();
        }
    }
    char* data() const { return bytes_.get(); }

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<char, Free> bytes_;
    std::size_t capacity_ = 0;
};

// A piece being read: its buffer, where it lies, and its completion.
struct Piece {
    AlignedBuffer buffer;
    wide offset = 0;
    long count = 0;
    bool done = false;
    OSErr status = noErr;
};
std::vector<Piece> pieces;

void pieceCompleted(Ptr, long refCon, OSErr status)
{
    Piece& piece = pieces[static_cast<std::size_t>(refCon)];
    piece.done = true;
    piece.status = status;
}

bool numberArgument(char const* text, long low, long high, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Sizes from 1 byte to 3 MiB, evenly spread over their logarithms.
long randomPiece(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> exponent(0.0, std::log(3.0 * 1024 * 1024));
    return std::max(1L, static_cast<long>(std::exp(exponent(random))));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    std::vector<std::string> operands;
    std::optional<std::string> handlerName;
    long piece = 64 * 1024;
    long seed = 1;
    long outstanding = 1;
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
            if (!numberArgument(argv[++i], 0, 0x7FFFFFFF, piece))
                return usage();
            inFolders = false;
        } else if (arg == "--seed" && i + 1 < argc) {
            if (!numberArgument(argv[++i], 0, std::numeric_limits<long>::max(), seed))
                return usage();
            inFolders = false;
        } else if (arg == "--outstanding" && i + 1 < argc) {
            if (!numberArgument(argv[++i], 1, 64, outstanding))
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
    OSType type = 0;
    for (char const c : operands[0])
        type = type << 8 | static_cast<std::uint8_t>(c);
    // Only the handlers of the reference type: another's module (the
    // virtual-clip handler brings XML and network libraries, 20 ms to load,
    // a tenth of a 2 GiB read) would be charged to the handler timed.
    for (std::string const& folder : folders)
        RegisterComponentsInFolder(folder, DataHandlerType, type);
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
    std::mt19937_64 random(static_cast<std::uint64_t>(seed));
    pieces.resize(static_cast<std::size_t>(async ? outstanding : 1));
    DataHScheduleRecord schedule{};
    std::size_t oldest = 0, out = 0;
    auto write = [](Piece const& p) {
        return std::fwrite(p.buffer.data(), 1, static_cast<std::size_t>(p.count), stdout) ==
               static_cast<std::size_t>(p.count);
    };
    for (wide offset = 0; offset < size || out > 0;) {
        // Schedules while a buffer is free, then writes the oldest piece.
        while (offset < size && out < pieces.size()) {
            Piece& p = pieces[(oldest + out) % pieces.size()];
            p.offset = offset;
            p.count = static_cast<long>(std::min<wide>(piece > 0 ? piece : randomPiece(random), size - offset));
            p.buffer.resize(static_cast<std::size_t>(p.count));
            p.done = false;
            long const refCon = static_cast<long>((oldest + out) % pieces.size());
            status = async ? DataHScheduleData64(dh, p.buffer.data(), &p.offset, p.count, refCon, &schedule,
                                                 pieceCompleted)
                           : DataHScheduleData64(dh, p.buffer.data(), &p.offset, p.count, 0, nullptr, nullptr);
            if (status != noErr)
                return failed("DataHScheduleData64", status);
            p.done = p.done || !async;
            offset += p.count;
            ++out;
        }
        Piece& p = pieces[oldest];
        while (!p.done) {
            if ((status = DataHTask(dh)) != noErr)
                return failed("DataHTask", status);
            // The handler's reader may want this processor.
            if (!p.done)
                std::this_thread::yield();
        }
        if (p.status != noErr)
            return failed("DataHScheduleData64", p.status);
        if (!write(p)) {
            std::fprintf(stderr, "dhcat: standard output: %s\n", std::strerror(errno));
            return 1;
        }
        oldest = (oldest + 1) % pieces.size();
        --out;
    }
    DataHCloseForRead(dh);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "dhcat: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
