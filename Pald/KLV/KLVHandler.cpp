/*
 * Hands out the filter's next handler, checking first that one is set.
 */
#include "KLV/KLVHandler.h"

#include "KLV/Assertion.h"

KLVHandler& DullKLVFilter::getKLVHandler()
{
    util::assertion_check(handler_ != nullptr, "handler is present");
    return *handler_;
}
