// What the fuzz targets share: the rule that tells a normal outcome from a
// finding, and sinks that take every event of a read and touch what they are
// handed, so that the sanitizers see a length that runs past its buffer or a
// position that went wrong.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Foundation/Exception.h"
#include "FrontEnd/PaldMetadataHandler.h"
#include "KLV/Assertion.h"
#include "Model/MetadataRoot.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/MXFSDTICPSystem.h"
#include "Stream/StreamHandlers.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ios>
#include <stdexcept>
#include <string>
#include <utility>

namespace fuzz {

// Writes the input where a reader that opens files by path finds it: a file
// of this process's own under /tmp named after the target, with the extension readers look for. Answers the path,
// or an empty text (and no file) when it could not be written whole; the
// caller removes the file it was given.
inline std::string inputFile(std::string const& name, std::string const& extension, std::uint8_t const* data,
                             std::size_t size)
{
    std::string const path = "/tmp/skiffa-fuzz-" + name + "-" + std::to_string(::getpid()) + extension;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return {};
    bool const written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) == 0 && written)
        return path;
    std::remove(path.c_str());
    return {};
}

// Runs one read. The toolkit's own failures end it normally: its named
// exceptions, broken contracts, KLV and fatal read errors and stream failures
// (std::runtime_error and std::ios_base::failure). Anything else -- a
// std::logic_error such as length_error or out_of_range, a bad_alloc --
// escapes and is a finding, and so is one of the toolkit's exceptions that
// carries such a failure's text.
[[noreturn]] inline void finding(std::string const& text)
{
    std::fprintf(stderr, "fuzz finding: %s\n", text.c_str());
    std::abort();
}

// A new folder in the system's temporary folder for the target's files,
// "skiffa-fuzz-<name>-XXXXXX"; a finding when none can be made.
inline std::string temporaryFolder(std::string const& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("skiffa-fuzz-" + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        finding("no temporary folder");
    return pattern;
}

// A home of the target's own for readers that read the user's settings
// and folders: HOME and the XDG configuration, data and cache folders in a
// new temporary folder, removed with the object (made once, it goes when the
// process ends).
struct OwnHome {
    std::string folder;
    explicit OwnHome(std::string const& name) : folder(temporaryFolder(name))
    {
        for (auto const& [variable, below] : {std::pair<char const*, char const*>{"HOME", ""},
                                              {"XDG_CONFIG_HOME", "/.config"},
                                              {"XDG_DATA_HOME", "/.local/share"},
                                              {"XDG_CACHE_HOME", "/.cache"}})
            ::setenv(variable, (folder + below).c_str(), 1);
    }
    ~OwnHome() { std::filesystem::remove_all(folder); }
    OwnHome(OwnHome const&) = delete;
    OwnHome& operator=(OwnHome const&) = delete;
};

// The object interface hands every failure on as its own exception, with
// the text of what it caught; the standard library's logic errors and
// allocation failures still show in that text.
inline bool wrapsLogicError(std::string const& reason)
{
    for (char const* mark : {"::_M_", "map::at", "std::bad_alloc", "bad_array_new_length", "max_size()"})
        if (reason.find(mark) != std::string::npos)
            return true;
    return false;
}

template <class Read>
void tolerating(Read&& read)
{
    try {
        read();
    } catch (Foundation::Exception const& failure) {
        if (wrapsLogicError(failure.reason()))
            finding(failure.name() + ": " + failure.reason());
    } catch (util::assertion_failure const&) {
    } catch (std::runtime_error const&) {
    }
}

// Takes every report, and checks at each that the reporter's position lies
// within the input (or is -1, unknown).
class Findings : public ErrorHandler {
public:
    explicit Findings(std::size_t inputSize) : size_(static_cast<long long>(inputSize)) {}

    void setLocator(Locator& locator) override { locator_ = &locator; }
    // The reporter's locator may not outlive its run.
    void end() override { locator_ = nullptr; }
    void warning(ErrorId const&, std::string const& text) override { check(text); }
    void error(ErrorId const&, std::string const& text) override { check(text); }
    void fatalError(ErrorId const&, std::string const& text) override { check(text); }

private:
    void check(std::string const& text)
    {
        if (locator_ == nullptr)
            return;
        auto const position = static_cast<long long>(static_cast<std::streamoff>(locator_->getPosition()));
        if (position < -1 || position > size_)
            finding("report \"" + text + "\" at position " + std::to_string(position) + " of an input of " +
                    std::to_string(size_) + " octets");
    }

    Locator* locator_ = nullptr;
    long long size_;
};

// Reads the first and the last octet of a buffer the toolkit hands over.
inline void touch(unsigned char const* data, unsigned long long length)
{
    if (length == 0)
        return;
    volatile unsigned char sink = data[0];
    sink = data[length - 1];
    (void)sink;
}

// Every handler of a read at once; it wants every set and every essence element.
class Sinks : public DullMXFStructureHandler,
              public PaldMetadataHandler,
              public MXFIndexHandler,
              public MXFGCStructureHandler,
              public MXFSDTICPSystemHandler,
              public MXFGDProxySystemHandler,
              public MXFGCEssenceHandler {
public:
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const&) override {}
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override { touch(bytes, size); }

    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}

    void start(unsigned long long) override {}
    void end() override {}
    void startContentPackage() override {}
    void endContentPackage() override {}
    void startElement() override {}
    void endElement() override {}
    void startPaddedBlock(unsigned long long) override {}
    void endPaddedBlock() override {}
    void startAlignedBlock(unsigned long long) override {}
    void endAlignedBlock() override {}

    void systemMetadata(MXFSDTICPSystemMetadata const&) override {}
    void packageMetadata(MXFSystemLocalItems const&) override {}
    void pictureMetadata(MXFSystemLocalItems const&) override {}
    void soundMetadata(MXFSystemLocalItems const&) override {}
    void dataMetadata(MXFSystemLocalItems const&) override {}
    void controlData(unsigned int, std::vector<unsigned char> const& value) override
    {
        touch(value.data(), value.size());
    }
    void proxyMetadata(unsigned int, std::vector<MXFGDProxyTimecode> const&) override {}

    bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
    void pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        touch(data, length);
    }
    void soundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        touch(data, length);
    }
    void dataElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        touch(data, length);
    }
    void compoundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        touch(data, length);
    }
    void lengthForm(unsigned char) override {}
};

} // namespace fuzz
