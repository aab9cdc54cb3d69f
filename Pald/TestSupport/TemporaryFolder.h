// A fresh folder for the files of one test, removed with the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "skiffa-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TemporaryFolder() { removeQuietly(path_); }
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    std::string const& path() const { return path_; }

    // Writes the bytes to a file of the folder and gives its path.
    template <class Bytes>
    std::string write(std::string const& name, Bytes const& bytes) const
    {
        std::string const file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    // Removes a folder and what it holds without raising: a destructor that
    // raised would end the program. A file that goes while the folder is
    // walked (a catalogue's journal that its connection removes as it
    // closes) fails one walk, so the walk is made again a few times.
    static void removeQuietly(std::string const& path) noexcept
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::error_code failure;
            std::filesystem::remove_all(path, failure);
            if (!failure || !std::filesystem::exists(path, failure))
                return;
        }
    }

private:
    std::string path_;
};
