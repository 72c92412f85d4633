// The Win32 tests' program. Started with NORVALE_WIN32_CHILD set it runs one child mode instead
// (the tests start it so to read a fresh process's command line or display DPI).
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (const std::optional<int> child =
            norvale::runner::test::RunChildMode(std::getenv(norvale::runner::test::kChildModeVariable))) {
        return *child;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
