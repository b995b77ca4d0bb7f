/*
 * Checks the lookup of headstage drivers by product number pattern. Each record is inserted with a
 * number of its own, and a lookup returns the number of the record it reached, which shows which
 * pattern won.
 */
#include "device/registries.h"
#include "tests/support/fixture.h"

namespace Karvelonite::test {
namespace {

class PatternTrie : public SimTest
{
protected:
    /// The drive level serves as the record's number.
    void insert(const char* pattern, std::uint32_t number)
    {
        trie.Insert(pattern, {{}, {0, 0, number, -1, false}, nullptr});
    }

    std::uint32_t find(const char* productNumber) const
    {
        // 0 stands for no match, so a test must insert numbers above 0.
        const HeadstageDriverRecord* record = trie.TryFind(productNumber);
        return record ? record->linkConfig.lvl : 0;
    }

    PNPatternTrie trie;
};

TEST_F(PatternTrie, PrefersExactCharactersAndBacktracks)
{
    insert("HS_55", 9);
    // The same pattern again replaces the record: 1 is found below, not 9.
    insert("HS_55", 1);
    insert("HS_??", 2);
    insert("HS_55_ext", 3);
    insert("AB*", 4);

    const std::pair<const char*, std::uint32_t> cases[] = {
        {"HS_55", 1}, {"hs_55", 1},  {"HS_56", 2}, {"HS_55_EXT", 3}, {"HS_5", 0},
        {"ABC", 4},   {"ABCDEF", 4}, {"AB", 0},    {"HS_555", 0},    {"", 0},
    };
    for (const auto& [productNumber, number] : cases)
        EXPECT_EQ(find(productNumber), number) << productNumber;
    EXPECT_THAT(log.errors(), IsEmpty());

    EXPECT_EQ(find("HS_5."), 0u);
    EXPECT_THAT(log.lastError(),
                EndsWith("Unsupported character found in PN pattern or string: ."));
}

TEST_F(PatternTrie, RefusesAnAmbiguousTail)
{
    insert("AB*", 1);
    insert("CDE", 2);
    // ABC would fall under AB*, CD* would cover CDE, and X*Y goes on after its star.
    for (const char* pattern : {"ABC", "CD*", "X*Y"})
        EXPECT_THROW(insert(pattern, 3), std::runtime_error) << pattern;
}

} // namespace
} // namespace Karvelonite::test
