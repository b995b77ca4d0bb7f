#include "KarvelonAPI.h"
#include "sim/stream/packet.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace Karvelonite {
namespace {

constexpr int kChannels = 384;
constexpr std::size_t kPackets = 64;

/// Turns one packet after another into a row of its own.
template <typename Conversion>
void cycle(benchmark::State& state, int bits, Conversion convert)
{
    std::vector<kr_packet_t> packets(kPackets);
    for (std::size_t i = 0; i < kPackets; ++i) {
        const sim::ByteString bytes = sim::packetOf({.signal = {.bits = bits}}, i);
        std::memcpy(&packets[i], bytes.data(), bytes.size());
    }
    std::vector<std::array<std::int16_t, kChannels>> rows(kPackets);

    // Hidden from the compiler, so that a copy is the C library's own and not an inlined one.
    int channels = kChannels;
    benchmark::DoNotOptimize(channels);

    std::size_t next = 0;
    for ([[maybe_unused]] auto round : state) {
        convert(&packets[next], rows[next].data(), channels);
        benchmark::ClobberMemory();
        next = (next + 1) % kPackets;
    }
}

void unpack10(benchmark::State& state)
{
    cycle(state, 10, kr_UnpackData);
}

void unpack12(benchmark::State& state)
{
    cycle(state, 12, kr_UnpackData);
}

void copyRow(benchmark::State& state)
{
    cycle(state, 12, [](const kr_packet_t* packet, std::int16_t* row, int channels) {
        std::memcpy(row, packet->payload, channels * sizeof *row);
    });
}

BENCHMARK(unpack10);
BENCHMARK(unpack12);
BENCHMARK(copyRow);

} // namespace
} // namespace Karvelonite
