// Turns an input byte stream of KLV data into KLVHandler events.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Diagnostics/ErrorId.h"
#include "KLV/KLVHandler.h"
#include "KLV/KLVKey.h"

#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Identifiers of the reader's findings.
inline constexpr ErrorId KLVStreamErrorId{"F229DCF6-A799-4D3D-8638-1064290C9362"};
inline constexpr ErrorId KLVBERErrorId{"577FADA0-F5E7-40B2-9A92-E29A2367D33B"};
inline constexpr ErrorId KLVKeyErrorId{"4AB1087B-0C46-4F40-A955-CA5B22C67A76"};
inline constexpr ErrorId KLVContentsErrorId{"4EC2547B-F3C2-47D1-9901-F28DFECFB850"};
inline constexpr ErrorId KLVFillErrorId{"54F5F1D7-1D15-4112-9884-83E07C1C8B7C"};

// Universal sets nested deeper than this are refused: a crafted file would
// otherwise exhaust the stack.
constexpr unsigned KLVMaximumNesting = 32;

class KLVReader {
public:
    virtual ~KLVReader() = default;
    virtual void setKLVHandler(KLVHandler& handler) = 0;
    virtual KLVHandler& getKLVHandler() = 0;
    virtual void setErrorHandler(ErrorHandler& errorHandler) = 0;
    virtual ErrorHandler& getErrorHandler() = 0;
    virtual void parse(std::istream& stream) = 0;
};

class GenericKLVReader : public KLVReader {
public:
    explicit GenericKLVReader(KLVHandler& handler) : handler_(&handler) {}

    void setKLVHandler(KLVHandler& handler) override { handler_ = &handler; }
    KLVHandler& getKLVHandler() override;
    void setErrorHandler(ErrorHandler& errorHandler) override { errorHandler_ = &errorHandler; }
    ErrorHandler& getErrorHandler() override;
    // Reads the stream from its position to its end and sends the events.
    void parse(std::istream& stream) override;

private:
    KLVHandler* handler_;
    ErrorHandler* errorHandler_ = nullptr;
};

// Decoder of one element whose key has been read.
class KLVElement {
public:
    class parse_error : public std::runtime_error {
    public:
        parse_error(ErrorId const& errorId, std::string const& text) : std::runtime_error(text), id(errorId) {}
        ErrorId id;
    };

    // What all elements of one parse share.
    struct Context {
        std::istream& stream;
        KLVHandler& handler;
        unsigned char& currentForm;
        Locator& locator;
        bool seekable;
        // Size of a seekable stream, or -1 when unknown; skips may not pass it.
        std::streamoff streamSize = -1;
        std::vector<unsigned char> buffer = std::vector<unsigned char>(65536);
        unsigned depth = 0;
    };

    static std::unique_ptr<KLVElement> create(KLVKey const& key, Context& context);

    KLVElement(KLVKey const& key, Context& context) : key_(key), context_(context) {}
    virtual ~KLVElement() = default;
    virtual void parse() = 0;

    static KLVKey readKey(std::istream& stream);

protected:
    unsigned long long readBERLength();
    unsigned long long readLength(KLVLengthType type);
    unsigned int readTag(KLVTagType type);
    void readValue(unsigned long long n);
    bool streamHolds(unsigned long long n);
    void skip(unsigned long long n);
    // Offset of the chain's position, for measuring the content of sets and packs.
    unsigned long long position();

    KLVKey key_;
    Context& context_;
};

class KLVIndividualItem : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};
class KLVLabel : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};
class KLVUniversalSet : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};
class KLVLocalSet : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};
class KLVFixedLengthPack : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};
class KLVVariableLengthPack : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};
class KLVWrapper : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};

// Gives fill items of every version the one fill key, warning once per stream.
class KLVFillItemKeyFilter : public DullKLVFilter {
public:
    KLVFillItemKeyFilter(KLVHandler& handler, KLVKey const& fillKey);

    void start(bool accurateLengths) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    virtual void setErrorHandler(ErrorHandler& errorHandler) { errorHandler_ = &errorHandler; }

private:
    KLVKey const& replaced(KLVKey const& key);

    KLVKey fillKey_;
    ErrorHandler* errorHandler_ = nullptr;
    bool warned_ = false;
};

// Codes that octet 5 of a key declares.
std::pair<KLVTagType, KLVLengthType> localSetCodes(KLVKey const& key);
KLVLengthType variableLengthPackLengthType(KLVKey const& key);
bool wrapperIsSimple(KLVKey const& key);

// Octets that one tag or length field takes in a coding.
unsigned tagOctetCount(KLVTagType type);
unsigned berLengthOctetCount(unsigned char form);
unsigned lengthOctetCount(KLVLengthType type, unsigned char form);

// " - 0x" detail texts of the reader's messages.
std::string hexOctet(unsigned char octet);
std::string hexNumber(unsigned long long value);
