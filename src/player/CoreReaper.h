#pragma once
// Ends retired libmpv cores off the Qt thread. Ending a core joins its threads, and one of them
// may sit in a name lookup that nothing interrupts for a minute; the window must not wait for it.

#include "MpvHandle.h"

#include <chrono>
#include <thread>

namespace zentavi {

// Ends the core (and then joins `companion`, a thread serving the core) in the background, and
// hands the memory it freed back to the system.
void retireCore(MpvHandle core, std::thread companion = {});

// Whether some retired core is still ending (its memory is still the program's).
bool retiredCoresEnding();

// Waits until every retired core has ended, at most `limit`; false if some have not. The program
// then ends anyway: it keeps no data that could be lost.
bool waitForRetiredCores(std::chrono::milliseconds limit);

} // namespace zentavi
