// Class factories: one per set class, each knowing its set key, type and
// property table, creating objects and turning local sets into objects and back.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/Assertion.h"
#include "KLV/ValueCoding.h"
#include "Model/MetadataRoot.h"
#include "Model/MXFPrimedSet.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// Property label to static local tag.
using PropertyTable = std::map<KLVKey, unsigned short>;
using Children = std::list<std::shared_ptr<MetadataRoot const>>;

struct CreatedObject {
    std::shared_ptr<MetadataRoot> object;
    DanglingReferences references;
};

struct EncodedObject {
    MXFPrimedSet set;
    Children children;
};

inline constexpr ErrorId MissingPropertyErrorId{"6F1200B3-CA1B-46E9-9813-47C4806FC9EC"};
inline constexpr ErrorId InvalidPropertyErrorId{"A8F1F360-BB0D-437E-A293-749F44B8F9B2"};

class MXFMetadataFactory {
public:
    virtual ~MXFMetadataFactory() = default;
    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> handler) = 0;
    virtual bool canHandleSetKey(KLVKey const& key) = 0;
    virtual CreatedObject createObject(MXFPrimedSet const& set) = 0;
    virtual std::type_info const& typeForSetKey(KLVKey const& key) = 0;
    virtual bool canHandleType(std::type_info const& type) = 0;
    virtual EncodedObject encodeObject(std::shared_ptr<MetadataRoot const> const& object) = 0;
    virtual PropertyTable const& propertiesForType(std::type_info const& type) = 0;
    virtual KLVKey const& setKeyForType(std::type_info const& type) = 0;
};

// The base of every class factory: the dispatch operations, the instance UID,
// dark properties and the reports of missing and invalid properties.
class MetadataRootFactory : public MXFMetadataFactory {
public:
    void setErrorHandler(std::shared_ptr<ErrorHandler> handler) override { errorHandler_ = handler; }
    bool canHandleSetKey(KLVKey const& key) override { return key == getSetKey(); }
    CreatedObject createObject(MXFPrimedSet const& set) override;
    std::type_info const& typeForSetKey(KLVKey const& key) override;
    bool canHandleType(std::type_info const& type) override { return type == getType(); }
    EncodedObject encodeObject(std::shared_ptr<MetadataRoot const> const& object) override;
    PropertyTable const& propertiesForType(std::type_info const& type) override;
    KLVKey const& setKeyForType(std::type_info const& type) override;

    virtual std::shared_ptr<MetadataRoot> create() = 0;
    virtual std::type_info const& getType() = 0;
    virtual KLVKey const& getSetKey() = 0;
    virtual PropertyTable const& getPropertyTable() = 0;
    virtual void decodeProperties(PropertyValues const& properties, std::shared_ptr<MetadataRoot> const& object,
                                  DanglingReferences& references);
    virtual void encodeProperties(std::shared_ptr<MetadataRoot const> const& object, PropertyValues& properties,
                                  Children& children);

    // The instance UID alone: the start of every class's table.
    static PropertyTable const& propertyTable();

    void reportMissing(std::string const& name);
    void reportInvalid(std::string const& name, std::exception const& cause);

private:
    std::weak_ptr<ErrorHandler> errorHandler_;
};

// --- property declarations ---------------------------------------------------

// How one property of class X is decoded and encoded. `decode` may throw a
// contract failure, which the factory reports as an invalid value; `encode`
// answers false when an optional property is absent and not to be written.
template <class X>
struct PropertySpec {
    using Decode = std::function<void(std::shared_ptr<X> const& object, std::vector<unsigned char> const& bytes,
                                      DanglingReferences& references)>;
    using Encode = std::function<bool(X const& object, std::vector<unsigned char>& bytes, Children& children)>;

    std::string name; // qualified: "Preface.version"
    KLVKey label;
    unsigned short tag;
    bool required;
    Decode decode;
    Encode encode;
};

