/*
 * Turns property-list values into QVariants that QtDBus can marshal, and arguments that arrived
 * back into values. Encoding goes by signature: container forms are checked in full, then wrapped
 * in a Wire type that holds the value and is streamed element by element when the message is
 * written, while other forms become plain Qt types at once. Decoding walks a QVariant recursively,
 * with the Decoder's running totals and a depth limit bounding what a message can make it build. A
 * value without a form raises in either direction.
 */
#include "Interapp/Values.h"

#include "Foundation/Exception.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace Interapp::Values {
namespace {

using Foundation::Array;
using Foundation::Data;
using Foundation::Date;
using Foundation::Dictionary;
using Foundation::Value;

// Every refusal below ends here, raised under the name invalidArgs. Being [[noreturn]], it lets
// functions such as encodeBasic and decodeArgument end in a refusal without returning a value.
[[noreturn]] void refuse(std::string const& reason)
{
    throw Foundation::Exception(invalidArgs, reason);
}

// 2001-01-01 00:00:00 UTC, the origin of dates on the bus.
constexpr std::chrono::seconds referenceSince1970{978307200};
Date const referenceDate{referenceSince1970};
// Dates are held in nanoseconds from 1970, the clock's epoch: farther than
// this from it they would overflow (about 2262 either way). The bound is on
// the epoch's seconds, not the bus's origin's, which lies 31 years later.
double const farthestSeconds = 9.0e9;

// A std::string can carry a NUL in its middle but a bus string cannot, so it is refused here and
// not cut short or sent.
QString text(std::string const& string)
{
    if (string.find('\0') != std::string::npos)
        refuse("a string for the bus holds a NUL character");
    return QString::fromStdString(string);
}

// A date travels as the structure "(sd)": the word "date", then the seconds from 2001 as a double.
// One minute after the origin gives 60.0, one minute before it -60.0. decodeDate turns the number
// back.
QVariant encodeDate(Date date)
{
    double const seconds = std::chrono::duration<double>(date - referenceDate).count();
    QDBusArgument structure;
    structure.beginStructure();
    structure << QStringLiteral("date") << seconds;
    structure.endStructure();
    return QVariant::fromValue(structure);
}

// A message nests at most this many containers (arrays, structures,
// dictionary entries, variants); the bus drops a connection that sends a
// deeper one, so such a value is refused before it is sent.
int const busDepth = 64;

// The level is that of the container about to be opened, the outermost being 1: 64 passes, 65 is
// refused.
void opening(int level)
{
    if (level > busDepth)
        refuse("a value nests deeper than the bus carries");
}

QVariant encodeAt(Value const& value, int depth);

// The content of a variant `depth` containers deep (the variant counted).
struct Encoder {
    // The levels already open around the value, so a container met here opens at depth + 1.
    int depth;
    // Reached by a null on its own or in an array; the dictionary case leaves null entries out
    // before they get here.
    QVariant operator()(std::monostate) const { refuse("null has no form on the bus outside a dictionary"); }
    QVariant operator()(bool v) const { return QVariant(v); }
    QVariant operator()(std::int64_t v) const { return QVariant(static_cast<qlonglong>(v)); }
    QVariant operator()(double v) const { return QVariant(v); }
    QVariant operator()(std::string const& v) const { return QVariant(text(v)); }
    QVariant operator()(Data const& v) const
    {
        // The octets are an array on the bus and take a level, though nothing nests in them.
        opening(depth + 1);
        return QVariant(QByteArray(reinterpret_cast<char const*>(v.data()), static_cast<qsizetype>(v.size())));
    }
    QVariant operator()(Date v) const
    {
        opening(depth + 1);
        return encodeDate(v);
    }
    // Each element in a variant of its own.
    QVariant operator()(Array const& v) const
    {
        opening(depth + 1);
        QVariantList list;
        list.reserve(static_cast<qsizetype>(v.size()));
        // The array lies at depth + 1 and each element's variant at depth + 2, so every nested
        // array costs two levels. From encode's 1, the array is level 2 and its elements' variants
        // are level 3.
        for (Value const& element : v)
            list.append(encodeAt(element, depth + 2));
        return list;
    }
    // An array of entries, each value in a variant.
    QVariant operator()(Dictionary const& v) const
    {
        opening(depth + 1);
        QVariantMap map;
        // The array lies at depth + 1, its entry at depth + 2 and the value's variant at depth +
        // 3, so every nested dictionary costs three levels. An entry with a null value is left
        // out: the receiver sees no such key.
        for (auto const& [key, element] : v)
            if (!element.isNull())
                map.insert(text(key), encodeAt(element, depth + 3));
        return map;
    }
};

// The depth is tested before the visit, so the recursion through Encoder ends at busDepth however
// deep the value goes.
QVariant encodeAt(Value const& value, int depth)
{
    opening(depth);
    return std::visit(Encoder{depth}, value.storage());
}

// What encodeAt refuses, found without making anything: a value that passes
// is then written straight into the message.
struct Checker {
    // Counts levels as Encoder does. The operators that write the Wire types check nothing again,
    // so whatever they cannot write has to be refused here; a change to one count needs the same
    // change in the other.
    int depth;
    void operator()(std::monostate) const { refuse("null has no form on the bus outside a dictionary"); }
    void operator()(bool) const {}
    void operator()(std::int64_t) const {}
    void operator()(double) const {}
    void operator()(std::string const& v) const
    {
        if (v.find('\0') != std::string::npos)
            refuse("a string for the bus holds a NUL character");
    }
    void operator()(Data const&) const { opening(depth + 1); }
    void operator()(Date) const { opening(depth + 1); }
    void operator()(Array const& v) const;
    void operator()(Dictionary const& v) const;
};

void checkAt(Value const& value, int depth)
{
    opening(depth);
    std::visit(Checker{depth}, value.storage());
}

void Checker::operator()(Array const& v) const
{
    opening(depth + 1);
    for (Value const& element : v)
        checkAt(element, depth + 2);
}

void Checker::operator()(Dictionary const& v) const
{
    opening(depth + 1);
    for (auto const& [key, element] : v) {
        if (key.find('\0') != std::string::npos)
            refuse("a string for the bus holds a NUL character");
        // A null entry may pass since the writing operator skips it as well. A null in an array
        // goes on to the monostate case and is refused.
        if (!element.isNull())
            checkAt(element, depth + 3);
    }
}

} // namespace

