// What the element base sends to a content handler: names with and without
// prefix, the three tag forms, attributes in push order.
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"
#include "ZentSDK/XML/XMLException.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using ZENTCORE::GDXML::GenericXMLElement;

namespace {

// Must match the printer's first line byte for byte: write cuts exactly this many characters off
// its output.
constexpr char Prolog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// An element that writes what the test asks of it.
class ScriptedElement : public GenericXMLElement {
public:
    using Script = std::function<void(ScriptedElement&)>;

    explicit ScriptedElement(Script script) : GenericXMLElement(L"Item"), script_(std::move(script)) {}
    ~ScriptedElement() override = default;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override
    {
        // Comes before the script, whose tag and attribute calls name neither handler nor prefix
        // and rely on what is handed over here.
        beginSerialize(handler, prefix, uri);
        script_(*this);
    }

    void text(std::wstring const& value) { writeTextContent(value); }

private:
    Script script_;
};

// Leaves serialize as inherited, so a test sees what the base does by itself.
class BaseOnly : public GenericXMLElement {
public:
    BaseOnly() : GenericXMLElement(L"Base") {}
    ~BaseOnly() override = default;
};

// The text after the prolog.
std::string write(GenericXMLElement& element, wchar_t const* prefix = nullptr)
{
    std::ostringstream out;
    xercesc_x::StdOutputStream stream(out);
    xercesc_x::SAX2PrettyPrinter printer(&stream);
    // No startDocument is sent, yet the prolog is expected: the printer writes it without being
    // asked.
    element.serialize(&printer, prefix, L"urn:test");
    std::string const text = out.str();
    EXPECT_TRUE(text.starts_with(Prolog));
    // sizeof counts the closing zero of the array, hence the minus one. A text that is just the
    // prolog gives "".
    return text.substr(sizeof Prolog - 1);
}

} // namespace

TEST(GenericXMLElement, WritesTheThreeShapesWithAndWithoutPrefix)
{
    struct Case {
        char const* name;
        ScriptedElement::Script script;
        wchar_t const* prefix;
        char const* text;
    } const cases[] = {
        {"empty, line feed", [](ScriptedElement& e) { e.emptyElement(true); }, nullptr, "<Item/>\n"},
        {"empty, no line feed", [](ScriptedElement& e) { e.emptyElement(false); }, nullptr, "<Item/>"},
        {"prefixed", [](ScriptedElement& e) { e.emptyElement(true); }, L"p", "<p:Item/>\n"},
        {"empty prefix", [](ScriptedElement& e) { e.emptyElement(true); }, L"", "<Item/>\n"},
        {"start and end tags", [](ScriptedElement& e) { e.startElement(true), e.endElement(true); }, L"p",
         "<p:Item>\n</p:Item>\n"},
        {"text", [](ScriptedElement& e) { e.text(L"a < b \U0001F600"); }, L"p",
         "<p:Item>a &lt; b \xF0\x9F\x98\x80</p:Item>\n"},
        {"attributes in push order, repeated names kept",
         [](ScriptedElement& e) {
             // The list neither sorts nor merges, so b, a, b goes out as pushed. The value U+00E9
             // leaves as the two UTF-8 bytes C3 A9.
             e.pushAttribute(L"b", L"1");
             e.pushAttribute(L"a", L"\u00e9");
             e.pushAttribute(L"b", L"2");
             e.emptyElement(true);
         },
         L"p", "<p:Item b=\"1\" a=\"\xC3\xA9\" b=\"2\"/>\n"},
    };
    for (Case const& c : cases) {
        ScriptedElement element(c.script);
        // The row's name goes into the message, since all rows share this one line.
        EXPECT_EQ(write(element, c.prefix), c.text) << c.name;
    }
}

TEST(GenericXMLElement, EachSerializeStartsFromAnEmptyAttributeList)
{
    // Counts the runs of the script. Were the first run's attribute kept, the second write would
    // give n="1" n="2" instead of n="2" alone.
    int calls = 0;
    ScriptedElement element([&](ScriptedElement& e) {
        e.pushAttribute(L"n", std::to_wstring(++calls).c_str());
        e.emptyElement(true);
    });
    EXPECT_EQ(write(element), "<Item n=\"1\"/>\n");
    EXPECT_EQ(write(element), "<Item n=\"2\"/>\n");
    // The writes above passed a null prefix, so the full name is the bare one. Below, prefix and
    // name are set separately and joined on request as "lib:Alias".
    EXPECT_EQ(element.getPrefixedName(), L"Item");
    element.setPrefix(L"lib");
    element.setName(L"Alias");
    EXPECT_EQ(element.getPrefixedName(), L"lib:Alias");
    EXPECT_EQ(element.getName(), L"Alias");
}

TEST(GenericXMLElement, TheBaseWritesNothing)
{
    BaseOnly element;
    EXPECT_EQ(write(element), "");
}

TEST(GenericXMLElement, ConversionFailuresPassThrough)
{
    ScriptedElement element([](ScriptedElement& e) {
        // 0xD800 is half of a surrogate pair and no character by itself, so it has no UTF-8 form.
        // With no manager in between, the XMLException arrives as it was thrown and not as
        // SDKException.
        e.pushAttribute(L"v", std::wstring{static_cast<wchar_t>(0xD800)}.c_str());
        e.emptyElement(true);
    });
    EXPECT_THROW(write(element), ZENTCORE::GDXML::XMLException);
}
