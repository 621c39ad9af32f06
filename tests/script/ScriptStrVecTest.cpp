// String, enumeration, class, vector and transform operators, evaluated alone and as read back.
#include "ProgramBuilder.h"

#include <cmath>

namespace
{

// The expression and its copy read back, each run once: check on both.
template <class T, class F> void EvalBoth(T* exp, F check)
{
    // Takes over the raw pointer, so callers pass a freshly built tree and must not use it
    // afterwards.
    TScriptRef<T> built(exp);
    TScriptRef<T> back = RoundTrip<T>(built.Get());
    // A failure here leaves only this helper, and the checks on both expressions are skipped.
    ASSERT_NE(back.Get(), nullptr);
    // The original is checked first, so a mistake in evaluation shows up before one in archiving.
    for (T* e : {built.Get(), back.Get()})
    {
        Eval(e);
        check(e);
    }
}

std::string Value(CMwCmdExpString* exp)
{
    // Built from the stored length instead of relying on a terminating zero.
    return std::string(exp->m_Value.Text(), exp->m_Value.Length());
}

// The include option is an operand and is evaluated like the texts, whereas the side to keep is a
// plain field of the node.
CMwCmdExpStringTrunc* Trunc(const char* source, const char* separator, bool include, bool left)
{
    CMwCmdExpStringTrunc* exp = new CMwCmdExpStringTrunc;
    exp->SetOperands(Str(source), Str(separator), Bool(include));
    exp->m_Left = left;
    return exp;
}

// A rotation of 90 degrees about z (x axis to y axis) with translation t.
CMwCmdExpIso4* TurnZ(float tx, float ty, float tz)
{
    // The first three vectors are the images of the x, y and z axes: x goes to y, y goes to -x and
    // z stays. The fourth is the translation.
    return Iso4Lit(Vec3Of(0, 1, 0), Vec3Of(-1, 0, 0), Vec3Of(0, 0, 1), Vec3Of(tx, ty, tz));
}

// Leaves the axes as they are, so it is the true identity only when the translation is zero;
// otherwise it is a pure shift.
CMwCmdExpIso4* Identity(float tx, float ty, float tz)
{
    return Iso4Lit(Vec3Of(1, 0, 0), Vec3Of(0, 1, 0), Vec3Of(0, 0, 1), Vec3Of(tx, ty, tz));
}

// Compares with a small tolerance, since the rotations and inverses leave rounding errors in the
// floats.
void ExpectVec3(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

} // namespace

TEST(ScriptStrVec, concat_joins_the_texts_of_any_two_expressions)
{
    const struct
    {
        // A function instead of a finished node, because EvalBoth consumes the tree it is given
        // and each case needs a fresh one.
        CMwCmdExp* (*m_Second)();
        const char* m_Text;
    } cases[] = {
        {[]() -> CMwCmdExp* { return Num(5); }, "a=5"},
        {[]() -> CMwCmdExp* { return NumF(0.5f); }, "a=0.5"},
        {[]() -> CMwCmdExp* { return Bool(0); }, "a=False"},
        {[]() -> CMwCmdExp* { return ExpClass(0); }, "a=Null"},
    };
    for (const auto& c : cases)
        EvalBoth(Op2<CMwCmdExpStringConcat>(Str("a="), c.m_Second()),
                 [&](CMwCmdExpStringConcat* e) { EXPECT_EQ(Value(e), c.m_Text); });
    // A transform has no text: run twice, the result does not grow.
    CScriptLog log;
    TScriptRef<CMwCmdExpStringConcat> iso(Op2<CMwCmdExpStringConcat>(Str("a"), Identity(0, 0, 0)));
    Eval(iso.Get());
    Eval(iso.Get());
    EXPECT_EQ(Value(iso.Get()), "a");
    // One message for each of the two evaluations.
    EXPECT_EQ(log.Count("Iso4 not converted in string"), 2u);
}

// The table also fixes the edge cases. A separator that is not found gives the whole source,
// whatever the two options say. The search minds upper and lower case, so KEY is not found in "a
// key". An empty separator matches at the very start: the left part is empty and the right part is
// everything. With "a.b.c" only the first point cuts, leaving "b.c".
TEST(ScriptStrVec, trunc_cuts_at_the_first_occurrence_of_the_separator)
{
    const struct
    {
        const char *m_Source, *m_Separator;
        bool m_Include, m_Left;
        const char* m_Text;
    } cases[] = {
        {"key=value", "=", false, true, "key"},   {"key=value", "=", true, true, "key="},
        {"key=value", "=", false, false, "value"}, {"key=value", "=", true, false, "=value"},
        {"key=value", "#", false, true, "key=value"}, {"key=value", "#", true, false, "key=value"},
        {"a.b.c", ".", false, false, "b.c"},       {"a key", "KEY", false, true, "a key"},
        {"abc", "", false, true, ""},              {"abc", "", false, false, "abc"},
    };
    for (const auto& c : cases)
        EvalBoth(Trunc(c.m_Source, c.m_Separator, c.m_Include, c.m_Left),
                 [&](CMwCmdExpStringTrunc* e) { EXPECT_EQ(Value(e), c.m_Text) << c.m_Source << " at " << c.m_Separator; });
}

TEST(ScriptStrVec, case_changes_letters_only)
{
    for (bool upper : {true, false})
    {
        CMwCmdExpStringUpDownCase* exp = Op1<CMwCmdExpStringUpDownCase>(Str("aBc1"));
        // Set before the round trip, so the copy read back shows whether the archive keeps the
        // flag.
        exp->m_Upper = upper;
        EvalBoth(exp, [&](CMwCmdExpStringUpDownCase* e) { EXPECT_EQ(Value(e), upper ? "ABC1" : "abc1"); });
    }
}

TEST(ScriptStrVec, an_enumeration_cast_takes_values_below_its_count_and_logs_the_others)
{
    // The checks take the log after every evaluation, so the built cast and its copy must each
    // produce the message once.
    CScriptLog log;
    const struct
    {
        s32 m_Number;
        u32 m_Value;
        const char* m_Log;
    } cases[] = {
        {2, 2, ""}, // Mode has three value names (the last one absent)
        {3, 0, "Error in enum cast : trying to set value 3\r\n"},
        {-1, 0, "Error in enum cast : trying to set value -1\r\n"},
        {1234, 0, "Error in enum cast : trying to set value 1 234\r\n"},
    };
    for (const auto& c : cases)
    {
        CMwCmdExpEnumCastedNum* cast = Op1<CMwCmdExpEnumCastedNum>(Num(c.m_Number));
        // The enumeration supplies the count that the number is tested against. A number outside
        // it, negative ones included, leaves the value at 0.
        cast->m_Enum = GetMemberInfoById(kTestMemberId_Mode);
        // In the message for 1234 the thousands are set apart by a space, which is why the table
        // expects 1 234.
        EvalBoth(cast, [&](CMwCmdExpEnumCastedNum* e) {
            EXPECT_EQ(e->m_Value, c.m_Value);
            EXPECT_EQ(log.Take(), c.m_Log);
        });
    }
}

// Without a node the value is null. The node has to be handed down through SetThisChild before the
// evaluation that should see it.
TEST(ScriptStrVec, class_this_yields_the_node_it_was_given)
{
    TScriptRef<CMwCmdExpClassThis> exp(new CMwCmdExpClassThis);
    Eval(exp.Get());
    EXPECT_EQ(exp->m_Value, nullptr);
    CTestScriptTarget target;
    CMwCmdScript::SetThisChild(exp.Get(), &target);
    Eval(exp.Get());
    EXPECT_EQ(exp->m_Value, &target);
}

TEST(ScriptStrVec, vector_operators_combine_componentwise)
{
    EvalBoth(Op2<CMwCmdExpVec2Add>(Vec2Lit(Num(1), Num(2)), Vec2Lit(Num(3), Num(4))), [](CMwCmdExpVec2Add* e) {
        EXPECT_EQ(e->m_Value.x, 4.0f);
        EXPECT_EQ(e->m_Value.y, 6.0f);
    });
    EvalBoth(Op2<CMwCmdExpVec3Sub>(Vec3Of(1, 2, 3), Vec3Of(1, 1, 1)), [](CMwCmdExpVec3Sub* e) { ExpectVec3(e->m_Value, 0, 1, 2); });
    EvalBoth(Op1<CMwCmdExpVec2Neg>(Vec2Lit(Num(1), Num(-2))), [](CMwCmdExpVec2Neg* e) {
        EXPECT_EQ(e->m_Value.x, -1.0f);
        EXPECT_EQ(e->m_Value.y, 2.0f);
    });
    // The factor is the first operand and the vector the second: 2 * (1.5, 2, 0) = (3, 4, 0).
    EvalBoth(Op2<CMwCmdExpVec3Mult>(Num(2), Vec3Of(1.5f, 2, 0)), [](CMwCmdExpVec3Mult* e) { ExpectVec3(e->m_Value, 3, 4, 0); });
    EvalBoth(Op2<CMwCmdExpVec2Mult>(NumF(0.5f), Vec2Lit(Num(2), Num(4))), [](CMwCmdExpVec2Mult* e) {
        EXPECT_EQ(e->m_Value.x, 1.0f);
        EXPECT_EQ(e->m_Value.y, 2.0f);
    });
    EvalBoth(Op1<CMwCmdExpVec3Neg>(Vec3Of(1, -2, 3)), [](CMwCmdExpVec3Neg* e) { ExpectVec3(e->m_Value, -1, 2, -3); });
    // The cross product depends on the order: x by y gives z, and the swapped operands below give
    // -z.
    EvalBoth(Op2<CMwCmdExpVec3Product>(Vec3Of(1, 0, 0), Vec3Of(0, 1, 0)),
             [](CMwCmdExpVec3Product* e) { ExpectVec3(e->m_Value, 0, 0, 1); });
    EvalBoth(Op2<CMwCmdExpVec3Product>(Vec3Of(0, 1, 0), Vec3Of(1, 0, 0)),
             [](CMwCmdExpVec3Product* e) { ExpectVec3(e->m_Value, 0, 0, -1); });
    // The sum is 1 * 4 + 2 * 5 + 3 * 6 = 32. The kind is set to float so that the result can be
    // read from m_Float.
    CMwCmdExpNumDotProduct3* dot = Op2<CMwCmdExpNumDotProduct3>(Vec3Of(1, 2, 3), Vec3Of(4, 5, 6));
    dot->m_Kind = kMwNumFloat;
    EvalBoth(dot, [](CMwCmdExpNumDotProduct3* e) { EXPECT_EQ(e->m_Float, 32.0f); });
    // Likewise 1 * 3 + 2 * 4 = 11.
    CMwCmdExpNumDotProduct2* dot2 = Op2<CMwCmdExpNumDotProduct2>(Vec2Lit(Num(1), Num(2)), Vec2Lit(Num(3), Num(4)));
    dot2->m_Kind = kMwNumFloat;
    EvalBoth(dot2, [](CMwCmdExpNumDotProduct2* e) { EXPECT_EQ(e->m_Float, 11.0f); });
}

TEST(ScriptStrVec, transforms_apply_compose_in_order_and_invert)
{
    EvalBoth(Op2<CMwCmdExpVec3MultIso>(Vec3Of(1, 2, 3), Identity(0, 0, 0)),
             [](CMwCmdExpVec3MultIso* e) { ExpectVec3(e->m_Value, 1, 2, 3); });
    EvalBoth(Op2<CMwCmdExpVec3MultIso>(Vec3Of(1, 2, 3), Identity(5, 0, 0)),
             [](CMwCmdExpVec3MultIso* e) { ExpectVec3(e->m_Value, 6, 2, 3); });
    // A translation (1, 0, 0) then the turn maps the origin to (0, 1, 0); the other order to (1, 0, 0).
    auto origin = [](CMwCmdExpIso4* transform) {
        // The reference frees the transform that was passed in, together with the product, when
        // the lambda ends. The vector is returned by value and outlives them.
        TScriptRef<CMwCmdExpVec3MultIso> image(Op2<CMwCmdExpVec3MultIso>(Vec3Of(0, 0, 0), transform));
        Eval(image.Get());
        return image->m_Value;
    };
    // The left operand is applied first: the origin moves to (1, 0, 0), and the turn takes that to
    // (0, 1, 0).
    ExpectVec3(origin(Op2<CMwCmdExpIso4Mult>(Identity(1, 0, 0), TurnZ(0, 0, 0))), 0, 1, 0);
    // Here the turn comes first and leaves the origin where it is, so only the shift shows.
    ExpectVec3(origin(Op2<CMwCmdExpIso4Mult>(TurnZ(0, 0, 0), Identity(1, 0, 0))), 1, 0, 0);
    // The inverse composed with the transform either way is the identity.
    for (bool inverseFirst : {true, false})
    {
        // The transform is built anew for the inverse and for the other operand, so that no node
        // stands in two places of the tree.
        CMwCmdExpIso4* inverse = Op1<CMwCmdExpIso4Inverse>(TurnZ(1, 2, 3));
        CMwCmdExpIso4Mult* both = inverseFirst ? Op2<CMwCmdExpIso4Mult>(inverse, TurnZ(1, 2, 3))
                                               : Op2<CMwCmdExpIso4Mult>(TurnZ(1, 2, 3), inverse);
        EvalBoth(both, [](CMwCmdExpIso4Mult* e) {
            // Reads the transform as twelve floats in a row, nine for the rotation and three for
            // the translation. The ones of the identity are therefore at 0, 4 and 8.
            const float* m = &e->m_Value.R.m0;
            const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
            for (u32 i = 0; i < 12; ++i)
                EXPECT_NEAR(m[i], identity[i], 1e-6f) << i;
        });
    }
}

TEST(ScriptStrVec, transform_and_dot_operators_archive_under_their_foreign_chunk_ids)
{
    TScriptRef<CMwCmdExpIso4Mult> mult(Op2<CMwCmdExpIso4Mult>(new CMwCmdExpIso4Ident, new CMwCmdExpIso4Ident));
    const std::string bytes = WriteScript(mult.Get());
    // The bytes of the first operand as a node of its own: its index 1, its class id, its chunk,
    // an empty string and the end mark.
    const std::string ident = W({1, kMwClassId_CMwCmdExpIso4Ident, kMwChunkId_CMwCmdExpIso4, kMwClassId_CMwCmdExpIso4Ident}) +
                              S("") + W({kEnd});
    // The product writes the chunk id of CMwCmdExpIso4 rather than one of its own. The second
    // operand differs from the first only in its index, 2. Of the two end marks at the close, one
    // ends that operand and the other the product itself.
    EXPECT_EQ(bytes, W({kMwChunkId_CMwCmdExpIso4, kMwClassId_CMwCmdExpIso4Ident}) + ident +
                         W({2, kMwClassId_CMwCmdExpIso4Ident, kMwChunkId_CMwCmdExpIso4, kMwClassId_CMwCmdExpIso4Ident}) +
                         S("") + W({kEnd, kEnd}));
    TScriptRef<CMwCmdExpIso4Mult> back = ReadScript<CMwCmdExpIso4Mult>(bytes);
    ASSERT_NE(back.Get(), nullptr);
    // Both operands must come back, as a reader that lost one could still return a node.
    EXPECT_NE(back->m_Value1, nullptr);
    EXPECT_NE(back->m_Value2, nullptr);

    TScriptRef<CMwCmdExpNumDotProduct3> dot(Op2<CMwCmdExpNumDotProduct3>(Vec3Of(0, 0, 0), Vec3Of(0, 0, 0)));
    dot->m_Kind = kMwNumFloat;
    const std::string dotBytes = WriteScript(dot.Get());
    // Twelve bytes are three words: the chunk id of CMwCmdExpNum, the float kind and the class id
    // of CMwCmdExpNumFunction. The operands that follow are not compared.
    EXPECT_EQ(dotBytes.substr(0, 12), W({kMwChunkId_CMwCmdExpNum, kMwNumFloat, kMwClassId_CMwCmdExpNumFunction}));
}
