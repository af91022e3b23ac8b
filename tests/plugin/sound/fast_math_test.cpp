// The render's own exp and tanh against the C library, over every argument the
// render gives them, to the precision fast_math.hpp states: exp of 0..40 (tanh
// calls it with 2|x|, |x| clamped at 20) and tanh of any finite value, on two
// lanes, and on four as the wide kernels build them where this CPU runs those.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugin/cpu/cpu_features.hpp"
#include "plugin/sound/engine_kernels.hpp"
#include "plugin/sound/fast_math.hpp"

namespace {

namespace fm = palmtone::fastmath;

constexpr double ln2 = 0.69314718055994530942;
// What fast_math.hpp promises: exp's relative error and tanh's absolute error.
constexpr long double expBound = 3e-10L, tanhBound = 1e-9L;
// The largest argument fast_math.hpp takes exp to (the smallest is 0).
constexpr double expTop = 40.0;

// The largest error met, and the argument where it was.
struct Worst {
    long double error = 0.0L;
    double at = 0.0;
    void take(long double e, double x) {
        if (!(e <= error)) { // a NaN error is the worst of all
            error = e;
            at = x;
        }
    }
};

using Measure = Worst (*)(const std::vector<double>& arguments);

// exp's arguments: a dense grid over 0..expTop, and the middles between multiples
// of ln 2, where the series' argument is largest.
std::vector<double> expArguments() {
    std::vector<double> ys;
    const int steps = 1 << 19;
    for (int i = 0; i <= steps; ++i)
        ys.push_back(expTop * i / steps);
    for (int k = 0; (k + 0.5) * ln2 <= expTop; ++k)
        for (double d : {-1e-9, 0.0, 1e-9})
            ys.push_back((k + 0.5) * ln2 + d);
    while (ys.size() % 4 != 0) // whole vectors of either width
        ys.push_back(0.0);
    return ys;
}

// tanh's arguments: a dense grid across the clamp at 20, and values a render
// can reach only by accident (huge, tiny, zero), each with either sign.
std::vector<double> tanhArguments() {
    std::vector<double> xs;
    const int steps = 1 << 18;
    for (int i = 0; i <= steps; ++i)
        xs.push_back(25.0 * i / steps);
    const double largest = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    for (double x : {0.0, tiny, 1e-300, 1e-9, 19.999, 20.0, 20.001, 1e3, 1e300, largest})
        xs.push_back(x);
    const size_t positive = xs.size();
    for (size_t i = 0; i < positive; ++i)
        xs.push_back(-xs[i]);
    while (xs.size() % 8 != 0) // whole pairs of vectors of either width
        xs.push_back(0.0);
    return xs;
}

// The measures are folded into their callers, like fast_math.hpp's helpers, so
// that four lanes are built only inside the wide functions below.
template <typename Vec> VELK_ALWAYS_INLINE Worst expRelativeError(const std::vector<double>& ys) {
    constexpr int lanes = fm::Lanes<Vec>::count;
    Worst worst;
    for (size_t i = 0; i < ys.size(); i += lanes) {
        const Vec e = fm::expLanes(fm::load<Vec>(&ys[i]));
        for (int l = 0; l < lanes; ++l) {
            const long double exact = std::exp(static_cast<long double>(ys[i + l]));
            worst.take(std::fabs(e[l] - exact) / exact, ys[i + l]);
        }
    }
    return worst;
}

// tanhPair on pairs of different arguments, since the two share one division:
// the absolute error, and checks of the range and of the sign of each result
// larger than the error (where multiply-adds are fused, a vanishing x can give
// about 1e-17 of either sign).
template <typename Vec> VELK_ALWAYS_INLINE Worst tanhAbsoluteError(const std::vector<double>& xs) {
    constexpr int lanes = fm::Lanes<Vec>::count;
    Worst worst;
    for (size_t i = 0; i < xs.size(); i += 2 * lanes) {
        Vec a = fm::load<Vec>(&xs[i]);
        Vec b = fm::load<Vec>(&xs[i + lanes]);
        fm::tanhPair(a, b);
        for (int l = 0; l < 2 * lanes; ++l) {
            const double x = xs[i + l];
            const double t = l < lanes ? a[l] : b[l - lanes];
            worst.take(std::fabs(t - std::tanh(static_cast<long double>(x))), x);
            if (std::fabs(x) >= tanhBound)
                EXPECT_EQ(std::signbit(t), std::signbit(x)) << "tanh(" << x << ") = " << t;
            EXPECT_LE(std::fabs(t), 1.0) << "tanh(" << x << ")";
        }
    }
    return worst;
}

Worst narrowExp(const std::vector<double>& ys) {
    return expRelativeError<fm::V2>(ys);
}
Worst narrowTanh(const std::vector<double>& xs) {
    return tanhAbsoluteError<fm::V2>(xs);
}
#ifdef VELK_CPU_DISPATCH
__attribute__((target("avx2,fma"))) Worst wideExp(const std::vector<double>& ys) {
    return expRelativeError<fm::V4>(ys);
}
__attribute__((target("avx2,fma"))) Worst wideTanh(const std::vector<double>& xs) {
    return tanhAbsoluteError<fm::V4>(xs);
}
#else
constexpr Measure wideExp = nullptr, wideTanh = nullptr;
#endif

// The worst error of two lanes, then of four where this CPU runs the wide
// kernels; elsewhere the test ends skipped after the first, saying so.
template <class Check>
void forEachWidth(Measure narrow, Measure wide, const std::vector<double>& arguments, Check check) {
    {
        SCOPED_TRACE("two lanes");
        check(narrow(arguments));
    }
    if (!wide || !palmtone::kernel::wideRenderFits(palmtone::cpu::features()))
        GTEST_SKIP() << "this CPU lacks AVX2 or FMA: only two lanes were tested";
    SCOPED_TRACE("four lanes");
    check(wide(arguments));
}

TEST(FastMath, ExpIsWithin3e10RelativeOverTheRenderRange) {
    forEachWidth(narrowExp, wideExp, expArguments(), [](const Worst& w) {
        EXPECT_LT(w.error, expBound) << "relative error of expLanes at y = " << w.at;
    });
}

// Absolute, not relative: near 0, 1 - 2 / (e + 1) cancels, and the relative
// error grows (about 1e-7 at 1e-9); the output's full scale is 1.
TEST(FastMath, TanhIsWithin1e9AbsoluteForEveryFiniteArgument) {
    forEachWidth(narrowTanh, wideTanh, tanhArguments(), [](const Worst& w) {
        EXPECT_LT(w.error, tanhBound) << "absolute error of tanhPair at x = " << w.at;
    });
}

} // namespace
