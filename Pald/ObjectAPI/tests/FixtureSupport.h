// Reading the ffmpeg fixtures with the toolkit's reader, and asking the
// probes about them.
#pragma once

#include "FrontEnd/PaldReader.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

inline std::string fixturePath(std::string const& name) { return std::string(FIXTURE_DIR) + "/" + name; }

// Everything a command writes to its standard output.
inline std::string run(std::string const& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        out += buffer;
    return out;
}

inline std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Reads a whole fixture with the given handlers set.
template <class Configure>
void readFixture(std::string const& name, Configure configure)
{
    PaldReaderImpl reader(std::make_shared<std::ifstream>(fixturePath(name), std::ios::binary));
    configure(reader);
    reader.read();
}
