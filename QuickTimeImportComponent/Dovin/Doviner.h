// The importer behind each instance of the card movie import component: an
// import fills the caller's movie with the card clip's reference movie in
// one go. Idle-time importing is not offered.
#pragma once

#include "ConverterLibrary/ImportComponent/MovieImporter.h"

class Doviner : public MovieImporter {
public:
    long getMaxLoadedTime(QuickTime::TimeValue* time) override;
    long getLoadState(long* loadState) override;
    long setIdleManager(QuickTime::IdleManager im) override;
    long idleWithFlags(long inFlags, long* outFlags) override;
    // File references only; a clip that cannot be read raises.
    long importDataReference(std::shared_ptr<QuickTime::QTDataReference> dataReference, QuickTime::Movie movie,
                             long inFlags, long* outFlags) override;
    // Every file is taken: the clip is checked when it is imported.
    long validate(std::optional<std::string> const& path, QuickTime::Boolean* valid) override;
};

struct DovinerFactory {
    static std::shared_ptr<MovieImporter> createMovieImporter();
    static char const* handlerName() { return "Doviner"; }
    static long handlerVersion() { return 0x00010001; }
};
