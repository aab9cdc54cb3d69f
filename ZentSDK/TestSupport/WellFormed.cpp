/*
 * Writes the document to a temporary file, runs xmllint on it and returns what it printed;
 * failures to make or fill the file are returned as findings too, so they cannot pass for a clean
 * result.
 */
#include "WellFormed.h"

#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

std::string xmllintFindings(std::string const& document)
{
    // Not const, because mkstemp replaces the six X characters in place.
    std::string path = ::testing::TempDir() + "zentsdk-xmllint-XXXXXX";
    int const descriptor = mkstemp(path.data());
    if (descriptor < 0)
        return "cannot make a temporary file";
    // A short write counts as a failure, since xmllint would otherwise judge a truncated document.
    bool const written = write(descriptor, document.data(), document.size()) == static_cast<ssize_t>(document.size());
    close(descriptor);
    if (!written) {
        std::remove(path.c_str());
        return "cannot write a temporary file";
    }
    CommandOutput const output = runCommand("xmllint --noout '" + path + "'", true);
    std::remove(path.c_str());
    if (output.status != 0)
        return output.text + "(exit status " + std::to_string(output.status) + ")";
    return output.text;
}
