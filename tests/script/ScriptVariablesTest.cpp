// Block variables (copies, values, Class links, the archive forms) and the views that expose a
// variable as a member of a node.
#include "ScriptBuilder.h"

#include "objectmodel/MwMemberPath.h"
#include "script/MwCmdScriptVar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// The variable comes back without a reference. Callers wrap it in a TScriptRef, whose release then
// frees it.
CBlockVariable* NewVar(const char* name, u32 type, u32 persistent = 0)
{
    CBlockVariable* variable = new CBlockVariable;
    variable->m_Name = name;
    variable->m_Type = type;
    variable->m_Persistent = persistent;
    return variable;
}

// A member path on a view, parsed from text.
struct CViewPath
{
    CMwMemberPath m_Path;
    CViewPath(CMwNod* view, const char* text)
    {
        // The text is parsed against the live view, so a path such as Class.Value needs the view
        // to hold its node by now. A failed parse is reported here with the text, not as an odd
        // result of the later access.
        EXPECT_EQ(m_Path.ParsePathText(0xFFFFFFFF, view, text), 0u) << text;
        m_Path.ResetCursor();
    }
    CMwMemberPath* Get()
    {
        // An access moves the cursor along the path. Resetting it on each Get lets one CViewPath
        // serve several calls in a row.
        m_Path.ResetCursor();
        return &m_Path;
    }
};

// The value pointer of a read through a view (into the inline storage for a length); null when
// the read answers the expected failure.
void* ViewRead(CMwNod* view, const char* text, u32 expected = 0)
{
    // Static because the returned pointer can point into the holder itself, as for a length. The
    // next ViewRead reuses it, so a result has to be used before another read.
    static CMwCmdValueHolder s_Held;
    CViewPath path(view, text);
    // Cleared so that a pointer from an earlier read cannot pass for the result of this one.
    s_Held.m_Value = nullptr;
    EXPECT_EQ(view->ParamGet(path.Get(), &s_Held), expected) << text;
    return expected == 0 ? s_Held.m_Value : nullptr;
}

// Returns the view's own code for the caller to check: in these tests 0 means accepted and 2
// refused.
u32 ViewSet(CMwNod* view, const char* text, const void* value)
{
    CViewPath path(view, text);
    return view->ParamSet(path.Get(), value);
}

} // namespace

/*
================
Class values
================
*/

TEST(ScriptVariables, a_class_value_is_a_dependant_link_that_reads_null_once_its_node_is_gone)
{
    // Destroyed outright.
    TScriptRef<CBlockVariable> variable(NewVar("obj", kMwVarClass));
    CTestScriptTarget* target = new CTestScriptTarget;
    // The link adds a dependant and no reference, which is why the test may delete the node
    // directly. The deletion has to clear the link, or GetNod would answer a dangling pointer.
    variable->SetNod(target);
    EXPECT_EQ(target->GetDependantCount(), 1u);
    delete target;
    EXPECT_EQ(variable->GetNod(), nullptr);

    // Released to 0 while held: the link goes and the node dies.
    bool deleted = false;
    target = new CTestScriptTarget;
    target->m_Deleted = &deleted;
    // This is the only reference. If SetNod took one as well, the Release below would leave the
    // count at 1 and deleted would stay false.
    target->AddRef();
    variable->SetNod(target);
    target->Release();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(variable->GetNod(), nullptr);

    // The variable destroyed first takes itself off the node's list.
    TScriptRef<CTestScriptTarget> kept(new CTestScriptTarget);
    variable->SetNod(kept.Get());
    // The node outlives the variable here. An entry left on its list would point to a freed
    // variable when the node dies in turn.
    variable.Reset();
    EXPECT_EQ(kept->GetDependantCount(), 0u);
}

