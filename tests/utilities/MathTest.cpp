/*
 * Checks the rigid transforms, matrices and quaternion of ClassicMath.h against hand-worked values
 * and against a second route to the same answer. The Apply helpers move a point with the formula
 * written out here, so a product can be compared with moving the point in two steps. RandomRigid
 * supplies transforms from a fixed seed, and the template for aliased calls serves both Iso4 and
 * Iso3. Exact comparison is used where the inputs are small integers or both sides do the same
 * arithmetic, and a tolerance where rounding differs.
 */
#include "utilities/ClassicMath.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>

// Component order is the archive order and the member-access order.
static_assert(offsetof(Iso4, R) == 0 && offsetof(Iso4, tx) == 36 && offsetof(Iso4, tz) == 44, "Iso4 order");
// The offsets follow from 4-byte floats with no padding: four in a Mat2 put tx at 16, and nine in
// a Mat3 put Iso4's tx at 36. Reordering or adding a member stops the build here.
static_assert(offsetof(Iso3, R) == 0 && offsetof(Iso3, tx) == 16 && offsetof(Iso3, ty) == 20, "Iso3 order");
static_assert(offsetof(Mat3, m1) == 4 && offsetof(Mat3, m8) == 32, "Mat3 order");
static_assert(offsetof(Quat, w) == 0 && offsetof(Quat, z) == 12, "Quat order");

namespace
{

// Wide enough for float rounding on coordinates of a few tens, where neighbouring floats lie about
// 2e-6 to 4e-6 apart.
const float kEpsilon = 1e-4f;

// Matrices are stored by rows and multiply a column vector: m0, m1, m2 give x'. The translation is
// added after the rotation.
Vec3 Apply(const Iso4& a, const Vec3& p)
{
    const Mat3& r = a.R;
    return Vec3(r.m0 * p.x + r.m1 * p.y + r.m2 * p.z + a.tx, r.m3 * p.x + r.m4 * p.y + r.m5 * p.z + a.ty,
                r.m6 * p.x + r.m7 * p.y + r.m8 * p.z + a.tz);
}

Vec2 Apply(const Iso3& a, const Vec2& p)
{
    return Vec2(a.R.m0 * p.x + a.R.m1 * p.y + a.tx, a.R.m2 * p.x + a.R.m3 * p.y + a.ty);
}

// Random rigid transforms: a rotation from a random unit quaternion, a translation in [-10, 10].
class RandomRigid
{
public:
    // Dividing four draws by their length makes the quaternion unit, which the matrix formula
    // below needs to yield a pure rotation.
    Iso4 Next4()
    {
        float q[4];
        double norm = 0;
        for (float& c : q)
        {
            c = m_Unit(m_Random);
            norm += double(c) * c;
        }
        const float s = float(1 / std::sqrt(norm));
        const float w = q[0] * s, x = q[1] * s, y = q[2] * s, z = q[3] * s;
        // With w = z = 0.7071 and x = y = 0 this gives rows (0 -1 0), (1 0 0), (0 0 1), a quarter
        // turn about z.
        const Mat3 r(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), //
                     2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), //
                     2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y));
        return Iso4(r, Vec3(10 * m_Unit(m_Random), 10 * m_Unit(m_Random), 10 * m_Unit(m_Random)));
    }
    Iso3 Next3()
    {
        // Covers a full turn, from -pi to pi.
        const float angle = 3.14159265f * m_Unit(m_Random);
        const float c = std::cos(angle), s = std::sin(angle);
        return Iso3(Mat2(c, -s, s, c), 10 * m_Unit(m_Random), 10 * m_Unit(m_Random));
    }
    Vec3 Point3() { return Vec3(10 * m_Unit(m_Random), 10 * m_Unit(m_Random), 10 * m_Unit(m_Random)); }
    Vec2 Point2() { return Vec2(10 * m_Unit(m_Random), 10 * m_Unit(m_Random)); }

private:
    // The fixed seed makes each new RandomRigid repeat the same sequence, so the index printed by
    // a failing loop can be reproduced.
    std::mt19937 m_Random{7};
    std::uniform_real_distribution<float> m_Unit{-1.0f, 1.0f};
};

