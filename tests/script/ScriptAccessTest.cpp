// Member access from scripts: the start objects, the walk over paths and index expressions, the
// operations on the resolved node, write-back, the two archive forms, and variable names.
#include "ScriptBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A tree of targets: a.Child = b, a.Children = {b, c}, b.Numbers = {10 ... 14}.
class ScriptAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a->m_Value = 1;
        b->m_Value = 2;
        c->m_Value = 3;
        a->m_Child = b.Get();
        a->m_Children.SetCount(2);
        a->m_Children[0] = b.Get();
        a->m_Children[1] = c.Get();
        for (s32 n = 10; n < 15; ++n)
            b->m_Numbers.Add(n);
    }

    // A root with this = a, declaring the Class variable "obj", running the setter.
    TScriptRef<CTestScriptRoot> Run(CTestScriptSetter* setter)
    {
        TScriptRef<CTestScriptRoot> root(Block<CTestScriptRoot>({setter}, {{"obj", kMwVarClass, 0, kMwClassId_CMwNod}}));
        BindRoot(root.Get());
        CMwCmdScript::SetThisChild(root.Get(), a.Get());
        CMwCmdScript::RunChild(root.Get());
        return root;
    }

    TScriptRef<CTestScriptTarget> a{new CTestScriptTarget}, b{new CTestScriptTarget}, c{new CTestScriptTarget};
    CScriptLog log;
};

CTestScriptSetter* Setter(s32 value)
{
    CTestScriptSetter* setter = new CTestScriptSetter;
    setter->m_Value = value;
    return setter;
}

CMwMemberPath* TargetPath(const char* text)
{
    return Path(kTestClassId_ScriptTarget, text);
}

} // namespace

TEST_F(ScriptAccess, an_access_from_this_reaches_the_member_of_the_scripts_object)
{
    CTestScriptSetter* setter = Setter(42);
    setter->m_Access.m_UseThis = 1;
    setter->m_Access.AddPath(TargetPath("Value"));
    TScriptRef<CTestScriptRoot> root = Run(setter);
    EXPECT_EQ(a->m_Value, 42);
    EXPECT_EQ(setter->m_Result, 0u);
    EXPECT_EQ(setter->m_Access.GetNod(), a.Get());
    EXPECT_EQ(log.Take(), "");
}

TEST_F(ScriptAccess, an_access_from_a_class_variable_without_node_logs_once_and_changes_nothing)
{
    CTestScriptSetter* setter = Setter(42);
    setter->m_Access.m_VariableName = "obj";
    setter->m_Access.AddPath(TargetPath("Child"));
    setter->m_Access.AddPath(TargetPath("Value"));
    TScriptRef<CTestScriptRoot> root = Run(setter);
    EXPECT_EQ(log.Take(), "Param Access Failed : Null nod\r\n");
    EXPECT_EQ(setter->m_Result, 0xFFFFFFFFu);
    EXPECT_EQ(b->m_Value, 2);
    EXPECT_EQ(setter->m_Access.GetVariable(), &Var(root.Get(), "obj"));

    Var(root.Get(), "obj").SetNod(a.Get());
    CMwCmdScript::RunChild(root.Get());
    EXPECT_EQ(b->m_Value, 42);
    EXPECT_EQ(log.Take(), "");

    // A variable that is no Class variable gives no start object.
    Var(root.Get(), "obj").m_Type = kMwVarInteger;
    CMwCmdScript::RunChild(root.Get());
    EXPECT_EQ(log.Take(), "Param Access Failed : Null nod\r\n");
}

