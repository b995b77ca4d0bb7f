#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

// The hardware of the load benchmark: a stand-in FpgaManager with four full cards, and what the
// benchmark may ask of it behind the library's back. Its cards wait for nobody: what the host does
// not fetch piles up in the card's FIFO, and is lost when that is full.

#pragma GCC visibility push(default)
namespace chassis {

inline constexpr int kCards = 4;
inline constexpr int kFirstSlot = 2;
inline constexpr int kChannels = 384;
inline constexpr int kPacketsPerSecond = 30'000;

/// A 2C headstage takes two ports, and has a probe of four bases in each of its docks.
inline constexpr int kHeadstagePorts[] = {1, 3};
inline constexpr int kDocks = 2;
inline constexpr int kBases = 4;

/// One stream of packets.
struct Source
{
    int slot;
    int port;
    int dock;
    int base;
};

/// The rows of samples that a recording source sends, over and over. No two sources' are alike.
std::vector<std::int16_t> rowsOf(const Source& source);

/// The cards build their packets on threads of their own, as an FPGA does, and fill the host's
/// buffers from there, as by DMA, so that the host's stream thread pays only for taking them and
/// queueing them again.
///
/// Has a card work out its samples ahead, so that its builder is not held up by that.
void prepare(int slot);

struct Fifo
{
    std::uint64_t capacityBytes;
    std::uint64_t mostBytesHeld;
    std::uint64_t packetsLost;
};

Fifo fifoOf(int slot);

/// The processor time that the card's stream thread has taken so far. It is that of the thread
/// that last waited for a buffer, which is the one that arm() started.
std::chrono::nanoseconds streamThreadTime(int slot);

/// Takes a card off the clock for good: from now on it sends, as fast as the host takes them, the
/// packets that allow() has let it. That is none at first.
void leaveRealTime(int slot);

/// Lets each of the card's sources send until it has sent `packets` since the trigger.
void allow(int slot, std::int64_t packets);

} // namespace chassis
#pragma GCC visibility pop
