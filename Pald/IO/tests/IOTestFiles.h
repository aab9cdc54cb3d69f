// Scratch files for the device and stream tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <ios>
#include <random>
#include <string>
#include <vector>

class IOTestFiles : public testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        directory_ = std::filesystem::path(testing::TempDir())
            / ("pald-io-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // A file of `size` bytes that differ from their neighbours, so that an
    // offset error shows in the data.
    std::string makeFile(std::string const& name, std::size_t size, unsigned seed = 1)
    {
        std::mt19937 random(seed);
        std::vector<char> bytes(size);
        for (auto& b : bytes)
            b = static_cast<char>(random());
        files_[name] = bytes;
        auto const path = (directory_ / name).string();
        std::ofstream(path, std::ios_base::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        return path;
    }
    std::vector<char> const& bytes(std::string const& name) { return files_[name]; }
    std::string path(std::string const& name) const { return (directory_ / name).string(); }
    std::string directory() const { return directory_.string(); }

private:
    std::filesystem::path directory_;
    std::map<std::string, std::vector<char>> files_;
};

// The text of the std::ios_base::failure that `operation` throws, as the
// standard library presents it, or "no failure".
template <class Operation>
std::string failureText(Operation&& operation)
{
    try {
        operation();
    } catch (std::ios_base::failure const& failure) {
        return failure.what();
    }
    return "no failure";
}

inline std::string expectedFailure(char const* text)
{
    return std::ios_base::failure(text).what();
}
