/*
 * Turns the outcome of a metadata test into at most one finding. The helpers share one shape: a
 * false condition builds the text and passes it with an identifier to reportError or
 * reportWarning, and the condition is returned unchanged. They keep no state, so a test repeated
 * by the caller is reported again.
 */
#include "FrontEnd/PaldValidationReports.h"

#include "Stream/ErrorReports.h"

namespace PaldValidationReports {

bool checkRequiredPropertyPresent(bool condition, std::string const& name, ErrorHandler* errorHandler)
{
    if (!condition)
        reportError(errorHandler, PaldMissingPropertyErrorId, "missing " + name);
    return condition;
}

bool checkOptionalPropertyPresent(bool condition, std::string const& name, ErrorHandler* errorHandler)
{
    // Same identifier and text as for a required property; only the severity tells the two
    // findings apart.
    if (!condition)
        reportWarning(errorHandler, PaldMissingPropertyErrorId, "missing " + name);
    return condition;
}

bool checkPropertyValueError(bool condition, std::string const& name, ErrorHandler* errorHandler)
{
    if (!condition)
        reportError(errorHandler, PaldUnexpectedValueErrorId, "unexpected " + name + " value");
    return condition;
}

bool checkPropertyValueWarning(bool condition, std::string const& name, ErrorHandler* errorHandler)
{
    if (!condition)
        reportWarning(errorHandler, PaldUnexpectedValueErrorId, "unexpected " + name + " value");
    return condition;
}

bool checkPropertyCountError(bool condition, std::string const& name, ErrorHandler* errorHandler)
{
    // A wrong count shares the identifier of a wrong value; the last word of the text differs.
    if (!condition)
        reportError(errorHandler, PaldUnexpectedValueErrorId, "unexpected " + name + " count");
    return condition;
}

bool checkPropertyCountWarning(bool condition, std::string const& name, ErrorHandler* errorHandler)
{
    if (!condition)
        reportWarning(errorHandler, PaldUnexpectedValueErrorId, "unexpected " + name + " count");
    return condition;
}

} // namespace PaldValidationReports
