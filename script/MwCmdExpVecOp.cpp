/*
 * Computes the vector and transform operators: sums, negation, scaling, dot and cross products,
 * and applying, chaining and inverting transforms. A Run returns with its old value when an
 * operand is missing. Binary operators run First, copy its value, then run Second, so Second's run
 * cannot disturb the value already taken. The arithmetic is done in double and rounded to float
 * when the result is stored.
 */
#include "script/MwCmdExpVecOp.h"

// The chunk id is a separate argument because it need not be the operator's own class id: the two
// Iso4 operators and the two dot products below are stored under the id of another class.
#define MW_VEC_CLASS(m_class, m_chunk)                                                                              \
    MW_DEFINE_CLASS(m_class, kMwFactory, nullptr);                                                                  \
    MW_DEFINE_CHUNKS(m_class, {m_chunk, kMwChunkReadWrite})
MW_VEC_CLASS(CMwCmdExpVec2Add, kMwClassId_CMwCmdExpVec2Add)
MW_VEC_CLASS(CMwCmdExpVec2Sub, kMwClassId_CMwCmdExpVec2Sub)
MW_VEC_CLASS(CMwCmdExpVec2Neg, kMwClassId_CMwCmdExpVec2Neg)
MW_VEC_CLASS(CMwCmdExpVec2Mult, kMwClassId_CMwCmdExpVec2Mult)
MW_VEC_CLASS(CMwCmdExpVec3Add, kMwClassId_CMwCmdExpVec3Add)
MW_VEC_CLASS(CMwCmdExpVec3Sub, kMwClassId_CMwCmdExpVec3Sub)
MW_VEC_CLASS(CMwCmdExpVec3Neg, kMwClassId_CMwCmdExpVec3Neg)
MW_VEC_CLASS(CMwCmdExpVec3Mult, kMwClassId_CMwCmdExpVec3Mult)
MW_VEC_CLASS(CMwCmdExpVec3MultIso, kMwClassId_CMwCmdExpVec3MultIso)
MW_VEC_CLASS(CMwCmdExpVec3Product, kMwClassId_CMwCmdExpVec3Product)
MW_VEC_CLASS(CMwCmdExpIso4Mult, kMwClassId_CMwCmdExpIso4Ident)
MW_VEC_CLASS(CMwCmdExpIso4Inverse, kMwClassId_CMwCmdExpIso4Ident)
MW_VEC_CLASS(CMwCmdExpNumDotProduct2, kMwClassId_CMwCmdExpNumFunction)
MW_VEC_CLASS(CMwCmdExpNumDotProduct3, kMwClassId_CMwCmdExpNumFunction)
#undef MW_VEC_CLASS

namespace
{

// Component-wise a op b over n floats, into out.
template <class TOp> void Combine(const float* a, const float* b, float* out, u32 n, TOp op)
{
    for (u32 i = 0; i < n; ++i)
        out[i] = float(op(double(a[i]), double(b[i])));
}

double Plus(double x, double y) { return x + y; }
double Minus(double x, double y) { return x - y; }

// The rotation of t (row by row) applied to v, plus add (the translation, or zeros).
Vec3 Rotate(const Mat3& r, double x, double y, double z, const double* add)
{
    return Vec3(float(double(r.m0) * x + double(r.m1) * y + double(r.m2) * z + add[0]),
                float(double(r.m3) * x + double(r.m4) * y + double(r.m5) * z + add[1]),
                float(double(r.m6) * x + double(r.m7) * y + double(r.m8) * z + add[2]));
}

template <class TExp, class TOp> void RunSum(TExp& exp, TOp op)
{
    if (!exp.m_Value1 || !exp.m_Value2)
        return;
    CMwCmdScript::RunChild(exp.m_Value1);
    // auto makes a copy here, not a reference; a reference would show any change that running
    // Second makes to First.
    const auto a = exp.m_Value1->m_Value;
    CMwCmdScript::RunChild(exp.m_Value2);
    // The component count follows from the operand's type: 2 for Vec2 and 3 for Vec3, so one
    // template serves both.
    constexpr u32 n = sizeof a / sizeof(float);
    Combine(&a.x, &exp.m_Value2->m_Value.x, &exp.m_Value.x, n, op);
}

template <class TExp> void RunNeg(TExp& exp)
{
    if (!exp.m_Operand)
        return;
    CMwCmdScript::RunChild(exp.m_Operand);
    const float* a = &exp.m_Operand->m_Value.x;
    float* out = &exp.m_Value.x;
    for (u32 i = 0; i < sizeof exp.m_Value / sizeof(float); ++i)
        out[i] = -a[i];
}

template <class TExp> void RunScale(TExp& exp)
{
    if (!exp.m_Value1 || !exp.m_Value2)
        return;
    CMwCmdScript::RunChild(exp.m_Value1);
    // An integer goes straight to double, because a detour through float would lose digits:
    // 16777217 would become 16777216.
    const double factor = exp.m_Value1->m_Kind == kMwNumInteger ? double(exp.m_Value1->m_Integer) : double(exp.m_Value1->m_Float);
    CMwCmdScript::RunChild(exp.m_Value2);
    const float* b = &exp.m_Value2->m_Value.x;
    float* out = &exp.m_Value.x;
    for (u32 i = 0; i < sizeof exp.m_Value / sizeof(float); ++i)
        out[i] = float(factor * double(b[i]));
}

// The dot product, the last components first.
template <class TExp> void RunDot(TExp& exp)
{
    if (!exp.m_Value1 || !exp.m_Value2)
        return;
    CMwCmdScript::RunChild(exp.m_Value1);
    const auto a = exp.m_Value1->m_Value;
    CMwCmdScript::RunChild(exp.m_Value2);
    const float* x = &a.x;
    const float* y = &exp.m_Value2->m_Value.x;
    double sum = 0.0;
    // Floating-point addition depends on its order, so changing the direction can change the last
    // bits of the result. For (1,2,3) and (4,5,6) the sum goes 18, 28, 32. The test decrements
    // after comparing, which lets the unsigned index stop after 0.
    for (u32 i = sizeof a / sizeof(float); i-- > 0;)
        sum += double(x[i]) * double(y[i]);
    exp.m_Float = float(sum);
}

} // namespace

