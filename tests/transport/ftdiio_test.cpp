/*
 * Tests the USB link against a simulated box, from the bytes of one request up to finding and
 * checking devices. The fixture maps two words and a stretch of memory, opens the link and records
 * requests through a wiretap, which summaries() turns into short text. Tests compare that text
 * with the expected chunks, spoil replies, plan driver faults, share the link between threads and
 * reopen it under conditions in which it must refuse.
 */
#include "tests/support/fixture.h"
#include "transport/ftdiio.h"

#include <numeric>

namespace Karvelonite::test {
namespace {

using sim::ByteString;

class UsbTransport : public SimTest
{
protected:
    UsbTransport()
    {
        box.registers.map(0x100, words);
        box.registers.mapMemory(0x4000, 0x2000, memory);
        box.wiretap = [this](ConstBytes request, Bytes) {
            requests.emplace_back(request.begin(), request.end());
        };
    }

    /// Command, length field, address and, for a read, byte count of each request.
    std::vector<std::string> summaries()
    {
        std::vector<std::string> result;
        // Taking the requests out leaves the list empty, so a later call sums up just the accesses
        // made since.
        for (const ByteString& request : std::exchange(requests, {})) {
            const char command = static_cast<char>(request[8]);
            std::ostringstream text;
            text << command << ' ' << load<std::uint32_t>(&request[12]) << ' '
                 << hex(load<std::uint32_t>(&request[16]));
            if (command == 'r' || command == 'R')
                text << ' ' << load<std::uint32_t>(&request[20]);
            result.push_back(text.str());
        }
        return result;
    }

