/*
 * Keeps a per-thread movie status and entry count, answers two fixed system facts, and offers
 * fixed-point helpers that touch neither.
 */
#include "QuickTime/Environment.h"

#include <cmath>
#include <limits>

namespace QuickTime {

namespace {
thread_local OSErr lastMoviesError = noErr;
thread_local int enteredCount = 0;
} // namespace

// Hands the status back so that a caller can record and return it in one expression.
OSErr detail::setMoviesError(OSErr status)
{
    lastMoviesError = status;
    return status;
}

OSErr EnterMoviesOnThread(UInt32)
{
    ++enteredCount;
    return detail::setMoviesError(noErr);
}

OSErr ExitMoviesOnThread()
{
    // An exit without a matching enter leaves the count at zero.
    if (enteredCount > 0)
        --enteredCount;
    return detail::setMoviesError(noErr);
}

OSErr GetMoviesError()
{
    return lastMoviesError;
}

OSErr Gestalt(OSType selector, SInt32* response)
{
    if (response == nullptr)
        return paramErr;
    switch (selector) {
    case gestaltQuickTime:
        *response = 0x07600000;
        return noErr;
    case gestaltSystemVersion:
        *response = 0x1060;
        return noErr;
    default:
        return gestaltUndefSelectorErr;
    }
}

Fixed DoubleToFixed(double value)
{
    double const scaled = std::round(value * 65536.0);
    // Negated so that NaN, which fails the comparison, also ends at the minimum instead of
    // reaching the cast. 1.5 scales to 98304 and passes; 40000.0 scales to 2621440000 and is held
    // at the maximum.
    if (!(scaled >= std::numeric_limits<Fixed>::min()))
        return std::numeric_limits<Fixed>::min();
    if (scaled > std::numeric_limits<Fixed>::max())
        return std::numeric_limits<Fixed>::max();
    return static_cast<Fixed>(scaled);
}

void SetIdentityMatrix(MatrixRecord* matrix)
{
    if (matrix == nullptr)
        return;
    *matrix = MatrixRecord{{{fixed1, 0, 0}, {0, fixed1, 0}, {0, 0, fract1}}};
}

} // namespace QuickTime
