#include "sim/stream/packet.h"
#include "transport/fifo.h"
#include "transport/streamprocessor.h"

#include <fuzzer/FuzzedDataProvider.h>

// The stream processor, with a queue and the unpackers behind it.

namespace Karvelonite {
namespace {

constexpr int kChannels = 384;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

/// Raw bytes, and among them headers with a sound CRC, which a fuzzer would hardly ever hit on.
sim::ByteString makeStream(FuzzedDataProvider& input)
{
    sim::ByteString stream;
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeBool()) {
            const auto header = sim::Header{.sampleCount = input.ConsumeIntegral<std::uint16_t>(),
                                            .session = input.ConsumeBool(),
                                            .format = input.ConsumeIntegral<std::uint8_t>(),
                                            .status = input.ConsumeIntegral<std::uint8_t>(),
                                            .sourceID = input.ConsumeIntegral<std::uint8_t>()}
                                    .encode();
            stream.insert(stream.end(), header.begin(), header.end());
        }
        const auto bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegral<std::uint8_t>());
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        stream.resize(stream.size() + input.ConsumeIntegralInRange(0, 4095), 0xA5);
    }
    return stream;
}

/// Does what an application's callback may do with any packet that it is given.
struct Inspector final : PacketConsumer
{
    void OnData(const kr_packet_t& packet) override
    {
        const kr_packet_t whole = packet;
        require(ValidatePacketHeader(whole.header) >= 0 && sessionOf(whole.header) == 0);

        const int count = whole.header.sampleCount;
        std::vector<std::int16_t> fast(count);
        std::vector<std::int16_t> portable(count);
        require(
            unpackPacket(packet, fast.data(), count) ==
            unpackSamplesPortably({whole.header.format}, whole.payload, portable.data(), count));
        require(fast == portable);
    }
    void reset() override {}
};

void process(ConstBytes stream, std::size_t bufferSize)
{
    Inspector inspector;
    // Slots smaller than a record, so that the queue's refusal of a larger packet is fuzzed too.
    fifo<kr_packet_t, 4> queue{640};
    StreamProcessor processor;
    processor.BindAll(inspector);
    processor.BindAll(queue);

    for (ConstBytes rest = stream; !rest.empty();) {
        const std::size_t size = std::min(bufferSize, rest.size());
        sim::ByteString buffer(size + sizeof(kr_packet_t));
        std::copy_n(rest.begin(), size, buffer.begin());
        processor.OnData({buffer.data(), size});
        rest = rest.subspan(size);

        PacketInfo info[2];
        std::int16_t rows[2 * kChannels];
        takePackets(queue, info, rows, kChannels, 2);
    }
    require(processor.diagnostics().bytesReceived == stream.size());
}

} // namespace
} // namespace Karvelonite

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input{data, size};
    const auto bufferSize = input.ConsumeIntegralInRange<std::size_t>(7, 8192);
    Karvelonite::process(Karvelonite::makeStream(input), bufferSize);
    return 0;
}
