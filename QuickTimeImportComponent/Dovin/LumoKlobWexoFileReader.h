// The opened card clip behind a reference movie: made with its path, it
// opens and indexes the clip on first use and keeps it open while it lives.
#pragma once

#include "WexoFile/WexoFileClip.h"

#include <memory>
#include <string>

class LumoKlobWexoFileReader {
public:
    static std::shared_ptr<LumoKlobWexoFileReader> readerWithPath(std::string const& path);

    std::string const& path() const { return path_; }
    // A new clip over the path (UTF-8), no external metadata file; nothing
    // is opened yet.
    void setPath(std::string const& path);
    // Opens and indexes the clip unless that was done. A failure raises
    // "Exception opening Ombra Wexo file (<what>)" (throwString), or
    // "Unknown exception opening Ombra Wexo file", and the next call tries
    // again.
    void readWexoFile();
    // The clip, opened and indexed.
    std::shared_ptr<nsWexoFile::WexoFileClip> wexoFile();

private:
    std::string path_;
    std::shared_ptr<nsWexoFile::WexoFileClip> wexofile_;
    bool readFile_ = false;
};
