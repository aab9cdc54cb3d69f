/*
 * Turns GVariant text into property-list values by recursive descent, and quotes a string for the
 * opposite direction. One cursor moves forward through the text; parse() picks a reader from the
 * next character, and the container readers call parse() again for their contents. Readers for
 * quoted strings, arrays and dictionaries rely on parse() having placed the cursor as they expect.
 * The cursor moves back only to reread a word that turned out not to be a keyword. Any failure
 * throws with the cursor's offset, so no partial value is returned.
 */
#include "ConverterApplication/TestSupport/GVariantText.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace TestSupport {
namespace {

using Foundation::Array;
using Foundation::Data;
using Foundation::Dictionary;
using Foundation::Value;

// Holds a reference to the text, not a copy, so the string must outlive the parser. One instance
// reads one document, since the cursor is never reset.
class Parser {
public:
    explicit Parser(std::string const& text) : text_(text) {}

    // Reads exactly one value and rejects anything but white space after it, so "5 6" fails
    // instead of giving 5.
    Value document()
    {
        Value value = parse();
        skipSpace();
        if (at_ != text_.size())
            fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(std::string const& what) const
    {
        throw std::runtime_error("GVariant text: " + what + " at offset " + std::to_string(at_) + " of \"" + text_ + "\"");
    }
    void skipSpace()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    // Skips white space even when the character does not match, so a false answer may still have
    // moved the cursor, though never past anything but space.
    bool accept(char c)
    {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!accept(c))
            fail(std::string("no '") + c + "'");
    }
    // Gives an empty string, without failing, when the next character is not a letter, digit or
    // underscore.
    std::string word()
    {
        skipSpace();
        std::size_t const start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            ++at_;
        return text_.substr(start, at_ - start);
    }
    // A type after '@': one complete type.
    void skipType()
    {
        // The prefixes 'a' and 'm' are not complete by themselves, so they are passed over until
        // the type they apply to: "aay" ends at the 'y'.
        while (at_ < text_.size() && (text_[at_] == 'a' || text_[at_] == 'm'))
            ++at_;
        if (at_ >= text_.size())
            fail("a type that does not end");
        char const open = text_[at_];
        if (open != '(' && open != '{') {
            ++at_;
            return;
        }
        // Both kinds of bracket share one depth count. In "(sa{sv})" it goes 1, 2, 1, 0, and the
        // loop stops just after the last bracket.
        int depth = 0;
        do {
            if (at_ >= text_.size())
                fail("a type that does not end");
            char const c = text_[at_++];
            if (c == '(' || c == '{')
                ++depth;
            else if (c == ')' || c == '}')
                --depth;
        } while (depth > 0);
    }

    // Expects the cursor on the opening quote and leaves it after the closing one. Only the same
    // quote character ends the string, so "it's" in double quotes needs no escape.
    std::string quoted()
    {
        char const quote = text_[at_++];
        std::string out;
        while (at_ < text_.size() && text_[at_] != quote) {
            char c = text_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                fail("an escape that does not end");
            c = text_[at_++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'u':
            case 'U': {
                std::size_t const digits = c == 'u' ? 4 : 8;
                if (at_ + digits > text_.size())
                    fail("a short \\u escape");
                unsigned long const code = std::strtoul(text_.substr(at_, digits).c_str(), nullptr, 16);
                at_ += digits;
                appendUtf8(out, code);
                break;
            }
            // Takes at most two hex digits and appends one raw byte, not a code point, so "\x414"
            // is 'A' followed by '4'.
            case 'x': {
                std::size_t digits = 0;
                while (digits < 2 && at_ + digits < text_.size() &&
                       std::isxdigit(static_cast<unsigned char>(text_[at_ + digits])))
                    ++digits;
                out += static_cast<char>(std::strtoul(text_.substr(at_, digits).c_str(), nullptr, 16));
                at_ += digits;
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    // The first octal digit is already consumed, so the number starts one place
                    // back. Up to three digits count: "\101" is 65, 'A'.
                    std::size_t start = at_ - 1, digits = 1;
                    while (digits < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7') {
                        ++at_;
                        ++digits;
                    }
                    out += static_cast<char>(std::strtoul(text_.substr(start, digits).c_str(), nullptr, 8));
                } else {
                    // Any other escaped character stands for itself, which covers the backslash
                    // and both quotes.
                    out += c;
                }
            }
        }
        if (at_ >= text_.size())
            fail("a string that does not end");
        ++at_;
        return out;
    }
    // Encodes by the size of the code point, six bits to each trailing byte. U+00E9 takes the
    // two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
    static void appendUtf8(std::string& out, unsigned long code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    Value number()
    {
        std::size_t const start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                                      text_[at_] == '-' || text_[at_] == '+'))
            ++at_;
        std::string const token = text_.substr(start, at_ - start);
        // The 'n' catches "inf" and "nan". Hex is excluded because 'e' is a digit there: "0x1e" is
        // the integer 30, while "1e5" is a real.
        bool const real = token.find_first_of(".eEn") != std::string::npos && token.rfind("0x", 0) != 0 &&
                          token.rfind("-0x", 0) != 0;
        char* end = nullptr;
        if (real) {
            double const v = std::strtod(token.c_str(), &end);
            if (end != token.c_str() + token.size())
                fail("no number");
            return v;
        }
        long long const v = std::strtoll(token.c_str(), &end, 0);
        // The whole token must be used up, so "12abc" fails rather than reading as 12.
        if (end != token.c_str() + token.size() || token.empty())
            fail("no number");
        return static_cast<std::int64_t>(v);
    }

