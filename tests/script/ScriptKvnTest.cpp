// Script programs saved as Kvn files and loaded back, then run: the archive of the System engine
// with its node references, as scripts ship.
#include "ProgramBuilder.h"

#include "system/SystemArchiveKvn.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

// The program saved as a Kvn file (binary, or text and compressed) in the test folder and read
// back from it; null when the load fails.
TScriptRef<CMwCmdBlockMain> ThroughKvnFile(CMwCmdBlockMain* main, u32 flags, std::string* image = nullptr)
{
    // The writer works in a fixed order: the body is serialised to memory first, and only then is
    // an output stream set to take the header, the references and the body. The && chain stops at
    // the first step that fails.
    CSystemArchiveKvn writer;
    // The mode flag is always added here, so callers pass just the form: 0 for plain binary, or
    // the text and compressed bits.
    writer.SetSaveFlags(flags | kKvnSaveModeFlag);
    EXPECT_TRUE(writer.WriteBodyToMemory(main));
    // This function never deletes the buffer. Its bytes are copied out below while the writer that
    // was given it is still alive.
    CClassicMemoryBuffer* out = new CClassicMemoryBuffer;
    writer.SetStream(out);
    EXPECT_TRUE(writer.WriteHeader() && writer.CheckRefs() && writer.WriteRefs() && writer.FlushBody());
    // The length is passed explicitly because a binary image contains zero bytes, which would cut
    // a plain C string short.
    const std::string bytes(reinterpret_cast<const char*>(out->GetData()), out->GetSize());
    // The image is handed over before the load is tried, so a caller still gets the bytes when the
    // result is null.
    if (image)
        *image = bytes;

    // One file per test process: ctest runs the tests of this file side by side.
    const std::string path = std::string(BRASK_TEST_TMP) + "/Script." + std::to_string(getpid()) + ".Kvn";
    std::filesystem::create_directories(BRASK_TEST_TMP);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened again for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string read;
    {
        // The inner scope closes the file before it is removed below.
        std::ifstream file(path, std::ios::binary);
        read.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(path);

    CSystemArchiveKvn reader;
    CClassicMemoryBuffer* in = new CClassicMemoryBuffer;
    in->Write(read.data(), u32(read.size()));
    // Writing has moved the position to the end, so the reader would find nothing without this.
    in->Rewind();
    reader.SetStream(in);
    // The class in the header is checked before any node is made, since the cast below relies on
    // it.
    if (!reader.ReadHeader() || reader.GetMainClassId() != kMwClassId_CMwCmdBlockMain)
        return TScriptRef<CMwCmdBlockMain>();
    // The main node is created here and given to the reader, which fills it in. The reference also
    // releases a partly read program when one of the next two steps fails.
    TScriptRef<CMwCmdBlockMain> back(static_cast<CMwCmdBlockMain*>(CreateNodByClassId(kMwClassId_CMwCmdBlockMain)));
    reader.SetMainNod(back.Get());
    if (!reader.ReadRefs() || !reader.ReadBody())
        return TScriptRef<CMwCmdBlockMain>();
    return back;
}

} // namespace

// Compares the whole file image with one put together by hand. In the header, the number 6 takes
// only the first two bytes of its word, while the class id and the three numbers after it take
// four bytes each. The copy must then run, not merely load: 1 from RunWithNod means that the node
// was accepted, and x must end at 5.
TEST(ScriptKvn, a_saved_script_file_holds_the_release_form_byte_for_byte)
{
    TScriptRef<CMwCmdBlockMain> main(SumScript());
    BindRoot(main.Get());
    std::string image;
    TScriptRef<CMwCmdBlockMain> back = ThroughKvnFile(main.Get(), 0, &image);
    const std::string header = std::string("KVN") + W({6}).substr(0, 2) + "BUUR" +
                               W({kMwClassId_CMwCmdBlockMain, 0, 5, 0});
    const std::string body = SumScriptBody();
    EXPECT_EQ(image, header + body);
    ASSERT_NE(back.Get(), nullptr);
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    EXPECT_EQ(back->RunWithNod(target.Get()), 1u);
    EXPECT_EQ(IntOf(back.Get(), "x"), 5);
}

