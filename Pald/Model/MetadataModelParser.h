// Turns the local sets of one header-metadata region into an object graph,
// resolving references as their targets arrive, and hands the model on.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Model/MetadataFactory.h"
#include "Model/MetadataHandlers.h"

#include <map>

inline constexpr ErrorId UnrecognizedSetErrorId{"EC3D9E32-E93F-4039-AC7C-203189634AD0"};
// An error: the target has a live owner, which keeps it.
inline constexpr ErrorId ReferencedObjectOwnedErrorId{"9DB4ADF4-3698-47CC-B13D-6C7A1F19B271"};
// Only a warning: the target was read before the set that refers to it, and adoption is still
// tried.
inline constexpr ErrorId BackwardStrongReferenceErrorId{"D25449C8-C750-4EA2-AA26-16023525969F"};
inline constexpr ErrorId InvalidReferenceErrorId{"02208239-69EB-4371-A976-E5A10272781C"};
// An error, though the later object remains in the model.
inline constexpr ErrorId DuplicateInstanceUIDErrorId{"56BE6895-1811-4F06-B0BE-F2A6F1DED538"};
inline constexpr ErrorId FirstObjectNotRootErrorId{"8E00FD85-9C76-441B-B72E-51EB1C8D58F9"};
inline constexpr ErrorId DanglingReferencesErrorId{"86FF3E6B-E8B0-42D1-BB48-BEA1BE066D03"};
inline constexpr ErrorId UnreferencedObjectsErrorId{"5F4BA239-06C5-4AE9-8AD9-1D2A0657EBCE"};

// Keeps references to the handler and the factory, so both must outlive it.
class MXFMetadataModelParser : public MXFMetadataHandler {
public:
    MXFMetadataModelParser(MXFMetadataModelHandler& handler, MXFMetadataFactory& factory);

    void startMetadata() override;
    void endMetadata() override;
    void primer(std::vector<std::pair<unsigned short, KLVKey>> const& entries) override;
    bool wantsSet(KLVKey const& key) override;
    void primedSet(MXFPrimedSet const& set) override;
    virtual void setErrorHandler(ErrorHandler* errorHandler) { errorHandler_ = errorHandler; }

private:
    // Returns true when the reference was stored and its record may leave pending_, false once an
    // error was reported.
    bool resolve(dangling_ref_base& record, bool backward, std::shared_ptr<MetadataRoot> const& target);
    void warning(ErrorId const& id, std::string const& text);
    void error(ErrorId const& id, std::string const& text);

    // Objects without an owner on arrival, in file order; those adopted later are removed in
    // endMetadata().
    MetadataModel model_;
    DanglingReferences pending_;
    // Finds targets by instance UID and keeps the objects alive until the next startMetadata().
    std::map<MXFUID, std::shared_ptr<MetadataRoot>> objects_;
    MXFMetadataModelHandler& handler_;
    MXFMetadataFactory& factory_;
    // Not owned; while null, reports are dropped.
    ErrorHandler* errorHandler_ = nullptr;
};
