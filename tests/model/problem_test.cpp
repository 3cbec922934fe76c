// The error type of fallible operations and the helpers that chain them.
#include "model/problem.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace psk::model {
namespace {

Expected<int, Problem> Half(int value) {
    if (value % 2 != 0) return Fail(ProblemKind::BadInput, "odd: ", std::to_string(value));
    return value / 2;
}

TEST(ProblemTest, FailCarriesKindErrnoAndText) {
    const Expected<int, Problem> bad = Half(3);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), (Problem{ProblemKind::BadInput, 0, "odd: 3"}));

    const Expected<void, Problem> refused = FailWithErrno(ENOSPC, "cannot write ", "out.png");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (Problem{ProblemKind::System, ENOSPC, "cannot write out.png"}));
}

TEST(ProblemTest, AndThenStopsAtTheFirstFailureAndValueOrFallsBack) {
    // 12 -> 6 -> 3 succeeds twice; one more step fails on 3 and names it.
    const auto twice = Half(12).and_then(Half);
    ASSERT_TRUE(twice);
    EXPECT_EQ(*twice, 3);
    const auto thrice = Half(12).and_then(Half).and_then(Half);
    ASSERT_FALSE(thrice);
    EXPECT_EQ(thrice.error().Text, "odd: 3");
    // A failure early on is passed through without calling the later steps.
    int calls = 0;
    const auto early = Half(5).and_then([&](int v) {
        ++calls;
        return Half(v);
    });
    EXPECT_FALSE(early);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(early.error().Text, "odd: 5");

    EXPECT_EQ(Half(8).value_or(-1), 4);
    EXPECT_EQ(Half(7).value_or(-1), -1);
}

}  // namespace
}  // namespace psk::model
