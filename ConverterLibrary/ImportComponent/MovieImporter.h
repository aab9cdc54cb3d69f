// What a movie import component's instance asks of the object that does
// its imports. Every call answers a status; the import component's entry
// turns the client's calls into these.
#pragma once

#include "QuickTime/IdleManager.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"

#include <memory>
#include <optional>
#include <string>

class MovieImporter {
public:
    virtual ~MovieImporter() = default;

    virtual long getMaxLoadedTime(QuickTime::TimeValue* time) = 0;
    virtual long getLoadState(long* loadState) = 0;
    virtual long setIdleManager(QuickTime::IdleManager im) = 0;
    virtual long idleWithFlags(long inFlags, long* outFlags) = 0;
    virtual long importDataReference(std::shared_ptr<QuickTime::QTDataReference> dataReference,
                                     QuickTime::Movie movie, long inFlags, long* outFlags) = 0;
    virtual long validate(std::optional<std::string> const& path, QuickTime::Boolean* valid) = 0;
};
