#include "Stream/MXFReader.h"

#include "KLV/DullKLVHandler.h"
#include "KLV/KLVReader.h"
#include "Stream/ErrorReports.h"
#include "Stream/MXFSplitter.h"
#include "Stream/StreamErrorIds.h"

#include <array>

void MXFReader::read(std::istream& in)
{
    DullKLVHandler dullKLV;
    DullMXFStructureHandler dullStructure;
    MXFSplitter splitter(structure_ != nullptr ? *structure_ : dullStructure,
                         metadata_ != nullptr ? *metadata_ : dullKLV, index_ != nullptr ? *index_ : dullKLV,
                         essence_ != nullptr ? *essence_ : dullKLV, true);
    GenericKLVReader reader(splitter);
    if (errorHandler_ != nullptr) {
        splitter.setErrorHandler(*errorHandler_);
        reader.setErrorHandler(*errorHandler_);
    }
    if (skipRunIn_) {
        MXFRunInSkipper skipper;
        if (errorHandler_ != nullptr)
            skipper.setErrorHandler(*errorHandler_);
        skipper.skip(in, MXFRunInSkipper::MaximumRunIn);
    }
    reader.parse(in);
}

unsigned int MXFRunInSkipper::skip(std::istream& in, unsigned int maxRunIn)
{
    static constexpr std::array<int, 11> pattern{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
    if (!in.good())
        reportFatalError(errorHandler_, KLVStreamErrorId, "input stream is not good()");

    unsigned long long count = 0;
    std::size_t matched = 0;
    for (;;) {
        int const octet = in.get();
        if (octet == std::istream::traits_type::eof())
            break;
        ++count;
        if (octet == pattern[matched])
            ++matched;
        else
            // 06 occurs in the pattern only at its start.
            matched = octet == pattern[0] ? 1 : 0;
        if (matched == pattern.size())
            break;
        if (count - matched > maxRunIn)
            break;
    }
    if (matched != pattern.size()) {
        if (in.bad() || (in.fail() && !in.eof()))
            reportFatalError(errorHandler_, KLVStreamErrorId, "unsuccessful get()");
        reportFatalError(errorHandler_, MXFRunInErrorId, "invalid run-in");
    }

    // Back to the first octet of the key. Putting 11 octets back fails when
    // the key straddles a refill of the stream's buffer, so the stream seeks
    // back from where the match ended; only a stream that cannot tell its
    // position has the octets put back.
    std::streampos const end = in.tellg();
    if (end != std::streampos(-1)) {
        in.seekg(end - std::streamoff(pattern.size()));
        if (!in.good())
            reportFatalError(errorHandler_, KLVStreamErrorId, "unsuccessful seekg()");
    } else {
        in.clear();
        for (std::size_t i = pattern.size(); i-- > 0 && in.good();)
            in.putback(static_cast<char>(pattern[i]));
        if (!in.good())
            reportFatalError(errorHandler_, KLVStreamErrorId, "unsuccessful putback()");
    }
    return static_cast<unsigned int>(count - pattern.size());
}
