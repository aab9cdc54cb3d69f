// Holding written documents against xmllint, which reports namespace errors
// on its standard error while still exiting 0.
#pragma once

#include <string>

// What `xmllint --noout` says of the document, with its exit status when it
// is not 0; empty when the document is well-formed and namespace-clean.
std::string xmllintFindings(std::string const& document);
