/*
 * Turns the emulation enums into text and decides which port modes a basestation's emulator type
 * can serve. One table, indexed by the value of PortEmulationMode, supplies the label, the product
 * number and the required type, so the three port-mode functions cannot disagree. Values outside
 * the enums are tolerated: they print as numbers and do not pass verification.
 */
#include "device/emulation.h"

#include "core/log.h"

#include <array>
#include <span>

namespace Karvelonite {
namespace {

constexpr std::array kModeLabels{"Off", "Static", "Linear"};
// Its size also bounds the types that verify_port_emulation_mode accepts, so a new enumerator
// needs a label here.
constexpr std::array kTypeLabels{"KR2", "KRM", "KRM2b", "KRM2c", "Vintaro"};

struct EmulatedHeadstage
{
    const char* label;
    const char* productNumber;
    SlotEmulatorType needs;
};

/// By PortEmulationMode.
constexpr std::array<EmulatedHeadstage, 7> EmulationCombinationMap{{
    {"none", "", {}},
    {"KR1_0", "KR3_HS_EM", SlotEmulatorType::KR2},
    {"NHP", "KRNH_HS_EM", SlotEmulatorType::KR2},
    {"KRM", "KRM_HS_EM", SlotEmulatorType::KRM},
    {"KRM 2b", "KRM_3B_HS_EM", SlotEmulatorType::KRM2b},
    {"KRM 2c", "KRM_3C_HS_EM", SlotEmulatorType::KRM2c},
    {"Vintaro", "VINTARO_EM", SlotEmulatorType::Vintaro},
}};

const EmulatedHeadstage* find(PortEmulationMode mode)
{
    const auto index = static_cast<std::size_t>(mode);
    return index < EmulationCombinationMap.size() ? &EmulationCombinationMap[index] : nullptr;
}

std::ostream& printLabel(std::ostream& stream, std::span<const char* const> labels, int value)
{
    // A negative value wraps to a huge size_t, so this one comparison rejects both ends; 7 prints
    // as "Unknown (7)".
    if (static_cast<std::size_t>(value) < labels.size())
        return stream << labels[value];
    return stream << "Unknown (" << value << ")";
}

} // namespace

std::ostream& operator<<(std::ostream& stream, SlotEmulationMode mode)
{
    return printLabel(stream, kModeLabels, static_cast<int>(mode));
}

std::ostream& operator<<(std::ostream& stream, SlotEmulatorType type)
{
    return printLabel(stream, kTypeLabels, static_cast<int>(type));
}

std::ostream& operator<<(std::ostream& stream, PortEmulationMode mode)
{
    const EmulatedHeadstage* row = find(mode);
    return row ? stream << row->label : stream << static_cast<int>(mode);
}

bool verify_port_emulation_mode(SlotEmulatorType type, PortEmulationMode mode)
{
    if (static_cast<std::size_t>(type) >= kTypeLabels.size()) {
        Origin{"bscport", "verify_port_emulation_mode"}.trace(
            "Slot emulator type ", type, " not found in valid emulation combinations");
        return false;
    }
    const EmulatedHeadstage* row = find(mode);
    // The row for `none` holds a value-initialized type, which equals KR2, so without the first
    // test `none` would pass for KR2 alone. NHP passes for KR2 and fails for KRM.
    return mode == PortEmulationMode::none || (row && row->needs == type);
}

std::string_view emulatedProductNumber(PortEmulationMode mode)
{
    const EmulatedHeadstage* row = find(mode);
    return row ? row->productNumber : "";
}

} // namespace Karvelonite
