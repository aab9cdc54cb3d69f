/*
 * Creates the root set and the identification records it owns, stamps each with the current time
 * and lists their properties. The two property lists show three kinds of link: plain values, owned
 * children attached through a setter or insert method, and one weak reference to a package. The
 * timestamps are taken once, at construction, so code that changes the metadata later has to set
 * the dates itself.
 */
#include "Model/Preface.h"

#include "Labels/CommonLabels.h"
#include "Model/Timestamps.h"

// Left to its macro default, productUID_ would be built by the default constructor of MXFUID, as
// thisGenerationUID_ is. Passing a value-initialised Octets selects construction from given octets
// instead.
Identification::Identification() : thisGenerationUID_(), productUID_(MXFUID::Octets{})
{
    modificationDate_ = currentTimestamp();
}

std::shared_ptr<Identification> Identification::create()
{
    // A protected constructor rules out std::make_shared.
    return std::shared_ptr<Identification>(new Identification());
}

char const* const ClassInfo<Identification>::name = "Identification";

KLVKey const& ClassInfo<Identification>::setKey()
{
    return IdentificationKey;
}

std::vector<PropertySpec<Identification>> ClassInfo<Identification>::properties()
{
    using X = Identification;
    // The nine entries use the numbers 0x3C01 to 0x3C09 once each, although 0x3C09 comes first.
    return {
        valueProperty("Identification.thisGenerationUID", IdentificationThisGenerationUID, 0x3C09,
                      &X::thisGenerationUID_),
        valueProperty("Identification.companyName", IdentificationCompanyName, 0x3C01, &X::companyName_),
        valueProperty("Identification.productName", IdentificationProductName, 0x3C02, &X::productName_),
        valueProperty("Identification.productVersion", IdentificationProductVersion, 0x3C03, &X::productVersion_),
        valueProperty("Identification.versionString", IdentificationVersionString, 0x3C04, &X::versionString_),
        valueProperty("Identification.productUID", IdentificationProductUID, 0x3C05, &X::productUID_),
        valueProperty("Identification.modificationDate", IdentificationModificationDate, 0x3C06,
                      &X::modificationDate_),
        valueProperty("Identification.toolkitVersion", IdentificationToolkitVersion, 0x3C07, &X::toolkitVersion_),
        valueProperty("Identification.platform", IdentificationPlatform, 0x3C08, &X::platform_),
    };
}

// version_ is 258 until setVersion() replaces it. objectModelVersion_ gets no value and starts
// absent, so its getter may be called only after hasObjectModelVersion() returns true.
Preface::Preface() : version_(258)
{
    lastModifiedDate_ = currentTimestamp();
}

std::shared_ptr<Preface> Preface::create()
{
    return std::shared_ptr<Preface>(new Preface());
}

char const* const ClassInfo<Preface>::name = "Preface";

KLVKey const& ClassInfo<Preface>::setKey()
{
    return PrefaceKey;
}

std::vector<PropertySpec<Preface>> ClassInfo<Preface>::properties()
{
    using X = Preface;
    // primaryPackage goes through weakProperty because the preface refers to the package without
    // owning it. contentStorage and identifications are owned, and their entries carry the methods
    // that attach children.
    return {
        valueProperty("Preface.lastModifiedDate", PrefaceLastModifiedDate, 0x3B02, &X::lastModifiedDate_),
        valueProperty("Preface.version", PrefaceVersion, 0x3B05, &X::version_),
        valueProperty("Preface.objectModelVersion", PrefaceObjectModelVersion, 0x3B07, &X::objectModelVersion_),
        weakProperty("Preface.primaryPackage", PrefacePrimaryPackage, 0x3B08, &X::primaryPackage_,
                     &X::setPrimaryPackage),
        strongArrayProperty("Preface.identifications", "Preface.identification", PrefaceIdentifications, 0x3B06,
                            &X::identifications_, &X::insertIdentification),
        strongProperty("Preface.contentStorage", PrefaceContentStorage, 0x3B03, &X::contentStorage_,
                       &X::setContentStorage),
        valueProperty("Preface.operationalPattern", PrefaceOperationalPattern, 0x3B09, &X::operationalPattern_),
        valueProperty("Preface.essenceContainers", PrefaceEssenceContainers, 0x3B0A, &X::essenceContainers_),
        valueProperty("Preface.dmSchemes", PrefaceDMSchemes, 0x3B0B, &X::dmSchemes_),
    };
}
