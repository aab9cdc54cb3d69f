// Opening the ffmpeg clips through the object interface, and what ffprobe
// says of them.
#pragma once

#include "IO/PaldFileStream.h"
#include "ObjectAPI/PaldMXFImpl.h"
#include "ObjectAPI/PaldObjCAPI.h"

#include "FixtureSupport.h"
#include "TestSupport/Probes.h"

#include <functional>

// The clip the house profile accepts: ffmpeg's DV clips carry one
// two-channel sound descriptor and its long-GOP clip an essence-container
// label that is not the house's, so opening those stops at their header
// metadata.
inline constexpr char openableFixture[] = "d10_50_625.mxf";

// A file object over a clip without opening it (its header metadata is not
// read): sequential reading needs no more.
inline std::shared_ptr<PaldMXFImpl> unopenedFixture(std::string const& name)
{
    auto const mxf = PaldMXFImpl::create();
    mxf->setStream(PaldFileStreamFactory::streamWithFile(fixturePath(name)));
    return mxf;
}

inline long long probeVideoPacketCount(std::string const& name)
{
    return static_cast<long long>(ffprobeVideoPacketCount(fixturePath(name)));
}

// Keeps every edit unit it receives; answers with `answer` (given the
// number of units received so far), yes without one.
class CollectingDelegate : public PaldMXFReaderDelegate {
public:
    std::vector<Foundation::Dictionary> units;
    std::function<bool(std::size_t)> answer;

    bool editUnitDidEnd(Foundation::Dictionary const& essence) override
    {
        units.push_back(essence);
        return answer ? answer(units.size()) : true;
    }
};
