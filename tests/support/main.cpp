#include <gtest/gtest.h>

#include "plugin/platform/substitute/substitute.h"

// Every test program starts with the substitutes in place of the Windows services.
int main(int argc, char** argv) {
    platform::UseSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
