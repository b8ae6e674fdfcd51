// The pro brain's parameter file: what a tuner writes is read back to the same set, and a file that names a
// field wrongly or gives it a bad value is refused whole instead of half applied.
#include <gtest/gtest.h>

#include <string>

#include "alphabeta/pro_params.h"
#include "alphabeta/pro_search.h"

namespace kelmo {
namespace {

bool sameParams(const ProParams& a, const ProParams& b) { return writeProParams(a) == writeProParams(b); }

TEST(ProParams, WrittenSetReadsBackUnchangedAndDefaultsStayWhereUnnamed) {
    ProParams changed;
    changed.search.aspirationDelta = 75;
    changed.threats.verify.perMs = 99;
    changed.eval.own[SHAPE_THREE] = 31;
    changed.search.widthByPly[6] = 5;
    changed.speed.assumedNodesPerMs = 1234567890123ULL;  // larger than any int: the 64-bit fields keep it

    ProParams read;
    std::string error;
    ASSERT_TRUE(readProParams(writeProParams(changed), read, error)) << error;
    EXPECT_TRUE(sameParams(read, changed));

    // A partial file changes only what it names; comments, blank lines and CR LF are fine.
    ProParams partial;
    ASSERT_TRUE(readProParams("# challenger\r\n\r\nsearch.aspirationDelta 75   # wider\r\n", partial, error)) << error;
    ProParams expected;
    expected.search.aspirationDelta = 75;
    EXPECT_TRUE(sameParams(partial, expected));
}

TEST(ProParams, BadFilesAreRefusedWholeWithTheLineNamed) {
    struct Case {
        const char* text;
        const char* errorPart;
    };
    const Case cases[] = {
        {"search.aspirationDelta 70\nsearch.noSuchThing 3\n", "line 2: unknown name search.noSuchThing"},
        {"search.aspirationDelta seventy\n", "line 1: bad value for search.aspirationDelta"},
        {"search.aspirationDelta\n", "line 1: bad value"},
        {"search.aspirationDelta 70x\n", "line 1: bad value"},
        {"threats.verify.perMs -5\n", "line 1: bad value"},  // an unsigned budget takes no sign
        {"search.aspirationDelta 99999999999\n", "line 1: bad value"},  // beyond an int
    };
    for (const Case& c : cases) {
        ProParams params;
        params.search.aspirationDelta = 42;
        std::string error;
        EXPECT_FALSE(readProParams(c.text, params, error)) << c.text;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(params.search.aspirationDelta, 42) << "a refused file must change nothing: " << c.text;
    }
    ProParams params;
    std::string error;
    EXPECT_FALSE(readProParamsFile("no-such-dir/no-such-params.txt", params, error));
    EXPECT_EQ(error, "cannot be read");
}

TEST(ProParams, SearchTakesAnotherTableSplitAndKeepsItsBytes) {
    ProSearch search(4 << 20);
    const std::size_t before = search.tableBytes();
    ProParams params;
    params.search.threatTableShare = 2;
    search.setParams(params);
    EXPECT_EQ(search.params().search.threatTableShare, 2);
    // The split moves memory between the tables; it never adds any.
    EXPECT_LE(search.tableBytes(), before + 64);
    EXPECT_GT(search.tableBytes(), before / 2);
}

} // namespace
} // namespace kelmo