TEST(ScriptKvn, programs_run_alike_after_a_trip_through_binary_and_text_files)
{
    // The first pass is plain binary and the second sets text and compression together, so both
    // forms must give the same result.
    for (u32 flags : {0u, kKvnSaveText | kKvnSaveCompressed})
    {
        SCOPED_TRACE(flags);
        // r := fib(12); for i := 1 to 5 { if i = 4 { break }  s := s + i }; this.Value := r + s
        CMwCmdBlockFunction* fib = Fib();
        // The loop starts with an empty block because the break inside it needs the pointer to the
        // finished loop. The commands are added afterwards.
        CMwCmdFor* loop = For("i", Num(1), Num(5), Block({}));
        // The test stands before the increment, so the pass with i = 4 adds nothing and s ends at
        // 1 + 2 + 3 = 6. With the two commands swapped it would be 10.
        loop->m_Block->AddCmd(If(Op2<CMwCmdExpEgal>(NumIdent("i"), Num(4)), Block({BreakOf(loop)})));
        loop->m_Block->AddCmd(Increment("s", NumIdent("i")));
        TScriptRef<CMwCmdBlockMain> main(Main({SetNum("r", NumCall(fib, {Num(12)})), loop,
                                               SetThisMember("Value", Op2<CMwCmdExpAdd>(NumIdent("r"), NumIdent("s")))},
                                              {{"r", kMwVarInteger}, {"s", kMwVarInteger}, {"i", kMwVarInteger}}));
        // The call in the body refers to this same function node, which the main block must list
        // among its procedures before the tree is bound and saved.
        main->AddProcedure(fib);
        BindRoot(main.Get());
        TScriptRef<CMwCmdBlockMain> back = ThroughKvnFile(main.Get(), flags);
        ASSERT_NE(back.Get(), nullptr);
        TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
        back->RunWithNod(target.Get());
        EXPECT_EQ(target->m_Value, 144 + 6);
    }
}