TEST(ScriptVariables, discarding_a_frame_drops_class_values_except_persistent_ones_and_this)
{
    // The last two rows show that the whole name is compared: neither a longer name that starts
    // with "this" nor a shorter one is kept.
    const struct
    {
        const char* m_Name;
        u32 m_Persistent;
        bool m_Kept;
    } rows[] = {
        {"this", 0, true}, {"keep", 1, true}, {"drop", 0, false}, {"thisx", 0, false}, {"thi", 0, false},
    };
    for (const auto& row : rows)
    {
        // Fresh for each row, so the dependant count comes from this row's variable alone.
        TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
        TScriptRef<CBlockVariable> variable(NewVar(row.m_Name, kMwVarClass, row.m_Persistent));
        variable->SetNod(target.Get());
        variable->DropClassValue();
        EXPECT_EQ(variable->GetNod() != nullptr, row.m_Kept) << row.m_Name;
        EXPECT_EQ(target->GetDependantCount(), row.m_Kept ? 1u : 0u) << row.m_Name;
    }

    // The same through a frame of a block.
    TScriptRef<CTestScriptTarget> a(new CTestScriptTarget), b(new CTestScriptTarget);
    TScriptRef<CMwCmdBlock> block(Block({}, {}, {{"this", kMwVarClass}, {"drop", kMwVarClass}}));
    block->PushFrame();
    Var(block.Get(), "this").SetNod(a.Get());
    Var(block.Get(), "drop").SetNod(b.Get());
    // Saving copies the active values into the pushed frame, and a copied Class value is a link of
    // its own. Each node therefore has two dependants from here on.
    block->SaveFrame();
    EXPECT_EQ(a->GetDependantCount(), 2u); // the active variable and the frame's value
    // Popping removes links on both sides. The active variables take frame 0's null values, which
    // takes one dependant from a and one from b; the discarded frame then drops "drop" but not
    // "this", leaving b at 0 and a at 1.
    block->PopFrame();
    EXPECT_EQ(b->GetDependantCount(), 0u);
    EXPECT_EQ(a->GetDependantCount(), 1u); // the discarded frame's "this" keeps its node
    EXPECT_EQ(Var(block.Get(), "this").GetNod(), nullptr); // frame 0 loaded
}

/*
================
Copies and values
================
*/

TEST(ScriptVariables, assigning_copies_name_flags_type_and_a_deep_value)
{
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    TScriptRef<CBlockVariable> text(NewVar("s", kMwVarString, 1)), vector(NewVar("v", kMwVarVec3)),
        number(NewVar("n", kMwVarEnum)), node(NewVar("o", kMwVarClass)), copy(new CBlockVariable);
    text->MakeString() = "abc";
    text->m_Assigned = 1;
    vector->MakeVec3() = Vec3(1, 2, 3);
    number->m_Word = 2;
    // The meaning of m_Extra goes with the type: a member id for an Enum variable, a class id for
    // a Class one.
    number->m_Extra = kTestMemberId_Mode;
    node->SetNod(target.Get());
    node->m_Extra = 0x30101000;

    copy->Assign(*text);
    EXPECT_STREQ(copy->m_Name.Text(), "s");
    EXPECT_EQ(copy->m_Persistent, 1u);
    EXPECT_EQ(copy->m_Assigned, 1u);
    // The source is changed after the copy. If the two shared one string, the copy would read
    // "changed".
    text->MakeString() = "changed";
    EXPECT_STREQ(copy->GetString()->Text(), "abc");
    // The temporary reference lives until the end of the full expression, so the source still
    // exists while Assign reads it. Its string was never made, and the copy must not keep "abc".
    copy->Assign(*TScriptRef<CBlockVariable>(NewVar("s", kMwVarString)));
    EXPECT_EQ(copy->GetString(), nullptr); // a source without text frees the copy's

    copy->Assign(*vector);
    // The same check for vectors: y was 2 when copied, and the later 9 must not reach the copy.
    vector->MakeVec3().y = 9;
    EXPECT_EQ(copy->GetFloats()[1], 2.0f);

    copy->Assign(*number);
    EXPECT_EQ(copy->m_Word, 2u);
    EXPECT_EQ(copy->m_Extra, kTestMemberId_Mode);

    copy->Assign(*node);
    EXPECT_EQ(copy->GetNod(), target.Get());
    EXPECT_EQ(copy->m_Extra, 0x30101000u);
    // One dependant for the source variable and one for the copy.
    EXPECT_EQ(target->GetDependantCount(), 2u);
    copy->Assign(*number);                // no longer a Class variable: the link goes
    EXPECT_EQ(copy->GetNod(), nullptr);
    EXPECT_EQ(target->GetDependantCount(), 1u);
}

