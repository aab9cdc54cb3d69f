// Idle managers: how a component that works while its client idles says
// when it next wants an idle. Times are on the system's steady clock.
#pragma once

#include "QuickTime/Movies.h"

namespace QuickTime {

struct IdleManagerRecord;
using IdleManager = IdleManagerRecord*;

IdleManager QTIdleManagerOpen();
OSErr QTIdleManagerClose(IdleManager im);
// The next idle `duration` units of `scale` a second from now.
OSErr QTIdleManagerSetNextIdleTimeDelta(IdleManager im, TimeValue64 duration, TimeScale scale);
OSErr QTIdleManagerSetNextIdleTimeNow(IdleManager im);
OSErr QTIdleManagerSetNextIdleTimeNever(IdleManager im);
// The time asked for last, in microseconds of the steady clock (scale
// 1000000); the largest time for "never"; scale 0 when nothing was asked.
OSErr QTIdleManagerGetNextIdleTime(IdleManager im, TimeRecord* nextIdle);

} // namespace QuickTime
