#pragma once

#include <cstdint>
#include <string>

namespace quillo::commands {

// What a machine gives `quillo check`: the cores this process may run on and the memory it may
// still take.
struct MachineSize {
    unsigned cores = 1;
    uint64_t freeMemoryBytes = 0;
};

// How many entries `quillo check` loads at once by default, and at most.
struct JobLimits {
    int defaultJobs;
    int mostJobs;
};

// What one more job costs at its peak (a view and its share of the web process, measured at
// about 100 MiB), with room to spare, and what is kept for the rest of the machine.
constexpr uint64_t kMemoryPerJob = uint64_t{150} << 20;
constexpr uint64_t kMemoryKept = uint64_t{512} << 20;
// A load mostly waits for the network, so twice as many jobs as cores still gain; past 32 the
// helper's one main loop is the limit.
constexpr int kMostJobsAnywhere = 32;
// What every machine takes, as every one did before the machine was asked: a script written for
// a larger machine still runs on a small one.
constexpr int kMostJobsEverywhere = 8;

// By default one job for each core, and at most two, as far as the memory holds them.
JobLimits jobLimitsFor(const MachineSize& machine);

// This machine, as this process finds it: the cores of its affinity mask and of its control
// group's CPU quota, and the memory free to it (MemAvailable, and its control group's limit).
MachineSize thisMachine();

// "15 cores and 21.9 GiB of free memory".
std::string machineInWords(const MachineSize& machine);

}  // namespace quillo::commands