    // A byte array "[byte 0x01, 0x02]" is data; so is b'text'.
    Value array()
    {
        Array elements;
        bool bytes = false;
        if (!accept(']')) {
            do {
                // The word is looked at before the element is parsed. Unless it is "byte", the
                // cursor goes back so that parse() sees the element from its start.
                std::size_t const before = at_;
                if (word() == "byte")
                    bytes = bytes || elements.empty();
                else
                    at_ = before;
                elements.push_back(parse());
            } while (accept(','));
            expect(']');
        }
        if (!bytes)
            return elements;
        Data data;
        for (Value const& element : elements)
            data.push_back(static_cast<std::uint8_t>(element.integerValue()));
        return data;
    }

    Value dictionary()
    {
        Dictionary entries;
        if (accept('}'))
            return entries;
        do {
            Value const key = parse();
            expect(':');
            Value element = parse();
            // Keys become text, so an integer key 5 is stored under "5". If a key repeats, the
            // last entry wins.
            std::string name = key.is<std::string>() ? key.as<std::string>() : std::to_string(key.integerValue());
            entries.insert_or_assign(std::move(name), std::move(element));
        } while (accept(','));
        expect('}');
        return entries;
    }

    Value parse()
    {
        skipSpace();
        if (at_ >= text_.size())
            fail("no value");
        char const c = text_[at_];
        if (c == '@') {
            // Remembers where the type starts, after the '@', so its text can be compared once
            // skipType() has found its end.
            std::size_t const type = ++at_;
            skipType();
            bool const bytes = text_.compare(type, at_ - type, "ay") == 0;
            Value value = parse();
            // An empty byte array prints as "@ay []".
            if (bytes && value.is<Array>() && value.as<Array>().empty())
                return Data();
            return value;
        }
        if (c == '\'' || c == '"')
            return quoted();
        // The quote must follow directly, which keeps b'text' apart from words such as "byte".
        if (c == 'b' && at_ + 1 < text_.size() && (text_[at_ + 1] == '\'' || text_[at_ + 1] == '"')) {
            ++at_;
            std::string const bytes = quoted();
            return Data(bytes.begin(), bytes.end());
        }
        if (c == '<') {
            ++at_;
            Value content = parse();
            expect('>');
            return content;
        }
        if (c == '(') {
            ++at_;
            Array elements;
            if (!accept(')')) {
                do {
                    skipSpace();
                    // A one-element tuple is written "(5,)", so a closing bracket may follow a
                    // comma here. Arrays and dictionaries do not allow that.
                    if (at_ < text_.size() && text_[at_] == ')')
                        break;
                    elements.push_back(parse());
                } while (accept(','));
                expect(')');
            }
            return elements;
        }
        if (c == '[') {
            ++at_;
            return array();
        }
        if (c == '{') {
            ++at_;
            return dictionary();
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')
            return number();
        std::size_t const before = at_;
        std::string const name = word();
        if (name == "true")
            return true;
        if (name == "false")
            return false;
        if (name == "inf" || name == "nan") {
            // These words are numbers too, so the cursor goes back and number() reads them as
            // reals.
            at_ = before;
            return number();
        }
        static char const* const annotations[] = {"byte", "int16", "uint16", "int32", "uint32", "int64", "uint64",
                                                  "double", "handle", "objectpath", "signature", "string"};
        // The annotation is dropped and the value after it read in its place, so "int64 5" and "5"
        // give the same result.
        for (char const* annotation : annotations)
            if (name == annotation)
                return parse();
        if (name == "nothing")
            return {};
        if (name == "just")
            return parse();
        // Going back first makes the reported offset point at the unknown word, not past it.
        at_ = before;
        fail("an unknown word");
    }

    std::string const& text_;
    std::size_t at_ = 0;
};

} // namespace

Foundation::Value parseGVariantText(std::string const& text)
{
    return Parser(text).document();
}

// Escapes only the single quote and the backslash, the two characters special inside single
// quotes: it's becomes 'it\'s'. Everything else, line breaks included, passes unchanged, and
// parseGVariantText() reads the result back as the same string.
std::string gvariantString(std::string const& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

} // namespace TestSupport