TEST(ScriptVariables, reading_a_value_into_a_holder_gives_each_type_and_zeros_for_values_never_made)
{
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    // Filled beforehand so that reading a string never made has to overwrite it; an untouched
    // buffer would show "stale".
    CClassicString text("stale");
    CMwCmdValueHolder holder;

    // One variable is retyped through the test, as ReadValue goes by m_Type at the time of the
    // call.
    TScriptRef<CBlockVariable> v(NewVar("x", kMwVarInteger));
    v->m_Integer = -5;
    v->ReadValue(&holder, text);
    EXPECT_EQ(holder.As<s32>(), -5);

    v->m_Type = kMwVarFloat;
    v->m_Float = 0.25f;
    v->ReadValue(&holder, text);
    EXPECT_EQ(holder.As<float>(), 0.25f);

    v->m_Type = kMwVarClass;
    v->SetNod(target.Get());
    v->ReadValue(&holder, text);
    EXPECT_EQ(holder.As<CMwNod*>(), target.Get());

    v->m_Type = kMwVarString;
    v->ReadValue(&holder, text);
    // A string is read into the caller's buffer and the holder points there, so the buffer has to
    // live as long as the holder's value is used.
    EXPECT_EQ(holder.m_Value, &text);
    EXPECT_STREQ(text.Text(), "");
    v->MakeString() = "abc";
    v->ReadValue(&holder, text);
    EXPECT_STREQ(text.Text(), "abc");

    v->m_Type = kMwVarVec2;
    // The vector has no storage yet, and the read must give zeros instead of failing or following
    // a null pointer.
    v->ReadValue(&holder, text);
    EXPECT_EQ(holder.As<Vec2>().y, 0.0f);
    v->MakeVec2() = Vec2(3, 4);
    v->ReadValue(&holder, text);
    EXPECT_EQ(holder.As<Vec2>().y, 4.0f);
}

TEST(ScriptVariables, a_variable_archives_name_flag_and_type_and_inline_also_the_extra_of_class_and_enum)
{
    TScriptRef<CBlockVariable> variable(NewVar("obj", kMwVarClass, 1));
    variable->m_Extra = 0x30101000;
    // m_Extra is set, yet it is not among the bytes. The copy read back below therefore has extra
    // 0.
    EXPECT_EQ(WriteScript(variable.Get()), Bin("00000801 03000000 6F626A 01000000 04000000 01DECAFA"));
    TScriptRef<CBlockVariable> back = ReadScript<CBlockVariable>(WriteScript(variable.Get()));
    ASSERT_NE(back.Get(), nullptr);
    EXPECT_STREQ(back->m_Name.Text(), "obj");
    EXPECT_EQ(back->m_Persistent, 1u);
    EXPECT_EQ(back->m_Type, kMwVarClass);
    EXPECT_EQ(back->m_Extra, 0u);         // the chunk has no extra

    // In text mode each value takes a line of its own. The fourth line is what the inline form
    // adds to the chunk's three values.
    CMwTestArchive text(true);
    variable->ArchiveInline(text);
    EXPECT_EQ(text.Bytes(), "obj\r\nTrue\r\n4\r\n30101000\r\n"); // the extra in hexadecimal
}

/*
================
Views
================
*/

