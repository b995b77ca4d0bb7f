#include "KarvelonAPI.h"

#include <tuple>

// Each twin takes its result and parameter types from its function, so the two cannot drift apart.
// The list gives only the number of parameters, and a wrong one does not compile.

namespace {

template <typename Function>
struct Signature;

template <typename Returned, typename... Parameters>
struct Signature<Returned(Parameters...)>
{
    using Result = Returned;
    template <std::size_t Index>
    using Parameter = std::tuple_element_t<Index, std::tuple<Parameters...>>;
};

} // namespace

// NOLINTBEGIN(bugprone-macro-parentheses)
#define SIGNATURE(name) Signature<decltype(Karvelonite::name)>
#define PARAMETER(name, index) SIGNATURE(name)::Parameter<index> argument##index
#define ARGUMENT(name, index) argument##index

#define LIST_0(ITEM, name)
#define LIST_1(ITEM, name) ITEM(name, 0)
#define LIST_2(ITEM, name) LIST_1(ITEM, name), ITEM(name, 1)
#define LIST_3(ITEM, name) LIST_2(ITEM, name), ITEM(name, 2)
#define LIST_4(ITEM, name) LIST_3(ITEM, name), ITEM(name, 3)
#define LIST_5(ITEM, name) LIST_4(ITEM, name), ITEM(name, 4)
#define LIST_6(ITEM, name) LIST_5(ITEM, name), ITEM(name, 5)
#define LIST_7(ITEM, name) LIST_6(ITEM, name), ITEM(name, 6)
#define LIST_8(ITEM, name) LIST_7(ITEM, name), ITEM(name, 7)
#define LIST_9(ITEM, name) LIST_8(ITEM, name), ITEM(name, 8)

#define DEFINE_TWIN(name, arity)                                                                   \
    extern "C" SIGNATURE(name)::Result kr_##name(LIST_##arity(PARAMETER, name))                    \
    {                                                                                              \
        return Karvelonite::name(LIST_##arity(ARGUMENT, name));                                    \
    }
// NOLINTEND(bugprone-macro-parentheses)

KARVELON_UNDECORATED_EXPORTS(DEFINE_TWIN)
