// Xerces-C's default panic handler, for the builds that carry its static
// archive inside the disc library: the archive's own handler reaches standard
// error through an address that only a program can hold (the archive is not
// built position-independent), so this definition of the handler's one
// out-of-line function, which brings the handler's virtual table with it,
// takes its place and the archive's member is not linked. It does what the
// archive's does: the reason on standard error, then the process ends.
//
// Xerces-C's names stay inside the library that carries the archive, as the
// archive's own do.
#pragma GCC visibility push(hidden)
#include <xercesc/util/DefaultPanicHandler.hpp>
#pragma GCC visibility pop

#include <cstdio>
#include <cstdlib>

XERCES_CPP_NAMESPACE_BEGIN

void DefaultPanicHandler::panic(PanicHandler::PanicReasons const reason)
{
    std::fprintf(stderr, "%s\n", PanicHandler::getPanicReasonString(reason));
    std::exit(-1);
}

XERCES_CPP_NAMESPACE_END
