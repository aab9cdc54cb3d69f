// What an element of the non-real-time metadata writes on its own, through
// the documents' pretty printer. What it writes is held against xmllint
// inside an element that binds the prefixes a root would bind.
#pragma once

#include "ZentSDK/TestSupport/WellFormed.h"

#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"
#include "ZentSDK/XML/XMLException.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace NonRealTimeMetaTests {

inline constexpr char Prolog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct Writing {
    std::string text;    // after the prolog
    std::string failure; // the XMLException's message, "" for none
};

inline Writing write(ZENTCORE::GDXML::GenericXMLElement& element, wchar_t const* prefix = nullptr,
                     wchar_t const* uri = L"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30")
{
    std::ostringstream out;
    Writing writing;
    {
        xercesc_x::StdOutputStream stream(out);
        xercesc_x::SAX2PrettyPrinter printer(&stream);
        try {
            element.serialize(&printer, prefix, uri);
        } catch (ZENTCORE::GDXML::XMLException const& exception) {
            writing.failure = exception.what();
        }
    }
    std::string const text = out.str();
    writing.text = text.starts_with(Prolog) ? text.substr(sizeof Prolog - 1) : "no prolog: " + text;
    if (!writing.text.empty() && writing.failure.empty()) {
        std::string const declarations = "xmlns:vorn=\"urn:schemas-vorn-com:pro:nrtExtention:2003\" "
                                         "xmlns:lib=\"urn:schemas-glimmerDisc:lib\" xmlns:nrt=\"urn:n\"";
        EXPECT_EQ(xmllintFindings(Prolog + ("<w " + declarations + ">" + writing.text + "</w>")), "")
            << writing.text;
    }
    return writing;
}

inline std::string narrow(std::wstring const& text)
{
    std::string narrowed;
    for (wchar_t const c : text)
        narrowed += static_cast<char>(c);
    return narrowed;
}

} // namespace NonRealTimeMetaTests
