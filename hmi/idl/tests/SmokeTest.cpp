/*
 * Checks that UxPage compiles, links and starts with an empty id.
 */
#include "Pages_types.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { UxPage p; EXPECT_EQ(p.id, ""); }
