/*
 * Decodes a stream of KLV elements into handler events. GenericKLVReader::parse() reads a key,
 * KLVElement::create() picks the decoder from key octets 4 and 5, and the decoder reads the
 * length, sends a start event, reads or skips the value as the handler answers, and sends an end
 * event. Events go through the position filter first, then the fill-item filter, then the caller's
 * handler. Sets and packs measure their content by the position filter's locator, so octets must
 * be described by events before the next position() call. One Context carries the stream, current
 * length form, nesting depth and block buffer through a whole parse.
 */
#include "KLV/KLVReader.h"

#include "KLV/Assertion.h"
#include "KLV/KLVConstants.h"
#include "KLV/KLVMonitor.h"

#include <algorithm>
#include <exception>

namespace {

using parse_error = KLVElement::parse_error;

// Being noreturn, it can close a function that returns a value, as in wrapperIsSimple(), or a
// branch that leaves a variable unset.
[[noreturn]] void fail(ErrorId const& id, std::string const& text)
{
    throw parse_error(id, text);
}

[[noreturn]] void failRead()
{
    fail(KLVStreamErrorId, "unsuccessful read()");
}

void readExactly(std::istream& stream, unsigned char* bytes, std::size_t count)
{
    stream.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
    // A short read sets eofbit and failbit, so good() catches it. A read that ends exactly at the
    // last octet sets neither, so the final element passes.
    if (!stream.good())
        failRead();
}

// The local array limits `octets` to 8, which readBERLength() checks before calling. Octets 01 2C
// give (0x01 << 8) | 0x2C = 300.
unsigned long long readBigEndian(std::istream& stream, unsigned octets)
{
    unsigned char bytes[8];
    readExactly(stream, bytes, octets);
    unsigned long long value = 0;
    for (unsigned i = 0; i < octets; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool isSeekable(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    if (buffer == nullptr)
        return false;
    // Asking for the current position moves nothing. A buffer that answers -1 or throws is treated
    // as forward-only.
    try {
        return static_cast<std::streamoff>(buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in)) != -1;
    } catch (...) {
        return false;
    }
}

// Octets the stream buffer holds already (in_avail() may instead ask the file
// how much remains, and skipping that much by reading would defeat seeking).
struct BufferedOctets : std::streambuf {
    static std::streamsize of(std::streambuf* buffer)
    {
        // These accessors are protected in std::streambuf. Naming them through the derived class
        // yields pointers to the base's members, which can then be called on a buffer of another
        // type. The buffer must not be null; callers test that first.
        auto const end = &BufferedOctets::egptr;
        auto const next = &BufferedOctets::gptr;
        return (buffer->*end)() - (buffer->*next)();
    }
    // The next `count` octets where the buffer holds them, passed over; null
    // when it holds fewer. They stay where they are until the buffer is
    // next refilled, which only a later read of the stream does.
    static unsigned char const* take(std::streambuf* buffer, std::size_t count)
    {
        // The clamp to 0 comes before the cast, because a negative difference would turn into a
        // huge unsigned count.
        if (buffer == nullptr || count > static_cast<std::size_t>(std::max<std::streamsize>(of(buffer), 0)))
            return nullptr;
        auto const next = &BufferedOctets::gptr;
        auto const bump = &BufferedOctets::gbump;
        // The address must be taken before gbump(), which moves the read pointer. gbump() takes an
        // int; readValue() asks for one block at most, so the count fits.
        auto const* const octets = reinterpret_cast<unsigned char const*>((buffer->*next)());
        (buffer->*bump)(static_cast<int>(count));
        return octets;
    }
};

// The size of a seekable stream, the position left where it was; -1 when the
// buffer cannot tell.
std::streamoff streamSize(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    try {
        std::streampos const here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        std::streampos const end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
        // If the old position cannot be restored, later reads would decode from the wrong place,
        // so the stream is marked bad and the parse fails instead.
        if (buffer->pubseekpos(here, std::ios_base::in) != here)
            stream.setstate(std::ios_base::badbit);
        return static_cast<std::streamoff>(end);
    } catch (...) {
        return -1;
    }
}

} // namespace

std::string hexOctet(unsigned char octet)
{
    static char const digits[] = "0123456789ABCDEF";
    return std::string{digits[octet >> 4], digits[octet & 0x0F]};
}

std::string hexNumber(unsigned long long value)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    // Digits come out lowest first and are inserted in front: 500 gives 4, F, 1 and so "1F4".
    // Testing after the first round makes 0 yield "0", not an empty text.
    do {
        text.insert(text.begin(), digits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// --- codes and sizes -------------------------------------------------------

std::pair<KLVTagType, KLVLengthType> localSetCodes(KLVKey const& key)
{
    util::assertion_check(GroupMask.matches(key), "valid local set key");
    unsigned char const octet = key[5];
    unsigned const tagBits = (octet >> 3) & 0x03;
    // Bits 0 to 2 must be 3 and bit 7 clear; bits 3 and 4 give the tag size, bits 5 and 6 the
    // length size. For 0x53 the tag bits are 2 (KLVTagType2) and the length bits 2. 0x0B has tag
    // bits 1 and is refused.
    if ((octet & 0x87) != 0x03 || tagBits == 1)
        fail(KLVKeyErrorId, "invalid local set type - 0x" + hexOctet(octet));
    KLVTagType const tag = tagBits == 0 ? KLVTagType1 : tagBits == 2 ? KLVTagType2 : KLVTagType4;
    // The two length bits become the enumerator directly, so the numeric values of KLVLengthType
    // must stay equal to this coding.
    return {tag, static_cast<KLVLengthType>((octet >> 5) & 0x03)};
}

KLVLengthType variableLengthPackLengthType(KLVKey const& key)
{
    util::assertion_check(GroupMask.matches(key), "valid variable length pack key");
    // The whole octet is compared here, while create() looked at its low three bits alone. 0x0C
    // therefore reaches this decoder (0x0C & 0x07 is 4) but is refused.
    switch (key[5]) {
    case 0x04:
        return KLVLengthTypeBER;
    case 0x24:
        return KLVLengthType1;
    case 0x44:
        return KLVLengthType2;
    case 0x64:
        return KLVLengthType4;
    default:
        fail(KLVKeyErrorId, "invalid variable length pack type - 0x" + hexOctet(key[5]));
    }
}

bool wrapperIsSimple(KLVKey const& key)
{
    // create() does not look at octet 5 of a wrapper key, so other values are first refused here.
    util::assertion_check(WrapperMask.matches(key), "valid wrapper key");
    if (key[5] == 0x01)
        return true;
    if (key[5] == 0x02)
        return false;
    fail(KLVKeyErrorId, "invalid wrapper type - 0x" + hexOctet(key[5]));
}

unsigned tagOctetCount(KLVTagType type)
{
    switch (type) {
    case KLVTagType1:
        return 1;
    case KLVTagType2:
        return 2;
    case KLVTagType4:
        return 4;
    }
    util::assertion_fail("valid tag type");
}

unsigned berLengthOctetCount(unsigned char form)
{
    // `form` is what readBERLength() reports: 0x01 for the short form, otherwise the leading
    // octet. The count includes that leading octet, so 0x83 takes 3 + 1 = 4.
    if (form == 0x01)
        return 1;
    util::assertion_check(form > 0x80, "valid BER length form");
    return static_cast<unsigned>(form - 0x80) + 1;
}

unsigned lengthOctetCount(KLVLengthType type, unsigned char form)
{
    switch (type) {
    case KLVLengthTypeBER:
        return berLengthOctetCount(form);
    case KLVLengthType1:
        return 1;
    case KLVLengthType2:
        return 2;
    case KLVLengthType4:
        return 4;
    }
    util::assertion_fail("valid length type");
}

// --- elements --------------------------------------------------------------

std::unique_ptr<KLVElement> KLVElement::create(KLVKey const& key, Context& context)
{
    if (key[0] != 0x06 || key[1] != 0x0E || key[2] != 0x2B || key[3] != 0x34)
        fail(KLVKeyErrorId, "invalid SMPTE key - " + toString(key));
    switch (key[4]) {
    case 0x01:
        return std::make_unique<KLVIndividualItem>(key, context);
    case 0x02:
        // The low three bits name the kind of set or pack. The higher bits hold tag and length
        // sizes, which the local set and variable length pack decoders interpret later. Kinds not
        // listed break out of both switches to the failure at the end.
        switch (key[5] & 0x07) {
        case 1:
            return std::make_unique<KLVUniversalSet>(key, context);
        case 3:
            return std::make_unique<KLVLocalSet>(key, context);
        case 4:
            return std::make_unique<KLVVariableLengthPack>(key, context);
        case 5:
            return std::make_unique<KLVFixedLengthPack>(key, context);
        default:
            break;
        }
        break;
    case 0x03:
        return std::make_unique<KLVWrapper>(key, context);
    case 0x04:
        return std::make_unique<KLVLabel>(key, context);
    default:
        break;
    }
    fail(KLVKeyErrorId, "unimplemented SMPTE KLV coding - " + toString(key));
}

KLVKey KLVElement::readKey(std::istream& stream)
{
    KLVKey key;
    readExactly(stream, key.data(), 16);
    return key;
}

unsigned long long KLVElement::readBERLength()
{
    std::istream& stream = context_.stream;
    unsigned char first = 0;
    readExactly(stream, &first, 1);
    unsigned long long length;
    unsigned char form;
    // Below 0x80 the octet is the length itself; otherwise its low seven bits tell how many length
    // octets follow. 82 01 2C means two octets, length 300, form 0x82.
    if (first < 0x80) {
        length = first;
        form = 0x01;
    } else {
        unsigned const n = first - 0x80u;
        // 0x80 announces no length octets, BER's indefinite form, and is refused. More than 8
        // would overflow both the result and the array in readBigEndian().
        if (n < 1 || n > 8)
            fail(KLVBERErrorId, "invalid BER long form - 0x" + hexOctet(first));
        length = readBigEndian(stream, n);
        form = first;
    }
    // The form is sent when it changes, and before the start event that uses the length, because
    // the position filter needs it to know how many octets the length field took.
    if (form != context_.currentForm) {
        context_.currentForm = form;
        context_.handler.lengthForm(form);
    }
    return length;
}

unsigned long long KLVElement::readLength(KLVLengthType type)
{
    util::assertion_check(static_cast<std::uint32_t>(type) < 4, "valid length type");
    if (type == KLVLengthTypeBER)
        return readBERLength();
    // BER has been handled above, so the form argument plays no part and 0 will do.
    return readBigEndian(context_.stream, lengthOctetCount(type, 0));
}

unsigned int KLVElement::readTag(KLVTagType type)
{
    util::assertion_check(static_cast<std::uint32_t>(type) < 3, "valid tag type");
    return static_cast<unsigned int>(readBigEndian(context_.stream, tagOctetCount(type)));
}

// Whether the rest of a seekable stream holds `n` octets more.
bool KLVElement::streamHolds(unsigned long long n)
{
    if (!context_.seekable || context_.streamSize < 0)
        return false;
    std::streambuf* const buffer = context_.stream.rdbuf();
    std::streamoff here = -1;
    try {
        here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    } catch (...) {
        return false;
    }
    // Subtracting from the size, instead of adding n to the position, keeps a huge n from
    // overflowing. The check of `here` first keeps the difference from going negative.
    return here >= 0 && here <= context_.streamSize &&
           n <= static_cast<unsigned long long>(context_.streamSize - here);
}

void KLVElement::readValue(unsigned long long n)
{
    std::vector<unsigned char>& buffer = context_.buffer;
    // A value longer than a block that the input holds whole may be read at
    // once into the place a handler offers, which spares copying it out of
    // the reader's block. A value the input does not hold is read block by
    // block as below, so a cut file fails exactly where it always did.
    if (n > buffer.size() && streamHolds(n)) {
        // A null answer means the handler offers no place, and the value goes through the block
        // loop below.
        if (unsigned char* const place = context_.handler.valueDestination(n)) {
            auto const count = static_cast<std::size_t>(n);
            context_.stream.read(reinterpret_cast<char*>(place), static_cast<std::streamsize>(count));
            if (context_.stream.good()) {
                context_.handler.value(place, count);
                return;
            }
            // Should the input fail all the same, the handler hears of the
            // whole blocks before the failure, as when read block by block.
            auto const got = static_cast<std::size_t>(std::max<std::streamsize>(context_.stream.gcount(), 0));
            // With blocks of 65536 and 150000 octets received, two value events are sent; the
            // remaining 18928 octets are dropped, as a failed block read would drop them.
            for (std::size_t done = 0; buffer.size() <= got - done; done += buffer.size())
                context_.handler.value(place + done, buffer.size());
            failRead();
        }
    }
    // An empty value sends no value event, just the start and end events around it.
    while (n != 0) {
        std::size_t const block = static_cast<std::size_t>(std::min<unsigned long long>(n, buffer.size()));
        // A block that the stream's buffer holds whole goes to the handler
        // from there, which spares copying every octet of a large value once
        // more; the stream stands after the block either way.
        if (unsigned char const* const held = BufferedOctets::take(context_.stream.rdbuf(), block)) {
            // Both this memory and the reader's block are reused for later octets, so a handler
            // that keeps the data must copy it before value() returns.
            context_.handler.value(held, block);
        } else {
            readExactly(context_.stream, buffer.data(), block);
            context_.handler.value(buffer.data(), block);
        }
        n -= block;
    }
}

void KLVElement::skip(unsigned long long n)
{
    if (n == 0)
        return;
    // A length of 2^63 or more does not fit the signed streamoff and would turn negative in the
    // cast below.
    if (n >= (1ULL << 63))
        fail(KLVStreamErrorId, "unseekable length - 0x" + hexNumber(n));
    std::istream& stream = context_.stream;
    auto const count = static_cast<std::streamoff>(n);
    // Within what the stream has buffered, passing over costs no system call.
    std::streambuf* const buffer = stream.rdbuf();
    if (buffer != nullptr && count <= BufferedOctets::of(buffer)) {
        stream.ignore(count);
        if (!stream.good())
            fail(KLVStreamErrorId, context_.seekable ? "unsuccessful seekg()" : "unsuccessful ignore()");
        return;
    }
    if (context_.seekable) {
        // A seek past the end succeeds, so a truncated element must be caught here.
        if (context_.streamSize >= 0) {
            std::streamoff const here = stream.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
            // At position 900 of 1000, a skip of 200 exceeds the 100 octets left and fails.
            // Without this test the stream would stand past its end and parse() would take that
            // for a normal finish.
            if (here < 0 || count > context_.streamSize - here)
                fail(KLVStreamErrorId, "unsuccessful seekg()");
        }
        stream.seekg(count, std::ios_base::cur);
        if (!stream.good())
            fail(KLVStreamErrorId, "unsuccessful seekg()");
        return;
    }
    stream.ignore(count);
    // If ignore() meets the end although all `count` octets were passed, the element is complete,
    // so eofbit is cleared and the parse goes on. With a smaller gcount() the bit stays and the
    // test below fails.
    if (stream.eof() && static_cast<std::streamoff>(stream.gcount()) == count)
        stream.clear(stream.rdstate() & ~std::ios_base::eofbit);
    if (!stream.good())
        fail(KLVStreamErrorId, "unsuccessful ignore()");
}

// Callers use differences between two results, so it does not matter whether counting began at 0
// or at the stream's own offset.
unsigned long long KLVElement::position()
{
    return static_cast<unsigned long long>(static_cast<std::streamoff>(context_.locator.getPosition()));
}

void KLVIndividualItem::parse()
{
    unsigned long long const length = readBERLength();
    // The handler's answer decides between value events and passing over the octets. Either way
    // the stream then stands at the next key, and the end event follows.
    if (context_.handler.startIndividualItem(key_, length))
        readValue(length);
    else
        skip(length);
    context_.handler.endIndividualItem(key_);
}

void KLVFixedLengthPack::parse()
{
    // The key says nothing about item sizes in this pack, so the content is handed over as one
    // undivided value.
    unsigned long long const length = readBERLength();
    if (context_.handler.startFixedLengthPack(key_, length))
        readValue(length);
    else
        skip(length);
    context_.handler.endFixedLengthPack(key_);
}

void KLVWrapper::parse()
{
    unsigned long long const length = readBERLength();
    // The type is checked before the start event, so a wrapper with an invalid octet 5 raises no
    // start event. The content is passed on raw and not decoded as nested elements.
    bool const simple = wrapperIsSimple(key_);
    if (context_.handler.startWrapper(key_, length, simple))
        readValue(length);
    else
        skip(length);
    context_.handler.endWrapper(key_);
}

void KLVLabel::parse()
{
    // A label is a key alone, with no length or value. The handler's answer is ignored because
    // there is nothing to skip.
    context_.handler.startLabel(key_);
    context_.handler.endLabel(key_);
}

void KLVUniversalSet::parse()
{
    unsigned long long const length = readBERLength();
    if (context_.handler.startUniversalSet(key_, length)) {
        // Depth counts accepted sets that are still open, since each recurses through create() and
        // parse(). With 32 open, a 33rd is refused; a declined set is skipped without recursion
        // and is not tested.
        if (context_.depth >= KLVMaximumNesting)
            fail(KLVContentsErrorId, "universal sets nested too deeply");
        ++context_.depth;
        // Taken after the start event, so the set's own key and length, which that event
        // describes, are not counted as content.
        unsigned long long const p0 = position();
        while (position() - p0 < length) {
            std::unique_ptr<KLVElement> element = create(readKey(context_.stream), context_);
            element->parse();
        }
        --context_.depth;
        // The loop also stops when an element runs past the set. Elements of 25 and 20 octets in a
        // set of length 40 end at 45, which is refused here.
        if (position() - p0 != length)
            fail(KLVContentsErrorId, "incorrect universal set length");
    } else {
        skip(length);
    }
    context_.handler.endUniversalSet(key_);
}

void KLVLocalSet::parse()
{
    unsigned long long const length = readBERLength();
    auto const [tagType, lengthType] = localSetCodes(key_);
    if (context_.handler.startLocalSet(key_, length, tagType, lengthType)) {
        unsigned long long const p0 = position();
        while (position() - p0 < length) {
            // An item is tag, length, value, in sizes fixed by the key. With 2-octet tags and
            // lengths and a 4-octet value, each item advances the position by 8, so a set of
            // length 16 holds two.
            unsigned int const tag = readTag(tagType);
            unsigned long long const itemLength = readLength(lengthType);
            if (context_.handler.startLocalItem(tag, itemLength))
                readValue(itemLength);
            else
                skip(itemLength);
            context_.handler.endLocalItem(tag);
        }
        // An overrun shows up after the last item's events have been sent, so a handler may have
        // received items of a set that is then refused.
        if (position() - p0 != length)
            fail(KLVContentsErrorId, "incorrect local set length");
    } else {
        skip(length);
    }
    context_.handler.endLocalSet(key_);
}

void KLVVariableLengthPack::parse()
{
    unsigned long long const length = readBERLength();
    KLVLengthType const lengthType = variableLengthPackLengthType(key_);
    if (context_.handler.startVariableLengthPack(key_, length, lengthType)) {
        unsigned long long const p0 = position();
        while (position() - p0 < length) {
            // Items here have no tag; a handler can tell them apart by their order alone.
            unsigned long long const itemLength = readLength(lengthType);
            if (context_.handler.startVariableLengthItem(itemLength))
                readValue(itemLength);
            else
                skip(itemLength);
            context_.handler.endVariableLengthItem();
        }
        if (position() - p0 != length)
            fail(KLVContentsErrorId, "incorrect variable length pack length");
    } else {
        skip(length);
    }
    context_.handler.endVariableLengthPack(key_);
}

// --- fill-item key filter ----------------------------------------------------

KLVFillItemKeyFilter::KLVFillItemKeyFilter(KLVHandler& handler, KLVKey const& fillKey)
    : DullKLVFilter(handler), fillKey_(fillKey)
{
}

void KLVFillItemKeyFilter::start(bool accurateLengths)
{
    // Reset at each start, so a filter used for several streams warns again for each.
    warned_ = false;
    DullKLVFilter::start(accurateLengths);
}

// Returns a reference either to the argument or to fillKey_, so the result must not outlive both.
// It runs for the start and the end of an item, and warned_ keeps the second call from repeating
// the warning.
KLVKey const& KLVFillItemKeyFilter::replaced(KLVKey const& key)
{
    if (!FillItemMask.matches(key) || key == fillKey_)
        return key;
    if (!warned_) {
        warned_ = true;
        if (errorHandler_ != nullptr)
            errorHandler_->warning(KLVFillErrorId, "unexpected fill item key version - 0x" + hexOctet(key[7]));
    }
    return fillKey_;
}

bool KLVFillItemKeyFilter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    return DullKLVFilter::startIndividualItem(replaced(key), length);
}

void KLVFillItemKeyFilter::endIndividualItem(KLVKey const& key)
{
    // The same replacement as at the start, so that the handler sees matching keys for both
    // events.
    DullKLVFilter::endIndividualItem(replaced(key));
}

// --- reader ----------------------------------------------------------------

KLVHandler& GenericKLVReader::getKLVHandler()
{
    util::assertion_check(handler_ != nullptr, "handler is present");
    return *handler_;
}

ErrorHandler& GenericKLVReader::getErrorHandler()
{
    util::assertion_check(errorHandler_ != nullptr, "error handler is present");
    return *errorHandler_;
}

namespace {

// For closing calls made while another exception is under way: whatever they throw must not
// replace the first failure.
void ignoringExceptions(auto&& call)
{
    try {
        call();
    } catch (...) {
    }
}

} // namespace

void GenericKLVReader::parse(std::istream& stream)
{
    KLVHandler& handler = getKLVHandler();
    // Read directly, not through getErrorHandler(), which asserts, because parsing without an
    // error handler is allowed. The local copies also mean that a handler exchanged during a
    // callback takes effect at the next parse.
    ErrorHandler* const errorHandler = errorHandler_;
    if (!stream.good()) {
        parse_error const failure(KLVStreamErrorId, "input stream is not good()");
        // This failure is reported before the error handler has been given a locator or a start(),
        // so no end() follows it.
        if (errorHandler != nullptr)
            errorHandler->fatalError(failure.id, failure.what());
        throw failure;
    }

    KLVFillItemKeyFilter fillFilter(handler, FillItemKey);
    if (errorHandler != nullptr)
        fillFilter.setErrorHandler(*errorHandler);

    bool const seekable = isSeekable(stream);
    // The position filter refers to fillFilter, which is declared earlier and so outlives it. A
    // seekable stream gets positions from its own offset, another gets them counted from 0.
    std::unique_ptr<KLVMonitor> const positionFilter = seekable ? std::make_unique<KLVTeller>(stream, fillFilter)
                                                                : std::make_unique<KLVMonitor>(fillFilter);
    Locator* const locator = &positionFilter->getLocator();

    if (errorHandler != nullptr) {
        // The locator is set before start(), so that the error handler has it from its first
        // event. If start() throws, end() is still called and the exception passed on.
        errorHandler->setLocator(*locator);
        try {
            errorHandler->start();
        } catch (...) {
            ignoringExceptions([&] { errorHandler->end(); });
            throw;
        }
    }

    unsigned char currentForm = KLVNoLengthForm;
    KLVElement::Context context{stream, *positionFilter, currentForm, *locator, seekable};
    if (seekable)
        context.streamSize = streamSize(stream);

    try {
        positionFilter->start(true);
        // The body runs before the end is tested, so an empty stream fails on its first key
        // instead of passing as a file without elements.
        do {
            std::unique_ptr<KLVElement> element = KLVElement::create(KLVElement::readKey(stream), context);
            element->parse();
            util::assertion_check(stream.good(), "successful parse() implies input stream is good");
        } while (stream.peek() != std::istream::traits_type::eof());
        util::assertion_check(stream.eof(), "successful parse implies end of input stream");
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        try {
            // Rethrown just to sort by type: a parse_error is reported as fatal, while other
            // exceptions, such as a handler's own, go on unreported.
            throw;
        } catch (parse_error const& error) {
            if (errorHandler != nullptr) {
                try {
                    errorHandler->fatalError(error.id, error.what());
                } catch (...) {
                    // A sink that throws to stop reading has the last word.
                    failure = std::current_exception();
                }
            }
        } catch (...) {
        }
        // Reading stopped where it failed: a value it was to skip was not passed.
        positionFilter->resetPending();
        // The handlers still receive end() after a failure, so they can finish what they began;
        // then the stored exception continues to the caller.
        ignoringExceptions([&] { positionFilter->end(); });
        if (errorHandler != nullptr)
            ignoringExceptions([&] { errorHandler->end(); });
        std::rethrow_exception(failure);
    }

    try {
        positionFilter->end();
    } catch (...) {
        if (errorHandler != nullptr)
            ignoringExceptions([&] { errorHandler->end(); });
        throw;
    }
    // Outside the try block above, so an exception from this end() reaches the caller without
    // end() being called a second time.
    if (errorHandler != nullptr)
        errorHandler->end();
}