namespace
{

// Makes an expression of class T that calls the function. No argument is added, although the
// function that EveryClass passes declares the parameter n.
template <class T> T* FunctionOf(CMwCmdBlock* function)
{
    T* exp = new T;
    exp->m_Args.SetFunction(function);
    return exp;
}

// Points the member access of a node at a member of the running node: m_UseThis selects that node,
// and the path names the member of the test target class. The owner is returned so that calls can
// be nested inside a command list.
template <class T> T* Access(T* owner, const char* path)
{
    owner->m_Access.m_UseThis = 1;
    owner->m_Access.AddPath(Path(kTestClassId_ScriptTarget, path));
    return owner;
}

// Builds an array command on the Numbers member of the running node, with the value as its
// operand.
template <class T> T* ArrayOp(CMwCmdExp* value)
{
    T* op = Access(new T, "Numbers");
    op->SetValueExp(value);
    return op;
}

// One program with a node of every script class, each in the place it takes.
CMwCmdBlockMain* EveryClass()
{
    CMwCmdBlockFunction* function = Procedure<CMwCmdBlockFunction>({ParamOf("n")}, {Return(NumIdent("n"))},
                                                                   {{"n", kMwVarInteger}});
    CMwCmdBlockProcedure* procedure = Procedure({ParamOf<CMwCmdAffectIdentString>("t")}, {}, {{"t", kMwVarString}});
    // The condition is constantly true, so it is the break, placed first in the body, that ends
    // the loop on its first pass and lets the program go on.
    CMwCmdWhile* loop = While(Bool(1), Block({}));
    loop->m_Block->AddCmd(BreakOf(loop));
    loop->m_Block->AddCmd(BreakOf<CMwCmdContinue>(loop)); // never reached
    CMwCmdSwitch* choice = new CMwCmdSwitch;
    MwSetChild(choice->m_Selector, Enum(0));
    MwAddChild(choice->m_Cases, Block({}));
    // One class id and one case block are added, which keeps the two lists at the same length.
    CMwCmdSwitchType* typeChoice = new CMwCmdSwitchType;
    typeChoice->m_VariableName = "c";
    typeChoice->m_ClassIds.Add(kMwClassId_CMwNod);
    MwAddChild(typeChoice->m_Cases, CastBlock("c", kMwClassId_CMwNod, {}));
    CMwCmdExpStringTrunc* trunc = new CMwCmdExpStringTrunc;
    trunc->SetOperands(Str("a=b"), Str("="), Bool(0));
    CMwCmdExpEnumCastedNum* cast = Op1<CMwCmdExpEnumCastedNum>(Num(1));
    // The cast needs the enumeration it converts to. Mode has three values, so the number 1 is in
    // range and nothing is logged for it.
    cast->m_Enum = GetMemberInfoById(kTestMemberId_Mode);
    CMwCmdExpIso4* iso = Iso4Lit(Vec3Of(1, 0, 0), Vec3Of(0, 1, 0), Vec3Of(0, 0, 1), Vec3Of(0, 0, 0));
    CMwCmdAffectIdent* plain = Set<CMwCmdAffectIdent>("i", Num(0));
    CMwCmdAffectParam* plainParam = SetThisMember<CMwCmdAffectParam>("Value", Num(0));
    // Kept in a variable of its own because the same node is needed again below, when its variable
    // i is exposed as an external one.
    CMwCmdAffectIdentNum* initialiser = SetNum("i", Num(3));
    // The order of the commands decides the result that the test expects. The last assignment to i
    // is function(4), so i is 4 when Combine(1, i) is called, and Bump follows it. The for loop
    // declares its own j and so leaves i alone. Sleep stands near the end: everything before it
    // runs in the first call, while Wait and Return are left for a resumed run.
    CMwCmdBlockMain* main = Main(
        {initialiser, plain, plainParam,
         Set<CMwCmdAffectIdentBool>("b", Op2<CMwCmdExpAnd>(Bool(1), FunctionOf<CMwCmdExpBoolFunction>(function))),
         Set<CMwCmdAffectIdentClass>("c", new CMwCmdExpClassThis),
         Set<CMwCmdAffectIdentClass>("c", FunctionOf<CMwCmdExpClassFunction>(function)),
         Set<CMwCmdAffectIdentEnum>("e", cast),
         Set<CMwCmdAffectIdentString>("s", Op2<CMwCmdExpStringConcat>(trunc, Op1<CMwCmdExpStringUpDownCase>(Str("x")))),
         Set<CMwCmdAffectIdentString>("s", FunctionOf<CMwCmdExpStringFunction>(function)),
         Set<CMwCmdAffectIdentVec2>("w", Op2<CMwCmdExpVec2Add>(Op2<CMwCmdExpVec2Sub>(Vec2Lit(Num(1), Num(2)), Vec2Lit(Num(1), Num(1))),
                                                            Op2<CMwCmdExpVec2Mult>(Num(2), Op1<CMwCmdExpVec2Neg>(Vec2Lit(Num(1), Num(1)))))),
         Set<CMwCmdAffectIdentVec2>("w", FunctionOf<CMwCmdExpVec2Function>(function)),
         Set<CMwCmdAffectIdentVec3>("v", Op2<CMwCmdExpVec3Add>(Op2<CMwCmdExpVec3Sub>(Vec3Of(1, 2, 3), Vec3Of(0, 0, 1)),
                                                            Op2<CMwCmdExpVec3Mult>(Num(2), Op1<CMwCmdExpVec3Neg>(Vec3Of(1, 1, 1))))),
         Set<CMwCmdAffectIdentVec3>("v", Op2<CMwCmdExpVec3Product>(Op2<CMwCmdExpVec3MultIso>(Vec3Of(1, 0, 0), iso), Vec3Of(0, 1, 0))),
         Set<CMwCmdAffectIdentVec3>("v", FunctionOf<CMwCmdExpVec3Function>(function)),
         Set<CMwCmdAffectIdentIso4>("m", Op2<CMwCmdExpIso4Mult>(Op1<CMwCmdExpIso4Inverse>(new CMwCmdExpIso4Ident), new CMwCmdExpIso4Ident)),
         Set<CMwCmdAffectIdentIso4>("m", FunctionOf<CMwCmdExpIso4Function>(function)),
         SetNum("i", Op2<CMwCmdExpAdd>(Op2<CMwCmdExpNumDotProduct2>(Vec2Lit(Num(1), Num(2)), Vec2Lit(Num(3), Num(4))),
                                       Op2<CMwCmdExpNumDotProduct3>(Vec3Of(1, 2, 3), Vec3Of(4, 5, 6)))),
         SetNum("i", NumCall(function, {Num(4)})),
         SetThisMember<CMwCmdAffectParamBool>("Value", Bool(1)), SetThisMember<CMwCmdAffectParamClass>("Child", ExpClass(0)),
         SetThisMember<CMwCmdAffectParamEnum>("Mode", Enum(1)), SetThisMember<CMwCmdAffectParamIso4>("Value", new CMwCmdExpIso4Ident),
         SetThisMember("Speed", NumF(1.5f), 2), SetThisMember<CMwCmdAffectParamString>("Value", Str("7")),
         SetThisMember<CMwCmdAffectParamVec2>("Value", new CMwCmdExpVec2Ident),
         SetThisMember<CMwCmdAffectParamVec3>("Value", new CMwCmdExpVec3Ident),
         If(Bool(1), Block({Log(Str("if"))}), Block({})), loop,
         For("j", Num(1), Num(2), Block({BreakOf<CMwCmdContinue>(nullptr)}, {}, {{"j", kMwVarInteger}})), choice, typeChoice,
         ArrayOp<CMwCmdArrayAdd>(Num(5)), ArrayOp<CMwCmdArrayRemove>(Num(0)), Call(procedure, {Str("p")}),
         Access(Call(nullptr, {Num(1), NumIdent("i")}), "Combine"), Access(new CMwCmdCall, "Bump"),
         Sleep(Num(0)), Wait(Bool(1)), Return()},
        {{"b", kMwVarBool}, {"c", kMwVarClass}, {"e", kMwVarEnum, 0, kTestMemberId_Mode}, {"s", kMwVarString},
         {"w", kMwVarVec2}, {"v", kMwVarVec3}, {"m", kMwVarIso4}, {"i", kMwVarInteger}});
    main->AddProcedure(function);
    main->AddProcedure(procedure);
    // Ties the external view to i through the command that initialises it, so the link has to
    // survive saving as well.
    main->AddExternVariable(initialiser, new CMwCmdScriptVarInt);
    return main;
}

} // namespace

