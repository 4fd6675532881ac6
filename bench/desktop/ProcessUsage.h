#pragma once
// What a running process costs, from /proc.

#include <sys/types.h>

namespace zentavi::bench {

// User plus system time so far, in clock ticks (utime + stime of /proc/<pid>/stat).
long cpuTicks(pid_t pid);
// Peak resident memory (VmHWM) in KiB, -1 when unknown.
long peakRssKiB(pid_t pid);
// Starts the peak over from the current resident size (clear_refs 5), so the next peak covers
// only what comes after.
bool restartPeakRss(pid_t pid);
// cpuTicks over a span as a percentage of one core.
double cpuPercent(long ticks, double seconds);

} // namespace zentavi::bench
