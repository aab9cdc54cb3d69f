// Reading the ffmpeg fixtures with the toolkit's reader, and asking the
// probes about them.
#pragma once

#include "FrontEnd/PaldReader.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"

#include <fstream>
#include <memory>
#include <string>

// Reads a whole fixture with the given handlers set.
template <class Configure>
void readFixture(std::string const& name, Configure configure)
{
    PaldReaderImpl reader(std::make_shared<std::ifstream>(fixturePath(name), std::ios::binary));
    configure(reader);
    reader.read();
}
