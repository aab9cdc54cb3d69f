#include "WellFormed.h"

#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What `xmllint <options>` prints for the document, run on a temporary copy,
// with its standard error when `joinErrors`; status -1 when the copy cannot
// be made.
CommandOutput xmllint(std::string const& options, std::string const& document, bool joinErrors)
{
    std::string path = ::testing::TempDir() + "zentsdk-xmllint-XXXXXX";
    int const descriptor = mkstemp(path.data());
    if (descriptor < 0)
        return {-1, "cannot make a temporary file", {}};
    bool const written = write(descriptor, document.data(), document.size()) == static_cast<ssize_t>(document.size());
    close(descriptor);
    if (!written) {
        std::remove(path.c_str());
        return {-1, "cannot write a temporary file", {}};
    }
    CommandOutput output = runCommand("xmllint " + options + " '" + path + "'", joinErrors);
    std::remove(path.c_str());
    return output;
}

} // namespace

std::string xmllintFindings(std::string const& document)
{
    CommandOutput const output = xmllint("--noout", document, true);
    if (output.status != 0)
        return output.text + "(exit status " + std::to_string(output.status) + ")";
    return output.text;
}

std::string canonicalForm(std::string const& document)
{
    CommandOutput const output = xmllint("--noblanks --c14n", document, false);
    return output.status == 0 ? output.text : std::string();
}