TEST(ScriptVariables, views_read_and_write_their_variable_and_mark_it_assigned)
{
    // One variable for each view type below, each view being attached to the variable of its own
    // kind.
    TScriptRef<CMwCmdBlock> block(Block({}, {{"b", kMwVarBool}, {"i", kMwVarInteger}, {"f", kMwVarFloat},
                                             {"s", kMwVarString}, {"v2", kMwVarVec2}, {"v3", kMwVarVec3},
                                             {"m", kMwVarIso4}}));
    TScriptRef<CMwCmdScriptVarBool> b(new CMwCmdScriptVarBool);
    TScriptRef<CMwCmdScriptVarInt> i(new CMwCmdScriptVarInt);
    TScriptRef<CMwCmdScriptVarFloat> f(new CMwCmdScriptVarFloat);
    TScriptRef<CMwCmdScriptVarString> s(new CMwCmdScriptVarString);
    TScriptRef<CMwCmdScriptVarVec2> v2(new CMwCmdScriptVarVec2);
    TScriptRef<CMwCmdScriptVarVec3> v3(new CMwCmdScriptVarVec3);
    TScriptRef<CMwCmdScriptVarIso4> m(new CMwCmdScriptVarIso4);
    b->Attach(&Var(block.Get(), "b"));
    i->Attach(&Var(block.Get(), "i"));
    f->Attach(&Var(block.Get(), "f"));
    s->Attach(&Var(block.Get(), "s"));
    v2->Attach(&Var(block.Get(), "v2"));
    v3->Attach(&Var(block.Get(), "v3"));
    m->Attach(&Var(block.Get(), "m"));

    const u32 yes = 1;
    const s32 nine = 9;
    const float quarter = 0.25f, seven = 7.0f;
    const CClassicString abc("abc");
    const Vec2 v34(3, 4);
    EXPECT_EQ(ViewSet(b.Get(), "Bool", &yes), 0u);
    EXPECT_EQ(ViewSet(i.Get(), "Int", &nine), 0u);
    EXPECT_EQ(ViewSet(f.Get(), "Float", &quarter), 0u);
    // The string has no storage at this point. The read must still hand out a pointer, so it makes
    // an empty string first.
    EXPECT_EQ(ViewRead(s.Get(), "String") != nullptr, true);
    EXPECT_NE(Var(block.Get(), "s").GetString(), nullptr); // made on first access
    EXPECT_EQ(Var(block.Get(), "s").m_Assigned, 0u);       // reading assigns nothing
    EXPECT_EQ(ViewSet(s.Get(), "String", &abc), 0u);
    EXPECT_EQ(ViewSet(v2.Get(), "Vec2", &v34), 0u);
    // A component path writes one float in place: z is float 2 of the vector, and tz is float 11
    // of the Iso4, counting from 0.
    EXPECT_EQ(ViewSet(v3.Get(), "Vec3.z", &seven), 0u);
    EXPECT_EQ(ViewSet(m.Get(), "Iso4.tz", &seven), 0u);

    EXPECT_EQ(Var(block.Get(), "b").m_Word, 1u);
    EXPECT_EQ(Var(block.Get(), "i").m_Integer, 9);
    EXPECT_EQ(Var(block.Get(), "f").m_Float, 0.25f);
    EXPECT_STREQ(Var(block.Get(), "s").GetString()->Text(), "abc");
    EXPECT_EQ(Var(block.Get(), "v3").GetFloats()[2], 7.0f);
    EXPECT_EQ(Var(block.Get(), "m").GetFloats()[11], 7.0f);
    // Writing a single component marks the whole variable as assigned, just as a full write does.
    for (const char* name : {"b", "i", "f", "s", "v2", "v3", "m"})
        EXPECT_EQ(Var(block.Get(), name).m_Assigned, 1u) << name;

    EXPECT_EQ(*static_cast<s32*>(ViewRead(i.Get(), "Int")), 9);
    EXPECT_EQ(*static_cast<float*>(ViewRead(v2.Get(), "Vec2.y")), 4.0f);
    // The square root of 9 + 16 is 5. No float of the variable holds it, so the result sits in
    // ViewRead's shared holder and is read at once.
    EXPECT_EQ(*static_cast<float*>(ViewRead(v2.Get(), "Vec2.length")), 5.0f); // by value
    EXPECT_EQ(ViewSet(v2.Get(), "Vec2.length", &seven), 2u);   // a length cannot be written
    EXPECT_EQ(ViewSet(i.Get(), "Int", nullptr), 2u);          // no value: nothing written
}

TEST(ScriptVariables, a_view_is_named_after_its_variable_and_is_unattached_once_the_variable_is_gone)
{
    TScriptRef<CMwCmdScriptVarInt> view(new CMwCmdScriptVarInt);
    // With no variable the read is refused with 2, which differs from a successful read of an
    // empty value.
    EXPECT_EQ(ViewRead(view.Get(), "Int", 2), nullptr); // never attached
    {
        // The inner scope ends the block, and its variable with it, while the view lives on.
        TScriptRef<CMwCmdBlock> block(Block({}, {{"Speed", kMwVarInteger}}));
        view->Attach(&Var(block.Get(), "Speed"));
        EXPECT_EQ(view->GetVariable(), &Var(block.Get(), "Speed"));
        EXPECT_STREQ(static_cast<CClassicString*>(ViewRead(view.Get(), "IdName"))->Text(), "Speed");
    }
    EXPECT_EQ(view->GetVariable(), nullptr);
    const s32 one = 1;
    // The view answers as it did before its first Attach, so it does not write through a pointer
    // to the freed variable.
    EXPECT_EQ(ViewSet(view.Get(), "Int", &one), 2u);
    EXPECT_EQ(ViewRead(view.Get(), "Int", 2), nullptr);
}

