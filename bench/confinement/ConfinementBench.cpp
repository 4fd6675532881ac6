// What confinement adds to the program's start: the time of what the top of main does (where
// the lists are, rules from the environment, the launcher's fork, the ruleset), measured in a
// fresh child process per sample, next to the same child doing nothing. Medians of 101 samples.
// The whole start (exec to first window) and channel changes, confined and not, are measured by
// desktop_bench: run it once as is and once with ZENTAVI_UNCONFINED=1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Confinement.h"
#include "Landlock.h"
#include "ListFolders.h"
#include "Statistics.h"

namespace {

using Clock = std::chrono::steady_clock;
using zentavi::bench::median;

// Microseconds the child spends in `work`, reported through a pipe.
double sampleInChild(void (*work)()) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        const auto start = Clock::now();
        work();
        const double micros =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        (void)!::write(pipeEnds[1], &micros, sizeof micros);
        _exit(0);
    }
    ::close(pipeEnds[1]);
    double micros = -1;
    (void)!::read(pipeEnds[0], &micros, sizeof micros);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    return micros;
}

void nothing() {}

void confine() {
    const zentavi::ListFolders folders = zentavi::thisProgramsListFolders();
    zentavi::confinement::confineProgram("pavucontrol", folders.program, folders.user);
}

} // namespace

int main() {
    if (zentavi::confinement::kernelAbi() == 0) {
        std::puts("this kernel has no Landlock: nothing to measure");
        return 0;
    }
    std::vector<double> bare, confined;
    for (int round = 0; round < 101; ++round) {
        bare.push_back(sampleInChild(nothing));
        confined.push_back(sampleInChild(confine));
    }
    std::printf("Landlock ABI %d\n", zentavi::confinement::kernelAbi());
    std::printf("%-34s %10s\n", "", "median µs");
    std::printf("%-34s %10.1f\n", "nothing (the child's own cost)", median(bare));
    std::printf("%-34s %10.1f\n", "confineProgram at the top of main", median(confined));
    return 0;
}
