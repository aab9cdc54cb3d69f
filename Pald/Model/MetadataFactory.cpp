/*
 * Holds the root of the factory chain, where each set class's factory ends up when it turns a
 * local set into an object or back. Decoding runs from the most derived class down to this one,
 * which reads the instance UID and keeps unknown labels as dark properties; encoding starts here
 * and works outwards. References are not resolved: decoding returns them as dangling, and encoding
 * returns the children for the caller to handle.
 */
#include "Model/MetadataFactory.h"

#include "Labels/CommonLabels.h"

MXFUID property_detail::decodeUID(std::vector<unsigned char> const& bytes)
{
    MXFUID uid(MXFUID::Octets{});
    internalize(bytes, uid);
    return uid;
}

std::vector<MXFUID> property_detail::decodeUIDs(std::vector<unsigned char> const& bytes)
{
    std::vector<MXFUID> uids;
    internalizeBatch(bytes, uids);
    return uids;
}

CreatedObject MetadataRootFactory::createObject(MXFPrimedSet const& set)
{
    CreatedObject created;
    created.object = create();
    // The call is virtual and fills the object in place; bad or missing properties are reported
    // through the handler, and the object is returned all the same.
    decodeProperties(set.properties, created.object, created.references);
    return created;
}

std::type_info const& MetadataRootFactory::typeForSetKey(KLVKey const& key)
{
    util::assertion_check(canHandleSetKey(key), "expected set key");
    return getType();
}

EncodedObject MetadataRootFactory::encodeObject(std::shared_ptr<MetadataRoot const> const& object)
{
    EncodedObject encoded;
    encoded.set.key = getSetKey();
    encodeProperties(object, encoded.set.properties, encoded.children);
    return encoded;
}

PropertyTable const& MetadataRootFactory::propertiesForType(std::type_info const& type)
{
    util::assertion_check(canHandleType(type), "expected type");
    return getPropertyTable();
}

KLVKey const& MetadataRootFactory::setKeyForType(std::type_info const& type)
{
    util::assertion_check(canHandleType(type), "expected type");
    return getSetKey();
}

PropertyTable const& MetadataRootFactory::propertyTable()
{
    // Allocated once and deliberately not destroyed, so the returned reference stays valid during
    // program exit.
    static PropertyTable const* const table = new PropertyTable{{MetadataRootInstanceUID, 0x3C0A}};
    return *table;
}

void MetadataRootFactory::decodeProperties(PropertyValues const& properties, std::shared_ptr<MetadataRoot> const& object,
                                           DanglingReferences&)
{
    auto const found = properties.find(MetadataRootInstanceUID);
    if (found == properties.end()) {
        // Not fatal: the object keeps the instance UID it had from its creation.
        reportMissing("MetadataRoot.instanceUID");
    } else {
        try {
            object->setInstanceUID(property_detail::decodeUID(found->second));
        } catch (util::assertion_failure const& failure) {
            reportInvalid("MetadataRoot.instanceUID", failure);
        }
    }
    // The virtual call yields the concrete class's full table. Using the static propertyTable()
    // here would hold just the instance UID, and every label of a derived class would be stored as
    // dark too.
    PropertyTable const& known = getPropertyTable();
    for (auto const& [label, bytes] : properties)
        if (known.count(label) == 0)
            object->setDarkProperty(label, bytes);
}

void MetadataRootFactory::encodeProperties(std::shared_ptr<MetadataRoot const> const& object,
                                           PropertyValues& properties, Children& children)
{
    // Derived factories call this function before writing their own properties, so theirs replace
    // a dark property under the same label.
    externalize(properties[MetadataRootInstanceUID], object->instanceUID(), true);
    for (auto const& [label, value] : object->getDarkProperties()) {
        if (auto const* bytes = std::get_if<std::vector<unsigned char>>(&value)) {
            properties[label] = *bytes;
        } else {
            std::shared_ptr<MetadataRoot> const& target = std::get<std::shared_ptr<MetadataRoot>>(value);
            util::assertion_check(target != nullptr, "MetadataRoot.referenceDarkProperty is present");
            // A dark reference is encoded like a strong one: the UID goes into the set, and the
            // target joins the children.
            children.push_back(target);
            externalize(properties[label], target->instanceUID(), true);
        }
    }
}

void MetadataRootFactory::reportMissing(std::string const& name)
{
    // The handler is held weakly, so once its owner has released it, reports are silently dropped.
    if (std::shared_ptr<ErrorHandler> const handler = errorHandler_.lock())
        handler->error(MissingPropertyErrorId, "missing " + name);
}

void MetadataRootFactory::reportInvalid(std::string const& name, std::exception const& cause)
{
    if (std::shared_ptr<ErrorHandler> const handler = errorHandler_.lock())
        handler->error(InvalidPropertyErrorId, "invalid " + name + " value - " + cause.what());
}
