// Geometry value types carried by reflected members and script values.
//
// Every type is a plain run of 32-bit floats with no padding; the order of the fields is the
// order in which values are archived and in which member access numbers their components.
// Matrices are stored row by row. A transform maps a point p to R p + t, with R a rotation, so
// its inverse is R transposed. Nothing here normalises or checks its inputs; default
// construction gives zeros (use SetIdentity for a neutral transform).
#pragma once

#include <cmath>
#include <type_traits>

// ---------------------------------------------------------------------------------------------

struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    Vec2() = default;
    explicit Vec2(float x_, float y_) : x(x_), y(y_) {}

    bool CompareExact(const Vec2& a) const; // exact compare, no epsilon
    bool Compare(const Vec2& a, float epsilon) const;
};

struct Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3() = default;
    explicit Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    bool CompareExact(const Vec3& a) const; // exact compare, no epsilon
    bool Compare(const Vec3& a, float epsilon) const;
};

// 2x2 matrix, rows (m0, m1) and (m2, m3).
struct Mat2
{
    float m0 = 0.0f, m1 = 0.0f;
    float m2 = 0.0f, m3 = 0.0f;

    Mat2() = default;
    explicit Mat2(float m0_, float m1_, float m2_, float m3_) : m0(m0_), m1(m1_), m2(m2_), m3(m3_) {}

    void SetIdentity();
    void Transpose(Mat2& r_out) const; // r_out may be *this
    void MultLeft(const Mat2& a);      // this = a x this; a may be *this

    bool CompareExact(const Mat2& a) const; // exact compare, no epsilon
    bool Compare(const Mat2& a, float epsilon) const;
};

// 3x3 matrix, rows (m0, m1, m2), (m3, m4, m5), (m6, m7, m8).
struct Mat3
{
    float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f;
    float m3 = 0.0f, m4 = 0.0f, m5 = 0.0f;
    float m6 = 0.0f, m7 = 0.0f, m8 = 0.0f;

    Mat3() = default;
    explicit Mat3(float m0_, float m1_, float m2_, float m3_, float m4_, float m5_, float m6_, float m7_,
                  float m8_)
        : m0(m0_), m1(m1_), m2(m2_), m3(m3_), m4(m4_), m5(m5_), m6(m6_), m7(m7_), m8(m8_)
    {
    }

    void SetIdentity();
    void SetColumn(int i, const Vec3& v); // entries i, i + 3, i + 6; i is 0, 1 or 2

    bool CompareExact(const Mat3& a) const; // exact compare, no epsilon
    bool Compare(const Mat3& a, float epsilon) const;
};

// 2-D rigid transform: p' = R p + (tx, ty).
struct Iso3
{
    Mat2 R;
    float tx = 0.0f;
    float ty = 0.0f;

    Iso3() = default;
    explicit Iso3(const Mat2& r, float tx_, float ty_) : R(r), tx(tx_), ty(ty_) {}

    void SetIdentity();
    void SetInverse(const Iso3& a); // this = a^-1; a may be *this
    void Mult(const Iso3& a);       // this, then a
    void MultInverse(const Iso3& a); // this, then a^-1

    bool CompareExact(const Iso3& a) const; // exact compare, no epsilon
    bool Compare(const Iso3& a, float epsilon) const;
};

// 3-D rigid transform: p' = R p + (tx, ty, tz).
struct Iso4
{
    Mat3 R;
    float tx = 0.0f;
    float ty = 0.0f;
    float tz = 0.0f;

    Iso4() = default;
    explicit Iso4(const Mat3& r, const Vec3& t) : R(r), tx(t.x), ty(t.y), tz(t.z) {}

    void Set(const Mat3& rotation, const Vec3& translation);
    void SetIdentity();
    void SetInverse(const Iso4& a);                 // this = a^-1; a may be *this
    void SetProduct(const Iso4& a, const Iso4& b);  // a first, then b; either may be *this
    void Mult(const Iso4& a);                       // this, then a
    void MultInverse(const Iso4& a);                // this, then a^-1

    bool CompareExact(const Iso4& a) const; // exact compare, no epsilon
    bool Compare(const Iso4& a, float epsilon) const;
};

