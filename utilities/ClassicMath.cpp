/*
 * Composes and inverts 2-D and 3-D rigid transforms and multiplies quaternions. The matrix helpers
 * do the arithmetic, and the transform methods add the translation part. In a composition the
 * rotation of the transform applied second stands on the left. Inversion uses the transposed
 * rotation, so its results hold only for orthonormal matrices.
 */
#include "utilities/ClassicMath.h"

#include <cassert>

// Every operation reads its operands into locals before writing, so a result may alias them.

namespace
{

Mat3 Mat3Product(const Mat3& a, const Mat3& b) // a b
{
    return Mat3(a.m0 * b.m0 + a.m1 * b.m3 + a.m2 * b.m6, a.m0 * b.m1 + a.m1 * b.m4 + a.m2 * b.m7,
                a.m0 * b.m2 + a.m1 * b.m5 + a.m2 * b.m8, //
                a.m3 * b.m0 + a.m4 * b.m3 + a.m5 * b.m6, a.m3 * b.m1 + a.m4 * b.m4 + a.m5 * b.m7,
                a.m3 * b.m2 + a.m4 * b.m5 + a.m5 * b.m8, //
                a.m6 * b.m0 + a.m7 * b.m3 + a.m8 * b.m6, a.m6 * b.m1 + a.m7 * b.m4 + a.m8 * b.m7,
                a.m6 * b.m2 + a.m7 * b.m5 + a.m8 * b.m8);
}

Mat3 Mat3Transposed(const Mat3& a)
{
    return Mat3(a.m0, a.m3, a.m6, a.m1, a.m4, a.m7, a.m2, a.m5, a.m8);
}

Vec3 Mat3Apply(const Mat3& r, const Vec3& v) // r v
{
    return Vec3(r.m0 * v.x + r.m1 * v.y + r.m2 * v.z, r.m3 * v.x + r.m4 * v.y + r.m5 * v.z,
                r.m6 * v.x + r.m7 * v.y + r.m8 * v.z);
}

// Reads the matrix by columns, which saves building the transposed copy.
Vec3 Mat3ApplyTransposed(const Mat3& r, const Vec3& v) // r^T v
{
    return Vec3(r.m0 * v.x + r.m3 * v.y + r.m6 * v.z, r.m1 * v.x + r.m4 * v.y + r.m7 * v.z,
                r.m2 * v.x + r.m5 * v.y + r.m8 * v.z);
}

Vec2 Mat2Apply(const Mat2& r, float x, float y) // r (x, y)
{
    return Vec2(r.m0 * x + r.m1 * y, r.m2 * x + r.m3 * y);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void Mat2::MultLeft(const Mat2& a)
{
    const Mat2 left = a;
    Mat2 t; // columns of this, as rows
    Transpose(t);
    *this = Mat2(left.m0 * t.m0 + left.m1 * t.m1, left.m0 * t.m2 + left.m1 * t.m3,
                 left.m2 * t.m0 + left.m3 * t.m1, left.m2 * t.m2 + left.m3 * t.m3);
}

void Mat3::SetColumn(int i, const Vec3& v)
{
    assert(i >= 0 && i < 3);
    // With asserts compiled out, an index outside 0 to 2 leaves the matrix unchanged.
    switch (i)
    {
    case 0: m0 = v.x, m3 = v.y, m6 = v.z; break;
    case 1: m1 = v.x, m4 = v.y, m7 = v.z; break;
    case 2: m2 = v.x, m5 = v.y, m8 = v.z; break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------

void Iso3::SetInverse(const Iso3& a)
{
    Mat2 rt;
    a.R.Transpose(rt);
    // Solving p' = R p + t for p gives R^T p' - R^T t, so the negated translation is rotated too.
    // For the quarter turn with rows (0, -1) and (1, 0) and translation (1, 0), the inverse
    // translation is (0, 1).
    const Vec2 t = Mat2Apply(rt, -a.tx, -a.ty);
    R = rt;
    tx = t.x;
    ty = t.y;
}

void Iso3::Mult(const Iso3& a)
{
    const Iso3 right = a;
    // Applying a to R p + t gives (Ra R) p + Ra t + ta, so the present translation is rotated by a
    // before a's own is added.
    const Vec2 t = Mat2Apply(right.R, tx, ty);
    R.MultLeft(right.R);
    tx = t.x + right.tx;
    ty = t.y + right.ty;
}

void Iso3::MultInverse(const Iso3& a)
{
    Iso3 inverse;
    inverse.SetInverse(a);
    Mult(inverse);
}

// ---------------------------------------------------------------------------------------------

void Iso4::SetInverse(const Iso4& a)
{
    const Vec3 t = Mat3ApplyTransposed(a.R, Vec3(a.tx, a.ty, a.tz));
    R = Mat3Transposed(a.R);
    tx = -t.x;
    ty = -t.y;
    tz = -t.z;
}

void Iso4::SetProduct(const Iso4& a, const Iso4& b)
{
    const Mat3 r = Mat3Product(b.R, a.R);
    const Vec3 t = Mat3Apply(b.R, Vec3(a.tx, a.ty, a.tz));
    const Vec3 tb(b.tx, b.ty, b.tz);
    R = r;
    tx = t.x + tb.x;
    ty = t.y + tb.y;
    tz = t.z + tb.z;
}

void Iso4::Mult(const Iso4& a)
{
    SetProduct(*this, a);
}

void Iso4::MultInverse(const Iso4& a)
{
    const Mat3 r = Mat3Product(Mat3Transposed(a.R), R);
    // Undoing a means subtracting its translation first and rotating back afterwards. When a
    // equals this transform, the translation becomes zero.
    const Vec3 t = Mat3ApplyTransposed(a.R, Vec3(tx - a.tx, ty - a.ty, tz - a.tz));
    R = r;
    tx = t.x;
    ty = t.y;
    tz = t.z;
}

// ---------------------------------------------------------------------------------------------

void Quat::Mult(const Quat& q)
{
    // The factors do not commute: (0, 1, 0, 0) times (0, 0, 1, 0) gives z = 1, the reverse order z
    // = -1.
    const Quat p = *this;
    const Quat r = q;
    w = p.w * r.w - (p.x * r.x + p.y * r.y + p.z * r.z);
    x = p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y;
    y = p.w * r.y + p.y * r.w + p.z * r.x - p.x * r.z;
    z = p.w * r.z + p.z * r.w + p.x * r.y - p.y * r.x;
}
