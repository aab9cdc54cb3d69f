// The readers of a medium's volume documents: each answers a file's bytes,
// the caching ones keep them until the file's stamp changes, the retrying one
// waits for a file that is still being written, the Zent one reads through a
// disc library volume; and a parsed document bound to a reader, parsed again
// only when its file changed. Documents are read whole, so a file larger than
// Foundation::XMLDocument::MaximumSize counts as unreadable.
//
// Readers and documents take no lock: each belongs to one source and is used
// on the thread that uses that source.
#pragma once

#include "Foundation/Data.h"
#include "Foundation/XMLDocument.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The stamp of a file: its modification time and size.
class LumoFileTrackingInfo {
public:
    // Keeps the path and takes the first stamp.
    explicit LumoFileTrackingInfo(std::string path);

    // Examines the file: true and the stamp stored, or false (the stamp
    // unchanged) when the file cannot be examined.
    bool track();
    // True once for each change of time or size, storing the new stamp; a
    // file that cannot be examined (gone) is no change.
    bool changed();

    std::string const& path() const { return path_; }
    // Seconds are 64-bit: the stamp is only compared, and 32 bits end in 2038.
    std::int64_t seconds() const { return seconds_; }
    std::int32_t nanosecs() const { return nanosecs_; }
    std::int64_t size() const { return size_; }

private:
    std::string path_;
    std::int64_t seconds_ = 0;
    std::int32_t nanosecs_ = 0;
    std::int64_t size_ = 0;
};

class LumoFileContentsReader {
public:
    explicit LumoFileContentsReader(std::string path);
    virtual ~LumoFileContentsReader() = default;
    LumoFileContentsReader(LumoFileContentsReader const&) = delete;
    LumoFileContentsReader& operator=(LumoFileContentsReader const&) = delete;

    std::string const& path() const { return path_; }
    // The file's bytes, read anew; nothing when they cannot be read.
    virtual std::optional<Foundation::Data> contents();
    // The contents parsed. Raises "Failed to read xml document at <path>"
    // without contents, "Failed to parse <name> (<reason>)" when they do not
    // parse.
    std::shared_ptr<Foundation::XMLDocument> xmlDocument();

protected:
    // The bytes of the file or volume entry behind the path.
    virtual std::optional<Foundation::Data> readContents();

private:
    std::string path_;
};

class LumoCachingFileContentsReader : public LumoFileContentsReader {
public:
    explicit LumoCachingFileContentsReader(std::string path);

    // The bytes held, read again when the stamp changed since.
    std::optional<Foundation::Data> contents() override;
    void clear() { contents_.reset(); }
    bool changed() { return tracking_.changed(); }

private:
    std::optional<Foundation::Data> contents_;
    LumoFileTrackingInfo tracking_;
};

// Waits for a file that is missing or empty: up to four examinations with a
// pause after each of the first three, then raises "The <name> file is
// empty.". With the pause of 15 s that blocks its thread for 45 s: meant for
// worker threads that hold no source lock.
class LumoRetryingCachingFileContentsReader : public LumoCachingFileContentsReader {
public:
    using Sleeper = std::function<void(std::chrono::seconds)>;

    // Without a sleeper the thread sleeps.
    explicit LumoRetryingCachingFileContentsReader(std::string path, Sleeper sleeper = {});

    std::optional<Foundation::Data> contents() override;

    static constexpr int RetryCount = 4;
    static constexpr std::chrono::seconds RetryDelay{15};

private:
    Sleeper sleeper_;
};

// Reads a file of a disc folder through the disc library, as a file of the
// volume's root ("/MEDIAPRO.XML" of the disc folder the path names).
class LumoZentFileContentsReader : public LumoCachingFileContentsReader {
public:
    using LumoCachingFileContentsReader::LumoCachingFileContentsReader;

protected:
    std::optional<Foundation::Data> readContents() override;
};

// A document parsed from its reader once, and again after its file changed;
// only the tree is kept, not the text as well.
class LumoOmbraXMLDocument {
public:
    explicit LumoOmbraXMLDocument(std::shared_ptr<LumoCachingFileContentsReader> reader);

    // Parses when nothing is kept or the file changed; raises as the
    // reader's xmlDocument does.
    std::shared_ptr<Foundation::XMLDocument> xmlDocument();
    // What is kept, without looking at the file.
    std::shared_ptr<Foundation::XMLDocument> xmlDocumentWithoutFetching() const { return document_; }
    void clear();
    bool changed() { return reader_->changed(); }
    LumoCachingFileContentsReader& reader() const { return *reader_; }

private:
    std::shared_ptr<Foundation::XMLDocument> document_;
    std::shared_ptr<LumoCachingFileContentsReader> reader_;
};

namespace LumoFileReading {
// The document's size, when the path names a regular file of at most
// Foundation::XMLDocument::MaximumSize; nothing otherwise (a kind other than
// a file, or the size, logged).
std::optional<std::uint64_t> documentSize(std::string const& path);
// The bytes of a file, nothing when it cannot be read or is larger than
// Foundation::XMLDocument::MaximumSize (logged; checked before anything is
// allocated, and again while reading, for a file that grows meanwhile).
std::optional<Foundation::Data> readWholeFile(std::string const& path);
} // namespace LumoFileReading