void CMwCmdExpVec2Add::Run() { RunSum(*this, Plus); }
void CMwCmdExpVec2Sub::Run() { RunSum(*this, Minus); }
void CMwCmdExpVec2Neg::Run() { RunNeg(*this); }
void CMwCmdExpVec2Mult::Run() { RunScale(*this); }
void CMwCmdExpVec3Add::Run() { RunSum(*this, Plus); }
void CMwCmdExpVec3Sub::Run() { RunSum(*this, Minus); }
void CMwCmdExpVec3Neg::Run() { RunNeg(*this); }
void CMwCmdExpVec3Mult::Run() { RunScale(*this); }
void CMwCmdExpNumDotProduct2::Run() { RunDot(*this); }
void CMwCmdExpNumDotProduct3::Run() { RunDot(*this); }

void CMwCmdExpVec3MultIso::Run()
{
    if (!m_Value1 || !m_Value2)
        return;
    RunChild(m_Value1);
    const Vec3 p = m_Value1->m_Value;
    RunChild(m_Value2);
    // A reference is enough for Second, as nothing runs between here and its last use.
    const Iso4& t = m_Value2->m_Value;
    const double add[3] = {t.tx, t.ty, t.tz};
    m_Value = Rotate(t.R, p.x, p.y, p.z, add);
}

void CMwCmdExpVec3Product::Run()
{
    if (!m_Value1 || !m_Value2)
        return;
    RunChild(m_Value1);
    const Vec3 a = m_Value1->m_Value;
    RunChild(m_Value2);
    const Vec3& b = m_Value2->m_Value;
    // The order of the operands sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped it
    // gives (0,0,-1).
    m_Value = Vec3(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                   float(double(a.x) * b.y - double(a.y) * b.x));
}

void CMwCmdExpIso4Mult::Run()
{
    if (!m_Value1 || !m_Value2)
        return;
    RunChild(m_Value1);
    // First is the transform applied first, Second the one applied to its result. If a only moves
    // by (1,0,0), and b is a quarter turn taking x to y with a move of (0,0,2), the combined
    // translation is (0,1,2).
    const Iso4 a = m_Value1->m_Value;
    RunChild(m_Value2);
    const Iso4& b = m_Value2->m_Value;
    // R = Rb Ra, t = Rb ta + tb: each column of Ra and ta rotated by Rb.
    const double zero[3] = {0.0, 0.0, 0.0}, tb[3] = {b.tx, b.ty, b.tz};
    // Fields m0, m3 and m6 form the first column, as the matrix is stored by rows. Columns are
    // directions and get the zero offset; only the translation below also takes tb.
    const Vec3 c0 = Rotate(b.R, a.R.m0, a.R.m3, a.R.m6, zero);
    const Vec3 c1 = Rotate(b.R, a.R.m1, a.R.m4, a.R.m7, zero);
    const Vec3 c2 = Rotate(b.R, a.R.m2, a.R.m5, a.R.m8, zero);
    const Vec3 t = Rotate(b.R, a.tx, a.ty, a.tz, tb);
    // Mat3 takes its values row by row, so the three rotated columns are interleaved here.
    m_Value.R = Mat3(c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
    m_Value.tx = t.x;
    m_Value.ty = t.y;
    m_Value.tz = t.z;
}

void CMwCmdExpIso4Inverse::Run()
{
    if (!m_Operand)
        return;
    RunChild(m_Operand);
    const Iso4 a = m_Operand->m_Value;
    // The transpose undoes the matrix only when its axes are perpendicular and of unit length. For
    // a matrix that doubles lengths, the transpose doubles them again instead of halving them.
    const Mat3 rt(a.R.m0, a.R.m3, a.R.m6, a.R.m1, a.R.m4, a.R.m7, a.R.m2, a.R.m5, a.R.m8);
    const double zero[3] = {0.0, 0.0, 0.0};
    // Undoing p' = R p + t gives p = Rt p' - Rt t, so the new translation is the negated old one
    // turned by the transpose. For a quarter turn taking x to y with t = (5,0,0), it is (0,5,0).
    const Vec3 t = Rotate(rt, -double(a.tx), -double(a.ty), -double(a.tz), zero);
    m_Value.R = rt;
    m_Value.tx = t.x;
    m_Value.ty = t.y;
    m_Value.tz = t.z;
}