// The program is saved and loaded, and the copy is saved once more. Equal images show that loading
// kept everything the writer puts out, which running the program alone would not show.
TEST(ScriptKvn, a_program_with_every_script_class_round_trips_and_runs)
{
    TScriptRef<CMwCmdBlockMain> main(EveryClass());
    BindRoot(main.Get());
    CScriptLog log;
    // The cast gives both elements of the braced list the same type, which the loop needs to
    // deduce its range.
    for (u32 flags : {0u, u32(kKvnSaveText)})
    {
        std::string image;
        TScriptRef<CMwCmdBlockMain> back = ThroughKvnFile(main.Get(), flags, &image);
        ASSERT_NE(back.Get(), nullptr);
        std::string again;
        // Only the bytes matter here, so the second copy is dropped at once.
        ThroughKvnFile(back.Get(), flags, &again);
        EXPECT_EQ(again, image) << "rewritten differently";
        TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
        back->RunWithNod(target.Get());   // suspends at the Sleep
        // The invocation is still waiting at the Sleep, so it counts as one.
        EXPECT_EQ(back->GetInvocationCount(), 1u);
        EXPECT_EQ(target->m_Value, 1 + 4 + 1); // Combine(1, i = function(4)), then Bump
        const CMwCmdScriptVar* view = back->m_ExternVariables[0];
        // The view must lead to the variable of the loaded copy, not to that of the program it was
        // saved from.
        EXPECT_EQ(view->GetVariable(), &Var(back.Get(), "i"));
        // The image of every class, for the reader's fuzz target.
        std::ofstream(std::string(BRASK_TEST_TMP) + (flags ? "/EveryClass.Text.Kvn" : "/EveryClass.Kvn"), std::ios::binary)
            << image;
    }
}

