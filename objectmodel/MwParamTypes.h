// The two value types of reflected members that the math library does not have: four-float
// vectors and colours. Like the math types they are plain runs of floats, numbered by member
// access in field order.
#pragma once

#include "utilities/ClassicMath.h"

struct Vec4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    Vec4() = default;
    explicit Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    bool CompareExact(const Vec4& a) const { return x == a.x && y == a.y && z == a.z && w == a.w; } // exact compare, no epsilon
};

// Red, green, blue; no alpha.
struct ColorRgb
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    ColorRgb() = default;
    explicit ColorRgb(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}

    bool CompareExact(const ColorRgb& a) const { return r == a.r && g == a.g && b == a.b; } // exact compare, no epsilon
};

static_assert(sizeof(Vec4) == 4 * sizeof(float) && std::is_trivially_copyable<Vec4>::value, "Vec4 must be 4 floats");
static_assert(sizeof(ColorRgb) == 3 * sizeof(float) && std::is_trivially_copyable<ColorRgb>::value,
              "ColorRgb must be 3 floats");
