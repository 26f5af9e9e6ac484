#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/tables.h"
#include "core/intake.h"

namespace {

// What a sweeping board sends: the angle going 0..180 and back, whole distances mostly, some with
// a fraction, some beyond the radar's reach, plus the odd start-up chatter line and a fragment
// left by a cut line, which fails.
std::vector<std::string> board_lines() {
    std::vector<std::string> lines;
    for (int step = 0; step < 360; ++step) {
        int angle = step <= 180 ? step : 360 - step;
        int distance = 5 + (step * 37) % 140;
        std::string line = std::to_string(angle) + "," + std::to_string(distance);
        if (step % 7 == 0) {
            line += '.';
            line += std::to_string(step % 10);
        }
        lines.push_back(line + "\r\n");
    }
    lines.push_back("Sensor ready\r\n");
    lines.push_back("2,\r\n");
    return lines;
}

void store_line(quorvel::DistTable& dist, const std::string& bytes) {
    try {
        if (std::optional<quorvel::Sample> sample =
                quorvel::parse_sample(quorvel::decode_line(bytes))) {
            quorvel::store_sample(dist, *sample);
        }
    } catch (const quorvel::IntakeError&) {
        // The main loop reports these; what is measured here is the cost of reaching the verdict.
    }
}

void BM_IntakeLines(benchmark::State& state) {
    const std::vector<std::string> lines = board_lines();
    quorvel::DistTable dist = quorvel::make_dist();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            store_line(dist, line);
        }
        benchmark::DoNotOptimize(dist.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_IntakeLines);

}  // namespace

BENCHMARK_MAIN();
