#include "tests/support/fixture.h"
#include "transport/fpgamanio.h"
#include "transport/ftdiio.h"

namespace Karvelonite::test {
namespace {

using DriverBinding = SimTest;

TEST_F(DriverBinding, FindsEveryFunctionOfTheLibrariesBesideTheProgram)
{
    platform::useD3xx(std::nullopt);
    platform::useFpgaManager(std::nullopt);

    EXPECT_EQ(ftdiLibraryVersion(), (Version{1, 3, 12}));
    EXPECT_NE(platform::fpgaManager(), nullptr);
    EXPECT_EQ(fpgamanIO::tryOpenDevice(15), nullptr);
}

TEST_F(DriverBinding, AMissingLibraryMeansNoDevicesAndNoError)
{
    computer.attach<sim::UsbDevice>("1234");
    computer.attach<sim::PciDevice>(0);

    platform::useD3xx(nullptr);
    EXPECT_EQ(ftdiLibraryVersion(), std::nullopt);
    EXPECT_THAT(listFtdiDevices(), IsEmpty());
    EXPECT_EQ(ftdiIO::TryCreate("1234"), nullptr);
    EXPECT_NE(fpgamanIO::tryOpenDevice(0), nullptr);

    platform::useFpgaManager(nullptr);
    EXPECT_EQ(fpgamanIO::tryOpenDevice(0), nullptr);
    EXPECT_THAT(log.errors(), IsEmpty());
}

} // namespace
} // namespace Karvelonite::test
