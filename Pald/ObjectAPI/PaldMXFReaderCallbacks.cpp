/*
 * Hands the events of an MXF read to a PaldMXFEssenceReader and uses exceptions to end the read
 * early. Between the start and the end of a content package the element and system handlers fill
 * one edit unit; the end has the reader package it and offers it to the delegate. The metadata
 * variant reuses these handlers but throws once it has what it came for. The checker works beside
 * them on reported findings, giving each unsupported feature an exception type of its own.
 */
#include "ObjectAPI/PaldMXFReaderCallbacks.h"

#include "FrontEnd/PaldCrossValidator.h"
#include "KLV/Assertion.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFImpl.h"
#include "ObjectAPI/PaldMXFReaders.h"
#include "Stream/StreamErrorIds.h"

#include <memory>

namespace {

// SMPTE 378M OP1a, qualifier 09: internal essence, stream file, multi-track.
constexpr KLVKey OP1aQualifier09Label =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00);
// The organisation's own pattern, used by its proxy files.
constexpr KLVKey OrganisationPatternLabel =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0E, 0x06, 0x02, 0x01, 0x40, 0x01, 0x09, 0x00);

} // namespace

// --- PaldMXFReaderCallbacks ------------------------------------------------------

PaldMXFReaderCallbacks::PaldMXFReaderCallbacks(PaldMXFImpl* owner) : owner_(owner) {}

void PaldMXFReaderCallbacks::startPartition(KLVKey const&, MXFPartitionValue const& value, unsigned long long)
{
    // The check comes before the owner is told, so a refused partition is not added to it. It runs
    // with or without an owner.
    util::assertion_check(value.operationalPattern == OP1aQualifier09Label ||
                              value.operationalPattern == OrganisationPatternLabel,
                          "unsupported operationalPattern value");
    if (owner_ != nullptr)
        owner_->addPartition(std::make_shared<PaldMXFPartition>());
}

void PaldMXFReaderCallbacks::model(MetadataModel const& objects)
{
    if (reader_ != nullptr)
        reader_->addMetadataModel(objects);
}

void PaldMXFReaderCallbacks::xmlMetadata(unsigned char const* bytes, unsigned long size)
{
    if (reader_ != nullptr)
        reader_->addNRTMetadata(bytes, static_cast<long long>(size));
}

void PaldMXFReaderCallbacks::startContentPackage()
{
    // Set whether or not there is a reader object, so that the end of the package is counted in
    // either case.
    inContentPackage_ = true;
    if (reader_ != nullptr)
        reader_->editUnitDidStart();
}

void PaldMXFReaderCallbacks::endContentPackage()
{
    if (!inContentPackage_)
        return;
    // Cleared before anything below can throw, so a second end of the same package returns above
    // and the delegate is not asked twice. The package is counted first as well: if the delegate
    // answers false at the third one, editUnitsEnded() is 3.
    inContentPackage_ = false;
    ++editUnitsEnded_;
    if (reader_ == nullptr)
        return;
    PaldMXFReaderDelegate* const delegate = reader_->delegate();
    // Without a delegate nobody would take the dictionary, so it is not built.
    if (delegate == nullptr)
        return;
    Foundation::Dictionary const essence = reader_->packageEditUnit();
    bool answer = true;
    // Only the delegate's call is inside the try. A failure in packageEditUnit passes on as a
    // failure of the read, and the cancellation below is thrown outside so that it is not wrapped
    // as a DelegateException.
    try {
        answer = delegate->editUnitDidEnd(essence);
    } catch (...) {
        throw DelegateException{std::current_exception()};
    }
    if (!answer)
        throw ConversionCancelledException{};
}

void PaldMXFReaderCallbacks::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    if (reader_ != nullptr)
        reader_->setPictureElement(data, length, key);
}

void PaldMXFReaderCallbacks::compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    // A compound element takes the picture's way into the reader, and its key goes along with it.
    if (reader_ != nullptr)
        reader_->setPictureElement(data, length, key);
}

void PaldMXFReaderCallbacks::soundElement(KLVKey const&, unsigned char const* data, unsigned long long length)
{
    if (reader_ != nullptr)
        reader_->addSoundElement(data, length);
}

void PaldMXFReaderCallbacks::essenceElement(KLVKey const& key, std::vector<unsigned char>& value)
{
    if (reader_ == nullptr)
        return;
    // The kind found from the key chooses both the reader's method and the pool. For other kinds,
    // and without a reader object, the value is left with the caller untouched.
    switch (gcEssenceKind(key)) {
    case GCEssenceKind::Picture:
    case GCEssenceKind::Compound:
        reader_->setPictureElement(pictures_->takeForOverwrite(value), key);
        break;
    case GCEssenceKind::Sound:
        reader_->addSoundElement(sounds_->takeForOverwrite(value));
        break;
    default:
        break;
    }
}

void PaldMXFReaderCallbacks::systemMetadata(MXFSDTICPSystemMetadata const& pack)
{
    if (reader_ != nullptr)
        reader_->setSystemMetadata(pack);
}

void PaldMXFReaderCallbacks::proxyMetadata(unsigned int, std::vector<MXFGDProxyTimecode> const& timecodes)
{
    if (reader_ != nullptr)
        reader_->setGDProxyMetadata(timecodes);
}

// --- PaldMXFSequentialMetadataReaderCallbacks -------------------------------------

void PaldMXFSequentialMetadataReaderCallbacks::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                                              unsigned long long packSize)
{
    // The base class goes first, so in check mode a file counts as valid only after its
    // operational pattern has been accepted.
    PaldMXFReaderCallbacks::startPartition(key, value, packSize);
    if (checkMode_)
        throw FileValidException{};
}

void PaldMXFSequentialMetadataReaderCallbacks::endMetadata()
{
    throw MetadataDoneException{};
}

void PaldMXFSequentialMetadataReaderCallbacks::model(MetadataModel const& objects)
{
    // The base class calls addMetadataModel here; this read calls the Impl method directly so that
    // its failure reaches the caller.
    if (reader() != nullptr)
        reader()->addMetadataModelImpl(objects);
}

// --- PaldMXFEssenceChecker ---------------------------------------------------------

void PaldMXFEssenceChecker::warning(ErrorId const& id, std::string const& text)
{
    // The outer braces start the exception and the inner ones its base class, which holds the
    // text. Other warnings are ignored and the read goes on.
    if (id == MXFVersionWarningId)
        throw MXFMinorVersionException{{text}};
}

void PaldMXFEssenceChecker::fatalError(ErrorId const& id, std::string const&)
{
    // Nothing in this class clears the flag again, so a checker used for a second stream would
    // still report the first one's finding.
    if (id == MXFRunInErrorId)
        foundNoMXFStart_ = true;
}

// Each id has its own exception type, so a caller can tell the causes apart or catch the common
// base for all of them. Any other id falls through, and this handler does not stop the read.
void PaldMXFEssenceChecker::error(ErrorId const& id, std::string const& text)
{
    if (id == PaldEssenceContainersErrorId)
        throw MXFEssenceContainersException{{text}};
    if (id == PaldOperationalPatternErrorId)
        throw MXFOperationalPatternException{{text}};
    if (id == PaldBodySIDErrorId)
        throw MXFBodySIDException{{text}};
    if (id == PaldIndexSIDErrorId)
        throw MXFIndexSIDException{{text}};
}
