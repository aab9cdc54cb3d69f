/*
 * Turns an error code, a detail text and the place of a throw into the one-line text of an
 * SDKException. The constructors pass everything to format, which takes the code's wording from
 * preDefinedErrorMessage and the file's short identifier from getSourceFileId. That identifier
 * comes from a table expanded from compact group strings on first use and only read afterwards; it
 * is the sole state kept between calls. systemFailure stands apart and builds a detail text from
 * an errno value.
 */
#include "ZentSDK/SDKCommon/SDKException.h"

#include "ZentSDK/SDKCommon/StringUtils.h"

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

namespace ZENTCORE {

namespace {

// File errors are -(1000 + 100 * operation + kind); kind 0 is the operation alone.
constexpr std::array<char const*, 6> FileOperations{"File I/O error",    "File open error",  "File close error",
                                                    "File read error",   "File write error", "File seek error"};
// The index is the last two digits of the code's magnitude, so 8 means video in -1008 and in -1108
// alike. Entry 0 is null because kind 0 names no particular file; preDefinedErrorMessage returns
// before it would read it. The named values in SDKError count on these positions, so a new kind
// belongs at the end.
constexpr std::array<char const*, 13> FileKinds{nullptr,
                                                "INDEX.XML",
                                                "DISCMETA.XML",
                                                "ALIAS.XML",
                                                "clipinfo",
                                                "editlist",
                                                "non-real time metadata",
                                                "picture pointer",
                                                "video",
                                                "audio",
                                                "substream",
                                                "real time metadata",
                                                "playlist"};
// Content errors are -(2000 + kind). "inaudio" has no blank: it is the text
// callers have always matched.
constexpr std::array<char const*, 15> ContentErrors{"Error in data content",
                                                    "Error in INDEX.XML content",
                                                    "Error in DISCMETA.XML content",
                                                    "Error in ALIAS.XML content",
                                                    "Error in clipinfo content",
                                                    "Error in editlist content",
                                                    "Error in non-real time metadata content",
                                                    "Error in picture pointer content",
                                                    "Error in video content",
                                                    "Error inaudio content",
                                                    "Error in substream content",
                                                    "Error in real time metadata content",
                                                    "Error in playlist content",
                                                    "Error in Smi content",
                                                    "Error in MediaProfile content"};

struct CodeText {
    std::int32_t code;
    char const* text;
};
// Matched by value, so the order of these rows is free, unlike the arrays above, whose positions
// are computed from the code. A code outside the file and content ranges, such as -3000 or -9999,
// needs a row here to have a text of its own.
constexpr std::array<CodeText, 10> GeneralErrors{{
    {SDKError::NoError, "No error"},
    {SDKError::Internal, "Internal ZentSDK error"},
    {SDKError::Unexpected, "Unexpected error"},
    {SDKError::General, "General error"},
    {SDKError::InvalidHandle, "API call was passed an invalid handle"},
    {SDKError::InvalidParameter, "API call was passed some other invalid parameter"},
    {SDKError::NotSupported, "API call was not supported on the supplied handle"},
    {SDKError::Busy, "API call was called while another operation was in progress on the supplied handle"},
    {SDKError::NoObjectFound, "No object found"},
    {SDKError::NotImplemented, "Not implemented"},
}};

// The library's source files by folder, one group each, numbered
// group * 1000 + 1, + 2, ... in this order. "name.cpp" and "name.h" stand
// for one file, "name+" for an implementation file and its header, which
// take two numbers, the implementation file the lower. Names with a platform
// suffix keep their places in the numbering.
constexpr std::array<char const*, 24> SourceFileGroups{
    // 1 virtual tree
    "realfinder.h realfinder_macosx+ realfinder_win32+ vfsdirectory+ vfsfile.h vfsfinder+ vfsfinderif.h "
    "vfsnode.h vfsrealdirectory.h vfsrealfile.h vfsutils+ realfinder.cpp",
    // 2 volumes
    "calcvolumesize.h calcvolumesize_win32.cpp filestructuremanager+ finder+ nrtfilecache+ gdfsctrl_win32.h "
    "volumemanager+ volumemetadatacache+",
    // 3 exported interface and handle table
    "boilerplate.h cast.h declspec.h mutex.h object+ object_map+ resource.h zentconst.h zentsdkapi+ "
    "zentsdkerrorapi.cpp zentstream.h zenttypes.h zentutilapi+ _zentsdkfileapi+ _zentsdkmiscapi+ "
    "_zentsdkutilsapi+ _zentsdkvolumeapi+",
    // 4 DV frames
    "barefulldvframe+ difchannelsequence+ difconstants.h difsequence+",
    // 5 output buffer
    "outputbuffer.h",
    // 6 file readers
    "clipreader+ filereader+ filereader_win32+ virtualdirectoryreader.h virtualfilereader+",
    // 7 application mode
    "applicationmodeestimator+ operationmode.h",
    // 8 file structure databases
    "audioeditunitsize+ filestructuredatabase.h hdfilestructuredatabase+ mxfindexinstanceuidreplacer+ "
    "sdfilestructuredatabase+",
    // 9 interleaved file synthesis
    "aes3audiorenderer+ bodycache+ bodypartitionmetadatarenderer+ cacheconst.h d10audiorenderer+ d10bodycache+ "
    "d10editunitrenderer+ dvbodycache+ dveditunitrenderer+ dvvideorenderer+ editunitcachesegment+ "
    "editunitrenderer.h hdbodycache+ hdd10videorenderer+ hdeditunitrenderer+ hdfootercache+ hdheadercache+ "
    "headerfootercache+ interleavedfilesynthesizer+ rtmetadecoder+ s436mancillarydatapacketrenderer+ "
    "sdfootercache+ sdheadercache+ systemmetadatagenerator+",
    // 10 metadata preprocessing
    "commonmetadatasource.h d10metadatasource.h dvmetadatasource.h hdmetadatasource.h indexprocessor+ "
    "instanceuidgenerator+ metadatapreprocessor+ mxfheadermetadataparser+ nrtmetadataprocessor+ "
    "picturepointerprocessor+ picturetableelement.h zentmetadatacoder+ zentmetadatafactory+",
    // 11 real-time file reading
    "aligned_allocator.h annulidata+ audiooffsetcalculator+ discaccessbuffer+ fileaccess.h fileaccess_macosx.cpp "
    "fileaccess_win32.cpp hdvideooffsetcalculator+ offsetcalculator.h proxyoffsetcalculator+ readaccessoptimizer+ "
    "realtimefilereader+ rtmetaoffsetcalculator+ sdvideooffsetcalculator+ separatefilecache+ fileaccess.cpp",
    // 12 common utilities
    "declspec.h extent.h genericreaderwriter+ geteui64address+ geteui64address_macosx.cpp "
    "geteui64address_win32.cpp memorysink.h memorysource.h realreaderwriter.h realreaderwriter_macosx+ "
    "realreaderwriter_win32+ sdkcommon+ sdkexception+ sdkmxfconst.h sdkmxfutils+ sdkpath+ sdktimestamp+ "
    "sdkversion.h realreaderwriter.cpp",
    // 13 string utilities
    "stringutils+",
    // 14 toolkit version
    "paldtoolkitversion.cpp",
    // 15 document managers
    "aliaslistmanager+ attributemanipulators.h checkxmlelement.h childelementmanipulators.h discmetamanager+ "
    "genericxmlelement+ genericxmlmanager.h hexcharutil.h indexfilemanager+ mediaprofilemanager+ "
    "nonrealtimemetamanager+ gdxmltypes.h smimanager+ xmlexception.h xmlparsertools.h",
    // 16 alias list document
    "aliaselement+ aliaslistconst.h aliaslistelement+ aliaslistparser+ cliptableelement.h editlisttableelement.h "
    "generictableelement+",
    // 17 document data types
    "aspectratiotype.h audiocodectype.h audioporttype.h booleantype.h datatypesconst.h datetimetype.h fpstype.h "
    "genericdatatype.h genericdatatypeinterface.h genericenumdatatype.h genericvaluedatatype.h hexbinarytype.h "
    "idtype.h integertype.h mediaobjectkindtype.h metakindtype.h rtmetakindtype.h stringtype.h "
    "substreamcodectype.h syscompattrtype.h tracktype.h umidtype.h usasciitype.h videocodectype.h "
    "videoporttype.h",
    // 18 disc metadata document
    "aliaselement+ descriptionelement+ disckeyframeelement+ discmetaconst.h discmetaelement+ discmetaparser+ "
    "generictitleelement+ initializeddateelement+ maintitleelement.h midunidrefelement+ subtitleelement.h "
    "userdiscidelement+ userspecificdateelement+",
    // 19 index document
    "audioelement+ clipelement+ cliptableelement+ editlistelement+ editlisttableelement+ genericessenceelement.h "
    "genericmaterialelement.h generictableelement+ indexfileconst.h indexfileelement+ indexfileparser+ "
    "metaelement+ playlistelement+ rtmetaelement+ substreamelement+ videoelement+",
    // 20 media profile document
    "attachedelement+ componentelement+ contentselement+ filetype.h materialelement+ mediakindtype.h "
    "mediaprofileconst.h mediaprofileelement+ mediaprofileelements.h mediaprofilematerialbase.h "
    "mediaprofileparser+ metadataelement+ propertieselement+ proxyelement+ relevantinfoelement+ systemelement+",
    // 21 non-real-time metadata document
    "aframephasetype.h aliaselement+ audioformatelement+ audiorecportelement+ bodyumidbasicchangeelement.h "
    "bodyumidbasicchangetableelement.h bodyumidchangestatustype.h bodyumidwhenchangeelement.h "
    "bodyumidwhenchangestatustype.h bodyumidwhenchangetableelement.h bodyumidwherechangeelement.h "
    "bodyumidwherechangetableelement.h bodyumidwhochangeelement.h bodyumidwhochangetableelement.h "
    "creationdateelement.h creatorelement+ descriptionelement+ deviceelement+ durationelement+ elementelement+ "
    "genericchangeelement+ genericchangetableelement+ genericdatetimeelement+ generictitleelement+ "
    "keyframeelement+ klvpacketelement+ klvpacketstatustype.h klvpackettableelement+ lastupdateelement.h "
    "lenselement+ ltcchangeelement.h ltcchangestatustype.h ltcchangetableelement+ nonrealtimemetaconst.h "
    "nonrealtimemetaelement+ nonrealtimemetaparser+ numericalfpstype.h numericalfpswithscantype.h "
    "pulldownkindtype.h pulldownsettingelement+ recordingmodeelement+ recordingmodetypetype.h "
    "vorncamdeviceelement+ vorncamelementelement+ vorncameraelement+ vorncameralayoutelement+ vorngpselement+ "
    "vornlenzelement+ substreamelement+ targetmaterialelement+ targetmaterialstatustype.h titleelement.h "
    "typicalubitelement+ videoformatelement+ videoframeelement+ videolayoutelement+ videorecportelement+",
    // 22 edit list document
    "audioelement+ bodyelement+ headelement+ mediaprotoattrselement.h metadataelement+ metastreamelement+ "
    "parelement+ gd_edlconst.h refelement+ smilelement+ smilelements.h videoelement+",
    // 23 edit list parser
    "smiconst.h smiparser+",
    // 24 XML parser support
    "attributesimpl+ dullerrorhandler+ sax2prettyprinter+ sax2printer+ stdinputsource+ stdinputstream+ "
    "stdoutputstream+ xercesscope.h xstring+ xtraits.h",
};

// Numbers come purely from position: a name put in the middle of a group shifts every later number
// of that group, while one added at its end leaves the others alone. Group 13 holds only
// "stringutils+", which yields 13001 for stringutils.cpp and 13002 for stringutils.h.
std::vector<SourceFileId> buildSourceFileIds()
{
    std::vector<SourceFileId> rows;
    for (std::size_t group = 0; group < SourceFileGroups.size(); ++group) {
        // Raised before each row is stored, so index 0 starts at 1000 and its first file gets
        // 1001. A group has room for 999 numbers before it would run into the next one.
        std::int32_t number = static_cast<std::int32_t>(group + 1) * 1000;
        std::string_view names = SourceFileGroups[group];
        while (!names.empty()) {
            // Exactly one blank has to part two names: a second one would produce an empty name
            // that still uses up a number. Adjacent literals are joined with nothing between them,
            // so a piece that continues on the next line needs a blank at its end, or two names
            // would fuse.
            std::size_t const blank = names.find(' ');
            std::string_view const name = names.substr(0, blank);
            // The npos case needs its own branch: npos + 1 wraps to 0, and substr would return the
            // same names again, so the loop would not end.
            names = blank == std::string_view::npos ? std::string_view{} : names.substr(blank + 1);
            if (name.ends_with('+')) {
                std::string const stem(name.substr(0, name.size() - 1));
                rows.push_back({++number, stem + ".cpp"});
                rows.push_back({++number, stem + ".h"});
            } else {
                rows.push_back({++number, std::string(name)});
            }
        }
    }
    return rows;
}

} // namespace

std::vector<SourceFileId> const& sourceFileIds()
{
    // Built by the first call and kept until the program ends, so callers may hold on to the
    // returned reference. The language runs this initialisation once even when several threads
    // arrive together.
    static std::vector<SourceFileId> const rows = buildSourceFileIds();
    return rows;
}

// The search stops at the first match, so row order matters: declspec.h stands in groups 3 and 12
// and gives 3003, and aliaselement.cpp gives 16001 although groups 18 and 21 list it too. The name
// must come without folders, since the rows hold none.
std::int32_t getFileIdNumber(std::string const& name)
{
    // The rows are in lower case, so a copy is folded to match and SDKPath.cpp finds sdkpath.cpp.
    // Only A to Z are folded, whatever the locale.
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // A name listed in several groups always gives its first number.
    for (SourceFileId const& row : sourceFileIds())
        if (row.name == lower)
            return row.number;
    return 0;
}

// ZentSDK/SDKCommon/SDKPath.cpp gives 12023. ZentSDK/SDKCommon/ConfinedOpen.h has no row and gives
// ConfinedOpen.h, in its own spelling because only the copy used for the search is folded.
std::string getSourceFileId(char const* file)
{
    // Caught before the view is made, since building a string_view from a null pointer is
    // undefined.
    if (file == nullptr)
        return "0";
    std::string_view const path(file);
    std::size_t const slash = path.rfind('/');
    std::string const base(slash == std::string_view::npos ? path : path.substr(slash + 1));
    std::int32_t const number = getFileIdNumber(base);
    return number != 0 ? std::to_string(number) : base;
}


namespace {

// The disc's files are opened confined to its folder: EXDEV there is a path,
// or a link on the way, that leads out of it, never a second device.
std::string failureText(int error)
{
    // The system's wording for EXDEV speaks of a link across devices, which would mislead here, so
    // this one value gets its own text.
    return error == EXDEV ? std::string("the path or a link on it leads out of the disc folder")
                          : std::system_category().message(error);
}

} // namespace

// The error value arrives by copy, so nothing done here that changes errno can alter the report.
// The caller's text stays at the front, unchanged.
std::string systemFailure(std::string const& text, int error)
{
    return text + ": " + failureText(error);
}

std::wstring systemFailure(std::wstring const& text, int error)
{
    return text + L": " + util::widen(failureText(error));
}

// Tries the fixed rows first, then takes the code apart. -1108 gives operation 1 and kind 8, so
// "File open error: video"; -1300 gives operation 3 and kind 0, so "File read error" alone; -2009
// picks entry 9 of the content texts. A positive code becomes a negative magnitude and fits no
// range.
std::string preDefinedErrorMessage(std::int32_t code)
{
    for (CodeText const& entry : GeneralErrors)
        if (entry.code == code)
            return entry.text;
    // Widened to 64 bits before the sign changes, because the lowest 32-bit value has no positive
    // counterpart in 32 bits and negating it there would overflow.
    std::int64_t const magnitude = -static_cast<std::int64_t>(code);
    // The bound follows the size of the array: six operations cover 1000 to 1599. Each further
    // entry adds a hundred, and the range must stay below 2000, where the content codes begin.
    if (magnitude >= 1000 && magnitude < 1000 + 100 * static_cast<std::int64_t>(FileOperations.size())) {
        std::int64_t const operation = (magnitude - 1000) / 100;
        std::int64_t const kind = (magnitude - 1000) % 100;
        if (kind == 0)
            return FileOperations[operation];
        // A kind beyond the table, such as 13 in -1013, falls out of this block, misses the
        // content range as well and ends as "Undefined error".
        if (kind < static_cast<std::int64_t>(FileKinds.size()))
            return std::string(FileOperations[operation]) + ": " + FileKinds[kind];
    }
    if (magnitude >= 2000 && magnitude < 2000 + static_cast<std::int64_t>(ContentErrors.size()))
        return ContentErrors[magnitude - 2000];
    return "Undefined error";
}

// format is static, so it can run before the base class exists, and the base receives the finished
// text that what() returns. The code comes by reference but is copied, so the exception does not
// depend on the thrower's variable.
SDKException::SDKException(char const* file, unsigned long line, std::int32_t const& code, std::string const& message)
    : std::runtime_error(format(file, line, code, message)), code_(code)
{
}

SDKException::SDKException(char const* file, unsigned long line, std::int32_t const& code, std::wstring const& message)
    : SDKException(file, line, code, util::narrow(message))
{
}

SDKException::~SDKException() = default;

std::string SDKException::format(char const* file, unsigned long line, std::int32_t const& code,
                                 std::string const& message)
{
    std::string text = preDefinedErrorMessage(code);
    if (!message.empty())
        text += " (" + message + ")";
    return text + " @" + getSourceFileId(file) + ":" + std::to_string(line);
}

std::int32_t SDKException::error() const
{
    return code_;
}

} // namespace ZENTCORE
