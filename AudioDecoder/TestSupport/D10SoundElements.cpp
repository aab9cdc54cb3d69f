/*
 * Collects the values of D-10 sound elements from a KLV stream and hands each one to a callback.
 * The reader drives the handler: the start of an item decides by key whether to collect, the value
 * calls append, and the end delivers. The bytes handed over live in a buffer that the next item
 * reuses, so a callback must copy what it wants to keep.
 */
#include "AudioDecoder/TestSupport/D10SoundElements.h"

#include "KLV/DullKLVHandler.h"
#include "KLV/KLVReader.h"
#include "Labels/EssenceLabels.h"

namespace AudioDecoder::Testing {

namespace {

class SoundElements : public DullKLVHandler {
public:
    explicit SoundElements(std::function<void(std::uint8_t const*, std::size_t)> const& element) : element_(element) {}
    bool startIndividualItem(KLVKey const& key, unsigned long long) override
    {
        collecting_ = key == D10SoundElementKey;
        value_.clear();
        return collecting_;
    }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        // Appends, so a value that arrives in several pieces is still delivered whole.
        if (collecting_)
            value_.insert(value_.end(), bytes, bytes + count);
    }
    void endIndividualItem(KLVKey const&) override
    {
        if (collecting_)
            element_(value_.data(), value_.size());
        collecting_ = false;
    }

private:
    // A reference, not a copy: the function must outlive the handler, as it does within
    // forEachD10SoundElement.
    std::function<void(std::uint8_t const*, std::size_t)> const& element_;
    std::vector<std::uint8_t> value_;
    bool collecting_ = false;
};

} // namespace

void forEachD10SoundElement(std::istream& stream,
                            std::function<void(std::uint8_t const* value, std::size_t size)> const& element)
{
    SoundElements handler(element);
    GenericKLVReader reader(handler);
    reader.parse(stream);
}

} // namespace AudioDecoder::Testing
