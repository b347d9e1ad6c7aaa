// Version comparison: dotted numbers compared as numbers, pieces that are not plain unsigned
// decimals dropped before the first three are taken.
#include <gtest/gtest.h>

#include "updater/versions.hpp"

namespace quorvane::updater {
namespace {

struct Row {
  const char* b;
  bool newer;
};

TEST(VersionLessThan, ApplicationVersionAgainstEveryForm) {
  for (const Row& row : {
           Row{"1.2.1", false},
           Row{"1.2.2", true},
           Row{"1.10.0", true},
           Row{"1.2", false},
           Row{"1.2.1.9", false},
           Row{"1.2.2-beta", false},
           Row{"1.3.0-rc.1", true},
           Row{"v1.3.0", true},
           Row{"", false},
           Row{"2", true},
           Row{"+1.+2.+2", true},
           Row{"1..3", true},
       })
    EXPECT_EQ(version_less_than("1.2.1", row.b), row.newer) << '"' << row.b << '"';
}

TEST(VersionLessThan, PiecesThatAreNotPlainNumbersAreDropped) {
  struct Pair {
    const char* a;
    const char* b;
    bool less;
  };
  for (const Pair& p : {
           // 2^64 does not fit: dropped, so the next piece moves up.
           Pair{"1.18446744073709551616.5", "1.5.0", false},
           Pair{"1.18446744073709551615", "1.18446744073709551614", false},
           Pair{"1.18446744073709551614", "1.18446744073709551615", true},
           Pair{"1.-3.2", "1.2.1", true}, // reads 1.2.0
           Pair{"1. 3.2", "1.3.0", true}, // reads 1.2.0
           Pair{"1.3 .2", "1.2.5", true}, // reads 1.2.0
           Pair{"01.002.0003", "1.2.3", false},
           Pair{"1.2.3", "01.002.0003", false},
           Pair{"+.1.2", "1.2.0", false}, // a lone "+" is no number
           Pair{"1.2.0", "1.2", false},
           Pair{"0.9.9", "1", true},
           Pair{"2.0.0", "1.99.99", false},
       })
    EXPECT_EQ(version_less_than(p.a, p.b), p.less) << p.a << " < " << p.b;
}

} // namespace
} // namespace quorvane::updater
