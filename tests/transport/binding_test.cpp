#include "platform/binding.h"
#include "platform/library.h"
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

// The loader's own text, which names the file it looked for.
#ifdef _WIN32
const Matcher<std::string> kNoSuchDriver =
    AllOf(StartsWith("NoSuchDriver could not be loaded (NoSuchDriver.dll: "), EndsWith(")"),
          Not(HasSubstr("\n")));
#else
const Matcher<std::string> kNoSuchDriver =
    Eq("NoSuchDriver could not be loaded (libNoSuchDriver.so: cannot open shared object file: No "
       "such file or directory)");
#endif

struct UnusableLibrary
{
    const char* name;
    bool (*binds)(platform::Library&);
    Matcher<std::string> problem;
};

void PrintTo(const UnusableLibrary& row, std::ostream* stream)
{
    *stream << row.name;
}

class AnUnusableLibrary : public TestWithParam<UnusableLibrary>
{};

INSTANTIATE_TEST_SUITE_P(Transport, AnUnusableLibrary,
                         Values(UnusableLibrary{"NoSuchDriver",
                                                [](platform::Library& library) {
                                                    return platform::bindD3xx(library).has_value();
                                                },
                                                kNoSuchDriver},
                                UnusableLibrary{
                                    "FTD3XX",
                                    [](platform::Library& library) {
                                        return platform::bindFpgaManager(library).has_value();
                                    },
                                    Eq("FTD3XX could not be loaded (it has no SystemApi_Create)")}),
                         PrintToStringParamName());

TEST_P(AnUnusableLibrary, TellsTheLoadersReasonOrTheFunctionItLacks)
{
    platform::Library library{GetParam().name};

    EXPECT_FALSE(GetParam().binds(library));
    EXPECT_THAT(library.problem(), Optional(GetParam().problem));
}

TEST(ADriverBinding, WithoutItsLibraryHasNoTableAndKeepsTheLoadersReason)
{
    const platform::Binding<platform::FpgaManager, platform::bindFpgaManager> binding{
        "NoSuchDriver"};

    EXPECT_EQ(binding.table(), nullptr);
    EXPECT_THAT(binding.problem(), Optional(kNoSuchDriver));
}

} // namespace
} // namespace Karvelonite::test
