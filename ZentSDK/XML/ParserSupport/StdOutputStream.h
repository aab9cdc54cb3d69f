// Xerces' output stream over a standard output stream (not owned): each
// chunk is written and flushed. It reports no failure of its own: callers
// that must know inspect the standard stream afterwards (the managers write
// into memory first and check the one real write).
#pragma once

#include <xercesc/framework/BinOutputStream.hpp>

#include <ostream>

namespace xercesc_x {

class StdOutputStream : public xercesc::BinOutputStream {
public:
    explicit StdOutputStream(std::ostream& out);

    // The standard stream's write position; 0 when it has none.
    XMLFilePos curPos() const override;
    void writeBytes(XMLByte const* toWrite, XMLSize_t count) override;

private:
    std::ostream& out_;
};

} // namespace xercesc_x
