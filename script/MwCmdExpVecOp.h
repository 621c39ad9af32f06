// Vector and transform operators: sums, differences, negation and scaling of 2-D and 3-D
// vectors, the cross product, a transform applied to a point, composing and inverting
// transforms, and dot products. A runs first and its value is copied before B runs; everything
// is computed in double and rounded to float once per stored component.
//
// Chunks: the typed base's chunk, empty (a dot product: the Num kind), then the operands, under
// the class's own id, except the transforms (0x01063000) and the dot products (0x01055000).
#pragma once

#include "script/MwCmdExpOperator.h"

#define MW_EXP_VEC_BINARY(m_class, m_base, m_a, m_b, m_chunk)                                                       \
    class m_class : public TMwCmdExpBinary<m_base, m_a, m_b, m_chunk>                                             \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, m_base, kMwClassId_##m_class)                                                     \
        MW_DECLARE_CHUNKS(m_base)                                                                                   \
        void Run() override;                                                                                        \
    }
#define MW_EXP_VEC_UNARY(m_class, m_base, m_a, m_chunk)                                                             \
    class m_class : public TMwCmdExpUnary<m_base, m_a, m_chunk>                                                    \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, m_base, kMwClassId_##m_class)                                                     \
        MW_DECLARE_CHUNKS(m_base)                                                                                   \
        void Run() override;                                                                                        \
    }

MW_EXP_VEC_BINARY(CMwCmdExpVec2Add, CMwCmdExpVec2, CMwCmdExpVec2, CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Add);
MW_EXP_VEC_BINARY(CMwCmdExpVec2Sub, CMwCmdExpVec2, CMwCmdExpVec2, CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Sub);
MW_EXP_VEC_UNARY(CMwCmdExpVec2Neg, CMwCmdExpVec2, CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Neg);
MW_EXP_VEC_BINARY(CMwCmdExpVec2Mult, CMwCmdExpVec2, CMwCmdExpNum, CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Mult);
MW_EXP_VEC_BINARY(CMwCmdExpVec3Add, CMwCmdExpVec3, CMwCmdExpVec3, CMwCmdExpVec3, kMwClassId_CMwCmdExpVec3Add);
MW_EXP_VEC_BINARY(CMwCmdExpVec3Sub, CMwCmdExpVec3, CMwCmdExpVec3, CMwCmdExpVec3, kMwClassId_CMwCmdExpVec3Sub);
MW_EXP_VEC_UNARY(CMwCmdExpVec3Neg, CMwCmdExpVec3, CMwCmdExpVec3, kMwClassId_CMwCmdExpVec3Neg);
MW_EXP_VEC_BINARY(CMwCmdExpVec3Mult, CMwCmdExpVec3, CMwCmdExpNum, CMwCmdExpVec3, kMwClassId_CMwCmdExpVec3Mult);
MW_EXP_VEC_BINARY(CMwCmdExpVec3MultIso, CMwCmdExpVec3, CMwCmdExpVec3, CMwCmdExpIso4, kMwClassId_CMwCmdExpVec3MultIso);
MW_EXP_VEC_BINARY(CMwCmdExpVec3Product, CMwCmdExpVec3, CMwCmdExpVec3, CMwCmdExpVec3, kMwClassId_CMwCmdExpVec3Product);
MW_EXP_VEC_BINARY(CMwCmdExpIso4Mult, CMwCmdExpIso4, CMwCmdExpIso4, CMwCmdExpIso4, kMwClassId_CMwCmdExpIso4Ident);
MW_EXP_VEC_UNARY(CMwCmdExpIso4Inverse, CMwCmdExpIso4, CMwCmdExpIso4, kMwClassId_CMwCmdExpIso4Ident);
MW_EXP_VEC_BINARY(CMwCmdExpNumDotProduct2, CMwCmdExpNum, CMwCmdExpVec2, CMwCmdExpVec2, kMwClassId_CMwCmdExpNumFunction);
MW_EXP_VEC_BINARY(CMwCmdExpNumDotProduct3, CMwCmdExpNum, CMwCmdExpVec3, CMwCmdExpVec3, kMwClassId_CMwCmdExpNumFunction);

#undef MW_EXP_VEC_BINARY
#undef MW_EXP_VEC_UNARY
