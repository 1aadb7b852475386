#include "app/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/test_support.h"

using namespace Vexa::Zephronix;

// This program carries the utility's own version resource (payload/resources.rc).
TEST(Version, ReadsTheFileVersionOfTheOwnImage) {
    const auto version = ReadVersion();
    ASSERT_TRUE(version.HasValue()) << version.GetError().message;
    EXPECT_EQ(version.GetValue().major, 1);
    EXPECT_EQ(version.GetValue().minor, 3);
    EXPECT_EQ(version.GetValue().patch, 11);
    EXPECT_EQ(version.GetValue().build, 0);

    ZmTest::LogCapture log;
    ReportVersion();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Info: v1.3.11\n", "Info: \n"}));
}