// Checked values that QtDBus writes into the message itself when it is
// sent, in the forms encode gives: no tree of QVariants is made and freed
// on the way. Each holds the value it points into (the outermost) or lies
// within one that is held (those made while writing).
struct WireDictionary {
    std::shared_ptr<Value const> owner;
    // Null in a default-made one, which Qt streams to learn the type's signature; the operators
    // then write an empty container.
    Dictionary const* value = nullptr;
};
struct WireArray {
    std::shared_ptr<Value const> owner;
    Array const* value = nullptr;
};
struct WireRecords {
    std::shared_ptr<Value const> owner;
    Array const* value = nullptr;
};

} // namespace Interapp::Values

// Lets the Wire types travel in a QVariant. The macro has to stand at global scope and ahead of
// the first QVariant::fromValue of these types, which is why the namespace closes and opens again
// around it.
Q_DECLARE_METATYPE(Interapp::Values::WireDictionary)
Q_DECLARE_METATYPE(Interapp::Values::WireArray)
Q_DECLARE_METATYPE(Interapp::Values::WireRecords)

namespace Interapp::Values {
namespace {

// A checked value as the content of a variant.
void appendVariant(QDBusArgument& argument, Value const& value)
{
    struct Content {
        // Not reached with a checked value: checkAt refuses nulls in arrays, and the dictionary
        // operator skips them.
        QVariant operator()(std::monostate) const { return {}; }
        QVariant operator()(bool v) const { return QVariant(v); }
        QVariant operator()(std::int64_t v) const { return QVariant(static_cast<qlonglong>(v)); }
        QVariant operator()(double v) const { return QVariant(v); }
        QVariant operator()(std::string const& v) const { return QVariant(QString::fromStdString(v)); }
        QVariant operator()(Data const& v) const
        {
            return QVariant(QByteArray(reinterpret_cast<char const*>(v.data()), static_cast<qsizetype>(v.size())));
        }
        QVariant operator()(Date v) const { return encodeDate(v); }
        // The owner stays empty, as the wrapper is written at once while the outermost Wire value
        // still holds everything. Qt calls the matching operator<< for it, which comes back to
        // appendVariant for each element: nesting recurses through Qt.
        QVariant operator()(Array const& v) const { return QVariant::fromValue(WireArray{{}, &v}); }
        QVariant operator()(Dictionary const& v) const { return QVariant::fromValue(WireDictionary{{}, &v}); }
    };
    argument << QDBusVariant(std::visit(Content{}, value.storage()));
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, WireDictionary const& wire)
{
    // The key and value types are named up front, so that an empty dictionary still has the
    // signature "a{sv}".
    argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    if (wire.value != nullptr)
        for (auto const& [key, element] : *wire.value)
            if (!element.isNull()) {
                argument.beginMapEntry();
                argument << QString::fromStdString(key);
                appendVariant(argument, element);
                argument.endMapEntry();
            }
    argument.endMap();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, WireArray const& wire)
{
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    if (wire.value != nullptr)
        for (Value const& element : *wire.value)
            appendVariant(argument, element);
    argument.endArray();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, WireRecords const& wire)
{
    // The elements are bare dictionaries, giving "aa{sv}" and not "av". Qt finds the element's
    // signature through the registration of WireDictionary, so that type must be registered along
    // with this one.
    argument.beginArray(QMetaType::fromType<WireDictionary>());
    // as<Dictionary>() relies on encode having found each element to be a dictionary before it
    // made the wrapper.
    if (wire.value != nullptr)
        for (Value const& element : *wire.value)
            argument << WireDictionary{{}, &element.as<Dictionary>()};
    argument.endArray();
    return argument;
}

// Never read back: what arrives is decoded from the message.
QDBusArgument const& operator>>(QDBusArgument const& argument, WireDictionary&)
{
    // qDBusRegisterMetaType needs a reading operator for each type it registers; this one leaves
    // its target as it was.
    return argument;
}
QDBusArgument const& operator>>(QDBusArgument const& argument, WireArray&)
{
    return argument;
}
QDBusArgument const& operator>>(QDBusArgument const& argument, WireRecords&)
{
    return argument;
}

namespace {

void registerWireTypes()
{
    // A local static is initialised once, and other threads wait for it. QtDBus cannot marshal a
    // type of ours before it is registered, so wire calls this before it makes a wrapper.
    static bool const registered = [] {
        qDBusRegisterMetaType<WireDictionary>();
        qDBusRegisterMetaType<WireArray>();
        qDBusRegisterMetaType<WireRecords>();
        return true;
    }();
    (void)registered;
}

// A checked container written when the message is sent, holding the value.
template <class Wire, class Container>
QVariant wire(Value value)
{
    registerWireTypes();
    auto owner = std::make_shared<Value const>(std::move(value));
    // Taken before the owner is moved from in the next statement. Moving or copying the shared_ptr
    // leaves the value where it is, so the pointer stays good in every copy of the QVariant.
    Container const* container = &owner->as<Container>();
    return QVariant::fromValue(Wire{std::move(owner), container});
}

// Closes what a read opened, also when decoding stops with a refusal: Qt
// frees a container's reader only as it is closed.
class Closing {
public:
    using End = void (QDBusArgument::*)() const;
    Closing(QDBusArgument const& argument, End end) : argument_(argument), end_(end) {}
    // The QDBusArgument is held by reference and must be declared before its guard. Guards run in
    // reverse order of declaration, so a dictionary's entry closes before the dictionary itself.
    ~Closing() { (argument_.*end_)(); }
    Closing(Closing const&) = delete;
    Closing& operator=(Closing const&) = delete;

private:
    QDBusArgument const& argument_;
    End end_;
};

Date decodeDate(double seconds)
{
    // Tested before the conversion to whole microseconds, which could overflow. 8,000,000,000
    // seconds from 2001 are 8,978,307,200 from 1970 and pass; 8,100,000,000 are 9,078,307,200 and
    // are refused. A NaN compares false with any bound, hence the separate test for finite
    // numbers.
    if (!std::isfinite(seconds) || std::fabs(seconds + static_cast<double>(referenceSince1970.count())) > farthestSeconds)
        refuse("a date lies outside the years a date can hold");
    // To the microsecond, as property lists keep dates: the seconds in a
    // double hold no finer instant across the years.
    return referenceDate + std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
}

std::string qtypeName(QVariant const& argument)
{
    // An empty QVariant has no type name, and a std::string must not be made from a null pointer.
    char const* name = argument.metaType().name();
    return name != nullptr ? name : "an unknown type";
}

// Applies the bus's rule for paths: a leading slash, then elements of ASCII letters, digits and
// "_" parted by single slashes. "/a/b_1" passes; "a/b", "/a//b" and "/a-b" do not.
bool isObjectPath(std::string const& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    // The root is the one path that may end in a slash; the test at the end would refuse it.
    if (path.size() == 1)
        return true;
    char previous = '/';
    for (std::size_t i = 1; i < path.size(); ++i) {
        char const c = path[i];
        bool const element = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!element && (c != '/' || previous == '/'))
            return false;
        previous = c;
    }
    // A slash left as the last character means an empty last element, as in "/a/".
    return previous != '/';
}

QDBusObjectPath objectPath(std::string const& path)
{
    if (!isObjectPath(path))
        refuse("\"" + path + "\" is no object path");
    return QDBusObjectPath(QString::fromStdString(path));
}

// Arrays of object paths marshalled as "ao", registered once.
void registerObjectPaths()
{
    static bool const registered = [] {
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        return true;
    }();
    (void)registered;
}

} // namespace

namespace {
QVariant encodeBasic(Value const& value, std::string const& signature);
} // namespace

// Counts from 1 because the result is the content of a variant. Arrays and dictionaries become
// whole QVariantList and QVariantMap trees here, where the forms chosen by signature wrap the
// value and write it later.
QVariant encode(Value const& value)
{
    return encodeAt(value, 1);
}

QVariant encode(Value const& value, std::string const& signature)
{
    // A Wire wrapper has to own its value, so these four forms take a copy, and the temporary
    // selects the overload that moves. The other forms only read the value and need no copy.
    if (signature == "v" || signature == "a{sv}" || signature == "av" || signature == "aa{sv}")
        return encode(Value(value), signature);
    return encodeBasic(value, signature);
}

// Every test comes before the value is moved, so a value refused for its kind or content is left
// as it was with the caller.
QVariant encode(Value&& value, std::string const& signature)
{
    // Never returns; the QVariant return type lets it stand in a return statement or as one arm of
    // a conditional.
    auto wrongKind = [&]() -> QVariant { refuse("a value does not have the form \"" + signature + "\""); };
    if (signature == "v") {
        // The argument is itself a variant, which is level 1. The check has to be complete here,
        // since the containers below are not looked at again until QtDBus writes them.
        checkAt(value, 1);
        if (value.is<Dictionary>())
            return QVariant::fromValue(QDBusVariant(wire<WireDictionary, Dictionary>(std::move(value))));
        if (value.is<Array>())
            return QVariant::fromValue(QDBusVariant(wire<WireArray, Array>(std::move(value))));
        // Plain kinds, data and dates have no elements to put off, so they are made at once.
        return QVariant::fromValue(QDBusVariant(encodeAt(value, 1)));
    }
    // As an argument the container itself is outermost.
    if (signature == "a{sv}") {
        if (!value.is<Dictionary>())
            return wrongKind();
        // No variant surrounds the argument, so the count starts at 0. For a dictionary with one
        // number the array is level 1, the entry 2 and the number's variant 3; sent as "v", each
        // would lie one deeper.
        checkAt(value, 0);
        return wire<WireDictionary, Dictionary>(std::move(value));
    }
    if (signature == "av") {
        if (!value.is<Array>())
            return wrongKind();
        checkAt(value, 0);
        return wire<WireArray, Array>(std::move(value));
    }
    // Records: each dictionary directly an element, no variant between.
    if (signature == "aa{sv}") {
        if (!value.is<Array>())
            return wrongKind();
        for (Value const& element : value.as<Array>()) {
            if (!element.is<Dictionary>())
                return wrongKind();
            // The outer array is level 1, so a record's own array is level 2 and the variants of
            // its values are level 4.
            checkAt(element, 1);
        }
        return wire<WireRecords, Array>(std::move(value));
    }
    return encodeBasic(value, signature);
}

namespace {

QVariant encodeBasic(Value const& value, std::string const& signature)
{
    auto wrongKind = [&]() -> QVariant { refuse("a value does not have the form \"" + signature + "\""); };
    if (signature == "as") {
        if (!value.is<Array>())
            return wrongKind();
        // The strings lie directly in the array with no variants between, and a QStringList keeps
        // the form "as" even when empty.
        QStringList list;
        for (Value const& element : value.as<Array>()) {
            if (!element.is<std::string>())
                return wrongKind();
            list.append(text(element.as<std::string>()));
        }
        return list;
    }
    if (signature == "s")
        return value.is<std::string>() ? encode(value) : wrongKind();
    if (signature == "b")
        return value.is<bool>() ? encode(value) : wrongKind();
    if (signature == "x")
        return value.is<std::int64_t>() ? encode(value) : wrongKind();
    // An integer is taken as well, so 3 goes out as 3.0. The reverse is not: a double under "x" is
    // refused.
    if (signature == "d")
        return value.is<double>() || value.is<std::int64_t>() ? QVariant(value.realValue()) : wrongKind();
    if (signature == "ay")
        return value.is<Data>() ? encode(value) : wrongKind();
    if (signature == "i" || signature == "u") {
        if (!value.is<std::int64_t>())
            return wrongKind();
        // Compared in 64 bits before the narrowing cast, so that no value wraps. 3,000,000,000
        // passes as "u" but not as "i"; -1 passes as "i" but not as "u".
        std::int64_t const v = value.as<std::int64_t>();
        if (signature == "i" && v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            return QVariant(static_cast<int>(v));
        if (signature == "u" && v >= 0 && v <= std::numeric_limits<std::uint32_t>::max())
            return QVariant(static_cast<uint>(v));
        refuse("an integer lies outside the range of \"" + signature + "\"");
    }
    if (signature == "o")
        return value.is<std::string>() ? QVariant::fromValue(objectPath(value.as<std::string>())) : wrongKind();
    if (signature == "ao") {
        if (!value.is<Array>())
            return wrongKind();
        QList<QDBusObjectPath> paths;
        for (Value const& element : value.as<Array>()) {
            if (!element.is<std::string>())
                return wrongKind();
            paths.append(objectPath(element.as<std::string>()));
        }
        registerObjectPaths();
        return QVariant::fromValue(paths);
    }
    // Signatures not named above end here, whatever the value is.
    refuse("no value form for the signature \"" + signature + "\"");
}

} // namespace

// Adds to the Decoder's running totals, so arguments decoded by the same Decoder share the limits.
void Decoder::count(std::size_t elements, std::size_t octets)
{
    // Compared with what is left and not by adding first, so a huge count cannot wrap past the
    // limit. With a limit of 100 and 90 counted, 20 more is refused because 20 exceeds 10.
    if (elements > maximumElements - elements_)
        refuse("a message holds more than " + std::to_string(maximumElements) + " array and dictionary entries");
    if (octets > maximumOctets - octets_)
        refuse("a message holds more than " + std::to_string(maximumOctets) + " octets of strings and data");
    elements_ += elements;
    octets_ += octets;
}

Value Decoder::decode(QVariant const& argument)
{
    return decode(argument, 0);
}

Value Decoder::decode(QVariant const& argument, int depth)
{
    // Qt hands over basic types, strings, octets and string lists ready-made, and they are told
    // apart by type id. Variants and containers still to be read have no fixed id and are compared
    // by type after the switch.
    switch (argument.metaType().id()) {
    case QMetaType::Bool:
        return argument.toBool();
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return static_cast<std::int64_t>(argument.toLongLong());
    case QMetaType::ULongLong: {
        qulonglong const v = argument.toULongLong();
        // Values hold signed 64-bit integers only; a larger number would turn negative in the
        // cast.
        if (v > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
            refuse("an unsigned integer lies above the signed range");
        return static_cast<std::int64_t>(v);
    }
    case QMetaType::Double:
        return argument.toDouble();
    case QMetaType::QString: {
        // Octets are counted in UTF-8, the form the value keeps, and not in QString's 16-bit
        // units: "é" counts as 2.
        QByteArray const utf8 = argument.toString().toUtf8();
        count(0, static_cast<std::size_t>(utf8.size()));
        // The bus carries no NUL in a string; one made in this process is
        // refused as encoding refuses it, so that every decoded value can
        // be sent again.
        if (utf8.contains('\0'))
            refuse("a string holds a NUL character");
        return utf8.toStdString();
    }
    case QMetaType::QByteArray: {
        QByteArray const bytes = argument.toByteArray();
        // Counted before the copy into Data, so that octets over the limit are not copied.
        count(0, static_cast<std::size_t>(bytes.size()));
        auto const* first = reinterpret_cast<std::uint8_t const*>(bytes.constData());
        return Data(first, first + bytes.size());
    }
    case QMetaType::QStringList: {
        if (depth + 1 > maximumDepth)
            refuse("values nest deeper than " + std::to_string(maximumDepth) + " levels");
        QStringList const list = argument.toStringList();
        // The length is known, so all entries are counted at once and before the reserve. The
        // octets of each string are counted as decode meets it.
        count(static_cast<std::size_t>(list.size()), 0);
        Array array;
        array.reserve(static_cast<std::size_t>(list.size()));
        for (QString const& element : list)
            array.push_back(decode(QVariant(element), depth + 1));
        return array;
    }
    default:
        break;
    }
    if (argument.metaType() == QMetaType::fromType<QDBusVariant>()) {
        QVariant const content = qvariant_cast<QDBusVariant>(argument).variant();
        // A variant holding a variant adds a level of its own, so that a
        // chain of them is bounded as containers are.
        bool const nested = content.metaType() == QMetaType::fromType<QDBusVariant>();
        if (nested && depth + 1 > maximumDepth)
            refuse("values nest deeper than " + std::to_string(maximumDepth) + " levels");
        // A variant leaves no trace in the value: one that holds 5 decodes to plain 5, at the same
        // depth.
        return decode(content, nested ? depth + 1 : depth);
    }
    // A container Qt has no ready type for arrives as a QDBusArgument, to be read step by step.
    if (argument.metaType() == QMetaType::fromType<QDBusArgument>())
        return decodeArgument(argument, depth);
    refuse("a value of the type " + qtypeName(argument) + " has no property-list form");
}

Value Decoder::decodeArgument(QVariant const& argument, int depth)
{
    QDBusArgument const container = qvariant_cast<QDBusArgument>(argument);
    // The signature is asked only where it decides (the bus layer makes it
    // anew at each call): arrays, the most common containers, never need it.
    auto signatureOf = [&container] { return container.currentSignature().toStdString(); };
    switch (container.currentType()) {
    case QDBusArgument::StructureType: {
        std::string const signature = signatureOf();
        // Dates are the only structures with a form here. The signature is compared first, as the
        // reads below expect exactly a string and a double.
        if (signature != "(sd)")
            refuse("a structure \"" + signature + "\" is no date");
        QString kind;
        double seconds = 0;
        container.beginStructure();
        {
            Closing const closing(container, &QDBusArgument::endStructure);
            container >> kind >> seconds;
        }
        if (kind != QLatin1String("date"))
            refuse("a structure (sd) does not say \"date\"");
        return decodeDate(seconds);
    }
    case QDBusArgument::ArrayType: {
        if (depth + 1 > maximumDepth)
            refuse("values nest deeper than " + std::to_string(maximumDepth) + " levels");
        Array array;
        container.beginArray();
        Closing const closing(container, &QDBusArgument::endArray);
        while (!container.atEnd()) {
            // Counted one by one before each element is decoded, so that an endless-looking array
            // stops at the limit and not after it has been built.
            count(1, 0);
            // asVariant takes the current element and moves on to the next, which is what ends the
            // loop.
            array.push_back(decode(container.asVariant(), depth + 1));
        }
        return array;
    }
    case QDBusArgument::MapType: {
        std::string const signature = signatureOf();
        // In "a{sv}" the key's type is the third character. Only the key is fixed: "a{ss}" is
        // taken too, since each value decodes by its own type.
        if (signature.size() < 4 || signature[2] != 's')
            refuse("a dictionary \"" + signature + "\" is not keyed by strings");
        if (depth + 1 > maximumDepth)
            refuse("values nest deeper than " + std::to_string(maximumDepth) + " levels");
        Dictionary dictionary;
        container.beginMap();
        Closing const closing(container, &QDBusArgument::endMap);
        while (!container.atEnd()) {
            count(1, 0);
            container.beginMapEntry();
            Closing const entry(container, &QDBusArgument::endMapEntry);
            QString key;
            container >> key;
            QByteArray const utf8 = key.toUtf8();
            // Keys count towards the octets as string values do. When a key comes twice, the later
            // value replaces the earlier, and both entries have been counted.
            count(0, static_cast<std::size_t>(utf8.size()));
            // Keys mostly come in order (sorted maps send them so): at the end
            // each goes in without a search.
            dictionary.insert_or_assign(dictionary.end(), utf8.toStdString(), decode(container.asVariant(), depth + 1));
        }
        return dictionary;
    }
    default:
        refuse("a value of the signature \"" + signatureOf() + "\" has no property-list form");
    }
}

// Object paths are accepted only through here: decode has no case for them and refuses them. They
// become plain strings, so the signature is what tells a path from a string.
Value Decoder::decodeAs(QVariant const& argument, std::string const& signature)
{
    auto pathText = [&](QVariant const& element) -> Value {
        if (element.metaType() != QMetaType::fromType<QDBusObjectPath>())
            refuse("an object path was expected");
        QByteArray const utf8 = qvariant_cast<QDBusObjectPath>(element).path().toUtf8();
        count(0, static_cast<std::size_t>(utf8.size()));
        return utf8.toStdString();
    };
    if (signature == "o")
        return pathText(argument);
    // For other signatures the argument decodes by the type it arrived with; the signature is not
    // compared.
    if (signature != "ao")
        return decode(argument);
    Array paths;
    // The list comes either already made, counted here in one go, or still to be read from the
    // message, counted entry by entry below.
    if (argument.metaType() == QMetaType::fromType<QList<QDBusObjectPath>>()) {
        QList<QDBusObjectPath> const list = qvariant_cast<QList<QDBusObjectPath>>(argument);
        count(static_cast<std::size_t>(list.size()), 0);
        for (QDBusObjectPath const& path : list)
            paths.push_back(pathText(QVariant::fromValue(path)));
        return paths;
    }
    if (argument.metaType() != QMetaType::fromType<QDBusArgument>())
        refuse("an array of object paths was expected");
    QDBusArgument const container = qvariant_cast<QDBusArgument>(argument);
    // Tested before the array is opened, so an array of plain strings or variants is refused as a
    // whole.
    if (container.currentSignature() != QLatin1String("ao"))
        refuse("an array of object paths was expected");
    container.beginArray();
    Closing const closing(container, &QDBusArgument::endArray);
    while (!container.atEnd()) {
        count(1, 0);
        paths.push_back(pathText(container.asVariant()));
    }
    return paths;
}

Value decode(QVariant const& argument)
{
    // A Decoder of its own, so the totals start anew with each call.
    return Decoder().decode(argument);
}

// Counts arrays and dictionaries only: 5 gives 0, an empty array 1, an array within an array 2.
// Dates and data add nothing, unlike in the count against busDepth, where they and the variants
// between containers take levels too.
int depth(Value const& value)
{
    int deepest = 0;
    if (value.is<Array>())
        for (Value const& element : value.as<Array>())
            deepest = std::max(deepest, depth(element));
    if (value.is<Dictionary>())
        for (auto const& [key, element] : value.as<Dictionary>())
            deepest = std::max(deepest, depth(element));
    return deepest + (value.is<Array>() || value.is<Dictionary>() ? 1 : 0);
}

} // namespace Interapp::Values
