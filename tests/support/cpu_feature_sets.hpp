#pragma once
// The CPUs a kernel set's rule is tested on: the four combinations of the
// features the wide kernels ask for.
#include <string>

#include "plugin/cpu/cpu_features.hpp"

namespace velktest {

// The CPUs for which fits answers true, of "neither", "AVX2 alone", "FMA alone"
// and "AVX2 and FMA" in that order, joined by ", " ("none" for none).
inline std::string cpusTaking(bool (*fits)(palmtone::cpu::Features)) {
    const struct {
        const char* name;
        bool avx2, fma;
    } cpus[] = {{"neither", false, false},
                {"AVX2 alone", true, false},
                {"FMA alone", false, true},
                {"AVX2 and FMA", true, true}};
    std::string taken;
    for (const auto& c : cpus) {
        palmtone::cpu::Features f;
        f.avx2 = c.avx2;
        f.fma = c.fma;
        if (fits(f)) taken += (taken.empty() ? "" : ", ") + std::string(c.name);
    }
    return taken.empty() ? "none" : taken;
}

} // namespace velktest
