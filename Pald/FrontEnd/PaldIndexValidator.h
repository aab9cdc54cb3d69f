// Passes every index table segment of a validated read on to the caller's
// index handler, after handing its index edit rate, body SID and index SID to
// the read's shared cross validator, which reports what does not agree. The
// segment is never held back or changed.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "FrontEnd/PaldCrossValidator.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/StreamHandlers.h"

class PaldIndexValidator : public MXFIndexHandler {
public:
    // Both must outlive the validator.
    PaldIndexValidator(MXFIndexHandler& indexHandler, PaldCrossValidator& crossValidator)
        : indexHandler_(indexHandler), crossValidator_(crossValidator)
    {
    }

    void startIndex() override { indexHandler_.startIndex(); }
    void endIndex() override { indexHandler_.endIndex(); }
    // Up to three findings, in the order edit rate, body SID, index SID, all
    // the cross validator's; then the segment goes on.
    void handle(MXFIndexTableSegment const& segment) override;
    // Kept for symmetry with the other validators: the findings about
    // segments go through the cross validator's handler.
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }

private:
    MXFIndexHandler& indexHandler_;
    PaldCrossValidator& crossValidator_;
    ErrorHandler* errorHandler_ = nullptr;
};
