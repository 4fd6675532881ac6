#pragma once
// What a running process costs, from /proc.

#include <sys/types.h>

#include <vector>

namespace zentavi::bench {

// User plus system time so far, in clock ticks (utime + stime of /proc/<pid>/stat).
long cpuTicks(pid_t pid);
// Peak resident memory (VmHWM) in KiB, -1 when unknown.
long peakRssKiB(pid_t pid);
// Starts the peak over from the current resident size (clear_refs 5), so the next peak covers
// only what comes after.
bool restartPeakRss(pid_t pid);
// The process and its descendants (children, their children...), by the parents in /proc.
std::vector<pid_t> processTree(pid_t pid);
// cpuTicks of the tree, with what its ended and waited-for members spent (cutime, cstime), so
// the sum over a span keeps what children that end within it spent.
long treeCpuTicks(pid_t pid);
// Proportional resident memory (Pss of /proc/<pid>/smaps_rollup) of the tree in KiB: memory
// shared between its processes (frames in shared memory, libraries) counts once.
long treePssKiB(pid_t pid);
// cpuTicks over a span as a percentage of one core.
double cpuPercent(long ticks, double seconds);

} // namespace zentavi::bench
