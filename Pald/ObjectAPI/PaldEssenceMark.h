// Essence marks: named frame marks of a clip (a recording start, a shot
// mark), read from the KLV packets of its non-real-time metadata.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What clients see of a mark. The base answers no label, frame 0, status 0.
class PaldEssenceMark {
public:
    virtual ~PaldEssenceMark() = default;

    virtual std::optional<std::string> label() const { return std::nullopt; }
    virtual unsigned long frameCount() const { return 0; }
    // 0 unknown, 1 "none", 2 "start", 3 "spot", 4 "over".
    virtual int status() const { return 0; }

    static std::shared_ptr<PaldEssenceMark> essenceMarkWithLabel(
        std::optional<std::string> label, unsigned long frameCount, int status);
};

// How the value of a mark's KLV packet is coded.
enum class PaldEssenceMarkEncoding {
    UTF8,
    // Big-endian unless a byte-order mark says otherwise.
    UTF16,
};

class PaldEssenceMarkImpl : public PaldEssenceMark {
public:
    PaldEssenceMarkImpl(std::optional<std::string> label, unsigned long frameCount, int status);
    // From the texts of a KLV packet element: the key and the length-value as
    // hexadecimal digits, the frame count as a decimal number, the status
    // word (any case). Any of them may be missing; the label needs both key
    // and length-value.
    PaldEssenceMarkImpl(std::optional<std::string> const& key, std::optional<std::string> const& lengthValue,
                        std::optional<std::string> const& frameCount, std::optional<std::string> const& status);

    std::optional<std::string> label() const override { return label_; }
    unsigned long frameCount() const override { return static_cast<unsigned long>(frameCount_); }
    int status() const override { return status_; }
    // "frame: label (status)", "(null)" for a missing label.
    std::string description() const;

    // Sets the label from a key and a hexadecimal value. The two known keys
    // decode the value as text; any other key gives the key and the value
    // text, upper case, one after the other.
    void parseKey(std::string const& key, std::string const& value);
    // Hexadecimal digits in pairs, high half first; a character that is not
    // a digit counts as 0 and a last unpaired character is dropped.
    static std::vector<unsigned char> stringToData(std::string const& text);
    // The text after a BER length (whose value is not used: the text runs to
    // the end). A text starting with a zero byte is UTF-16 whatever was asked.
    // Nothing for an empty text or bytes not valid in their encoding.
    static std::optional<std::string> stringFromLengthValue(std::vector<unsigned char> const& data,
                                                            PaldEssenceMarkEncoding encoding);
    // Hook for label translation; the identity here.
    virtual std::string mapLabel(std::string const& label) const { return label; }

private:
    int status_ = 0;
    int frameCount_ = 0;
    std::optional<std::string> label_;
};
