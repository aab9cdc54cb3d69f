/*
 * Turns a clip's metadata document into a UMID, a progressive flag, a drop-frame flag and a start
 * timecode. NRTReader fetches the bytes from a file or a box into its xml member, then passes them
 * to NRTParser, which parses them with a new document manager on each call. The frame-rate text
 * serves only to derive the progressive flag and is not kept.
 */
#include "WexoFile/NRTReader.h"

#include "WexoFile/FileHelpers.h"
#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"
#include "ZentSDK/XML/ParserSupport/StdInputStream.h"

#include <cstdint>
#include <string>

namespace nsWexoFile {

using nsWexoException::WexoException;

NRTParser::~NRTParser() = default;

bool NRTParser::Parse(std::vector<unsigned char>& xml, UMID& umid, std::wstring& formatFps, bool& dropFrame,
                      unsigned& startTimecode)
{
    auto manager = std::make_shared<ZENTCORE::GDXML::NonRealTimeMetaManager>();
    try {
        // The bytes are read in place, not altered.
        auto stream = std::make_shared<ZENTCORE::MemoryInputStream>(ZENTCORE::MemorySource(xml));
        manager->parse(*stream);
        umid = manager->getUmidRef();
        formatFps = manager->getFormatFpsAsString();
    } catch (ZENTCORE::SDKException const& failure) {
        throw WexoException("Non Real Time Metadata XML validation", -403, failure.what());
    } catch (...) {
        throw WexoException("Non Real Time Metadata XML parsed", -403, "");
    }
    // The timecode and the drop-frame flag each have their own try block, so a document lacking
    // one still yields the other, while a failing UMID or frame rate above ends the parse.
    try {
        startTimecode = manager->getStartTimecode();
    } catch (ZENTCORE::SDKException const&) {
        startTimecode = 0;
    }
    try {
        dropFrame = manager->isDropFrame();
    } catch (ZENTCORE::SDKException const&) {
        dropFrame = false;
    }
    return true;
}

NRTReader::NRTReader() : umid(UMID::MixedComponents, UMID::Basic) {}

NRTReader::~NRTReader() = default;

bool NRTReader::Read(std::wstring const& externalPath, XMLBoxSpecialisation* box)
{
    // The box is a fallback for an empty path only: a named file that cannot be opened or parsed
    // throws instead of falling through to it.
    if (Read(externalPath))
        return true;
    return Read(box);
}

bool NRTReader::Read(std::wstring const& externalPath)
{
    path = externalPath;
    if (path.empty())
        return false;
    try {
        stream = nsFileHelpers::WideOpen<std::ifstream>(path, std::ios_base::in | std::ios_base::binary);
    } catch (std::runtime_error const& failure) {
        throw WexoException(failure.what(), -155, "");
    }
    xml.clear();
    // The size is known before a byte is read: a file larger than the
    // document parser takes is refused without reading it, and a file that
    // grows meanwhile is read no further than its size was.
    stream->seekg(0, std::ios_base::end);
    std::streamoff const size = stream->tellg();
    stream->seekg(0, std::ios_base::beg);
    if (size < 0 || !stream->good())
        throw WexoException("cannot open " + util::narrow(path), -155, "");
    if (static_cast<std::uint64_t>(size) > xercesc_x::MaximumDocumentSize)
        throw WexoException("Non Real Time Metadata XML validation", -403,
                            "document of " + std::to_string(size) + " bytes, larger than the limit");
    xml.assign(static_cast<std::size_t>(size), 0);
    stream->read(reinterpret_cast<char*>(xml.data()), size);
    // Cuts the buffer to what arrived, in case the file shrank after it was measured.
    xml.resize(static_cast<std::size_t>(stream->gcount()));
    Parse(xml);
    return true;
}

bool NRTReader::Read(XMLBoxSpecialisation* box)
{
    xmlBox = box;
    if (box == nullptr)
        return false;
    xml.clear();
    box->GetXML(xml);
    Parse(xml);
    return true;
}

bool NRTReader::Parse(std::vector<unsigned char>& document)
{
    std::wstring formatFps;
    // UMID, drop frame and timecode go straight into the members, so a parse that throws can leave
    // a new UMID beside the old progressive flag.
    bool const read = NRTParser::Parse(document, umid, formatFps, dropFrame, startTimecode);
    progressive = IsProgressive(formatFps);
    return read;
}

bool IsProgressive(std::wstring const& formatFps)
{
    return formatFps != L"50i" && formatFps != L"59.94i";
}

} // namespace nsWexoFile