Iso4 Identity4()
{
    Iso4 i;
    i.SetIdentity();
    return i;
}

Iso3 Identity3()
{
    Iso3 i;
    i.SetIdentity();
    return i;
}

// x.Mult(x), x.SetInverse(x) and x.MultInverse(x) read their operand before writing.
template <typename Iso>
void ExpectInPlaceFormsAllowAliasing(const Iso& a, const Iso& identity)
{
    // The expected value comes from a call whose operand is a separate object; the aliased call
    // must then match it bit for bit in effect, without a tolerance.
    Iso expected = a, x = a;
    expected.Mult(a);
    x.Mult(x);
    EXPECT_TRUE(x.CompareExact(expected));

    expected.SetInverse(a);
    x = a;
    x.SetInverse(x);
    EXPECT_TRUE(x.CompareExact(expected));

    // A transform followed by its own inverse is the identity, but only within rounding, hence the
    // tolerance.
    x = a;
    x.MultInverse(x);
    EXPECT_TRUE(x.Compare(identity, kEpsilon));
}

} // namespace

TEST(Iso4, product_applies_its_first_operand_first)
{
    Iso4 translate = Identity4();
    translate.tx = 1;
    Iso4 rotate; // 90 degrees about z: x' = -y, y' = x
    rotate.Set(Mat3(0, -1, 0, 1, 0, 0, 0, 0, 1), Vec3(0, 0, 0));

    Iso4 ab, ba;
    ab.SetProduct(translate, rotate);
    ba.SetProduct(rotate, translate);
    // The origin shows the order: moved to (1, 0, 0) and then turned it lands on (0, 1, 0), while
    // turned first it stays put and ends at (1, 0, 0).
    EXPECT_TRUE(Apply(ab, Vec3()).CompareExact(Vec3(0, 1, 0)));
    EXPECT_TRUE(Apply(ba, Vec3()).CompareExact(Vec3(1, 0, 0)));

    Iso4 m = translate;
    m.Mult(rotate); // this, then the operand
    EXPECT_TRUE(m.CompareExact(ab));
}

TEST(Iso4, products_inverses_and_in_place_forms_agree_on_random_transforms)
{
    RandomRigid random;
    for (int i = 0; i < 100; ++i)
    {
        const Iso4 a = random.Next4(), b = random.Next4();
        const Vec3 p = random.Point3();
        Iso4 inverse, product;
        inverse.SetInverse(a);

        // The inverse is tried on both sides, since a wrong translation part could cancel in one
        // order and not the other.
        product.SetProduct(a, inverse);
        EXPECT_TRUE(product.Compare(Identity4(), kEpsilon)) << i;
        product.SetProduct(inverse, a);
        EXPECT_TRUE(product.Compare(Identity4(), kEpsilon)) << i;

        product.SetProduct(a, b);
        EXPECT_TRUE(Apply(product, p).Compare(Apply(b, Apply(a, p)), kEpsilon)) << i;

        Iso4 m = a;
        m.MultInverse(b); // a, then b^-1
        Iso4 bInverse;
        bInverse.SetInverse(b);
        EXPECT_TRUE(Apply(m, p).Compare(Apply(bInverse, Apply(a, p)), kEpsilon)) << i;
        // Applying b cancels the b^-1 already in m, which leaves a.
        m.Mult(b);
        EXPECT_TRUE(m.Compare(a, kEpsilon)) << i;
    }
}

TEST(Iso4, operations_allow_the_result_to_be_an_operand)
{
    RandomRigid random;
    const Iso4 a = random.Next4(), b = random.Next4();
    Iso4 expected, x;

    expected.SetProduct(a, b);
    // Each operand position is aliased in turn, because a result stored too early could spoil one
    // and spare the other.
    x = a;
    x.SetProduct(x, b);
    EXPECT_TRUE(x.CompareExact(expected));
    x = b;
    x.SetProduct(a, x);
    EXPECT_TRUE(x.CompareExact(expected));

    ExpectInPlaceFormsAllowAliasing(a, Identity4());
}

