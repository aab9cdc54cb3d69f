// A card clip's non-real-time metadata document: its bytes, from the clip's
// "xml " box or from a separate file when one is named, and the four values
// the reader and the movie maker need of it (UMID, progressive, drop frame,
// start timecode), read through the disc library's document manager.
#pragma once

#include "KLV/Identifiers.h"
#include "WexoFile/WexoBox.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace nsWexoFile {

class NRTParser {
public:
    virtual ~NRTParser();
    // Reads the document; the values assigned before a failure stay.
    // "Non Real Time Metadata XML validation" (-403, the framework's message
    // as detail) when the framework refuses it, "Non Real Time Metadata XML
    // parsed" (-403) for any other failure. The start timecode and drop
    // frame read as 0 and false when the document cannot give them.
    bool Parse(std::vector<unsigned char>& xml, UMID& umid, std::wstring& formatFps, bool& dropFrame,
               unsigned& startTimecode);
};

class NRTReader : public NRTParser {
public:
    NRTReader();
    ~NRTReader() override;

    // Reads the file when `path` names one, else the box. Whether a document
    // was read.
    bool Read(std::wstring const& path, XMLBoxSpecialisation* box);
    // False for an empty path; "cannot open ..." (-155) for a file that
    // cannot be opened.
    bool Read(std::wstring const& path);
    // False for no box.
    bool Read(XMLBoxSpecialisation* box);
    bool Parse(std::vector<unsigned char>& xml);
    using NRTParser::Parse;

    std::wstring path;
    std::shared_ptr<std::ifstream> stream;
    XMLBoxSpecialisation* xmlBox = nullptr;
    // The document's bytes as stored (no version and flags), trailing bytes
    // included.
    std::vector<unsigned char> xml;
    // A fresh basic UMID of material type 13 until a document gives one.
    UMID umid;
    bool progressive = false;
    bool dropFrame = false;
    // A frame count.
    unsigned startTimecode = 0;
};

// False for "50i" and "59.94i", true for every other text, "" included.
bool IsProgressive(std::wstring const& formatFps);

} // namespace nsWexoFile
