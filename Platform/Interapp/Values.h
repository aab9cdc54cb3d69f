// Property-list values on the bus. Every value travels as a D-Bus variant of
// one mapping, so that gdbus, busctl or a Python client read and write them
// directly: Boolean b, integer x, real d, string s, data ay, array av,
// dictionary a{sv}, date (sd) holding "date" and the seconds since
// 2001-01-01 00:00 UTC (read back to the microsecond). Null has no form: a dictionary leaves it out, any
// other place refuses it.
//
// What a peer sends is decoded within bounds (nesting, element count, data
// size), since a peer is outside input: integers of every width (t only in
// the signed range), strings and arrays of any element that decodes, string
// keyed dictionaries; object paths, signatures, descriptors, other structures
// and other key types are refused with a Foundation::Exception named
// "InvalidArgs".
#pragma once

#include "Foundation/Value.h"

#include <QVariant>

#include <cstddef>
#include <string>

namespace Interapp::Values {

// Containers (arrays, dictionaries, a variant inside a variant) nested
// deeper than this are refused.
constexpr int maximumDepth = 32;
// Arrays' and dictionaries' entries over a whole message.
constexpr std::size_t maximumElements = 65536;
// Data and string octets over a whole message.
constexpr std::size_t maximumOctets = std::size_t{64} << 20;

// The name of what decoding and encoding raise.
inline constexpr char const* invalidArgs = "InvalidArgs";

// The content of a variant (wrap it in a QDBusVariant to send it as "v").
// Raises on null outside a dictionary, on a string holding NUL, and on a
// value nested deeper than a message may carry (64 containers, each array
// level two of them, each dictionary level three): the bus would drop the
// connection that sent it.
QVariant encode(Foundation::Value const& value);

// A value as the argument of a complete signature: "v", "a{sv}", "av", "as",
// "s", "b", "x", "d", "ay", "aa{sv}" (what methods declare), and for typed arguments
// and properties "i" and "u" (an integer in their range), "o" (a string
// that is an object path) and "ao". Raises when the value does not have
// that form.
// Containers ("v", "a{sv}", "av", "aa{sv}") are checked at once and written
// into the message as it is sent, from a copy of the value or the value
// moved in.
QVariant encode(Foundation::Value const& value, std::string const& signature);
QVariant encode(Foundation::Value&& value, std::string const& signature);

// Decodes the arguments of one message; the bounds hold over all of them.
class Decoder {
public:
    // A received argument or variant content as Qt hands it over (basic
    // values, QDBusVariant, QByteArray, QStringList, QDBusArgument).
    Foundation::Value decode(QVariant const& argument);
    // An argument received for a declared complete type: an object path
    // ("o") is its text, an array of them ("ao") an array of texts; other
    // types decode as above.
    Foundation::Value decodeAs(QVariant const& argument, std::string const& signature);

private:
    Foundation::Value decode(QVariant const& argument, int depth);
    Foundation::Value decodeArgument(QVariant const& argument, int depth);
    void count(std::size_t elements, std::size_t octets);

    std::size_t elements_ = 0;
    std::size_t octets_ = 0;
};

// How deep arrays and dictionaries nest in a value, as the bound counts
// them (a string is 0, an array of strings 1).
int depth(Foundation::Value const& value);

// One value with a decoder of its own.
Foundation::Value decode(QVariant const& argument);

} // namespace Interapp::Values