TEST_F(ScriptAccess, index_expressions_select_the_element_of_their_paths_last_step)
{
    // [null, 3]: element 3 of the Numbers of the node the first path reaches.
    CMwCmdParamAccess access(nullptr);
    access.SetBaseExp(NodExp(a.Get()));
    access.AddPath(TargetPath("Child"));
    access.AddPath(TargetPath("Numbers[0]"), Num(3));
    access.RunIndexExpressions();
    ASSERT_TRUE(access.Resolve());
    CMwCmdValueHolder held;
    ASSERT_EQ(access.ParamGet(&held), 0u);
    EXPECT_EQ(held.As<s32>(), 13);
    const s32 ninety = 90;
    EXPECT_EQ(access.ParamSet(&ninety), 0u);
    EXPECT_EQ(b->m_Numbers[3], 90);

    // An index at or past the count: the last step does not resolve.
    access.GetIndexExp(1)->m_Integer = 5;
    EXPECT_FALSE(access.Resolve());
    EXPECT_EQ(access.GetNod(), nullptr);
    EXPECT_EQ(access.ParamGet(&held), 2u);
    EXPECT_EQ(log.Take(), "");            // only missing objects are logged

    // On a middle path, and from a float (truncated toward zero).
    CMwCmdParamAccess middle(nullptr);
    middle.SetBaseExp(NodExp(a.Get()));
    middle.AddPath(TargetPath("Children[0]"), NumF(1.9f));
    middle.AddPath(TargetPath("Value"));
    ASSERT_TRUE(middle.Resolve());
    EXPECT_EQ(middle.GetNod(), c.Get());
    EXPECT_EQ(middle.GetBaseExp()->m_Value, a.Get());
    EXPECT_EQ(static_cast<CTestScriptNodExp*>(middle.GetBaseExp())->m_Runs, 1u); // run by each resolution
}

TEST_F(ScriptAccess, a_missing_object_anywhere_along_the_chain_fails_with_one_line)
{
    a->m_Child = nullptr;
    CMwCmdParamAccess access(nullptr);
    access.SetBaseExp(NodExp(a.Get()));
    access.AddPath(TargetPath("Child"));
    access.AddPath(TargetPath("Value"));
    EXPECT_FALSE(access.Resolve());
    EXPECT_EQ(log.Take(), "Param Access Failed : Null nod\r\n");

    CMwCmdParamAccess unbound(nullptr);   // this, with no script around it
    unbound.m_UseThis = 1;
    unbound.AddPath(TargetPath("Value"));
    EXPECT_FALSE(unbound.Resolve());
    EXPECT_EQ(log.Take(), "Param Access Failed : Null nod\r\n");

    CMwCmdParamAccess empty(nullptr);     // no path at all
    empty.SetBaseExp(NodExp(a.Get()));
    EXPECT_FALSE(empty.Resolve());
    EXPECT_EQ(log.Take(), "");
}

// The walk used to take whatever a middle path read as the next node, and to write the index of a
// path into its first entry whether or not the path had one.
TEST_F(ScriptAccess, a_middle_path_must_lead_to_a_node_and_an_empty_path_takes_no_index)
{
    CMwCmdParamAccess value(nullptr);
    value.SetBaseExp(NodExp(a.Get()));
    value.AddPath(TargetPath("Value"));   // an Integer, not a node
    value.AddPath(TargetPath("Value"));
    EXPECT_FALSE(value.Resolve());

    CMwCmdParamAccess emptyMiddle(nullptr);
    emptyMiddle.SetBaseExp(NodExp(a.Get()));
    emptyMiddle.AddPath(new CMwMemberPath, Num(0));
    emptyMiddle.AddPath(TargetPath("Value"));
    EXPECT_FALSE(emptyMiddle.Resolve());

    CMwCmdParamAccess emptyLast(nullptr);
    emptyLast.SetBaseExp(NodExp(a.Get()));
    emptyLast.AddPath(new CMwMemberPath, Num(0));
    EXPECT_FALSE(emptyLast.Resolve());
    EXPECT_EQ(log.Take(), "");
}

