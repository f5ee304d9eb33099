/*
 * Holds one empty test that passes whenever the test program starts.
 */
#include <gtest/gtest.h>
TEST(Stub, Runs) {}
