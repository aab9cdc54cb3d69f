// Splits the body region of a generic container into content packages: finds
// the package boundaries, collects each element whole, and hands system
// elements, essence elements and boundaries to their handlers.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/DullKLVHandler.h"
#include "Stream/StreamHandlers.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

inline constexpr ErrorId InvalidGCElementErrorId{"27E3C8F9-1E41-48FD-A55C-7F195E6C7010"};
inline constexpr ErrorId UnexpectedGCElementErrorId{"D8C2F26E-FBEC-4F7E-98E0-10CA48427E13"};
inline constexpr ErrorId GCLengthFormWarningId{"782CEC7D-2961-4BAF-A5AE-8D80BB6B0445"};

// Content packages are delimited by their system items: every system element
// that follows an essence element opens a new package. Without system items
// every essence element is a package of its own while only one element kind
// occurs; the first element of a second kind is reported and opens one
// package that takes every further element up to the next system element or
// the end of the region.
//
// Stream offsets. The splitter tells where the body stream stands through
// streamLocator(): the offset, within the essence container of the current
// body SID, of the first key octet of the element being handled (from its
// start event to its delivery) and, between elements, of the octet after the
// last one; so at startContentPackage it is where the package begins.
// Offsets are cumulative over every body region of one body SID that the
// splitter is given, fill included, and do not restart at the start of a
// region: the offset at a region's start is the sum of the lengths of that
// body SID's earlier regions, which is what the partition's bodyOffset says.
// Regions and elements are measured as differences of the caller's positions
// (its setLocator) at their boundaries, so the caller's positions may count
// from the start of the file or from the start of each region (a KLVMonitor
// reset per region): the splitter needs no reset of the caller's count.
class MXFGCSplitter : public DullKLVHandler {
public:
    // The stream offset described above.
    class StreamOffsetLocator : public Locator {
    public:
        std::streampos const& getPosition() override;

    private:
        friend class MXFGCSplitter;
        MXFGCSplitter* splitter_ = nullptr;
        std::streampos position_{0};
    };

    // An essence element's buffer starts with room for at most this many
    // octets and grows only with the octets that arrive, so a length field
    // never sizes an allocation by itself.
    static constexpr unsigned long long EssenceReservation = 1ULL << 22;

    // Elements are delivered through MXFGCEssenceHandler::essenceElement,
    // in a buffer of their kind that the handler may take.

    MXFGCSplitter();
    MXFGCSplitter(MXFGCSplitter const&) = delete;
    MXFGCSplitter& operator=(MXFGCSplitter const&) = delete;

    void setLocator(Locator& locator) override { locator_ = &locator; }
    void start(bool accurateLengths) override;
    void end() override;
    void lengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const& key) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                       KLVLengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int tag) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 KLVLengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool simple) override;
    void endWrapper(KLVKey const& key) override;
    void value(unsigned char const* bytes, unsigned long long count) override;
    // The wanted essence element's buffer, when the whole element is to be
    // read at once.
    unsigned char* valueDestination(unsigned long long length) override;

    virtual void setStructureHandler(MXFGCStructureHandler& handler) { structure_ = &handler; }
    virtual MXFGCStructureHandler& structureHandler();
    virtual void setSystemHandler(MXFGCSystemHandler& handler) { system_ = &handler; }
    virtual MXFGCSystemHandler& systemHandler();
    virtual void setEssenceHandler(MXFGCEssenceHandler& handler) { essence_ = &handler; }
    virtual MXFGCEssenceHandler& essenceHandler();
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }

    // The body SID of the regions that follow (0 until one is set); each
    // body SID keeps its own count.
    virtual void setBodySID(std::uint32_t bodySID) { bodySID_ = bodySID; }
    virtual Locator& streamLocator() { return streamLocator_; }

private:
    enum State {
        BeforeStart,
        Started,
        InSystemItem,
        InPackageWithoutSystem,
        InPackageAfterSystem,
    };
    static constexpr std::size_t KindCount = 4;

    using LocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    bool startSystemElement(KLVKey const& key, char const* expected);
    bool endSystemElement(char const* expected);
    void deliverEssence(KLVKey const& key);
    // An element has ended: offsets now stand after it.
    void passBoundary() { boundary_ = callerPosition(); }
    void openPackage();
    void closePackage();
    void reportError(ErrorId const& id, char const* text, KLVKey const& key);
    unsigned long long callerPosition() const;
    unsigned long long streamOffset() const;

    // A content package has been opened and not yet closed.
    bool packageOpen_ = false;
    State state_ = BeforeStart;
    bool seen_[KindCount] = {};
    MXFGCStructureHandler* structure_ = nullptr;
    MXFGCSystemHandler* system_ = nullptr;
    MXFGCEssenceHandler* essence_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
    bool wanted_ = false;

    LocalItems systemItems_;
    std::vector<unsigned char> systemPack_;
    std::vector<std::vector<unsigned char>> systemPackItems_;
    std::vector<unsigned char>* systemValue_ = nullptr;

    // One buffer per element kind, so that a handler that takes pictures
    // and gives back spares of picture size never sees them reused for
    // sound. The buffer of the wanted element that is being collected, and
    // its declared length.
    std::vector<unsigned char> essenceBuffers_[KindCount];
    std::vector<unsigned char>* essenceBuffer_ = nullptr;
    unsigned long long essenceLength_ = 0;
    // Octets of the element collected so far. While the buffer is read into
    // in place it already has the element's size, and the octets arrive at
    // data() + essenceFilled_ (where they stand already, or are copied to).
    unsigned long long essenceFilled_ = 0;
    bool inPlace_ = false;

    Locator* locator_ = nullptr;
    StreamOffsetLocator streamLocator_;
    std::uint32_t bodySID_ = 0;
    std::uint32_t regionSID_ = 0;
    // Octets of the earlier regions of each body SID.
    std::map<std::uint32_t, unsigned long long> streamLengths_;
    unsigned long long regionStart_ = 0;
    // The caller's position after the last element of the region.
    unsigned long long boundary_ = 0;
};