    std::uint32_t words[2] = {11, 22};
    ByteString memory;
    std::vector<ByteString> requests;
    sim::UsbDevice& box = computer.attach<sim::UsbDevice>("1234");
    std::shared_ptr<ftdiIO> io = ftdiIO::TryCreate("1234");
};

TEST_F(UsbTransport, AWordTravelsInTheKnownFrame)
{
    io->Write(0x104, 0xA1B2'C3D4);
    EXPECT_EQ(io->Read(0x104), 0xA1B2'C3D4);
    // Numbers travel low byte first. The 8 after the command is the length of address and data, 4
    // + 4 bytes; then come 04 01 00 00 for 0x104 and D4 C3 B2 A1 for the value.
    EXPECT_THAT(requests[0], ElementsAre(0xC3, 0xC3, 0x5A, 0x5A, 0, 0, 0x0A, 0, 'w', 0, 0, 0, 8, 0,
                                         0, 0, 0x04, 0x01, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1));
    EXPECT_THAT(summaries(), ElementsAre("w 8 104", "r 8 104 4"));
}

TEST_F(UsbTransport, BlocksTravelInChunks)
{
    ByteString sent(4000);
    // The bytes wrap from 255 to 0, so this pattern repeats after 256 bytes and 1536 bytes are six
    // repeats. Ending it at 1700 leaves zeros in the second and third chunk, and with the 1 at the
    // end no two chunks are alike.
    std::iota(sent.begin(), sent.begin() + 1700, std::uint8_t{3});
    sent.back() = 1;
    ByteString received(4000);

    // The 4000 bytes go as 1536, 1536 and 928, and a write adds 4 bytes of address to its length:
    // 1540, 1540 and 932. The address moves on by 0x600, and the empty read sends no request.
    io->Write(0x4000, sent, Addressing::advancing);
    io->Read(0x4000, received, Addressing::advancing);
    io->Read(0x4000, {}, Addressing::advancing);
    EXPECT_EQ(memory, sent);
    EXPECT_EQ(received, sent);
    EXPECT_THAT(summaries(), ElementsAre("W 1540 4000", "W 1540 4600", "W 932 4c00",
                                         "R 8 4000 1536", "R 8 4600 1536", "R 8 4c00 928"));

    io->Write(0x100, Bytes{sent}.first(1544), Addressing::fifo);
    io->Read(0x100, Bytes{received}.first(1544), Addressing::fifo);
    EXPECT_THAT(summaries(), ElementsAre("w 1540 100", "w 12 100", "r 8 100 1536", "r 8 100 8"));
}

TEST_F(UsbTransport, ChecksEachReply)
{
    const auto readWith = [&](std::size_t offset, std::uint8_t value) {
        box.wiretap = [=](ConstBytes, Bytes reply) { reply[offset] = value; };
        return resultOf([&] { io->Read(0x100); });
    };
    EXPECT_EQ(readWith(0, 0), IO_ERROR);
    EXPECT_EQ(readWith(11, 2), IO_ERROR);
    EXPECT_EQ(readWith(11, 1), SUCCESS);
    EXPECT_THAT(log.errors(), ElementsAre("CheckReply: IO Protocol error: SYNC Pattern mismatch",
                                          "CheckReply: IO Protocol error flag"));
}

TEST_F(UsbTransport, AFailedOrShortTransferIsAnErrorAndLeavesNothingStale)
{
    ByteString block(100);
    io->Write(0x4000, block, Addressing::advancing);
    const std::pair<const char*, std::function<void()>> accesses[] = {
        {"ftdiIO::Read", [&] { io->Read(0x100); }},
        {"ftdiIO::Read", [&] { io->Read(0x4000, block, Addressing::advancing); }},
        {"ftdiIO::Write", [&] { io->Write(0x100, 11); }},
        {"ftdiIO::Write", [&] { io->Write(0x4000, block, Addressing::advancing); }},
    };
    for (const auto& [function, access] : accesses) {
        for (const auto plan : {&sim::Faults::failAt, &sim::Faults::shortenAt}) {
            for (const int call : {1, 2}) {
                (computer.faults.*plan)(call);
                EXPECT_EQ(resultOf(access), IO_ERROR);
                EXPECT_THAT(log.lastError(),
                            StartsWith(std::string{function} + ": USB IO error: "));
                // Word 0x104 holds 22 while 0x100 holds 11, so a reply left over from the failed
                // access would show here.
                EXPECT_EQ(io->Read(0x104), 22u);
            }
        }
    }
}

TEST_F(UsbTransport, ThreadsGetTheirOwnReplies)
{
    // The threads read different values over one link, 11 and 22, so a reply given to the wrong
    // thread fails the comparison.
    const auto poll = [&](std::uint32_t address, std::uint32_t value) {
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(io->Read(address), value);
    };
    const std::jthread other{poll, 0x100, 11};
    poll(0x104, 22);
}

TEST_F(UsbTransport, IsSharedWhileItLives)
{
    EXPECT_EQ(ftdiIO::TryCreate("1234"), io);
    EXPECT_FALSE(ftdiIO::ReleaseDevice("1234"));
    io.reset();
    EXPECT_EQ(computer.openHandles(), 0u);
    EXPECT_TRUE(ftdiIO::ReleaseDevice("1234"));
    EXPECT_FALSE(ftdiIO::ReleaseDevice("1234"));
}

TEST_F(UsbTransport, RefusesToOpenWithoutLeavingAHandle)
{
    io.reset();
    EXPECT_EQ(ftdiIO::TryCreate("99"), nullptr);
    computer.faults.fail("FT_SetPipeTimeout");
    EXPECT_EQ(resultOf([] { ftdiIO::TryCreate("1234"); }), IO_ERROR);
    // The last part of the version is in the low half: 0x0103'0009 is 1.3.9, one below the least
    // supported 1.3.10.
    box.driverVersion = 0x0103'0009;
    EXPECT_EQ(ftdiIO::TryCreate("1234"), nullptr);
    EXPECT_THAT(
        log.errors(),
        ElementsAre(
            "ftdiIO::TryCreate: FTDI handle create failed with return code FT_DEVICE_NOT_FOUND.",
            "ftdiIO::ftdiIO: USB IO error: 4",
            "ftdiIO::TryCreate: FTDI D3XX driver version v1.3.9 not supported, need at least "
            "v1.3.10"));
}

TEST_F(UsbTransport, ListsTheFirstSixteenDevices)
{
    computer.attach<sim::UsbDevice>("0042AB", "Other").flags = sim::UsbDevice::kHighSpeed;
    computer.attach<sim::UsbDevice>("9999999999999999");
    for (int i = 0; i < 16; ++i)
        computer.attach<sim::UsbDevice>("-5");

    // Nineteen devices are attached, three more than the list takes. Numbers come from the leading
    // digits: "0042AB" gives 42, while the serial that is too large for the number and the
    // negative one both give 0.
    const auto devices = listFtdiDevices();
    ASSERT_THAT(devices, SizeIs(16));
    EXPECT_THAT(devices[0], FieldsAre("1234", "Karvelon Dorvak", 1234, true));
    EXPECT_THAT(devices[1], FieldsAre("0042AB", "Other", 42, false));
    EXPECT_THAT(devices[2], FieldsAre("9999999999999999", _, 0, true));
    EXPECT_EQ(devices[3].serialNumber, 0);

    computer.faults.failAt(1);
    EXPECT_EQ(resultOf(listFtdiDevices), IO_ERROR);
}

TEST_F(UsbTransport, TheDriverCheckReportsTheFirstBoxThatAnswers)
{
    const auto check = [] {
        // The current version starts as 9.9.9, so a check that left it alone would show.
        ftdi_driver_version_t minimum{}, current{9, 9, 9};
        bool found = false, supported = false;
        checkFtdiDriver(&minimum, &current, &found, &supported);
        EXPECT_THAT(minimum, FieldsAre(1, 3, 10));
        return std::tuple{Version::of(current), found, supported};
    };
    computer.attach<sim::UsbDevice>("none");
    computer.attach<sim::UsbDevice>("7").flags = sim::UsbDevice::kHighSpeed;
    auto& old = computer.attach<sim::UsbDevice>("8");
    // The digits are read as they stand in hexadecimal: 0x0127 is 127 and not 295.
    old.driverVersion = 0x0102'0127;

    EXPECT_THAT(check(), FieldsAre(Version{1, 3, 10}, true, true));
    // The fault strikes the call for the first box, so the check goes on past "none" and "7" to
    // "8". Its 1.2.127 is below 1.3.10: found, but not supported.
    computer.faults.fail("FT_GetDriverVersion");
    EXPECT_THAT(check(), FieldsAre(Version{1, 2, 127}, true, false));
    EXPECT_THAT(
        log.warnings(),
        ElementsAre(
            "ftdiIO::checkFtdiDriver: Could not read current FTDI driver version for device"));

    box.unplug();
    old.unplug();
    EXPECT_THAT(check(), FieldsAre(Version{}, false, false));
    EXPECT_THAT(log.errors(),
                ElementsAre(StartsWith("ftdiIO::checkFtdiDriver: No DorVak has been")));
    checkFtdiDriver(nullptr, nullptr, nullptr, nullptr);
}

} // namespace
} // namespace Karvelonite::test
