// How the archive writes floats ("%.9g" of the value widened to double), checked natively and under
// Wine, where the C runtime's own formatting differs from glibc's.
#pragma once

struct FloatCase {
    float value;
    const char* text;
};

inline const FloatCase kFloatCases[] = {
    {0.0f, "0"},
    {-0.0f, "-0"},
    {100.0f, "100"},
    {-7.0f, "-7"},
    {1234.5f, "1234.5"},
    {0.1f, "0.100000001"},
    {2460.34f, "2460.34009"},
    {-29999.9f, "-29999.9004"},
    {123456789.0f, "123456792"},
    {999999936.0f, "999999936"},
    {1e9f, "1e+09"},
    {1e10f, "1e+10"},
    {3.0e38f, "3.00000001e+38"},
    {0.0001f, "9.99999975e-05"},
    {0.001f, "0.00100000005"},
    {1e-5f, "9.99999975e-06"},
    {1.5e-30f, "1.5e-30"},
    {1e-45f, "1.40129846e-45"},
    {6.28318548f, "6.28318548"},
    {16777217.0f, "16777216"},
    // Exact ties at the tenth digit round to even.
    {0.0001220703125f, "0.000122070312"},
    {1048576.125f, "1048576.12"},
    {1048579.375f, "1048579.38"},
    {0.000100000005f, "0.000100000005"},
    {0.5f, "0.5"},
    {-123.456f, "-123.456001"},
};