// Quaternion, w first.
struct Quat
{
    float w = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Quat() = default;
    explicit Quat(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

    void Mult(const Quat& q); // this = this (x) q, the Hamilton product; q may be *this

    bool CompareExact(const Quat& a) const; // exact compare, no epsilon
    bool Compare(const Quat& a, float epsilon) const;
};

// Archives and member access read these as runs of floats.
#define CLASSIC_MATH_LAYOUT(T, floats)                                                   \
    static_assert(sizeof(T) == (floats) * sizeof(float), #T " must be " #floats " floats"); \
    static_assert(std::is_standard_layout<T>::value && std::is_trivially_copyable<T>::value, \
                  #T " must be a plain value")
CLASSIC_MATH_LAYOUT(Vec2, 2);
CLASSIC_MATH_LAYOUT(Vec3, 3);
CLASSIC_MATH_LAYOUT(Mat2, 4);
CLASSIC_MATH_LAYOUT(Mat3, 9);
CLASSIC_MATH_LAYOUT(Iso3, 6);
CLASSIC_MATH_LAYOUT(Iso4, 12);
CLASSIC_MATH_LAYOUT(Quat, 4);
#undef CLASSIC_MATH_LAYOUT

// ---------------------------------------------------------------------------------------------
// Inline bodies
// ---------------------------------------------------------------------------------------------

inline bool ClassicNear(float a, float b, float epsilon) { return std::fabs(a - b) <= epsilon; }

inline bool Vec2::CompareExact(const Vec2& a) const { return x == a.x && y == a.y; }
inline bool Vec2::Compare(const Vec2& a, float e) const { return ClassicNear(x, a.x, e) && ClassicNear(y, a.y, e); }

inline bool Vec3::CompareExact(const Vec3& a) const { return x == a.x && y == a.y && z == a.z; }
inline bool Vec3::Compare(const Vec3& a, float e) const
{
    return ClassicNear(x, a.x, e) && ClassicNear(y, a.y, e) && ClassicNear(z, a.z, e);
}

inline void Mat2::SetIdentity() { *this = Mat2(1, 0, 0, 1); }
inline void Mat2::Transpose(Mat2& r_out) const { r_out = Mat2(m0, m2, m1, m3); }
inline bool Mat2::CompareExact(const Mat2& a) const { return m0 == a.m0 && m1 == a.m1 && m2 == a.m2 && m3 == a.m3; }
inline bool Mat2::Compare(const Mat2& a, float e) const
{
    return ClassicNear(m0, a.m0, e) && ClassicNear(m1, a.m1, e) && ClassicNear(m2, a.m2, e) &&
           ClassicNear(m3, a.m3, e);
}

inline void Mat3::SetIdentity() { *this = Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1); }
inline bool Mat3::CompareExact(const Mat3& a) const
{
    return m0 == a.m0 && m1 == a.m1 && m2 == a.m2 && m3 == a.m3 && m4 == a.m4 && m5 == a.m5 && m6 == a.m6 &&
           m7 == a.m7 && m8 == a.m8;
}
inline bool Mat3::Compare(const Mat3& a, float e) const
{
    return ClassicNear(m0, a.m0, e) && ClassicNear(m1, a.m1, e) && ClassicNear(m2, a.m2, e) &&
           ClassicNear(m3, a.m3, e) && ClassicNear(m4, a.m4, e) && ClassicNear(m5, a.m5, e) &&
           ClassicNear(m6, a.m6, e) && ClassicNear(m7, a.m7, e) && ClassicNear(m8, a.m8, e);
}

inline void Iso3::SetIdentity()
{
    R.SetIdentity();
    tx = ty = 0.0f;
}
inline bool Iso3::CompareExact(const Iso3& a) const { return R.CompareExact(a.R) && tx == a.tx && ty == a.ty; }
inline bool Iso3::Compare(const Iso3& a, float e) const
{
    return R.Compare(a.R, e) && ClassicNear(tx, a.tx, e) && ClassicNear(ty, a.ty, e);
}

inline void Iso4::Set(const Mat3& rotation, const Vec3& translation)
{
    R = rotation;
    tx = translation.x;
    ty = translation.y;
    tz = translation.z;
}
inline void Iso4::SetIdentity()
{
    R.SetIdentity();
    tx = ty = tz = 0.0f;
}
inline bool Iso4::CompareExact(const Iso4& a) const
{
    return R.CompareExact(a.R) && tx == a.tx && ty == a.ty && tz == a.tz;
}
inline bool Iso4::Compare(const Iso4& a, float e) const
{
    return R.Compare(a.R, e) && ClassicNear(tx, a.tx, e) && ClassicNear(ty, a.ty, e) && ClassicNear(tz, a.tz, e);
}

inline bool Quat::CompareExact(const Quat& a) const { return w == a.w && x == a.x && y == a.y && z == a.z; }
inline bool Quat::Compare(const Quat& a, float e) const
{
    return ClassicNear(w, a.w, e) && ClassicNear(x, a.x, e) && ClassicNear(y, a.y, e) && ClassicNear(z, a.z, e);
}
