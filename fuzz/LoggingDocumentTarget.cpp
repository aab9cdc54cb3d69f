// Logging documents: any bytes as a document file, read as an import reads
// it, validated and applied through a locator of three clips (the third a
// proxy whose full-resolution clip is the first). The document is refused,
// or applied so that every clip's in/out points, next subclip number,
// sound settings and metadata hold values of their own types; nothing
// else.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseSchema.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/actions/LumoLogger.h"
#include "ConverterApplication/core/actions/LumoLoggingCategory.h"
#include "Foundation/Bundle.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// Writes the input to a file, reads it back as a logging document and lets the logger made for it
// apply its contents to three clips, then checks the list of clips returned and the state of all
// three. The home and the database location are set up once per process, before the first clip is
// made. The locator and its clips are built anew for each document that validates, so no clip
// object passes from one input to the next.
constexpr char const* LoggingFuzzUMIDs[] = {
    "060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f801",
    "060a2b340101010501010d43130000002a2b3c4d5e6f708192a3b4c5d6e7f802",
    "060a2b340101010501010d43130000003a2b3c4d5e6f708192a3b4c5d6e7f803",
};

// Clips read the user's settings and their stored properties: a home and a
// catalogue of the target's own, made once and removed when the process
// ends.
struct LoggingFuzzHome {
    // As a member it is built before the constructor's body runs, which needs its folder for the
    // database path.
    fuzz::OwnHome home{"logging_document"};
    LoggingFuzzHome()
    {
        // The clips' stored properties are looked up there (none are kept).
        LumoDatabaseSchema::setResourceBundle(
            std::make_shared<Foundation::Bundle>(Foundation::Dictionary{}, CATALOGUE_RESOURCES_FOLDER));
        LumoDatabase::setDatabaseLocation(home.folder + "/Databases/Database.sqlite3");
    }
};

class LoggingFuzzClip : public LumoMediaObject {
public:
    LoggingFuzzClip(std::string const& path, bool proxy) : LumoMediaObject(path), proxy_(proxy) {}
    int type() const override { return 0; }
    bool isProxy() const override { return proxy_; }

private:
    bool proxy_;
};

class LoggingFuzzLocator : public LumoLoggingClipLocator {
public:
    LoggingFuzzLocator()
    {
        // Position ties a clip's parts together: i = 2 gives C0003.MXF, the third UMID and the
        // proxy flag, and parentUMIDForProxyUMID counts on the proxy being at that position.
        for (int i = 0; i < 3; ++i) {
            auto const clip = std::make_shared<LoggingFuzzClip>("/media/C000" + std::to_string(i + 1) + ".MXF", i == 2);
            clip->setUmidString(std::string(LoggingFuzzUMIDs[i]));
            clips.push_back(clip);
        }
    }
    // Matches a key in either letter case by folding it to lower case, the case the UMID table is
    // written in; a key of no clip gives null.
    std::shared_ptr<LumoMediaObject> clipForLoggingKey(std::string const& key) override
    {
        std::string umid = key;
        for (char& c : umid)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (std::shared_ptr<LumoMediaObject> const& clip : clips)
            if (clip->umidString() == umid)
                return clip;
        return nullptr;
    }
    std::optional<std::string> parentUMIDForProxyUMID(std::string const& proxyUMID) override
    {
        // An unknown UMID gives null, which never equals the third clip, so it has no parent, just
        // like the first two clips.
        return clipForLoggingKey(proxyUMID) == clips[2] ? std::optional<std::string>(LoggingFuzzUMIDs[0]) : std::nullopt;
    }

    std::vector<std::shared_ptr<LumoMediaObject>> clips;
};

void checkLoggedClip(LumoMediaObject& clip)
{
    std::shared_ptr<LumoClipProperties> const properties = clip.properties();
    for (std::shared_ptr<LumoSubclip> const& point : properties->inOutPoints()) {
        if (!point)
            fuzz::finding("a null in/out point");
        // A point for the whole clip is exempt from the frame, index and flag checks below.
        if (point->wholeClipAsBool())
            continue;
        std::optional<Foundation::Value> const in = point->frameIn();
        std::optional<Foundation::Value> const out = point->frameOut();
        std::optional<Foundation::Value> const enabled = point->enabled();
        Foundation::Dictionary const form = point->propertyListForm();
        Foundation::Value const& index = Foundation::valueForKey(form, "index");
        // Presence is tested before type and type before value, so nothing is unwrapped that isn't
        // there. Frame 0 passes, -1 is a finding.
        if (!in || !in->is<std::int64_t>() || in->as<std::int64_t>() < 0 || !out || !out->is<std::int64_t>() ||
            out->as<std::int64_t>() < 0)
            fuzz::finding("an in/out point without non-negative integer frames");
        if (!index.is<std::int64_t>() || !enabled || !enabled->is<bool>())
            fuzz::finding("an in/out point without an integer index and a Boolean enabled flag");
    }
    if (properties->nextSubclip() < 0)
        fuzz::finding("a negative next subclip number");
    float const balance = properties->soundChannelBalance();
    // The finite test is needed for NaN, which compares false with both bounds and would otherwise
    // pass.
    if (!std::isfinite(balance) || balance < -1 || balance > 1)
        fuzz::finding("a sound balance outside -1 to 1");
    for (auto const& [column, value] : clip.displayMetadata().searchableMetadata())
        if (!value.isNull() && !value.is<std::string>())
            fuzz::finding("metadata that is no text under " + column);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static LoggingFuzzHome const home;
    std::string const path = fuzz::inputFile("logging_document", ".qrntlog", data, size);
    if (path.empty())
        return 0;
    fuzz::tolerating([&] {
        std::optional<Foundation::Error> error;
        std::optional<Foundation::Dictionary> const info = LumoLoggingCategory::readLoggingInfoFromPath(path, &error);
        if (!info) {
            // No result has two meanings: with an error the file itself failed, which no input
            // should cause as it was just written; without one the contents were refused, a normal
            // end.
            if (error)
                fuzz::finding("a file that was written reads as a failure of the file");
            return;
        }
        std::shared_ptr<LumoLogger> const logger = LumoLoggerFactory::loggerForDocument(*info);
        if (!logger || !logger->validateLoggingInfo())
            return;
        LoggingFuzzLocator locator;
        logger->setClipsLocator(&locator);
        std::optional<LumoLogger::Clips> const applied = logger->applyLoggingInfo();
        // An empty list is accepted here, as a document may name none of the three clips; only a
        // missing list is a finding.
        if (!applied)
            fuzz::finding("a valid document applied to nothing at all");
        // Compares pointers, so a copy of a clip would be a finding too.
        for (std::shared_ptr<LumoMediaObject> const& clip : *applied)
            if (std::find(locator.clips.begin(), locator.clips.end(), clip) == locator.clips.end())
                fuzz::finding("applied to a clip the locator never found");
        // Covers all three clips, not just those returned, so a bad value in a clip left out of
        // the list is still caught.
        for (std::shared_ptr<LumoMediaObject> const& clip : locator.clips)
            checkLoggedClip(*clip);
    });
    ::unlink(path.c_str());
    return 0;
}
