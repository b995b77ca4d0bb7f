#pragma once

#include "bus/gmsllink.h"

#include <array>
#include <exception>
#include <memory>
#include <string_view>

// The two registries that choose a driver by product number. They are filled once, while the system
// object is built, and only read afterwards.

namespace Karvelonite {

class flex;
class headstage;
class probe;
struct HeadstageInfo;

using HeadstageFactory = std::unique_ptr<headstage> (*)(const HeadstageInfo&);
using ProbeFactory = std::unique_ptr<probe> (*)(flex&);

template <typename Headstage>
std::unique_ptr<headstage> makeHeadstage(const HeadstageInfo& info)
{
    return std::make_unique<Headstage>(info);
}

template <typename Probe>
std::unique_ptr<probe> makeProbe(flex& parent)
{
    return std::make_unique<Probe>(parent);
}

struct HeadstageDriverRecord
{
    SerDesConfig serDesConfig;
    LinkConfig linkConfig;
    HeadstageFactory factory;
};

/// A character that no product number may hold.
class CharacterException : public std::exception
{};

/// Patterns in which case is ignored, '?' is any one character and a final '*' is any tail but an
/// empty one. An exact character is preferred over '?'.
class PNPatternTrie
{
public:
    /// Replaces an equal pattern. Throws std::runtime_error for one that would be ambiguous.
    void Insert(std::string_view pattern, const HeadstageDriverRecord& record);

    /// Null if nothing matches. Find() throws CharacterException where TryFind() answers null.
    const HeadstageDriverRecord* Find(std::string_view productNumber) const;
    const HeadstageDriverRecord* TryFind(std::string_view productNumber) const;

private:
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789_-?*";
    static constexpr std::size_t kAnyCharacter = kAlphabet.find('?');
    static constexpr std::size_t kAnyTail = kAlphabet.find('*');

    static std::size_t GetIndex(char character);

    std::array<std::unique_ptr<PNPatternTrie>, kAlphabet.size()> m_children;
    std::unique_ptr<HeadstageDriverRecord> m_record; ///< where a pattern ends
};

void RegisterHeadstageDriver(std::string_view pattern, const HeadstageDriverRecord& record);
const HeadstageDriverRecord* FindHeadstageDriver(std::string_view productNumber);

/// The patterns are those of pattern_match(); the first that was registered wins.
void registerProbeDriver(std::string_view pattern, ProbeFactory factory);
/// Null if no pattern matches.
std::unique_ptr<probe> createProbeFromRegistry(std::string_view productNumber, flex& parent);

/// Frees both registries. Nothing else does, for an exiting process may still detect hardware.
void clearDriverRegistries() noexcept;

} // namespace Karvelonite
