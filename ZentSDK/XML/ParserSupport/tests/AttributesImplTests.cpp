// The attribute list that elements fill for the printer.
#include "ZentSDK/XML/ParserSupport/AttributesImpl.h"

#include <gtest/gtest.h>

using namespace xercesc_x;

namespace {

// Two attributes named "a" (the second with a namespace) and one "b".
AttributesImpl sample()
{
    // The last entry repeats the names of the first with another type and value, so a lookup that
    // took the last match would show up as NMTOKEN and 4 instead of CDATA and 1.
    return AttributesImpl({{u"", u"a", u"a", u"CDATA", u"1"},
                           {u"urn:x", u"a", u"x:a", u"ID", u"2"},
                           {u"", u"b", u"b", u"CDATA", u"3"},
                           {u"", u"a", u"a", u"NMTOKEN", u"4"}});
}

// Makes a null result comparable and readable in a failure message, and compares contents instead
// of pointers.
xstring text(XMLCh const* value)
{
    return value == nullptr ? u"(null)" : value;
}

} // namespace

TEST(AttributesImpl, ByPositionUpToTheLength)
{
    AttributesImpl const list = sample();
    ASSERT_EQ(list.getLength(), 4u);
    EXPECT_EQ(text(list.getURI(1)), u"urn:x");
    EXPECT_EQ(text(list.getLocalName(1)), u"a");
    EXPECT_EQ(text(list.getQName(1)), u"x:a");
    EXPECT_EQ(text(list.getType(1)), u"ID");
    EXPECT_EQ(text(list.getValue(1)), u"2");
    // The length itself, one beyond it, and the largest index the type can hold.
    for (XMLSize_t const index : {XMLSize_t{4}, XMLSize_t{5}, static_cast<XMLSize_t>(-1)}) {
        EXPECT_EQ(list.getURI(index), nullptr);
        EXPECT_EQ(list.getLocalName(index), nullptr);
        EXPECT_EQ(list.getQName(index), nullptr);
        EXPECT_EQ(list.getType(index), nullptr);
        EXPECT_EQ(list.getValue(index), nullptr);
    }
    EXPECT_EQ(AttributesImpl().getLength(), 0u);
    // The explicit type selects the lookup by position; a bare 0 could also be taken as a null
    // name pointer.
    EXPECT_EQ(AttributesImpl().getValue(XMLSize_t{0}), nullptr);
}

TEST(AttributesImpl, ByNameFindsTheFirstMatch)
{
    AttributesImpl const list = sample();
    struct Case {
        XMLCh const* uri; // null: look up by qualified name
        XMLCh const* name;
        // Position of the expected match, -1 for none. Names are compared with their case, and a
        // namespace lookup needs both parts to match: b exists, but not in urn:x.
        int index;
    } const cases[] = {
        {nullptr, u"a", 0}, {nullptr, u"x:a", 1}, {nullptr, u"b", 2}, {nullptr, u"A", -1}, {nullptr, u"", -1},
        {u"", u"a", 0},     {u"urn:x", u"a", 1},  {u"urn:x", u"b", -1}, {u"urn:y", u"a", -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<XMLCh>::length(c.name)));
        // A value no lookup can return here, so the check below shows that a miss leaves the
        // output argument untouched.
        XMLSize_t found = 99;
        bool const byQName = c.uri == nullptr;
        EXPECT_EQ(byQName ? list.getIndex(c.name) : list.getIndex(c.uri, c.name), c.index);
        EXPECT_EQ(byQName ? list.getIndex(c.name, found) : list.getIndex(c.uri, c.name, found), c.index >= 0);
        EXPECT_EQ(found, c.index >= 0 ? static_cast<XMLSize_t>(c.index) : 99u);
        XMLCh const* const type = byQName ? list.getType(c.name) : list.getType(c.uri, c.name);
        XMLCh const* const value = byQName ? list.getValue(c.name) : list.getValue(c.uri, c.name);
        // Type and value by name have to agree with those at the expected position; after a miss
        // both must be null.
        EXPECT_EQ(text(type), c.index >= 0 ? text(list.getType(c.index)) : u"(null)");
        EXPECT_EQ(text(value), c.index >= 0 ? text(list.getValue(c.index)) : u"(null)");
    }
    // A null name is a miss, not an error.
    EXPECT_EQ(list.getIndex(nullptr), -1);
}
