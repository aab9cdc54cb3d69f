/*
 * Presents a group of per-class factories as one factory. canHandleSetKey() and canHandleType()
 * search the group and remember the match in two caches, one by set key and one by C++ type. The
 * remaining calls only read those caches, so one of the two questions must have succeeded for a
 * key or type before it is created, encoded or looked up. createObject() also turns dark
 * properties that are declared references into records for the parser to resolve.
 */
#include "Model/ModelFactory.h"

#include "Model/AES3AudioDescriptor.h"
#include "Model/ContentStorage.h"
#include "Model/DataDescriptor.h"
#include "Model/DescriptiveMetadata.h"
#include "Model/Locators.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Packages.h"
#include "Model/PictureDescriptors.h"
#include "Model/Preface.h"
#include "Model/SoundDescriptors.h"

// The handler is locked again at each use and not kept alive here, so the caller has to hold on to
// it. Only the factories present at this call receive it.
void MXFMetadataModelFactory::setErrorHandler(std::shared_ptr<ErrorHandler> handler)
{
    errorHandler_ = handler;
    for (std::shared_ptr<MXFMetadataFactory> const& factory : getFactories())
        factory->setErrorHandler(handler);
}

bool MXFMetadataModelFactory::canHandleSetKey(KLVKey const& key)
{
    if (keyCache_.count(key) != 0)
        return true;
    // The first factory that accepts the key wins. A miss is not remembered, so an unknown key
    // searches the whole group each time.
    for (std::shared_ptr<MXFMetadataFactory> const& factory : getFactories()) {
        util::assertion_check(factory != nullptr, "factory is present");
        if (factory->canHandleSetKey(key)) {
            // Both caches are filled from either side: once a set key has been accepted, objects
            // of the matching type can be encoded without a separate canHandleType() call.
            keyCache_[key] = factory;
            typeCache_[std::type_index(factory->typeForSetKey(key))] = factory;
            return true;
        }
    }
    return false;
}

bool MXFMetadataModelFactory::canHandleType(std::type_info const& type)
{
    if (typeCache_.count(std::type_index(type)) != 0)
        return true;
    // The mirror of the search by key, used when a model is written: the type is known and the set
    // key is derived from it.
    for (std::shared_ptr<MXFMetadataFactory> const& factory : getFactories()) {
        util::assertion_check(factory != nullptr, "factory is present");
        if (factory->canHandleType(type)) {
            typeCache_[std::type_index(type)] = factory;
            keyCache_[factory->setKeyForType(type)] = factory;
            return true;
        }
    }
    return false;
}

MXFMetadataFactory& MXFMetadataModelFactory::factoryForKey(KLVKey const& key)
{
    // A plain lookup with no search. A key that was never accepted fails here even if a factory in
    // the group could handle it.
    auto const found = keyCache_.find(key);
    util::assertion_check(found != keyCache_.end(), "can handle set key");
    return *found->second;
}

MXFMetadataFactory& MXFMetadataModelFactory::factoryForType(std::type_info const& type)
{
    auto const found = typeCache_.find(std::type_index(type));
    util::assertion_check(found != typeCache_.end(), "can handle type");
    return *found->second;
}

std::type_info const& MXFMetadataModelFactory::typeForSetKey(KLVKey const& key)
{
    return factoryForKey(key).typeForSetKey(key);
}

