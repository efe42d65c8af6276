/*
 * Runs the linked GoogleTest tests.
 */
#include "platform/gui/testing/TestDriver.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Still sees the flags InitGoogleTest strips.
    testdriver::InitApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