TEST_F(ScriptAccess, operations_on_the_resolved_node_keep_the_members_access_rights)
{
    CMwCmdParamAccess fixed(nullptr);
    fixed.SetBaseExp(NodExp(a.Get()));
    fixed.AddPath(TargetPath("Fixed"));
    ASSERT_TRUE(fixed.Resolve());
    const s32 seven = 7;
    EXPECT_EQ(fixed.ParamSet(&seven), 2u); // read only
    EXPECT_EQ(a->m_Fixed, 0);

    CMwCmdParamAccess numbers(nullptr);
    numbers.SetBaseExp(NodExp(b.Get()));
    numbers.AddPath(TargetPath("Numbers"));
    ASSERT_TRUE(numbers.Resolve());
    EXPECT_EQ(numbers.ParamAdd(&seven), 0u);
    const u32 first = 0;
    EXPECT_EQ(numbers.ParamSub(&first), 0u);
    ASSERT_EQ(b->m_Numbers.m_Count, 5u);
    EXPECT_EQ(b->m_Numbers[0], 11);
    EXPECT_EQ(b->m_Numbers[4], 7);
}

TEST_F(ScriptAccess, write_back_stores_the_owners_value_into_the_member_of_the_last_resolution)
{
    TScriptRef<CMwCmdExpNum> number(Num(5));
    CMwCmdParamAccess access(number.Get());
    access.SetBaseExp(NodExp(a.Get()));
    access.AddPath(TargetPath("Value"));
    EXPECT_EQ(access.WriteBack(), 2u);    // nothing resolved yet
    ASSERT_TRUE(access.Resolve());
    EXPECT_EQ(access.WriteBack(), 0u);
    EXPECT_EQ(a->m_Value, 5);

    TScriptRef<CTestScriptNodExp> node(NodExp(c.Get()));
    CMwCmdParamAccess child(node.Get());  // a Class owner passes its node itself
    child.SetBaseExp(NodExp(a.Get()));
    child.AddPath(TargetPath("Child"));
    CMwCmdScript::RunChild(node.Get());
    ASSERT_TRUE(child.Resolve());
    EXPECT_EQ(child.WriteBack(), 0u);
    EXPECT_EQ(a->m_Child, c.Get());

    TScriptRef<CTestScriptProbe> probe(Probe(1)); // no expression: nothing to write
    CMwCmdParamAccess other(probe.Get());
    other.SetBaseExp(NodExp(a.Get()));
    other.AddPath(TargetPath("Value"));
    ASSERT_TRUE(other.Resolve());
    EXPECT_EQ(other.WriteBack(), 2u);
}

// The resolved node is not referenced: a write-back after it died, or after a later resolution
// failed, used to go to the old address.
TEST_F(ScriptAccess, write_back_after_the_node_died_or_a_resolution_failed_writes_nothing)
{
    CTestScriptTarget* doomed = new CTestScriptTarget;
    CMwCmdParamAccess access(nullptr);
    CTestScriptNodExp* start = NodExp(doomed);
    access.SetBaseExp(start);
    access.AddPath(TargetPath("Value"));
    ASSERT_TRUE(access.Resolve());
    EXPECT_EQ(access.GetNod(), doomed);
    delete doomed;
    EXPECT_EQ(access.GetNod(), nullptr);
    const s32 seven = 7;
    EXPECT_EQ(access.WriteBackValue(&seven), 2u);

    start->m_Nod = a.Get();
    ASSERT_TRUE(access.Resolve());
    start->m_Nod = nullptr;
    EXPECT_FALSE(access.Resolve());
    EXPECT_EQ(access.WriteBackValue(&seven), 2u);
    EXPECT_EQ(a->m_Value, 1);
    log.Take();
}

/*
================
Archive forms
================
*/