CreatedObject MXFMetadataModelFactory::createObject(MXFPrimedSet const& set)
{
    CreatedObject created = factoryForKey(set.key).createObject(set);
    util::assertion_check(created.object != nullptr, "factory has created object");
    // The class factory has left unknown properties as raw bytes. Those that
    // isReferenceDarkProperty() names for this set key get a record under the UID they contain;
    // the bytes stay in the object until that record is resolved and replaces them.
    for (auto const& [label, value] : created.object->getDarkProperties()) {
        auto const* bytes = std::get_if<std::vector<unsigned char>>(&value);
        // Skips values that are references already as well as plain dark data.
        if (bytes == nullptr || !isReferenceDarkProperty(set.key, label))
            continue;
        try {
            MXFUID const target = property_detail::decodeUID(*bytes);
            // The record shares ownership of the new object, so the object lives at least as long
            // as the unresolved reference.
            created.references.emplace(target,
                                       std::make_shared<dangling_dark_ref_t<MetadataRoot>>(created.object, label));
        } catch (util::assertion_failure const& failure) {
            // Bad bytes cost only this one reference: the property keeps its bytes, the loop goes
            // on and the object is still returned. Without a live handler the failure goes
            // unreported.
            if (std::shared_ptr<ErrorHandler> const handler = errorHandler_.lock())
                handler->error(InvalidReferenceDarkPropertyErrorId,
                               "invalid reference dark property (" + toString(label) + ") value - " + failure.what());
        }
    }
    return created;
}

EncodedObject MXFMetadataModelFactory::encodeObject(std::shared_ptr<MetadataRoot const> const& object)
{
    // Has to precede typeid, which throws std::bad_typeid when a null pointer to a polymorphic
    // type is dereferenced.
    util::assertion_check(object != nullptr, "can handle type");
    // typeid on the dereferenced object yields its most derived class, which selects the factory
    // that knows all its properties.
    return factoryForType(typeid(*object)).encodeObject(object);
}

PropertyTable const& MXFMetadataModelFactory::propertiesForType(std::type_info const& type)
{
    return factoryForType(type).propertiesForType(type);
}

KLVKey const& MXFMetadataModelFactory::setKeyForType(std::type_info const& type)
{
    return factoryForType(type).setKeyForType(type);
}

// One factory for each concrete set class of the basic format. A new class needs an entry here or
// in another model factory; otherwise its sets are reported as dark and skipped by the parser.
MXFFormatMetadataModelFactory::MXFFormatMetadataModelFactory()
{
    factories_.reserve(22);
    factories_.push_back(std::make_shared<PrefaceFactory>());
    factories_.push_back(std::make_shared<IdentificationFactory>());
    factories_.push_back(std::make_shared<SequenceFactory>());
    factories_.push_back(std::make_shared<SourceClipFactory>());
    factories_.push_back(std::make_shared<TimecodeComponentFactory>());
    factories_.push_back(std::make_shared<CommentMarkerFactory>());
    factories_.push_back(std::make_shared<DMSegmentFactory>());
    factories_.push_back(std::make_shared<DMSourceClipFactory>());
    factories_.push_back(std::make_shared<ContentStorageFactory>());
    factories_.push_back(std::make_shared<EssenceContainerDataFactory>());
    factories_.push_back(std::make_shared<CDCIPictureDescriptorFactory>());
    factories_.push_back(std::make_shared<RGBAPictureDescriptorFactory>());
    factories_.push_back(std::make_shared<SoundDescriptorFactory>());
    factories_.push_back(std::make_shared<DataDescriptorFactory>());
    factories_.push_back(std::make_shared<MultipleDescriptorFactory>());
    factories_.push_back(std::make_shared<TimelineTrackFactory>());
    factories_.push_back(std::make_shared<EventTrackFactory>());
    factories_.push_back(std::make_shared<StaticTrackFactory>());
    factories_.push_back(std::make_shared<MaterialPackageFactory>());
    factories_.push_back(std::make_shared<SourcePackageFactory>());
    factories_.push_back(std::make_shared<NetworkLocatorFactory>());
    factories_.push_back(std::make_shared<TextLocatorFactory>());
}

// Adds the wave and AES3 audio descriptors, which the basic format list above does not contain.
MXFAES3MetadataModelFactory::MXFAES3MetadataModelFactory()
{
    factories_.reserve(2);
    factories_.push_back(std::make_shared<WaveAudioDescriptorFactory>());
    factories_.push_back(std::make_shared<AES3AudioDescriptorFactory>());
}

// Adds the MPEG video descriptor, likewise absent from the basic format list.
MXFMPEGMetadataModelFactory::MXFMPEGMetadataModelFactory()
{
    factories_.reserve(1);
    factories_.push_back(std::make_shared<MPEGVideoDescriptorFactory>());
}