TEST(Iso3, in_place_product_and_inverse_agree_on_random_transforms)
{
    Iso3 translate = Identity3();
    translate.tx = 1;
    Iso3 rotate(Mat2(0, -1, 1, 0), 0, 0);
    Iso3 m = translate;
    m.Mult(rotate);
    EXPECT_TRUE(Apply(m, Vec2()).CompareExact(Vec2(0, 1)));

    RandomRigid random;
    for (int i = 0; i < 100; ++i)
    {
        const Iso3 a = random.Next3(), b = random.Next3();
        const Vec2 p = random.Point2();
        Iso3 inverse;
        inverse.SetInverse(a);
        Iso3 product = a;
        product.Mult(inverse);
        EXPECT_TRUE(product.Compare(Identity3(), kEpsilon)) << i;

        product = a;
        product.Mult(b);
        EXPECT_TRUE(Apply(product, p).Compare(Apply(b, Apply(a, p)), kEpsilon)) << i;
        // The product holds a, then b, so undoing b must bring back a.
        product.MultInverse(b);
        EXPECT_TRUE(product.Compare(a, kEpsilon)) << i;
    }

    ExpectInPlaceFormsAllowAliasing(random.Next3(), Identity3());
}

TEST(Mat2, left_product_and_transpose)
{
    Mat2 m(1, 2, 3, 4);
    // The top row is 5*1 + 6*3 = 23 and 5*2 + 6*4 = 34.
    m.MultLeft(Mat2(5, 6, 7, 8)); // (5 6; 7 8) x (1 2; 3 4)
    EXPECT_TRUE(m.CompareExact(Mat2(23, 34, 31, 46)));
    m = Mat2(1, 2, 3, 4);
    m.MultLeft(m);
    EXPECT_TRUE(m.CompareExact(Mat2(7, 10, 15, 22)));
    // Transposing in place has to keep one off-diagonal value while the other is overwritten;
    // otherwise 10 and 15 would not swap.
    m.Transpose(m);
    EXPECT_TRUE(m.CompareExact(Mat2(7, 15, 10, 22)));
}

TEST(Mat3, set_column_writes_one_column)
{
    Mat3 m;
    m.SetIdentity();
    // Column 1 is m1, m4 and m7, one from each row; the other six must keep their identity values.
    m.SetColumn(1, Vec3(1, 2, 3));
    EXPECT_TRUE(m.CompareExact(Mat3(1, 1, 0, 0, 2, 0, 0, 3, 1)));
    m.SetColumn(0, Vec3(4, 5, 6));
    m.SetColumn(2, Vec3(7, 8, 9));
    EXPECT_TRUE(m.CompareExact(Mat3(4, 1, 7, 5, 2, 8, 6, 3, 9)));
}

TEST(Quat, mult_is_the_hamilton_product_with_w_first)
{
    const Quat one(1, 0, 0, 0), i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
    const Quat minus1(-1, 0, 0, 0), minusI(0, -1, 0, 0), minusJ(0, 0, -1, 0), minusK(0, 0, 0, -1);
    // All sixteen products of the basis elements, which fix every sign. Swapped operands show up
    // in pairs such as i x j = k and j x i = -k.
    const struct
    {
        Quat p, q, product;
    } cases[] = {
        {one, one, one},   {one, i, i},         {one, j, j},         {one, k, k},
        {i, one, i},       {i, i, minus1},      {i, j, k},           {i, k, minusJ},
        {j, one, j},       {j, i, minusK},      {j, j, minus1},      {j, k, i},
        {k, one, k},       {k, i, j},           {k, j, minusI},      {k, k, minus1},
    };
    for (const auto& c : cases)
    {
        Quat r = c.p;
        r.Mult(c.q);
        EXPECT_TRUE(r.CompareExact(c.product))
            << "(" << c.p.w << " " << c.p.x << " " << c.p.y << " " << c.p.z << ") x (" << c.q.w << " " << c.q.x
            << " " << c.q.y << " " << c.q.z << ")";
    }

    Quat q(1, 2, 3, 4); // (1 + 2i + 3j + 4k)^2 = 1 - 29 + 2(2i + 3j + 4k)
    // Squaring in place needs the old w for the other parts: x is 1*2 + 2*1 = 4, which a w already
    // overwritten with -28 would spoil.
    q.Mult(q);
    EXPECT_TRUE(q.CompareExact(Quat(-28, 4, 6, 8)));
}
