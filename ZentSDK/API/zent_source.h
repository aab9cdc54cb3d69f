// The two values under the library's objects: a mounted volume and one open
// file of it, each owning a handle of the exported interface and closing it
// when its last owner goes. Copies share the handle.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>
#include <string>

namespace ombra {

namespace detail {

// Close the held handle unless it is -1, then free the holder; a null holder
// is ignored.
void volume_deleter(long* handle);
void file_deleter(long* handle);

} // namespace detail

class zent_volume {
public:
    // Mounts the disc folder: alias naming when `arbitrary`, canonical
    // naming otherwise. A folder that cannot be mounted gives handle -1 (the
    // calling thread's last error says why). A path that is not UTF-8 throws
    // the library's conversion exception.
    zent_volume(std::string const& path, bool arbitrary);
    zent_volume(std::wstring const& path, bool arbitrary);

    void open(std::wstring const& path, bool arbitrary);
    long handle() const;
    // The real path behind a path inside the volume; empty when there is
    // none.
    std::wstring physical_path(std::wstring const& path) const;

private:
    std::shared_ptr<long> handle_;
};

class zent_source {
public:
    // Opens the file for reading (`mode` is not used); on a volume that is
    // not mounted nothing is opened, and a file that cannot be opened gives
    // handle -1. The second form mounts its own volume in alias naming.
    zent_source(zent_volume volume, std::string const& path, std::ios_base::openmode mode = std::ios_base::in);
    zent_source(std::string const& volume, std::string const& path, std::ios_base::openmode mode = std::ios_base::in);

    long handle() const;
    // Counts are clamped to 0..0xFFFFFFFF, what one call below can take.
    // Gives the bytes read, 0 at the end; fails "error reading file".
    std::streamsize read(char* buffer, std::streamsize count);
    // Gives the new position; fails "invalid seekdir" or "error seeking
    // file".
    std::int64_t seek(std::int64_t offset, std::ios_base::seekdir way);
    // 0 when the size cannot be had.
    long long size() const;

private:
    void open(std::string const& path);

    // Declared first so that the file is closed before the volume goes.
    zent_volume volume_;
    std::shared_ptr<long> file_;
};

} // namespace ombra
