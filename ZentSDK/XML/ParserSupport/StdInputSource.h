// Xerces' input source over a standard input stream (not owned): no system
// or public identifier, so nothing in the document is resolved against a
// place of its own.
#pragma once

#include <xercesc/sax/InputSource.hpp>

#include <istream>

namespace xercesc_x {

class StdInputSource : public xercesc::InputSource {
public:
    explicit StdInputSource(std::istream& in);

    // A new StdInputStream over the same stream; Xerces deletes it.
    xercesc::BinInputStream* makeStream() const override;

    // True once a stream of this source stopped at MaximumDocumentSize with
    // input left.
    bool limitReached() const;

private:
    std::istream& in_;
    mutable bool limitReached_ = false;
};

} // namespace xercesc_x
