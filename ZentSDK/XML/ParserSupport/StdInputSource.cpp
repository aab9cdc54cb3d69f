/*
 * Gives Xerces streams that share one standard stream and one limit flag; the flag lives here
 * because Xerces deletes the streams, and this source must outlive them.
 */
#include "ZentSDK/XML/ParserSupport/StdInputSource.h"

#include "ZentSDK/XML/ParserSupport/StdInputStream.h"

namespace xercesc_x {

StdInputSource::StdInputSource(std::istream& in) : in_(in) {}

xercesc::BinInputStream* StdInputSource::makeStream() const
{
    return new StdInputStream(in_, &limitReached_);
}

bool StdInputSource::limitReached() const
{
    return limitReached_;
}

} // namespace xercesc_x
