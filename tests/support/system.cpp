#include "tests/support/system.h"

#include "core/krobject.h"
#include "system/krsystem.h"

#include <list>

namespace Karvelonite::test {

SystemTest::~SystemTest()
{
    unloadLibrary();
    EXPECT_EQ(freeHandles(), 512);
}

void SystemTest::unloadLibrary()
{
    const krsystem* const system = krsystem::existingInstance();
    for (int slot = 0; system && slot < krsystem::kSlotCount; ++slot)
        EXPECT_TRUE(!system->isSlotMapped(slot) || unmapBS(slot) == SUCCESS);
    krsystem::discardIfIdle();
}

int freeHandles()
{
    std::list<krobject> objects;
    while (tolerate([&] { objects.emplace_back(nullptr); })) {
    }
    return static_cast<int>(objects.size());
}

std::vector<int> deviceNumbers(int room)
{
    std::vector<basestationID> devices(room);
    devices.resize(getDeviceList(devices.data(), room));
    std::vector<int> numbers;
    for (const basestationID& device : devices)
        numbers.push_back(device.id);
    return numbers;
}

std::string lastErrorMessage()
{
    char text[256] = {};
    getLastErrorMessage(text, sizeof text);
    return text;
}

} // namespace Karvelonite::test
