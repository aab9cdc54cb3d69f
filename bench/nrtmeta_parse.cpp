// The time to read a clip's non-real-time metadata document through its
// manager (reader, LTC and KLV tables), as the document grows: 10^3, 10^4
// and 10^5 KlvPackets, and a Description delivered in 10^3 to 10^5 pieces
// (the XML reader hands text over in a piece up to every reference).
// Both should grow linearly.
//
//   nrtmeta_parse
//
// Prints, per document, its size, the pieces of text the XML reader
// delivered, and the best of five reads from memory.
#include "ZentSDK/XML/NonRealTimeMetaManager.h"
#include "ZentSDK/XML/ParserSupport/StdInputSource.h"

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string document(std::string const& klvPackets, std::string const& description)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<NonRealTimeMeta xmlns=\"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30\" "
           "xmlns:vorn=\"urn:schemas-vorn-com:pro:nrtExtention:2003\" xmlns:lib=\"urn:schemas-glimmerDisc:lib\" "
           "lastUpdate=\"2008-03-14T09:30:00Z\">\n"
           "\t<TargetMaterial umidRef=\"060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801\"/>\n"
           "\t<Duration value=\"4000000\"/>\n"
           "\t<LtcChangeTable tcFps=\"30\">\n"
           "\t\t<LtcChange frameCount=\"0\" value=\"40000010\" status=\"increment\"/>\n"
           "\t</LtcChangeTable>\n"
           "\t<CreationDate value=\"2008-03-14T09:00:00Z\"/>\n"
           "\t<KlvPacketTable>\n" +
           klvPackets + "\t</KlvPacketTable>\n\t<Description>" + description +
           "</Description>\n</NonRealTimeMeta>\n";
}

std::string packets(int count)
{
    std::string text;
    char line[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line,
                      "\t\t<KlvPacket key=\"060E2B34010101010101010101010101\" frameCount=\"%d\" "
                      "lengthValue=\"0A%018d\" status=\"%s\"/>\n",
                      i * 3, i, i % 2 == 0 ? "start" : "spot");
        text += line;
    }
    return text;
}

// The reader delivers the text up to each reference as one piece.
std::string pieces(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "tide&amp;";
    return text;
}

class CharacterCounter : public xercesc::DefaultHandler {
public:
    void characters(XMLCh const*, XMLSize_t) override { ++count; }
    long count = 0;
};

// The characters events the XML reader delivers for the document.
long characterEvents(std::string const& text)
{
    std::unique_ptr<xercesc::SAX2XMLReader> const reader(xercesc::XMLReaderFactory::createXMLReader());
    CharacterCounter counter;
    reader->setContentHandler(&counter);
    std::istringstream in(text);
    xercesc_x::StdInputSource source(in);
    reader->parse(source);
    return counter.count;
}

double bestSeconds(std::string const& text)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        ZENTCORE::GDXML::NonRealTimeMetaManager manager;
        std::istringstream in(text);
        auto const start = std::chrono::steady_clock::now();
        manager.parse(in);
        double const took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = took < best ? took : best;
    }
    return best;
}

void report(char const* what, int n, std::string const& text)
{
    double const seconds = bestSeconds(text);
    std::printf("%-24s %7d: %6.2f MB, %7ld text pieces, %8.2f ms, %6.3f us each\n", what, n, text.size() / 1e6,
                characterEvents(text), seconds * 1e3, seconds * 1e6 / n);
}

} // namespace

int main()
{
    for (int n : {1000, 10000, 100000})
        report("KlvPackets", n, document(packets(n), "x"));
    for (int n : {1000, 10000, 100000})
        report("Description pieces", n, document("", pieces(n)));
    return 0;
}
