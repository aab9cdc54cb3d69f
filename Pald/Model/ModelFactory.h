// Model factories: a whole set of classes behind the one factory interface.
// Asked about a set key or a type, a model factory finds the class factory
// that handles it, remembers it, and forwards the call. Model factories nest.
#pragma once

#include "Model/MetadataFactory.h"

#include <map>
#include <memory>
#include <typeindex>
#include <vector>

inline constexpr ErrorId InvalidReferenceDarkPropertyErrorId{"A8F1F360-BB0D-437E-A293-749F44B8F9B2"};

class MXFMetadataModelFactory : public MXFMetadataFactory {
public:
    using Factories = std::vector<std::shared_ptr<MXFMetadataFactory>>;

    void setErrorHandler(std::shared_ptr<ErrorHandler> handler) override;
    bool canHandleSetKey(KLVKey const& key) override;
    CreatedObject createObject(MXFPrimedSet const& set) override;
    std::type_info const& typeForSetKey(KLVKey const& key) override;
    bool canHandleType(std::type_info const& type) override;
    EncodedObject encodeObject(std::shared_ptr<MetadataRoot const> const& object) override;
    PropertyTable const& propertiesForType(std::type_info const& type) override;
    KLVKey const& setKeyForType(std::type_info const& type) override;

    virtual Factories const& getFactories() = 0;
    // Whether a dark property of a set holds the UID of another set that it
    // owns; no factory of the toolkit declares one.
    virtual bool isReferenceDarkProperty(KLVKey const& setKey, KLVKey const& propertyKey) { return false; }

private:
    MXFMetadataFactory& factoryForKey(KLVKey const& key);
    MXFMetadataFactory& factoryForType(std::type_info const& type);

    std::map<KLVKey, std::shared_ptr<MXFMetadataFactory>> keyCache_;
    std::map<std::type_index, std::shared_ptr<MXFMetadataFactory>> typeCache_;
    std::weak_ptr<ErrorHandler> errorHandler_;
};

// The classes of the header-metadata standard that the toolkit knows.
class MXFFormatMetadataModelFactory : public MXFMetadataModelFactory {
public:
    MXFFormatMetadataModelFactory();
    Factories const& getFactories() override { return factories_; }

private:
    Factories factories_;
};

// The wave audio and AES3 audio descriptors, in this order.
class MXFAES3MetadataModelFactory : public MXFMetadataModelFactory {
public:
    MXFAES3MetadataModelFactory();
    Factories const& getFactories() override { return factories_; }

private:
    Factories factories_;
};

// The MPEG-2 video descriptor.
class MXFMPEGMetadataModelFactory : public MXFMetadataModelFactory {
public:
    MXFMPEGMetadataModelFactory();
    Factories const& getFactories() override { return factories_; }

private:
    Factories factories_;
};