namespace property_detail {

// A value to decode into; identifiers are not drawn afresh for it.
template <class T>
T blankValue()
{
    if constexpr (std::is_same_v<T, MXFUID>)
        return MXFUID(MXFUID::Octets{});
    else if constexpr (std::is_same_v<T, UMID>)
        return UMID(UMID::Basic);
    else
        return T{};
}

template <class T>
void decodeValue(std::vector<unsigned char> const& bytes, T& value)
{
    internalize(bytes, value);
}
template <class T>
void decodeValue(std::vector<unsigned char> const& bytes, std::vector<T>& values)
{
    internalizeBatch(bytes, values);
}
template <class T>
void encodeValue(std::vector<unsigned char>& bytes, T const& value)
{
    externalize(bytes, value);
}
template <class T>
void encodeValue(std::vector<unsigned char>& bytes, std::vector<T> const& values)
{
    externalizeBatch(bytes, values);
}

MXFUID decodeUID(std::vector<unsigned char> const& bytes);
std::vector<MXFUID> decodeUIDs(std::vector<unsigned char> const& bytes);

template <class X, class T>
void appendChildren(std::vector<std::shared_ptr<T>> const& elements, std::string const& presence,
                    std::vector<unsigned char>& bytes, Children& children)
{
    std::vector<MXFUID> uids;
    uids.reserve(elements.size());
    for (std::shared_ptr<T> const& element : elements) {
        util::assertion_check(element != nullptr, presence.c_str());
        children.push_back(element);
        uids.push_back(element->instanceUID());
    }
    externalizeBatch(bytes, uids);
}

template <class X, class T>
void registerElements(std::shared_ptr<X> const& object, std::vector<unsigned char> const& bytes,
                      void (X::*inserter)(std::size_t, std::shared_ptr<T>), DanglingReferences& references)
{
    using Record = dangling_vector_ref_t<X, T>;
    std::vector<MXFUID> const uids = decodeUIDs(bytes);
    std::shared_ptr<Record> previous;
    for (MXFUID const& uid : uids) {
        auto record = std::make_shared<Record>(object, inserter, previous, true);
        references.emplace(uid, record);
        previous = std::move(record);
    }
}

} // namespace property_detail

// A required plain value.
template <class X, class T>
PropertySpec<X> valueProperty(std::string name, KLVKey const& label, unsigned short tag, T X::*member)
{
    return {std::move(name), label, tag, true,
            [member](std::shared_ptr<X> const& object, std::vector<unsigned char> const& bytes, DanglingReferences&) {
                T value = property_detail::blankValue<T>();
                property_detail::decodeValue(bytes, value);
                (*object).*member = std::move(value);
            },
            [member](X const& object, std::vector<unsigned char>& bytes, Children&) {
                property_detail::encodeValue(bytes, object.*member);
                return true;
            }};
}

// An optional plain value, written only when present.
template <class X, class T>
PropertySpec<X> valueProperty(std::string name, KLVKey const& label, unsigned short tag, std::optional<T> X::*member)
{
    return {std::move(name), label, tag, false,
            [member](std::shared_ptr<X> const& object, std::vector<unsigned char> const& bytes, DanglingReferences&) {
                T value = property_detail::blankValue<T>();
                property_detail::decodeValue(bytes, value);
                (*object).*member = std::move(value);
            },
            [member](X const& object, std::vector<unsigned char>& bytes, Children&) {
                if (!(object.*member).has_value())
                    return false;
                property_detail::encodeValue(bytes, *(object.*member));
                return true;
            }};
}

// A strong single reference to an owned child. A required one must be set
// when encoding ("<name> is present"); an optional one is left out when unset.
template <class X, class T>
PropertySpec<X> strongProperty(std::string name, KLVKey const& label, unsigned short tag,
                               std::shared_ptr<T> X::*member, void (X::*setter)(std::shared_ptr<T>),
                               bool required = true)
{
    std::string presence = name + " is present";
    return {std::move(name), label, tag, required,
            [setter](std::shared_ptr<X> const& object, std::vector<unsigned char> const& bytes,
                     DanglingReferences& references) {
                MXFUID const uid = property_detail::decodeUID(bytes);
                references.emplace(uid, std::make_shared<dangling_ref_t<X, T>>(object, setter, true));
            },
            [member, presence, required](X const& object, std::vector<unsigned char>& bytes, Children& children) {
                std::shared_ptr<T> const& child = object.*member;
                if (child == nullptr && !required)
                    return false;
                util::assertion_check(child != nullptr, presence.c_str());
                children.push_back(child);
                externalize(bytes, child->instanceUID());
                return true;
            }};
}

// An optional weak reference: only the target's UID is written; the target
// must still exist ("<name> is present").
template <class X, class T>
PropertySpec<X> weakProperty(std::string name, KLVKey const& label, unsigned short tag,
                             std::optional<std::weak_ptr<T>> X::*member, void (X::*setter)(std::shared_ptr<T>))
{
    std::string presence = name + " is present";
    return {std::move(name), label, tag, false,
            [setter](std::shared_ptr<X> const& object, std::vector<unsigned char> const& bytes,
                     DanglingReferences& references) {
                MXFUID const uid = property_detail::decodeUID(bytes);
                references.emplace(uid, std::make_shared<dangling_ref_t<X, T>>(object, setter, false));
            },
            [member, presence](X const& object, std::vector<unsigned char>& bytes, Children&) {
                if (!(object.*member).has_value())
                    return false;
                std::shared_ptr<T> const target = (object.*member)->lock();
                util::assertion_check(target != nullptr, presence.c_str());
                externalize(bytes, target->instanceUID());
                return true;
            }};
}

