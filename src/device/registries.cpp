/*
 * Chooses drivers by product number from two process-wide registries. Headstage patterns live in a
 * trie with one child slot per character of kAlphabet: Insert() walks or grows one path for a
 * pattern, and Find() follows the paths that fit a product number. Probe patterns stay in a plain
 * list that is searched in order of registration. The code takes no lock, so registering and
 * clearing must not overlap with lookups.
 */
#include "device/registries.h"

#include "core/immortal.h"
#include "core/log.h"
#include "core/text.h"
#include "device/probe.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace Karvelonite {
namespace {

struct ProbeDriver
{
    std::string pattern;
    ProbeFactory factory;
};

Immortal<PNPatternTrie> HeadstageDriverRegistry;
Immortal<std::vector<ProbeDriver>> ProbeDriverRegistry;

} // namespace

// Both cases share a slot: 'K' gives 'K' - 'A' = 10, and 'k' stands at position 10 of kAlphabet.
// The wildcards have the last two slots, 38 and 39.
std::size_t PNPatternTrie::GetIndex(char character)
{
    const bool isCapital = character >= 'A' && character <= 'Z';
    const std::size_t index = isCapital ? character - 'A' : kAlphabet.find(character);
    if (index == std::string_view::npos) {
        here().error("Unsupported character found in PN pattern or string: ", character);
        throw CharacterException{};
    }
    return index;
}

void PNPatternTrie::Insert(std::string_view pattern, const HeadstageDriverRecord& record)
{
    // A new record object replaces any old one, which ends the life of pointers that Find() gave
    // out for this pattern.
    if (pattern.empty()) {
        m_record = std::make_unique<HeadstageDriverRecord>(record);
        return;
    }

    const std::size_t index = GetIndex(pattern.front());
    if (index == kAnyTail) {
        // Only the slots before '*' are checked, so the same '*' pattern can be inserted again to
        // replace its record.
        const auto exists = [](const auto& child) { return child != nullptr; };
        if (std::any_of(m_children.begin(), m_children.begin() + kAnyTail, exists))
            throw std::runtime_error{
                "There are already patterns with specific characters on this level"};
        if (pattern.size() > 1)
            throw std::runtime_error{
                "Pattern with *-wildcard must have *-wildcard as last character"};
    } else if (m_children[kAnyTail]) {
        throw std::runtime_error{"There is already a *-wildcard on this level"};
    }

    if (!m_children[index])
        m_children[index] = std::make_unique<PNPatternTrie>();
    m_children[index]->Insert(pattern.substr(1), record);
}

const HeadstageDriverRecord* PNPatternTrie::Find(std::string_view productNumber) const
{
    if (productNumber.empty())
        return m_record.get();

    // Done first, so a bad character throws even where '*' would match; the rest of the tail is
    // not checked.
    const std::size_t index = GetIndex(productNumber.front());
    if (m_children[kAnyTail])
        return m_children[kAnyTail]->m_record.get();
    // The exact branch may fail further down, so '?' is still tried: with AB1 and A?2 registered,
    // AB2 finds nothing under B and then matches A?2.
    for (const std::size_t branch : {index, kAnyCharacter})
        if (m_children[branch])
            if (const auto* record = m_children[branch]->Find(productNumber.substr(1)))
                return record;
    return nullptr;
}

const HeadstageDriverRecord* PNPatternTrie::TryFind(std::string_view productNumber) const
{
    try {
        return Find(productNumber);
    } catch (const CharacterException&) {
        return nullptr;
    }
}

void RegisterHeadstageDriver(std::string_view pattern, const HeadstageDriverRecord& record)
{
    HeadstageDriverRegistry->Insert(pattern, record);
}

const HeadstageDriverRecord* FindHeadstageDriver(std::string_view productNumber)
{
    return HeadstageDriverRegistry->TryFind(productNumber);
}

void registerProbeDriver(std::string_view pattern, ProbeFactory factory)
{
    ProbeDriverRegistry->push_back({std::string{pattern}, factory});
}

std::unique_ptr<probe> createProbeFromRegistry(std::string_view productNumber, flex& parent)
{
    for (const auto& [pattern, factory] : *ProbeDriverRegistry)
        if (pattern_match(trimmed(productNumber), pattern))
            return factory(parent);
    return nullptr;
}

void clearDriverRegistries() noexcept
{
    *HeadstageDriverRegistry = {};
    *ProbeDriverRegistry = std::vector<ProbeDriver>{};
}

} // namespace Karvelonite
