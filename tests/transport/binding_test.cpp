/*
 * Checks what happens between a platform's driver library and the code that calls it: the library
 * loads and has its functions, it cannot be loaded, or it lacks a function. Tests swap the driver
 * through useD3xx and useFpgaManager, then open a device and read back the log and
 * missingDriver(). The parameterised suites run one test body over rows, where a row carries
 * function pointers in place of a class per platform. The last tests go a level lower, to Library
 * and Binding themselves, and compare their problem text.
 */
#include "platform/binding.h"
#include "platform/library.h"
#include "system/platformpxi.h"
#include "system/platformusb.h"
#include "tests/support/fixture.h"
#include "transport/fpgamanio.h"
#include "transport/ftdiio.h"

namespace Karvelonite::test {
namespace {

using DriverBinding = SimTest;

TEST_F(DriverBinding, FindsEveryFunctionOfTheLibrariesBesideTheProgram)
{
    // An empty optional is a different request from the null pointer used further down: after it
    // both platforms have a driver, while null takes the driver away.
    platform::useD3xx(std::nullopt);
    platform::useFpgaManager(std::nullopt);

    EXPECT_EQ(ftdiLibraryVersion(), (Version{1, 3, 12}));
    EXPECT_NE(platform::fpgaManager(), nullptr);
    // This test attaches no card 15. A missing card alone must not count as a missing driver, so
    // the log stays free of warnings.
    EXPECT_EQ(fpgamanIO::tryOpenDevice(15), nullptr);
    EXPECT_EQ(platform_USB{}.missingDriver(), std::nullopt);
    EXPECT_EQ(platform_PXI{}.missingDriver(), std::nullopt);
    EXPECT_THAT(log.warnings(), IsEmpty());
}

/// What a user of a platform meets: its device is found, or its factory tells why not.
struct PlatformCalls
{
    void (*takeLibraryAway)(std::string_view reason);
    bool (*findsDevice)();
    std::optional<std::string> (*missingDriver)();
};

// Lambdas without captures convert to the plain function pointers of PlatformCalls; a capture here
// would not compile.
const PlatformCalls kUsb{
    [](std::string_view reason) { platform::useD3xx(nullptr, reason); },
    [] { return ftdiIO::TryCreate("1234") != nullptr; },
    [] { return platform_USB{}.missingDriver(); },
};

const PlatformCalls kPxi{
    [](std::string_view reason) { platform::useFpgaManager(nullptr, reason); },
    [] { return fpgamanIO::tryOpenDevice(0) != nullptr; },
    [] { return platform_PXI{}.missingDriver(); },
};

struct MissingLibrary
{
    const char* name;
    const PlatformCalls* missing;
    const PlatformCalls* other;
    const char* warnedBy;
    const char* text;
};

// PrintToStringParamName builds the test's name from this output, so a row's name may hold only
// letters, digits and underscores.
void PrintTo(const MissingLibrary& row, std::ostream* stream)
{
    *stream << row.name;
}

class AMissingLibrary : public SimTest, public WithParamInterface<MissingLibrary>
{};

INSTANTIATE_TEST_SUITE_P(Transport, AMissingLibrary,
                         Values(MissingLibrary{"FTD3XX", &kUsb, &kPxi, "ftdiLibrary",
                                               "the USB platform has no driver: FTD3XX could not "
                                               "be loaded (the installer left it out)"},
                                MissingLibrary{"FpgaManager", &kPxi, &kUsb, "fpgaManagerLibrary",
                                               "the PXI platform has no driver: FpgaManager could "
                                               "not be loaded (the installer left it out)"}),
                         PrintToStringParamName());

TEST_P(AMissingLibrary, IsWarnedOfOnceWithItsReasonWhileTheOtherPlatformWorks)
{
    const MissingLibrary& row = GetParam();
    // Both devices are present, so a failed search below can come from nothing but the missing
    // library.
    computer.attach<sim::UsbDevice>("1234");
    computer.attach<sim::PciDevice>(0);

    row.missing->takeLibraryAway("the installer left it out");

    EXPECT_FALSE(row.missing->findsDevice());
    // The second attempt is what proves that the warning is given once: the log must hold exactly
    // one line after both.
    EXPECT_FALSE(row.missing->findsDevice());
    EXPECT_TRUE(row.other->findsDevice());
    EXPECT_THAT(log.warnings(), ElementsAre(std::string{row.warnedBy} + ": " + row.text));
    EXPECT_THAT(log.errors(), IsEmpty());
    EXPECT_EQ(row.missing->missingDriver(), row.text);
    EXPECT_EQ(row.other->missingDriver(), std::nullopt);
}

TEST_F(DriverBinding, ALibraryPutInPlaceMissingAgainIsWarnedOfAgain)
{
    // Without a reason the text falls back to "it is not installed". Putting a null table in place
    // starts the warning afresh, so two calls and two attempts leave two lines.
    platform::useFpgaManager(nullptr);
    EXPECT_EQ(fpgamanIO::tryOpenDevice(0), nullptr);
    platform::useFpgaManager(nullptr, "it was removed");
    EXPECT_EQ(fpgamanIO::tryOpenDevice(0), nullptr);

    EXPECT_THAT(log.warnings(),
                ElementsAre("fpgaManagerLibrary: the PXI platform has no driver: FpgaManager could "
                            "not be loaded (it is not installed)",
                            "fpgaManagerLibrary: the PXI platform has no driver: FpgaManager could "
                            "not be loaded (it was removed)"));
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
                                        // This library does load, but it is asked for the
                                        // functions of the other driver, so binding fails and the
                                        // problem names a function that it lacks.
                                        return platform::bindFpgaManager(library).has_value();
                                    },
                                    Eq("FTD3XX could not be loaded (it has no SystemApi_Create)")}),
                         PrintToStringParamName());

TEST_P(AnUnusableLibrary, TellsTheLoadersReasonOrTheFunctionItLacks)
{
    platform::Library library{GetParam().name};

    // The order matters: a missing function can show in problem() only after binds has looked for
    // it.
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
