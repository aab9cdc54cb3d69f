// How the checks of the metadata validator report: one finding per failed
// test, its text made of fixed words and the name of the property or class
// tested ("Preface.version", "Component.duration" for the duration of a
// Sequence, "SourcePackage"), and one identifier per kind of finding.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Diagnostics/ErrorId.h"
#include "FrontEnd/RationalMatch.h"
#include "KLV/MXFTypes.h"

#include <string>

// Every "missing ..." finding.
inline constexpr ErrorId PaldMissingPropertyErrorId{"C8D60D50-A1AF-466A-8225-B37B9FD94343"};
// Every "unexpected ..." finding, and the linked-package inconsistency. The
// cross validator's edit-rate findings carry the same identifier.
inline constexpr ErrorId PaldUnexpectedValueErrorId{"8A572713-7461-4E65-9B4E-3FEBC310E8C2"};

// Each helper reports once when the condition is false and a handler is set,
// and hands the condition back so that the caller can skip the tests that
// depend on it; with a null handler it only hands the condition back. What the
// handler throws passes through.
namespace PaldValidationReports {

// "missing <name>", an error.
bool checkRequiredPropertyPresent(bool condition, std::string const& name, ErrorHandler* errorHandler);
// "missing <name>", a warning.
bool checkOptionalPropertyPresent(bool condition, std::string const& name, ErrorHandler* errorHandler);
// "unexpected <name> value", an error or a warning.
bool checkPropertyValueError(bool condition, std::string const& name, ErrorHandler* errorHandler);
bool checkPropertyValueWarning(bool condition, std::string const& name, ErrorHandler* errorHandler);
// "unexpected <name> count", an error or a warning.
bool checkPropertyCountError(bool condition, std::string const& name, ErrorHandler* errorHandler);
bool checkPropertyCountWarning(bool condition, std::string const& name, ErrorHandler* errorHandler);

// Two rates or ratios of a file are the same fraction (50/2 is 25/1). One
// whose denominator is zero or negative is no rate at all and matches
// nothing, not even itself: 0/0 would otherwise equal every rate.
constexpr bool sameRate(MXFRational const& a, MXFRational const& b)
{
    return matchesRatio(a, b) && b.denominator > 0;
}

} // namespace PaldValidationReports
