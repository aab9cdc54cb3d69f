// One small document of a disc (INDEX.XML, a clip's M01.XML or I01.PPN ...)
// read whole into memory once, then served as streams and byte buffers; and
// a document read from its open file in pieces each time it is parsed.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::PATH {
class ConfinedFolder;
}

namespace ZENTCORE::FSM {

class NRTFileCache : public std::enable_shared_from_this<NRTFileCache> {
public:
    // The largest file held: the documents are small, and a larger file on a
    // disc is refused before anything is allocated for it.
    static constexpr std::uint64_t MaximumSize = 64ull << 20;

    // Reads the whole file `path` of the disc folder `root`. SDKException
    // -1000 "<path> open error" when it cannot be opened, lies outside the
    // disc folder (through a link) or is no regular file (a FIFO is refused
    // without waiting for a writer), the system's reason after it (as
    // systemFailure gives it), -1300 "<path> too large" above MaximumSize,
    // -1300 "<path> read error" when fewer bytes arrive than the file had
    // when it was opened (it shrank meanwhile) or a read fails (with the
    // system's reason); any other failure -1000 with the path alone.
    static std::shared_ptr<NRTFileCache> create(std::wstring const& root, std::wstring const& path);
    // The same, except that a file that does not open at all (absent, or
    // outside the disc folder) is no error: null. One open answers both
    // whether the file is there and what it holds, as a mount asks of every
    // material's files.
    static std::shared_ptr<NRTFileCache> createIfPresent(PATH::ConfinedFolder const& folder, std::wstring const& path);

    virtual ~NRTFileCache() = default;

    virtual std::wstring const& getFilePath() const { return filePath_; }
    virtual std::uint64_t getSize() const { return bytes_.size(); }
    // Null for an empty file.
    virtual unsigned char const* getData() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    virtual std::vector<unsigned char> const& getVectorBuffer() const { return bytes_; }
    // A new stream from the first byte over these bytes in place; the stream
    // keeps this object alive, so a reload of the document meanwhile cannot
    // pull the bytes from under a reader.
    virtual std::shared_ptr<std::istream> getStream() const;

protected:
    explicit NRTFileCache(std::wstring path) : filePath_(std::move(path)) {}

private:
    // Takes the descriptor (closed on every way out, -1 for one that did not
    // open) and reads the regular file behind it whole.
    static std::shared_ptr<NRTFileCache> readOpened(int fd, std::wstring const& path);

    std::wstring filePath_;
    std::vector<unsigned char> bytes_;
};

// Fills `bytes` whole from the descriptor's current position; SDKException
// -1300 `path` + " read error" when the descriptor ends or fails first (a
// file that shrank while it was read).
void readFully(int fd, std::vector<unsigned char>& bytes, std::wstring const& path);

// A document of a disc that may be as large as a document may be
// (DISCMETA.XML, ALIAS.XML: up to 64 MiB each) and is parsed once: opened
// and checked as NRTFileCache checks a file, with the same errors, and read
// a piece at a time by each stream, so that its text is never whole in
// memory beside the tree made from it. A stream reads the bytes the file
// had when it was opened (a file grown since gives those); one that ends or
// fails first keeps the read error, which checkRead throws.
class DocumentFile : public std::enable_shared_from_this<DocumentFile> {
public:
    static std::shared_ptr<DocumentFile> open(std::wstring const& root, std::wstring const& path);
    // Null when the file does not open at all, as NRTFileCache::createIfPresent.
    static std::shared_ptr<DocumentFile> openIfPresent(PATH::ConfinedFolder const& folder, std::wstring const& path);

    ~DocumentFile();
    DocumentFile(DocumentFile const&) = delete;
    DocumentFile& operator=(DocumentFile const&) = delete;

    std::wstring const& getFilePath() const { return filePath_; }
    std::uint64_t getSize() const { return size_; }
    // A new stream from the first byte; it keeps this object (and so the
    // descriptor) alive.
    std::shared_ptr<std::istream> getStream() const;
    // Throws the read error a stream of a DocumentFile met, if any (-1300
    // "<path> read error", with the system's reason when a read failed);
    // nothing for any other stream.
    static void checkRead(std::istream const& stream);

private:
    DocumentFile(int fd, std::wstring path, std::uint64_t size);

    int fd_;
    std::wstring filePath_;
    std::uint64_t size_;
};

} // namespace ZENTCORE::FSM