namespace
{

// An instruction for a main block whose tree it makes a graph: one node in two places.
struct CHostileCase
{
    // Used both as the trace text and as part of a file name, so it must hold only characters that
    // a file name allows.
    const char* m_Name;
    // Returns the command that the test adds to the body. It receives the main block because a
    // case may also have to register a node there.
    CMwCmdScript* (*m_Make)(CMwCmdBlockMain* main);
};

// Takes the extra reference needed when a pointer is assigned straight to a second slot. Each slot
// can then release the node once.
template <class T> T* Twice(T* exp)
{
    exp->AddRef();                        // the second slot's reference
    return exp;
}

const CHostileCase kHostileCases[] = {
    {"LoopInItsBody",
     [](CMwCmdBlockMain*) -> CMwCmdScript* {
         // The loop becomes a command of its own block, so a walk that simply follows children
         // would never end.
         CMwCmdWhile* loop = While(Bool(0), Block({}));
         MwAddChild(loop->m_Block->m_Cmds, static_cast<CMwCmdScript*>(loop));
         return loop;
     }},
    {"ForBoundsOneNode",
     [](CMwCmdBlockMain*) -> CMwCmdScript* {
         // The upper bound is left null at first, then filled with the node that already serves as
         // the lower bound.
         CMwCmdFor* loop = For("i", Num(1), nullptr, Block({}));
         loop->m_Max = Twice(loop->m_Min);
         return loop;
     }},
    {"ArgumentTwice",
     [](CMwCmdBlockMain*) -> CMwCmdScript* {
         // The call already holds this argument when the same node is appended to its list again.
         CMwCmdExpNum* arg = Num(1);
         CMwCmdProc* call = Call(nullptr, {arg});
         MwAddChild(call->m_Args, static_cast<CMwCmdExp*>(arg));
         return call;
     }},
    {"CaseTwice",
     [](CMwCmdBlockMain*) -> CMwCmdScript* {
         CMwCmdSwitch* choice = new CMwCmdSwitch;
         MwSetChild(choice->m_Selector, Enum(0));
         // One block serves as the only case and as the default.
         CMwCmdBlock* block = Block({});
         MwAddChild(choice->m_Cases, block);
         MwSetChild(choice->m_Default, block);
         return choice;
     }},
    {"OperandTwice",
     [](CMwCmdBlockMain*) -> CMwCmdScript* {
         // The same vector node is passed as the left and the right operand.
         CMwCmdExpVec3* v = Vec3Of(1, 2, 3);
         return Set<CMwCmdAffectIdentVec3>("v", Op2<CMwCmdExpVec3Add>(v, v));
     }},
    {"ProcedureInTheBody",
     [](CMwCmdBlockMain* main) -> CMwCmdScript* {
         // The procedure sits in the procedure list of the main block and, through the return
         // value, in its body too.
         CMwCmdBlockProcedure* procedure = Procedure({}, {});
         main->AddProcedure(procedure);
         return procedure;
     }},
};

// The cases' graphs made trees again, so that they can be freed: the extra procedure reference
// and the loop inside its own body go.
void Untangle(CMwCmdBlockMain* main)
{
    // Only the procedure case fills this list; for the others it is empty.
    MwReleaseList(main->m_Procedures);
    // An empty body and a null command are ruled out before the class is asked for. The loop and
    // its block refer to each other, a cycle that reference counting alone never frees, so the
    // inner list is emptied by hand.
    if (main->m_Cmds.m_Count && main->m_Cmds[0] && main->m_Cmds[0]->IsKindOf(kMwClassId_CMwCmdWhile))
        MwReleaseList(static_cast<CMwCmdWhile*>(main->m_Cmds[0])->m_Block->m_Cmds);
}

} // namespace

// Saving these graphs has to succeed, as ThroughKvnFile expects; it is the load that must return
// null and log a message. The wording of the message is left open.
TEST(ScriptKvn, archived_scripts_that_are_graphs_are_refused_at_load)
{
    for (const CHostileCase& c : kHostileCases)
    {
        SCOPED_TRACE(c.m_Name);
        // The variables v and i are declared because some of the cases assign to them or count
        // with them.
        TScriptRef<CMwCmdBlockMain> main(Main({}, {{"v", kMwVarVec3}, {"i", kMwVarInteger}}));
        main->AddCmd(c.m_Make(main.Get()));
        std::string image;
        CScriptLog log;
        EXPECT_EQ(ThroughKvnFile(main.Get(), 0, &image).Get(), nullptr);
        EXPECT_NE(log.Take(), "");
        // The image is available although the load was refused, since it is filled in before the
        // reading starts.
        std::ofstream(std::string(BRASK_TEST_TMP) + "/Hostile." + c.m_Name + ".Kvn", std::ios::binary) << image;
        // Must run before the reference to the main block goes out of scope at the end of the
        // pass, while the tree can still be reached.
        Untangle(main.Get());
    }
}
