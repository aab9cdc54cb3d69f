// The root set of every header metadata, and the record of each application
// that created or modified the file.
#pragma once

#include "Model/ContentStorage.h"
#include "Model/MetadataObject.h"
#include "Model/Packages.h"

#include <cstdint>
#include <string>
#include <vector>

// Ties the header metadata together: a preface owns the content storage and an ordered array of
// identifications, and refers weakly to one package as the primary one. Because that link keeps
// nothing alive, the package needs an owner elsewhere. Both classes are created with a current
// date, and the caller supplies the remaining values.
PALD_CLASS_INFO(Identification)

class Identification : public MetadataObject {
    friend struct ClassInfo<Identification>;

public:
    static std::shared_ptr<Identification> create();

    // The strings start empty and can be read at once, but productVersion, toolkitVersion and
    // platform are absent until set.
    PALD_REQUIRED(Identification, MXFUID, thisGenerationUID, ThisGenerationUID)
    PALD_REQUIRED(Identification, std::wstring, companyName, CompanyName)
    PALD_REQUIRED(Identification, std::wstring, productName, ProductName)
    PALD_OPTIONAL(Identification, ProductVersion, productVersion, ProductVersion)
    PALD_REQUIRED(Identification, std::wstring, versionString, VersionString)
    PALD_REQUIRED(Identification, MXFUID, productUID, ProductUID)
    PALD_REQUIRED(Identification, MXFTimestamp, modificationDate, ModificationDate)
    PALD_OPTIONAL(Identification, ProductVersion, toolkitVersion, ToolkitVersion)
    PALD_OPTIONAL(Identification, std::wstring, platform, Platform)

protected:
    Identification();
};

PALD_CLASS_INFO(Preface)

class Preface : public MetadataObject {
    friend struct ClassInfo<Preface>;

public:
    static std::shared_ptr<Preface> create();

    // hasPrimaryPackage() stays true after the package is destroyed, and primaryPackage() then
    // returns null, so test the pointer too. An empty essenceContainers or dmSchemes may mean
    // unset or set to an empty list; the two look alike.
    PALD_REQUIRED(Preface, MXFTimestamp, lastModifiedDate, LastModifiedDate)
    PALD_REQUIRED(Preface, std::uint16_t, version, Version)
    PALD_OPTIONAL(Preface, std::uint32_t, objectModelVersion, ObjectModelVersion)
    PALD_WEAK(Preface, GenericPackage, primaryPackage, PrimaryPackage)
    PALD_STRONG_ARRAY(Preface, Identification, identifications, Identifications, Identification)
    PALD_STRONG(Preface, ContentStorage, contentStorage, ContentStorage)
    PALD_REQUIRED(Preface, KLVKey, operationalPattern, OperationalPattern)
    PALD_REQUIRED(Preface, std::vector<KLVKey>, essenceContainers, EssenceContainers)
    PALD_REQUIRED(Preface, std::vector<KLVKey>, dmSchemes, DMSchemes)

protected:
    // Sets lastModifiedDate and version; contentStorage() is null afterwards.
    Preface();
};

// Both classes derive directly from MetadataObject, so their factories share that base.
class PrefaceFactory : public ClassFactory<Preface, MetadataObjectFactory> {};
class IdentificationFactory : public ClassFactory<Identification, MetadataObjectFactory> {};