TEST_F(ScriptAccess, the_current_form_holds_a_reserved_word_the_start_the_index_expressions_and_the_paths)
{
    TScriptRef<CTestScriptSetter> setter(Setter(-1));
    setter->m_Access.m_UseThis = 1;
    setter->m_Access.AddPath(TargetPath("Value"));
    EXPECT_EQ(WriteScript(setter.Get()), Bin("01501030 00000000 01000000 FFFFFFFF 01000000 FFFFFFFF"
                                                   "01000000 01000000 00000000 00101030 FFFFFFFF 01DECAFA"));

    TScriptRef<CTestScriptSetter> named(Setter(4));
    named->m_Access.m_VariableName = "obj";
    named->m_Access.SetBaseExp(ExpClass(0x30101000));
    named->m_Access.AddPath(TargetPath("Child"));
    named->m_Access.AddPath(TargetPath("Numbers[0]"), Num(2));
    const std::string bytes = WriteScript(named.Get());
    TScriptRef<CTestScriptSetter> back = ReadScript<CTestScriptSetter>(bytes);
    ASSERT_NE(back.Get(), nullptr);
    EXPECT_EQ(WriteScript(back.Get()), bytes);
    EXPECT_STREQ(back->m_Access.m_VariableName.Text(), "obj");
    ASSERT_NE(back->m_Access.GetBaseExp(), nullptr);
    EXPECT_EQ(back->m_Access.GetBaseExp()->m_ClassId, 0x30101000u);
    EXPECT_EQ(back->m_Access.GetBaseExp()->GetRefCount(), 1u);
    ASSERT_EQ(back->m_Access.GetIndexCount(), 2u);
    EXPECT_EQ(back->m_Access.GetIndexExp(0), nullptr);
    EXPECT_EQ(back->m_Access.GetIndexExp(1)->m_Integer, 2);
    ASSERT_EQ(back->m_Access.GetPathCount(), 2u);
    EXPECT_EQ(back->m_Access.GetPath(1)->GetCount(), 2u);
}

TEST_F(ScriptAccess, the_older_form_without_base_expression_still_runs)
{
    // Chunk 0x30105000: use this; no index expression; one path {Value}; the value 42.
    TScriptRef<CTestScriptSetter> older =
        ReadScript<CTestScriptSetter>(Bin("00501030 01000000 00000000 01000000 01000000 00000000 00101030"
                                                "2A000000 01DECAFA"));
    ASSERT_NE(older.Get(), nullptr);
    CTestScriptSetter* setter = older.Get();
    TScriptRef<CTestScriptRoot> root = Run(setter);
    EXPECT_EQ(a->m_Value, 42);
    // Written back in the current form.
    EXPECT_EQ(WriteScript(setter).substr(0, 4), Bin("01501030"));
}

TEST_F(ScriptAccess, hostile_access_forms_fail_the_load)
{
    const char* hostile[] = {
        "01501030 00000000 01000000 FFFFFFFF 00000000 FFFFFFFF",          // paths beyond the stream
        "01501030 00000000 01000000 FFFFFFFF FFFFFF0F",                   // index expressions likewise
        "01501030 00000000 01000000 FFFFFFFF 00000000 01000000 01000000 00000000 00901030", // no such member
        "01501030 00000000 01000000 01000000 00000801",                   // a variable as base expression
    };
    for (const char* bytes : hostile)
    {
        EXPECT_EQ(ReadScript<CTestScriptSetter>(Bin(bytes)).Get(), nullptr) << bytes;
        EXPECT_NE(log.Take().find("Archive not loaded"), std::string::npos) << bytes;
    }
}

TEST_F(ScriptAccess, a_variable_name_binds_to_the_variable_it_names_until_that_is_gone)
{
    TScriptRef<CTestScriptProbe> probe(Probe(1, CTestScriptProbe::kNothing, "x"));
    {
        TScriptRef<CMwCmdBlock> block(Block({probe.Get()}, {{"x", kMwVarInteger}}));
        BindRoot(block.Get());
        EXPECT_EQ(probe->m_Variable.GetVariable(), &Var(block.Get(), "x"));
        EXPECT_EQ(probe->m_Variable.GetOwner(), probe.Get());
    }
    EXPECT_EQ(probe->m_Variable.GetVariable(), nullptr);
    BindRoot(probe.Get());                // its parent link went with the block: bound afresh
    CMwCmdScript::RunChild(probe.Get());  // runs without its variable
    EXPECT_EQ(ProbeRuns().back().m_Seen, -1);
    ProbeRuns().clear();

    CMwTestArchive text(true);
    probe->m_Variable.Archive(text);
    EXPECT_EQ(text.Bytes(), "x\r\n");
}
