// An application that ends its use of the library in one of the ways that driver libraries are
// known to crash or hang in. It runs on the stand-in drivers, in real time.
//
// Usage: lifetime LIBRARY usb|pxi ENDING

#include <KarvelonAPI.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Karvelonite;
using namespace std::chrono_literals;

namespace {

void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

// clang-format off
#ifdef _WIN32
HMODULE library;
void load(const char* path) { library = LoadLibraryA(path); }
void unload() { FreeLibrary(library); }
bool isLoaded(const char* path) { return GetModuleHandleA(path) != nullptr; }
auto find(const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(library, name)); }
#else
void* library;
void load(const char* path) { library = dlopen(path, RTLD_NOW); }
void unload() { dlclose(library); }
bool isLoaded(const char* path) { return dlopen(path, RTLD_NOW | RTLD_NOLOAD) != nullptr; }
auto find(const char* name) { return dlsym(library, name); }
#endif
// clang-format on

#define TWIN(function) reinterpret_cast<decltype(&function)>(find("kr_" #function))
#define CALL(function, ...) require(TWIN(function)(__VA_ARGS__) == SUCCESS, #function)

constexpr int kBoxSlot = 0;
constexpr int kCardSlot = 2;
constexpr int kChannels = 384;
constexpr int kPacketsPerRead = 256;

const char* libraryPath;
int slot;

/// Made before the library is loaded, so the static objects of the library and of the drivers are
/// gone by the time it is destroyed: the worst order that an application can meet.
struct LastStaticObject
{
    ~LastStaticObject() { atEnd(); }

    std::function<void()> atEnd = [] {};
} lastStaticObject;

std::atomic<int> packetsRead;

void readSome(decltype(&readPackets) read)
{
    std::array<std::int16_t, kPacketsPerRead * kChannels> rows;
    int count = 0;
    require(read(slot, 1, 1, SOURCE_AP, nullptr, rows.data(), kChannels, kPacketsPerRead, &count) ==
                SUCCESS,
            "readPackets");
    packetsRead += count;
}

/// Waits for more packets than a queue holds, which shows that the stream runs. Only the test's
/// time-out bounds the wait, so that a busy machine fails nothing.
void awaitPackets(void (*meanwhile)() = [] {})
{
    for (const int before = packetsRead; packetsRead < before + 17'000;) {
        meanwhile();
        std::this_thread::sleep_for(1ms);
    }
}

void readAWhile()
{
    awaitPackets([] { readSome(TWIN(readPackets)); });
}

void startStreaming()
{
    load(libraryPath);
    require(library != nullptr, "loading the library");

    std::array<basestationID, 2> devices{};
    require(TWIN(getDeviceList)(devices.data(), 2) == 2, "finding the card and the box");
    for (const basestationID& device : devices)
        if (device.platform == KR_PLATFORM_USB)
            CALL(mapBS, device.id, kBoxSlot);

    CALL(openBS, slot);
    CALL(openProbe, slot, 1, 1);
    CALL(init, slot, 1, 1);
    CALL(arm, slot);
    CALL(setSWTrigger, slot);
    readAWhile();
}

void closeInOrder()
{
    CALL(closeBS, slot);
    CALL(unmapBS, kBoxSlot);
    CALL(unmapBS, kCardSlot);
}

void exitWhileStreaming()
{
    startStreaming();
    // Gives the stream thread the time to trip over whatever has been destroyed.
    lastStaticObject.atEnd = [] { std::this_thread::sleep_for(200ms); };
}

void exitWhileAThreadReads()
{
    startStreaming();
    std::thread{[read = TWIN(readPackets)] {
        for (;;)
            readSome(read);
    }}.detach();
    lastStaticObject.atEnd = [] { awaitPackets(); };
}

void closeInAStaticDestructor()
{
    startStreaming();
    lastStaticObject.atEnd = [] {
        readAWhile();
        // In this order, the library has to detect the headstage and the probe once more.
        CALL(closePort, slot, 1);
        CALL(closeProbe, slot, 1, 1);
        closeInOrder();
    };
}

void unloadAndLoadAgain()
{
    for (int round = 0; round < 2; ++round) {
        startStreaming();
        closeInOrder();
        // An error line on this thread must not keep the library loaded either.
        require(TWIN(openBS)(slot) == NO_SLOT, "a call to an empty slot");
        unload();
        require(!isLoaded(libraryPath), "unloading the library");
        // Whatever the library has left with the system is called when a thread starts or ends.
        std::thread{[] {}}.join();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::map<std::string, void (*)()> endings{
        {"ExitWhileStreaming", exitWhileStreaming},
        {"ExitWhileAThreadReads", exitWhileAThreadReads},
        {"CloseInAStaticDestructor", closeInAStaticDestructor},
        {"UnloadAndLoadAgain", unloadAndLoadAgain},
    };
    require(argc == 4 && endings.contains(argv[3]), "usage: lifetime LIBRARY usb|pxi ENDING");
    libraryPath = argv[1];
    slot = argv[2] == std::string{"usb"} ? kBoxSlot : kCardSlot;
    endings.at(argv[3])();
}
