/*
 * Sizes the machine for parallel loads and turns that size into job limits. thisMachine reads the
 * affinity mask and MemAvailable, then narrows both by the cgroup v2 group named in
 * /proc/self/cgroup. That group gives a cpu.max quota, and memory.max less memory.current.
 * jobLimitsFor divides the memory left after kMemoryKept by kMemoryPerJob and bounds the result by
 * the cores.
 */
#include "commands/machine_jobs.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quillo::commands {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The first line of a file, or empty.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// This process's control group folder (cgroup v2), or empty.
std::string controlGroupFolder() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("0::", 0) == 0) return "/sys/fs/cgroup" + line.substr(3);
    return {};
}

// The cores the group's quota allows ("200000 100000" is two), or 0 for no quota.
unsigned quotaCores(const std::string& group) {
    std::istringstream max(firstLine(group + "/cpu.max"));
    std::string quota;
    uint64_t period = 0;
    if (!(max >> quota >> period) || quota == "max" || period == 0) return 0;
    const uint64_t allowed = std::stoull(quota);
    // Rounds up: "150000 100000" gives (150000 + 99999) / 100000 = 2, and a quota under one period
    // still gives 1. A quota that is not a number throws, and thisMachine's catch takes it.
    return static_cast<unsigned>(std::max<uint64_t>(1, (allowed + period - 1) / period));
}

// The memory the group may still take, or 0 for no limit.
uint64_t groupMemoryLeft(const std::string& group) {
    const std::string max = firstLine(group + "/memory.max");
    if (max.empty() || max == "max") return 0;
    const uint64_t limit = std::stoull(max);
    const std::string current = firstLine(group + "/memory.current");
    const uint64_t used = current.empty() ? 0 : std::stoull(current);
    // A group already at or over its limit returns 1, not 0, so it still counts as a limit and not
    // as none.
    return limit > used ? limit - used : 1;
}

uint64_t availableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string name;
    uint64_t kib = 0;
    std::string unit;
    // Each line reads "Name: value kB"; getline takes the unit and the line's end. The value is
    // returned in bytes.
    while (in >> name >> kib) {
        std::getline(in, unit);
        if (name == "MemAvailable:") return kib * 1024;
    }
    return 0;
}

}  // namespace

JobLimits jobLimitsFor(const MachineSize& machine) {
    const uint64_t spare =
        machine.freeMemoryBytes > kMemoryKept ? machine.freeMemoryBytes - kMemoryKept : 0;
    // With 4 GiB free, 3584 MiB are spare, and 3584 / 150 gives 23 jobs.
    const int byMemory =
        static_cast<int>(std::min<uint64_t>(spare / kMemoryPerJob, kMostJobsAnywhere));
    const int cores = static_cast<int>(std::min<unsigned>(machine.cores, kMostJobsAnywhere));
    const int defaultJobs = std::clamp(std::min(cores, byMemory), 1, kMostJobsAnywhere);
    const int mostJobs = std::clamp(std::min(2 * cores, byMemory), 1, kMostJobsAnywhere);
    // With 8 cores and 23 jobs by memory, this gives 8 by default and 16 at most. With 1 core and
    // 600 MiB free, byMemory is 0, so the default is clamped to 1, while the most is raised to
    // kMostJobsEverywhere.
    return {defaultJobs, std::max(mostJobs, kMostJobsEverywhere)};
}

MachineSize thisMachine() {
    MachineSize machine;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        machine.cores = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    machine.freeMemoryBytes = availableMemory();
    const std::string group = controlGroupFolder();
    if (!group.empty()) {
        // A file that does not hold what it should is as if it were not there.
        try {
            if (const unsigned quota = quotaCores(group); quota != 0)
                machine.cores = std::min(machine.cores, quota);
            // A MemAvailable of 0 (meminfo unread) lets the group's figure stand alone.
            if (const uint64_t left = groupMemoryLeft(group); left != 0)
                machine.freeMemoryBytes = machine.freeMemoryBytes
                                              ? std::min(machine.freeMemoryBytes, left)
                                              : left;
        } catch (const std::exception&) {
        }
    }
    return machine;
}

std::string machineInWords(const MachineSize& machine) {
    char memory[32];
    std::snprintf(memory, sizeof memory, "%.1f GiB",
                  static_cast<double>(machine.freeMemoryBytes) / static_cast<double>(1024 * kMiB));
    return std::to_string(machine.cores) + (machine.cores == 1 ? " core" : " cores") + " and " +
           memory + " of free memory";
}

}  // namespace quillo::commands