// A required array of owned children, written as a batch of their UIDs; every
// element must exist ("<element name> is present").
template <class X, class T>
PropertySpec<X> strongArrayProperty(std::string name, std::string const& elementName, KLVKey const& label,
                                    unsigned short tag, std::vector<std::shared_ptr<T>> X::*member,
                                    void (X::*inserter)(std::size_t, std::shared_ptr<T>))
{
    std::string presence = elementName + " is present";
    return {std::move(name), label, tag, true,
            [inserter](std::shared_ptr<X> const& object, std::vector<unsigned char> const& bytes,
                       DanglingReferences& references) {
                property_detail::registerElements(object, bytes, inserter, references);
            },
            [member, presence](X const& object, std::vector<unsigned char>& bytes, Children& children) {
                property_detail::appendChildren<X>(object.*member, presence, bytes, children);
                return true;
            }};
}

// An array that may be absent as a whole; a present empty one is written.
template <class X, class T>
PropertySpec<X> strongArrayProperty(std::string name, std::string const& elementName, KLVKey const& label,
                                    unsigned short tag, std::optional<std::vector<std::shared_ptr<T>>> X::*member,
                                    void (X::*inserter)(std::size_t, std::shared_ptr<T>))
{
    std::string presence = elementName + " is present";
    return {std::move(name), label, tag, false,
            [inserter](std::shared_ptr<X> const& object, std::vector<unsigned char> const& bytes,
                       DanglingReferences& references) {
                property_detail::registerElements(object, bytes, inserter, references);
            },
            [member, presence](X const& object, std::vector<unsigned char>& bytes, Children& children) {
                if (!(object.*member).has_value())
                    return false;
                property_detail::appendChildren<X>(*(object.*member), presence, bytes, children);
                return true;
            }};
}

// --- class factories -------------------------------------------------------

// What a set class tells its factory: its name, set key and own properties in
// decoding order. Each class declares its specialisation with PALD_CLASS_INFO
// in its header and defines the three members in its source file; the
// specialisation is a friend of the class so that it reaches the members.
template <class X>
struct ClassInfo;

#define PALD_CLASS_INFO(X)                                                                                            \
    class X;                                                                                                           \
    template <>                                                                                                        \
    struct ClassInfo<X> {                                                                                              \
        static char const* const name;                                                                                 \
        static KLVKey const& setKey();                                                                                 \
        static std::vector<PropertySpec<X>> properties();                                                              \
    };

// The factory of a class that cannot be created on its own; concrete factories
// derive from ConcreteClassFactory below.
template <class X, class BaseFactory>
class AbstractClassFactory : public BaseFactory {
public:
    AbstractClassFactory() { (void)propertyTable(); }

    std::type_info const& getType() override { return typeid(X); }
    KLVKey const& getSetKey() override { return ClassInfo<X>::setKey(); }
    PropertyTable const& getPropertyTable() override { return propertyTable(); }

    // The base class's table plus the class's own labels, built once and never
    // destroyed (a thread still decoding at exit must not meet a dead table).
    static PropertyTable const& propertyTable()
    {
        static PropertyTable const* const table = [] {
            auto* built = new PropertyTable(BaseFactory::propertyTable());
            for (PropertySpec<X> const& spec : ownProperties())
                built->emplace(spec.label, spec.tag);
            return built;
        }();
        return *table;
    }

    // The class's own properties, in decoding order.
    static std::vector<PropertySpec<X>> const& ownProperties()
    {
        static std::vector<PropertySpec<X>> const* const specs =
            new std::vector<PropertySpec<X>>(ClassInfo<X>::properties());
        return *specs;
    }

    void decodeProperties(PropertyValues const& properties, std::shared_ptr<MetadataRoot> const& object,
                          DanglingReferences& references) override
    {
        std::shared_ptr<X> const typed = std::dynamic_pointer_cast<X>(object);
        util::assertion_check(typed != nullptr, objectIsA());
        for (PropertySpec<X> const& spec : ownProperties()) {
            auto const found = properties.find(spec.label);
            if (found == properties.end()) {
                if (spec.required)
                    this->reportMissing(spec.name);
                continue;
            }
            try {
                spec.decode(typed, found->second, references);
            } catch (util::assertion_failure const& failure) {
                this->reportInvalid(spec.name, failure);
            }
        }
        BaseFactory::decodeProperties(properties, object, references);
    }

    void encodeProperties(std::shared_ptr<MetadataRoot const> const& object, PropertyValues& properties,
                          Children& children) override
    {
        std::shared_ptr<X const> const typed = std::dynamic_pointer_cast<X const>(object);
        util::assertion_check(typed != nullptr, objectIsA());
        BaseFactory::encodeProperties(object, properties, children);
        for (PropertySpec<X> const& spec : ownProperties()) {
            std::vector<unsigned char> bytes;
            if (spec.encode(*typed, bytes, children))
                properties[spec.label] = std::move(bytes);
        }
    }

private:
    static char const* objectIsA()
    {
        static std::string const* const text = new std::string(std::string("object is a ") + ClassInfo<X>::name);
        return text->c_str();
    }
};

// The factory of a class that can be created.
template <class X, class BaseFactory>
class ClassFactory : public AbstractClassFactory<X, BaseFactory> {
public:
    std::shared_ptr<MetadataRoot> create() override { return X::create(); }
};
