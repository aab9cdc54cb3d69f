// Holding written documents against xmllint, which reports namespace errors
// on its standard error while still exiting 0.
#pragma once

#include <string>

// What `xmllint --noout` says of the document, with its exit status when it
// is not 0; empty when the document is well-formed and namespace-clean.
std::string xmllintFindings(std::string const& document);

// The document in xmllint's canonical form, blank text between elements
// dropped (--noblanks --c14n): two documents that differ only in layout,
// quoting, empty-element tags or character references have the same form.
// Empty when xmllint refuses the document.
std::string canonicalForm(std::string const& document);
