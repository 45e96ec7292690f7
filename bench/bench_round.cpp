// Cost of the money rounding that every order line, total and payment passes through: 1,000,000 RoundABNT
// calls on amounts of every size and sign, 0 to 4 places. Usage: bench_round [count]
#include "Lib.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char *argv[])
{
    const long n = argc > 1 ? std::atol(argv[1]) : 1000000;

    // Amounts as they are typed: up to 6 decimals, cents to millions, a tenth of them negative; the mix is
    // fixed so that runs compare.
    std::vector<double> values(4096);
    std::vector<int> places(values.size());
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const double magnitude =
            static_cast<double>(next() % 100000000) / 1e6 * static_cast<double>(1 + next() % 1000);
        values[i] = next() % 10 == 0 ? -magnitude : magnitude;
        places[i] = next() % 4 == 0 ? static_cast<int>(next() % 5) : 2;
    }

    double checksum = 0;
    const size_t mask = values.size() - 1;
    for (size_t i = 0; i < values.size(); ++i) // warm-up
        checksum += TauxNumero::RoundABNT(values[i], places[i], 0.00001);

    checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i) & mask;
        checksum += TauxNumero::RoundABNT(values[k], places[k], 0.00001);
    }
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();

    std::printf("RoundABNT: %ld calls in %.1f ms\n", n, static_cast<double>(ns) / 1e6);
    std::printf("  %.0f calls/second, %.1f ns/call (checksum %.2f)\n",
                static_cast<double>(n) / (static_cast<double>(ns) / 1e9),
                static_cast<double>(ns) / static_cast<double>(n), checksum);
    return 0;
}
