// What a reader of the object interface collects while it reads: the pieces
// of the current edit unit, packaged at its end into the essence dictionary
// for the reader's delegate, and the user and non-real-time metadata of the
// header metadata it met.
#pragma once

#include "Foundation/Exception.h"
#include "Foundation/Value.h"
#include "Model/MetadataRoot.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "ObjectAPI/PaldMXFTimecode.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFSDTICPSystem.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The client that receives every edit unit of a read.
class PaldMXFReaderDelegate {
public:
    virtual ~PaldMXFReaderDelegate() = default;
    // The essence dictionary of one edit unit; false stops the read.
    virtual bool editUnitDidEnd(Foundation::Dictionary const& essence) = 0;
};

class PaldMXFEssenceReader {
public:
    virtual ~PaldMXFEssenceReader() = default;

    // The delegate is not owned; the client keeps it alive while it reads.
    PaldMXFReaderDelegate* delegate() const { return delegate_; }
    void setDelegate(PaldMXFReaderDelegate* delegate) { delegate_ = delegate; }

    // --- the pieces of one edit unit ---
    // A copy of the octets.
    void addSoundElement(unsigned char const* bytes, unsigned long long length);
    // The value as it is: its octets are shared, not copied.
    void addSoundElement(Foundation::Data element);
    // Replaces any earlier picture of the edit unit; as above.
    void setPictureElement(unsigned char const* bytes, unsigned long long length, KLVKey const& key);
    void setPictureElement(Foundation::Data element, KLVKey const& key);
    // The user date/time stamp, when the pack's bitmap says it is present,
    // becomes the edit unit's one timecode.
    void setSystemMetadata(MXFSDTICPSystemMetadata const& pack);
    // One timecode per entry of the proxy system item.
    void setGDProxyMetadata(std::vector<MXFGDProxyTimecode> const& timecodes);
    void editUnitDidStart() { resetForReadEssence(); }
    // Forgets the pieces; the metadata stay.
    void resetForReadEssence();
    // "Picture", "PictureKey", "SoundChannels" and "Timecodes", each only
    // when the edit unit had it.
    Foundation::Dictionary packageEditUnit() const;
    // The delegate's answer for the packaged edit unit; true without one.
    // What the delegate throws passes unchanged.
    bool editUnitDidEnd();

    // --- the metadata ---
    // Replaces the user metadata by the dictionary of the model. A model
    // from which no dictionary can be made leaves the old one in place and
    // is reported: logged, and returned as "Metadata Exception" (nothing on
    // success).
    std::optional<Foundation::Exception> addMetadataModel(MetadataModel const& model);
    // The same, throwing the "Metadata Exception".
    void addMetadataModelImpl(MetadataModel const& model);
    // The XML metadata item of the header metadata. Nothing for no bytes; XML
    // that does not parse leaves no NRT metadata.
    void addNRTMetadata(unsigned char const* bytes, long long length);

    std::optional<Foundation::Dictionary> const& userMetadata() const { return userMetadata_; }
    void setUserMetadata(std::optional<Foundation::Dictionary> metadata) { userMetadata_ = std::move(metadata); }
    std::shared_ptr<PaldNRTMetadata> const& nrtMetadata() const { return nrtMetadata_; }
    void setNRTMetadata(std::shared_ptr<PaldNRTMetadata> metadata) { nrtMetadata_ = std::move(metadata); }

protected:
    // A timecode that could not be read; its edit unit goes on without
    // timecodes. Logged here.
    virtual void timecodeDropped(std::string const& reason);

private:
    template <class Entry>
    void replaceTimecodes(std::vector<Entry> const& entries);

    std::optional<Foundation::Array> soundEssence_;
    std::optional<Foundation::Data> pictureElement_;
    std::optional<Foundation::Data> pictureElementKey_;
    // The key of the latest picture, kept across edit units: the pictures of
    // a clip share one key, which need not be made anew for each.
    Foundation::Data latestPictureKey_;
    std::optional<std::vector<std::shared_ptr<PaldMXFTimecode>>> timecodes_;
    std::optional<Foundation::Dictionary> userMetadata_;
    std::shared_ptr<PaldNRTMetadata> nrtMetadata_;
    PaldMXFReaderDelegate* delegate_ = nullptr;
};

// Reading an essence dictionary; nothing (a null pointer) when the key is absent.
namespace PaldMXFEssenceAccessors {
Foundation::Data const* pictureElement(Foundation::Dictionary const& essence);
Foundation::Data const* pictureElementKey(Foundation::Dictionary const& essence);
Foundation::Array const* soundChannelElements(Foundation::Dictionary const& essence);
std::optional<std::vector<std::shared_ptr<PaldMXFTimecode>>> timecodes(Foundation::Dictionary const& essence);
} // namespace PaldMXFEssenceAccessors

namespace PaldMXFEssenceMutators {
void setPictureElement(Foundation::Dictionary& essence, Foundation::Data picture);
void setPictureElementKey(Foundation::Dictionary& essence, Foundation::Data key);
void setSoundChannelElements(Foundation::Dictionary& essence, Foundation::Array sound);
void setTimecodes(Foundation::Dictionary& essence, std::vector<std::shared_ptr<PaldMXFTimecode>> const& timecodes);
} // namespace PaldMXFEssenceMutators
