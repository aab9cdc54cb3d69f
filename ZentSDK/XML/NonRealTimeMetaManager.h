// The document object of one clip's non-real-time metadata (the clip's id
// followed by "M01.XML"): it reads the document, writes it back, and
// answers what the library, the application and the card import ask of a
// clip: its UMID, duration, dates, title and video values, its timecode base
// with the drop-frame flag and start timecode, and the KLV packet in force
// at a frame. Callers hold it in a std::shared_ptr and reach it through its
// virtual operations, whose order is part of the library's interface.
//
// Reading a document also turns its LtcChangeTable into the LTC table
// (one entry per timecode change, each ending where the next begins, the
// last at the duration), sets the timecode base from the table's rate and
// the drop-frame flag of its first value (only rates that are multiples of
// 30 count drop frame), and turns its KlvPacketTable into the KLV table:
// "start" opens a packet until the next packet's frame (or the duration),
// "spot" holds for one frame, "none" and "over" close an open one. Change
// entries and packets must come in frame order, none past the duration.
// The new tree, timecode base and tables are built aside and replace the
// old ones only when all of it succeeds.
//
// Failures are SDKException: -2006 for the document's content (the reader's
// checks, a missing value the manager tests itself, a timecode base or LTC
// value that cannot be counted), -1 for what is missing from a tree given
// through setRoot ("no root element", "no Duration element", ...) and, with
// their own file, line and message, for the XMLExceptions of the values
// ("value is not set"). The video getters name the missing root "no root_
// element".
#pragma once

#include "ZentSDK/SDKCommon/Extent.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaElement.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class TimecodeCalculator;

namespace ZENTCORE::GDXML {

// One entry of the LTC table.
struct ltcElement {
    unsigned int start;
    // Frames to the next change, for the last entry to the duration.
    unsigned int length;
    // The change's four bytes in document order, flags included; then zeros.
    unsigned char value[8];
    NS_NRTMETA::NS_LTCCHANGE::LtcChangeStatusTypeValue status;
};

// One entry of the KLV table: the frames a packet is in force (a length of 0
// while a "start" is open) and its bytes, the key followed by the length
// and value.
using KlvTableEntry = std::pair<ZentExtent::Extent<unsigned int>, std::vector<unsigned char>>;

class NonRealTimeMetaManager : public GenericXMLManager<NS_NRTMETA::NonRealTimeMetaElement> {
public:
    NonRealTimeMetaManager();
    ~NonRealTimeMetaManager() override;

    // A failure leaves the manager as it was.
    void parse(std::istream& in) override;
    // Writes nothing when it fails.
    void serialize(std::ostream& out, wchar_t const* prefix) override;
    // The base's createRoot (a root of version 1.30 without children) and
    // createChildElements (its TargetMaterial, Duration, LtcChangeTable and
    // CreationDate) leave the tables and the timecode base as they are.

    // References into the root.
    virtual std::wstring const& getXmlns() const;
    virtual std::wstring const& getXmlnsVorn() const;
    virtual std::wstring const& getXmlnsLib() const;
    // The root's lastUpdate attribute.
    virtual _ZENT_TIMESTAMP getMetadataLastUpdate() const;
    virtual UMID getUmidRef() const;
    virtual std::wstring getUmidRefAsString() const;
    virtual unsigned int getDuration() const;
    // Does not make a Duration.
    virtual void setDuration(unsigned int duration);
    // 0 and false when the table does not give them.
    virtual unsigned int getTcFps() const;
    virtual bool getHalfStep() const;
    // getTimecode(0).
    virtual unsigned int getStartTimecode() const;
    // Calculator steps from 00:00:00:00 to the first LtcChange's timecode;
    // only frame 0 is supported (-9999 otherwise).
    virtual unsigned int getTimecode(unsigned int frame) const;
    virtual _ZENT_TIMESTAMP getCreationDate() const;
    // The LastUpdate element's value; a cleared record without one.
    virtual _ZENT_TIMESTAMP getEssenceLastUpdate() const;
    // The video values: 0 or "" without the VideoFormat (or its part);
    // "value is not set" for a required value the part lacks.
    virtual NS_VIDEOCODEC::VideoCodecTypeValue getVideoCodecAsValue() const;
    virtual std::wstring getVideoCodecAsString() const;
    virtual std::wstring getCaptureFpsAsString() const;
    virtual std::wstring getRecFpsAsString() const;
    virtual std::wstring getFormatFpsAsString() const;
    virtual unsigned short getPixel() const;
    virtual std::wstring getPixelAsString() const;
    virtual unsigned short getNumOfVerticalLine() const;
    virtual std::wstring getNumOfVerticalLineAsString() const;
    virtual std::wstring getAspectRatioAsString() const;
    // The Title's usAscii; "" without a Title.
    virtual std::wstring getTitle() const;
    // The bytes of the packet in force at `frame`, or an empty list; valid
    // until the next parse.
    virtual std::vector<unsigned char> const& getKlvPacket(unsigned int frame) const;
    virtual unsigned int getNumberOfKlvPackets() const;
    // A base of `rate` frames a second, or rate × 1000/1001 with drop frame,
    // counted in two steps a frame with half step. A rate of 0 or above 255,
    // or drop frame at a rate that is no multiple of 30, fails (-2006
    // "rounded frame rate = ...") and changes nothing.
    virtual void setTimecodeBase(unsigned int rate, bool dropFrame, bool halfStep);
    // (numerator, denominator); (0, 0) before any base.
    virtual std::pair<int, int> getTimecodeBase() const;
    virtual int getRoundedTimecodeBase() const;
    virtual bool isDropFrame() const;

    std::shared_ptr<NS_NRTMETA::LtcChangeTableElement> getLtcChangeTable() const;

    // The steps of parse, each on the tree held now; a failure leaves the
    // table it builds (or the base) as it was.
    void generateLtcTable();
    void setupTCCalcFromLtcTable();
    void generateKlvMetadataTable();
    // Closes the open packet at `frame`: a packet closed at its own frame
    // holds no frame and is dropped. A frame before its start fails.
    void setKlvMetadataPreviousSize(unsigned int frame);
    void addKlvMetadata(unsigned int start, unsigned int length, std::vector<unsigned char> const& key,
                        std::vector<unsigned char> const& lengthValue);
    // The calculator's count of an LTC value's timecode (its first four
    // bytes: frames, seconds, minutes, hours, in BCD under their flags).
    unsigned int CalcTimecode(std::vector<unsigned char> ltcValue) const;

    std::vector<ltcElement> const& getLtcTable() const { return ltcTable_; }
    std::vector<KlvTableEntry> const& getKlvTable() const { return klvTable_; }

private:
    std::unique_ptr<TimecodeCalculator> calculator_;
    std::pair<int, int> timecodeBase_{0, 0};
    std::vector<ltcElement> ltcTable_;
    std::vector<KlvTableEntry> klvTable_;
    std::vector<unsigned char> const emptyKlvPacket_{};
};

} // namespace ZENTCORE::GDXML