TEST(ScriptVariables, the_class_view_gives_its_node_and_hands_further_entries_to_it)
{
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget), other(new CTestScriptTarget);
    // The last two values are the persistent flag and the extra, here the class id of the target.
    TScriptRef<CMwCmdBlock> block(Block({}, {{"obj", kMwVarClass, 0, 0x30101000}}));
    CBlockVariable& variable = Var(block.Get(), "obj");
    TScriptRef<CMwCmdScriptVarClass> view(new CMwCmdScriptVarClass);
    view->Attach(&variable);

    // The read succeeds with code 0 and gives null: having no node is a valid value for a Class
    // view.
    EXPECT_EQ(ViewRead(view.Get(), "Class"), nullptr);
    EXPECT_EQ(ViewSet(view.Get(), "Class", target.Get()), 0u);
    EXPECT_EQ(variable.GetNod(), target.Get());
    EXPECT_EQ(variable.m_Assigned, 1u);
    EXPECT_EQ(target->GetDependantCount(), 1u);
    EXPECT_EQ(ViewRead(view.Get(), "Class"), target.Get());

    // Further entries: the text path resolves through the node the view holds.
    const s32 three = 3, five = 5, zero = 0;
    EXPECT_EQ(ViewSet(view.Get(), "Class.Value", &three), 0u);
    EXPECT_EQ(target->m_Value, 3);
    EXPECT_EQ(*static_cast<s32*>(ViewRead(view.Get(), "Class.Value")), 3);
    {
        CViewPath path(view.Get(), "Class.Numbers");
        EXPECT_EQ(view->ParamAdd(path.Get(), &five), 0u);
        EXPECT_EQ(view->ParamAdd(path.Get(), &three), 0u);
        // The argument is an index, not a value to look for. The list goes from {5} to {5, 3}, and
        // removing index 0 leaves {3}.
        EXPECT_EQ(view->ParamSub(path.Get(), &zero), 0u); // removes element 0
    }
    ASSERT_EQ(target->m_Numbers.m_Count, 1u);
    EXPECT_EQ(target->m_Numbers[0], 3);
    {
        CViewPath path(view.Get(), "Class");  // adding to the node itself does nothing
        EXPECT_EQ(view->ParamAdd(path.Get(), other.Get()), 0u);
        EXPECT_EQ(view->ParamSub(path.Get(), other.Get()), 0u);
        EXPECT_EQ(variable.GetNod(), target.Get());
    }
    // Setting null is accepted and clears the link, unlike the Int view, which refuses a null
    // value with 2.
    EXPECT_EQ(ViewSet(view.Get(), "Class", nullptr), 0u);
    EXPECT_EQ(target->GetDependantCount(), 0u);
    // Put together from member records because the view now holds no node for a text path to
    // resolve through. The members are pushed from the outer one inwards.
    CMwMemberPath further(2);             // Class.Value, with no node to go on into
    further.PushFrontMember(GetMemberInfoById(kMwClassId_CMwCmdScriptVarClass));
    further.PushFrontMember(GetMemberInfoById(kTestMemberId_Value));
    further.ResetCursor();
    EXPECT_EQ(view->ParamSet(&further, &three), 2u);
}

TEST(ScriptVariables, the_enum_view_takes_the_value_names_of_the_enumeration_its_variable_names)
{
    CScriptLog log;
    // Three cases for the extra: a real Enum member, an id whose class is not registered, and an
    // id of a registered class that has no such member.
    TScriptRef<CMwCmdBlock> block(Block({}, {{"mode", kMwVarEnum, 0, kTestMemberId_Mode},
                                             {"lost", kMwVarEnum, 0, 0x30109000},
                                             {"none", kMwVarEnum, 0, 0x30101009}}));
    TScriptRef<CMwCmdScriptVarEnum> view(new CMwCmdScriptVarEnum);
    view->Attach(&Var(block.Get(), "mode"));
    ASSERT_EQ(view->m_ValueNames.m_Count, 3u);
    EXPECT_STREQ(view->m_ValueNames[0].Text(), "|Mode|Off");
    EXPECT_STREQ(view->m_ValueNames[1].Text(), "|Mode|On");
    EXPECT_STREQ(view->m_ValueNames[2].Text(), ""); // a null name
    const u32 one = 1;
    EXPECT_EQ(ViewSet(view.Get(), "Enum", &one), 0u);
    EXPECT_EQ(Var(block.Get(), "mode").m_Word, 1u);
    // The read gives the address of the variable's own word, not of a copy.
    EXPECT_EQ(ViewRead(view.Get(), "Enum"), &Var(block.Get(), "mode").m_Word);
    // Taking the log also empties it, so the message looked for below can only come from the next
    // Attach.
    EXPECT_EQ(log.Take(), "");

    // Attaching again replaces the names of the previous variable. Without that, the three names
    // of "mode" would still be listed for "lost".
    view->Attach(&Var(block.Get(), "lost")); // no such class: the registry says so
    EXPECT_EQ(view->m_ValueNames.m_Count, 0u);
    EXPECT_NE(log.Take().find("Trying to use a class (0x30109000)"), std::string::npos);
    // 0x30101009 is one past Bump, the target's last member. The class is found and the member is
    // not, and the list is again empty.
    view->Attach(&Var(block.Get(), "none")); // the class, but no such member
    EXPECT_EQ(view->m_ValueNames.m_Count, 0u);
}
