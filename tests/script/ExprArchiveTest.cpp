// The chunks of every typed expression and operator, byte for byte, read back and written again
// in both archive forms; the older forms still read; operands of the wrong class fail the load.
#include "ExprBuilder.h"

#include <gtest/gtest.h>

namespace
{

// One expected serialization: a label for failure messages, the node to write, and its binary
// chunk bytes from the first chunk id to the closing kEnd. The node arrives with a count of 0, and
// CheckChunks takes the reference that later frees it.
struct CChunkRow
{
    const char* m_What;
    CMwNod* m_Node;
    std::string m_Bytes;
};

// Writes each node and compares, then reads it back (by its own class) and writes both forms of
// the copy again.
void CheckChunks(std::initializer_list<CChunkRow> rows)
{
    // One log covers all rows, so a message from any write or read shows up in the single check
    // after the loop.
    CScriptLog log;
    for (const CChunkRow& row : rows)
    {
        TScriptRef<CMwNod> node(row.m_Node);
        const u32 id = node->GetClassId();
        EXPECT_EQ(WriteScript(node.Get()), row.m_Bytes) << row.m_What;

        // The copy is created from the id the node reports, so a class whose id creates some other
        // class would be caught here. The ASSERT leaves the whole function, since the reads below
        // dereference the copy.
        TScriptRef<CMwNod> back(CreateNodByClassId(id));
        ASSERT_NE(back.Get(), nullptr) << row.m_What;
        for (bool text : {false, true})
        {
            // The same copy is read twice, first from binary and then from text, so the second
            // pass also shows that loading over an already filled node replaces its contents.
            // Comparing written forms checks only what the writer emits.
            CMwTestArchive archive(WriteScript(node.Get(), true, text), text, true);
            archive.ReadMain(back.Get());
            EXPECT_EQ(WriteScript(back.Get(), true, text), WriteScript(node.Get(), true, text))
                << row.m_What << (text ? ", text form" : "");
        }
    }
    EXPECT_EQ(log.Take(), "") << "nothing logged";
}

// A Param expression of class T whose access starts at this and names member path of the test
// target.
template <class T> T* ThisParam(const char* path)
{
    // No base expression is set, which is why the expected access bytes carry kNull in that place.
    // The path text is resolved to a member id here, while the expected bytes state the id
    // directly, so a wrong lookup shows as a byte difference.
    T* exp = new T;
    exp->m_Access.m_UseThis = 1;
    exp->m_Access.AddPath(Path(kTestClassId_ExprTarget, path));
    return exp;
}

// That access in the current form: reserved word, use-this, no base expression, one null index
// expression, one path of one member.
std::string Access(u32 memberId)
{
    // Access(kFlag) is nine words, 36 bytes: 0 reserved, 1 use-this, kNull base, 1 and kNull for
    // the index list, 1 path, 1 member, then 0 and the member id.
    return W({0, 1, kNull, 1, kNull, 1, 1, 0, memberId});
}

// The older form: no reserved word, no base expression.
std::string OldAccess(u32 memberId)
{
    // Two words shorter than Access, 28 bytes instead of 36; from the index list on, the two forms
    // are the same.
    return W({1, 1, kNull, 1, 1, 0, memberId});
}

// A member id here is the class id with the member's index in the low bits, so Flag, at index 0,
// shares its value with the class id itself.
constexpr u32 kFlag = kTestClassId_ExprTarget, kTitle = kTestClassId_ExprTarget | 2,
              kPos2 = kTestClassId_ExprTarget | 3, kPos = kTestClassId_ExprTarget | 4,
              kLoc = kTestClassId_ExprTarget | 5, kValue = kTestClassId_ExprTarget | 7,
              kChild = kTestClassId_ExprTarget | 10;

// Node reference k on first meeting, followed by the class id and the node's whole body; a later
// mention would be k alone. The main node has index 0, so operands count from 1 in the order they
// are met. The three kNull words are the absent components.
std::string Vec3Ref(u32 k)
{
    return W({k, kMwClassId_CMwCmdExpVec3, kMwChunkId_CMwCmdExpVec3, kNull, kNull, kNull, kEnd});
}

// The Bool counterpart of NumRef, used both as a proper operand and as a well-formed node of the
// wrong class.
std::string BoolRef(u32 k, u32 value)
{
    return W({k, kMwClassId_CMwCmdExpBool, kMwChunkId_CMwCmdExpBool, value, kEnd});
}

// Presets the result a run would leave, without running anything. The expected bytes then show
// whether the class's chunks store that result or drop it.
template <class T> T* WithValue(T* exp, u32 value)
{
    exp->m_Value = value;
    return exp;
}

// Presets a number's kind and raw 32-bit word. Kind 1 is float, so the word 0x40200000 stands for
// 2.5; the tables use such words to show which chunks write the result and which write the kind
// alone.
template <class T> T* WithWord(T* exp, u32 kind, u32 word)
{
    exp->m_Kind = kind;
    exp->m_Word = word;
    return exp;
}

} // namespace

TEST(ScriptExprTyped, every_typed_class_writes_its_chunks)
{
    CMwCmdExpClassIdent* classIdent = Ident<CMwCmdExpClassIdent>("c");
    classIdent->m_ClassId = kTestClassId_ExprTarget;
    CMwCmdExpEnumIdent* enumIdent = Ident<CMwCmdExpEnumIdent>("e");
    enumIdent->m_Value = 1;
    enumIdent->m_Enum = GetMemberInfoById(kTestMemberId_ExprMode);
    CMwCmdExpStringIdent* stringIdent = Ident<CMwCmdExpStringIdent>("s");
    // Set only to prove it is left out: the expected bytes hold the variable name "s" and no other
    // text. The vector given to vec2Ident below serves the same purpose.
    stringIdent->m_Value = "not written";
    CMwCmdExpVec2Ident* vec2Ident = Ident<CMwCmdExpVec2Ident>("v");
    vec2Ident->m_Value = Vec2(1, 2);
    CMwCmdExpClassParam* classParam = ThisParam<CMwCmdExpClassParam>("Child");
    classParam->m_ClassId = kTestClassId_ExprTarget;
    CMwCmdExpEnumParam* enumParam = ThisParam<CMwCmdExpEnumParam>("Mode");
    enumParam->m_Value = 1;
    enumParam->m_Enum = GetMemberInfoById(kTestMemberId_ExprMode);
    CMwCmdExpNumParam* numParam = ThisParam<CMwCmdExpNumParam>("Value");
    // The member kind follows the access as the last word before kEnd, here 101. The String
    // Param's wide flag takes the same place in its own chunk.
    numParam->m_MemberKind = CMwCmdExpNumParam::kCountB;
    CMwCmdExpStringParam* stringParam = ThisParam<CMwCmdExpStringParam>("Title");
    stringParam->m_Wide = 1;

    // Base class chunks come first, then the class's own. A Bool or Num Ident omits its result,
    // while Enum and Class Idents keep their value and class id. A missing operand writes kNull
    // and uses up no index: Vec3 with x = 1, no y and z = 3 writes node 1, kNull, node 2. Param
    // chunk ids with the low bit set mark the access form that starts with the reserved word; the
    // String Param has its own constant because a trailing word sets its current form apart from
    // that one.
    CheckChunks({
        {"Bool", Bool(1), W({kMwChunkId_CMwCmdExpBool, 1, kEnd})},
        {"Enum", Enum(1, kTestMemberId_ExprMode), W({kMwChunkId_CMwCmdExpEnum, 1, kTestMemberId_ExprMode, kEnd})},
        {"Enum without descriptor", Enum(2), W({kMwChunkId_CMwCmdExpEnum, 2, 0, kEnd})},
        {"String", Str("abc"), W({kMwChunkId_CMwCmdExpString}) + S("abc") + W({kEnd})},
        {"Vec2", Vec2Lit(Num(1), Num(2)), W({kMwChunkId_CMwCmdExpVec2}) + NumRef(1, 1) + NumRef(2, 2) + W({kEnd})},
        {"Vec3", Vec3Lit(Num(1), nullptr, Num(3)),
         W({kMwChunkId_CMwCmdExpVec3}) + NumRef(1, 1) + W({kNull}) + NumRef(2, 3) + W({kEnd})},
        {"Iso4", Iso4Lit(new CMwCmdExpVec3, nullptr, nullptr, new CMwCmdExpVec3),
         W({kMwChunkId_CMwCmdExpIso4}) + Vec3Ref(1) + W({kNull, kNull}) + Vec3Ref(2) + W({kEnd})},

        {"BoolIdent", WithValue(Ident<CMwCmdExpBoolIdent>("b"), 1),
         W({kMwChunkId_CMwCmdExpBool, kMwClassId_CMwCmdExpBoolIdent}) + S("b") + W({kEnd})},
        {"ClassIdent", classIdent,
         W({kMwChunkId_CMwCmdExpClass, kTestClassId_ExprTarget, kMwClassId_CMwCmdExpClassIdent}) + S("c") + W({kEnd})},
        {"EnumIdent", enumIdent,
         W({kMwChunkId_CMwCmdExpEnum, 1, kTestMemberId_ExprMode, kMwClassId_CMwCmdExpEnumIdent}) + S("e") + W({kEnd})},
        {"Iso4Ident", Ident<CMwCmdExpIso4Ident>("m"),
         W({kMwChunkId_CMwCmdExpIso4, kMwClassId_CMwCmdExpIso4Ident}) + S("m") + W({kEnd})},
        {"NumIdent", WithWord(NumIdent("n", 2), 1, 0x40200000),
         W({kMwChunkId_CMwCmdExpNum, 1, kMwChunkId_CMwCmdExpNumIdent}) + S("n") + W({2, kEnd})},
        {"StringIdent", stringIdent,
         W({kMwChunkId_CMwCmdExpString, kMwClassId_CMwCmdExpStringIdent}) + S("s") + W({kEnd})},
        {"Vec2Ident", vec2Ident, W({kMwChunkId_CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Ident}) + S("v") + W({kEnd})},
        {"Vec3Ident", Ident<CMwCmdExpVec3Ident>("w"),
         W({kMwChunkId_CMwCmdExpVec3, kMwClassId_CMwCmdExpVec3Ident}) + S("w") + W({kEnd})},

        {"BoolParam", WithValue(ThisParam<CMwCmdExpBoolParam>("Flag"), 1),
         W({kMwChunkId_CMwCmdExpBool, kMwClassId_CMwCmdExpBoolParam | 1}) + Access(kFlag) + W({kEnd})},
        {"ClassParam", classParam,
         W({kMwChunkId_CMwCmdExpClass, kTestClassId_ExprTarget, kMwClassId_CMwCmdExpClassParam | 1}) + Access(kChild) +
             W({kEnd})},
        {"EnumParam", enumParam,
         W({kMwChunkId_CMwCmdExpEnum, 1, kTestMemberId_ExprMode, kMwClassId_CMwCmdExpEnumParam | 1}) +
             Access(kTestMemberId_ExprMode) + W({kEnd})},
        {"Iso4Param", ThisParam<CMwCmdExpIso4Param>("Loc"),
         W({kMwChunkId_CMwCmdExpIso4, kMwClassId_CMwCmdExpIso4Param | 1}) + Access(kLoc) + W({kEnd})},
        {"NumParam", numParam,
         W({kMwChunkId_CMwCmdExpNum, 0, kMwClassId_CMwCmdExpNumParam | 1}) + Access(kValue) + W({101, kEnd})},
        {"StringParam", stringParam,
         W({kMwChunkId_CMwCmdExpString, kMwChunkId_CMwCmdExpStringParam}) + Access(kTitle) + W({1, kEnd})},
        {"Vec2Param", ThisParam<CMwCmdExpVec2Param>("Pos2"),
         W({kMwChunkId_CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Param | 1}) + Access(kPos2) + W({kEnd})},
        {"Vec3Param", ThisParam<CMwCmdExpVec3Param>("Pos"),
         W({kMwChunkId_CMwCmdExpVec3, kMwClassId_CMwCmdExpVec3Param | 1}) + Access(kPos) + W({kEnd})},
    });
}

TEST(ScriptExprTyped, the_older_chunks_still_read_and_are_written_in_the_current_form)
{
    CScriptLog log;
    // The old chunk ends after the name, with no selector word. Kind 1 is followed directly by the
    // next chunk id, because a float result is not stored here.
    TScriptRef<CMwCmdExpNumIdent> ident = ReadScript<CMwCmdExpNumIdent>(
        W({kMwChunkId_CMwCmdExpNum, 1, kMwChunkId_CMwCmdExpNumIdent_Old}) + S("n") + W({kEnd}));
    ASSERT_NE(ident.Get(), nullptr);
    EXPECT_STREQ(ident->m_Ident.m_Name.Text(), "n");
    // The absent selector must read as kLength, whose written form is 0xFFFFFFFF. That is why the
    // rewritten bytes below have kNull between the name and the end mark.
    EXPECT_EQ(ident->m_Selector, CMwCmdExpNumIdent::kLength);
    EXPECT_EQ(ident->m_Kind, kMwNumFloat);
    EXPECT_EQ(WriteScript(ident.Get()), W({kMwChunkId_CMwCmdExpNum, 1, kMwChunkId_CMwCmdExpNumIdent}) + S("n") +
                                            W({kNull, kEnd}));

    // Each Param class in the older access form (and the String Param in its middle form too)
    // reads as the same node built in code.
    struct
    {
        // The class to create for reading; the rows differ in type, so the loop works through
        // CMwNod.
        u32 m_ClassId;
        // Chunk bytes without the final kEnd, which the loop appends. The Num Param has its
        // trailing member kind even in the older form, and the 0 there must equal the default of a
        // newly built node.
        std::string m_Older;
        // Made with a count of 0 and adopted by the loop. Fields the older form lacks, such as the
        // String Param's wide flag, stay at their defaults here, so reading must leave the same
        // defaults.
        CMwNod* m_Built;
    } rows[] = {
        {kMwClassId_CMwCmdExpBoolParam, W({kMwChunkId_CMwCmdExpBool, kMwClassId_CMwCmdExpBoolParam}) + OldAccess(kFlag),
         ThisParam<CMwCmdExpBoolParam>("Flag")},
        {kMwClassId_CMwCmdExpClassParam,
         W({kMwChunkId_CMwCmdExpClass, 0, kMwClassId_CMwCmdExpClassParam}) + OldAccess(kChild),
         ThisParam<CMwCmdExpClassParam>("Child")},
        {kMwClassId_CMwCmdExpEnumParam,
         W({kMwChunkId_CMwCmdExpEnum, 0, 0, kMwClassId_CMwCmdExpEnumParam}) + OldAccess(kTestMemberId_ExprMode),
         ThisParam<CMwCmdExpEnumParam>("Mode")},
        {kMwClassId_CMwCmdExpIso4Param, W({kMwChunkId_CMwCmdExpIso4, kMwClassId_CMwCmdExpIso4Param}) + OldAccess(kLoc),
         ThisParam<CMwCmdExpIso4Param>("Loc")},
        {kMwClassId_CMwCmdExpNumParam,
         W({kMwChunkId_CMwCmdExpNum, 0, kMwClassId_CMwCmdExpNumParam}) + OldAccess(kValue) + W({0}),
         ThisParam<CMwCmdExpNumParam>("Value")},
        {kMwClassId_CMwCmdExpStringParam,
         W({kMwChunkId_CMwCmdExpString, kMwClassId_CMwCmdExpStringParam}) + OldAccess(kTitle),
         ThisParam<CMwCmdExpStringParam>("Title")},
        {kMwClassId_CMwCmdExpStringParam,
         W({kMwChunkId_CMwCmdExpString, kMwClassId_CMwCmdExpStringParam | 1}) + Access(kTitle),
         ThisParam<CMwCmdExpStringParam>("Title")},
        {kMwClassId_CMwCmdExpVec2Param, W({kMwChunkId_CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Param}) + OldAccess(kPos2),
         ThisParam<CMwCmdExpVec2Param>("Pos2")},
        {kMwClassId_CMwCmdExpVec3Param, W({kMwChunkId_CMwCmdExpVec3, kMwClassId_CMwCmdExpVec3Param}) + OldAccess(kPos),
         ThisParam<CMwCmdExpVec3Param>("Pos")},
    };
    for (const auto& row : rows)
    {
        TScriptRef<CMwNod> built(row.m_Built);
        TScriptRef<CMwNod> read(CreateNodByClassId(row.m_ClassId));
        CMwTestArchive archive(row.m_Older + W({kEnd}), false, true);
        archive.ReadMain(read.Get());
        // Both sides are written in the current form, so this checks the upgrade as well as the
        // read. The class id is printed in hex to tell the rows apart.
        EXPECT_EQ(WriteScript(read.Get()), WriteScript(built.Get())) << std::hex << row.m_ClassId;
    }
    EXPECT_EQ(log.Take(), "");
}

TEST(ScriptExprTyped, a_component_of_the_wrong_class_fails_the_load)
{
    CScriptLog log;
    // Each misplaced operand is complete, with its own chunk and end mark, and the rest are kNull.
    // The load can therefore only fail on the operand's class, not on truncated data.
    const std::string hostile[] = {
        W({kMwChunkId_CMwCmdExpVec2}) + BoolRef(1, 1) + W({kNull, kEnd}),  // a Bool as a number
        W({kMwChunkId_CMwCmdExpIso4}) + NumRef(1, 1) + W({kNull, kNull, kNull, kEnd}), // a number as an axis
    };
    EXPECT_EQ(ReadScript<CMwCmdExpVec2>(hostile[0]).Get(), nullptr);
    EXPECT_EQ(ReadScript<CMwCmdExpIso4>(hostile[1]).Get(), nullptr);
    EXPECT_EQ(log.Count("Archive not loaded"), 2u);
}

// Back references can make a script a graph: a node among its own operands, one operand used
// twice, a chain of nodes each used twice (which would double the walks per level), a block among
// its own instructions. Each is refused as it is read, naming the node, and nothing leaks.
TEST(ScriptTree, cycles_and_repeated_children_fail_the_load_naming_the_node)
{
    CScriptLog log;
    // The opening of any two-operand number node: kind 0, no stored result, then the operand
    // chunk. Two references and kEnd must follow.
    const std::string numBin = W({kMwChunkId_CMwCmdExpNum, 0, kMwChunkId_CMwCmdExpNumBin});
    std::string chain = numBin;
    constexpr u32 kLevels = 40;
    // Each pass opens Add k as the first operand of the Add before it and leaves it unfinished, so
    // after the loop the main node and 40 nested Adds all await their second operand.
    for (u32 k = 1; k <= kLevels; ++k) // each level an Add whose two operands are the next level
        chain += W({k, kMwClassId_CMwCmdExpAdd, kMwChunkId_CMwCmdExpNum, 0, kMwChunkId_CMwCmdExpNumBin});
    // Node 41 is the Num leaf: written in full as the first operand of Add 40, then named again by
    // index as the second, which closes that Add.
    chain += NumRef(kLevels + 1, 1) + W({kLevels + 1, kEnd});
    // Going back out, index k is the second operand of Add k-1, and kEnd closes it; k = 1 closes
    // the main node. With 41 Adds each doubling the walk, the leaf would be reached 2^41 times.
    for (u32 k = kLevels; k >= 1; --k)
        chain += W({k, kEnd});
    const struct
    {
        const char* m_What;
        std::string m_Bytes;
        // Chooses the main node's class for the read: a block when true, an Add when false.
        bool m_Block;
        // The tail of the expected message. For the doubling chain it names the Num, not an Add,
        // because the innermost Add gets its second operand first. Index 0 in the cyclic rows
        // refers to the main node, which is still being read.
        const char* m_Fault;
    } rows[] = {
        {"itself twice", numBin + W({0, 0, kEnd}), false, "CMwCmdExpAdd (0x01039000) is its own descendant"},
        {"an ancestor", numBin + W({1, kMwClassId_CMwCmdExpAdd, kMwChunkId_CMwCmdExpNum, 0, kMwChunkId_CMwCmdExpNumBin,
                                    0, kNull, kEnd, kNull, kEnd}),
         false, "CMwCmdExpAdd (0x01039000) is its own descendant"},
        {"one operand twice", numBin + NumRef(1, 2) + W({1, kEnd}), false,
         "CMwCmdExpNum (0x01046000) is the child of more than one node"},
        {"a doubling chain", chain, false, "CMwCmdExpNum (0x01046000) is the child of more than one node"},
        {"a block in itself", W({kMwChunkId_CMwCmdBlock_Body, 1, 0, 0, 0, kEnd}), true,
         "CMwCmdBlock (0x01030000) is its own descendant"},
    };
    for (const auto& row : rows)
    {
        // The two reads return different reference types, so each is compared with null inside its
        // own branch. The temporary reference drops a loaded node at the end of the statement.
        const bool loaded = row.m_Block ? ReadScript<CMwCmdBlock>(row.m_Bytes).Get() != nullptr
                                        : ReadScript<CMwCmdExpAdd>(row.m_Bytes).Get() != nullptr;
        EXPECT_FALSE(loaded) << row.m_What;
        // The whole log is compared, so one refusal must give exactly one message, and Take must
        // leave the log empty for the next row.
        EXPECT_EQ(log.Take(), std::string("Archive not loaded: a script node of class ") + row.m_Fault + "\r\n")
            << row.m_What;
    }
    // The same operands as two nodes load.
    EXPECT_NE(ReadScript<CMwCmdExpAdd>(numBin + NumRef(1, 2) + NumRef(2, 2) + W({kEnd})).Get(), nullptr);
    // Sharing is judged by node identity, not by value: two separate Num nodes that both hold 2
    // are accepted.
    EXPECT_EQ(log.Take(), "");
}

TEST(ScriptExprNum, every_number_operator_writes_its_chunks)
{
    // The tail common to the binary operators: left operand as node 1, right as node 2, then the
    // end mark.
    const std::string operands = W({kMwChunkId_CMwCmdExpNumBin}) + NumRef(1, 2) + NumRef(2, 3) + W({kEnd});
    // A new function node keeps the code it was constructed with, which the expected bytes show as
    // 11. With that code an argument list follows: form 0, a null function, a count of 1 and the
    // argument itself.
    CMwCmdExpNumFunction* call = new CMwCmdExpNumFunction;
    call->m_Args.AddArg(Num(5));
    // The binary operators write their kind but not the preset word 5, whereas Neg does write its
    // integer result, -4. With kSin the chunk stops after the code 3, without an argument list.
    CheckChunks({
        {"NumBin", WithWord(Op2<CMwCmdExpNumBin>(Num(2), Num(3)), 0, 5), W({kMwChunkId_CMwCmdExpNum, 0}) + operands},
        {"Add", WithWord(Op2<CMwCmdExpAdd>(Num(2), Num(3)), 0, 5), W({kMwChunkId_CMwCmdExpNum, 0}) + operands},
        {"Sub", WithWord(Op2<CMwCmdExpSub>(Num(2), Num(3)), 1, 5), W({kMwChunkId_CMwCmdExpNum, 1}) + operands},
        {"Mult", Op2<CMwCmdExpMult>(Num(2), Num(3)), W({kMwChunkId_CMwCmdExpNum, 0}) + operands},
        {"Div", Op2<CMwCmdExpDiv>(Num(2), Num(3)), W({kMwChunkId_CMwCmdExpNum, 0}) + operands},
        {"Power", Op2<CMwCmdExpPower>(Num(2), Num(3)), W({kMwChunkId_CMwCmdExpNum, 0}) + operands},
        {"Neg", WithWord(Op1<CMwCmdExpNeg>(Num(4)), 0, u32(-4)),
         W({kMwChunkId_CMwCmdExpNum, 0, u32(-4), kMwChunkId_CMwCmdExpNeg}) + NumRef(1, 4) + W({kEnd})},
        {"NumFunction", WithWord(Function(CMwCmdExpNumFunction::kSin, Num(2)), 1, 0x3F000000),
         W({kMwChunkId_CMwCmdExpNum, 1, kMwChunkId_CMwCmdExpNumFunction}) + NumRef(1, 2) + W({3, kEnd})},
        {"NumFunction call", call,
         W({kMwChunkId_CMwCmdExpNum, 0, kMwChunkId_CMwCmdExpNumFunction, kNull, 11, 0, kNull, 1}) + NumRef(1, 5) +
             W({kEnd})},
        {"NumCastedEnum", Op1<CMwCmdExpNumCastedEnum>(Enum(1, kTestMemberId_ExprMode)),
         W({kMwChunkId_CMwCmdExpNum, 0, kMwChunkId_CMwCmdExpNumCastedEnum, 1, kMwClassId_CMwCmdExpEnum,
            kMwChunkId_CMwCmdExpEnum, 1, kTestMemberId_ExprMode, kEnd, kEnd})},
    });
}

TEST(ScriptExprNum, operands_of_the_wrong_class_and_hostile_argument_lists_fail_the_load)
{
    CScriptLog log;
    const std::string kindOnly = W({kMwChunkId_CMwCmdExpNum, 0});
    EXPECT_EQ(
        ReadScript<CMwCmdExpAdd>(kindOnly + W({kMwChunkId_CMwCmdExpNumBin}) + BoolRef(1, 1) + W({kNull, kEnd})).Get(),
        nullptr);
    EXPECT_EQ(ReadScript<CMwCmdExpNumCastedEnum>(kindOnly + W({kMwChunkId_CMwCmdExpNumCastedEnum}) + NumRef(1, 1) +
                                                 W({kEnd}))
                  .Get(),
              nullptr);
    // Everything up to the argument list: a null operand, code 11 and list form 0. What comes next
    // is read as the function reference and then the argument count.
    const std::string call = kindOnly + W({kMwChunkId_CMwCmdExpNumFunction, kNull, 11, 0});
    EXPECT_EQ(ReadScript<CMwCmdExpNumFunction>(call + NumRef(1, 1) + W({0, kEnd})).Get(), nullptr); // no function
    // The count claims 2147483647 arguments while only the end mark is left, so the load has to be
    // refused.
    EXPECT_EQ(ReadScript<CMwCmdExpNumFunction>(call + W({kNull, 0x7FFFFFFF, kEnd})).Get(), nullptr); // arguments
    EXPECT_EQ(log.Count("Archive not loaded"), 4u);

    // Another form of the list: nothing follows, and the list is empty.
    TScriptRef<CMwCmdExpNumFunction> other =
        ReadScript<CMwCmdExpNumFunction>(kindOnly + W({kMwChunkId_CMwCmdExpNumFunction, kNull, 11, 5, kEnd}));
    ASSERT_NE(other.Get(), nullptr);
    EXPECT_EQ(other->m_Args.m_Args.m_Count, 0u);
    EXPECT_EQ(other->m_Args.GetFunction(), nullptr);
    EXPECT_EQ(log.Take(), "");
}

TEST(ScriptExprBool, every_boolean_operator_writes_its_chunks)
{
    const std::string numbers = NumRef(1, 2) + NumRef(2, 3) + W({kEnd});
    // There is no result word between the two ids: the ordering comparisons leave it out, even in
    // the rows that preset it to 1. Equality, And, Or and Not write theirs.
    const std::string emptyBool = W({kMwChunkId_CMwCmdExpBool, kMwChunkId_CMwCmdExpBoolBin});
    CheckChunks({
        {"BoolBin", WithValue(Op2<CMwCmdExpBoolBin>(Num(2), Num(3)), 1), emptyBool + numbers},
        {"Sup", WithValue(Op2<CMwCmdExpSup>(Num(2), Num(3)), 1), emptyBool + numbers},
        {"SupEgal", Op2<CMwCmdExpSupEgal>(Num(2), Num(3)), emptyBool + numbers},
        {"Inf", Op2<CMwCmdExpInf>(Num(2), Num(3)), emptyBool + numbers},
        {"InfEgal", Op2<CMwCmdExpInfEgal>(Num(2), Num(3)), emptyBool + numbers},
        {"Egal", WithValue(Op2<CMwCmdExpEgal>(Num(1), Str("a")), 1),
         W({kMwChunkId_CMwCmdExpBool, 1, kMwChunkId_CMwCmdExpEgal}) + NumRef(1, 1) +
             W({2, kMwClassId_CMwCmdExpString, kMwChunkId_CMwCmdExpString}) + S("a") + W({kEnd, kEnd})},
        {"Diff", Op2<CMwCmdExpDiff>(Num(2), Num(3)),
         W({kMwChunkId_CMwCmdExpBool, 0, kMwChunkId_CMwCmdExpDiff}) + numbers},
        {"And", Op2<CMwCmdExpAnd>(Bool(1), Bool(0)),
         W({kMwChunkId_CMwCmdExpBool, 0, kMwChunkId_CMwCmdExpAnd}) + BoolRef(1, 1) + BoolRef(2, 0) + W({kEnd})},
        {"Or", WithValue(Op2<CMwCmdExpOr>(Bool(1), Bool(0)), 1),
         W({kMwChunkId_CMwCmdExpBool, 1, kMwChunkId_CMwCmdExpOr}) + BoolRef(1, 1) + BoolRef(2, 0) + W({kEnd})},
        {"Not", WithValue(Op1<CMwCmdExpNot>(Bool(0)), 1),
         W({kMwChunkId_CMwCmdExpBool, 1, kMwChunkId_CMwCmdExpNot}) + BoolRef(1, 0) + W({kEnd})},
    });
}

TEST(ScriptExprBool, operands_of_the_wrong_class_fail_the_load)
{
    CScriptLog log;
    // And accepts only Bool operands and Sup only numbers, so each read is given the other's
    // operand type.
    EXPECT_EQ(ReadScript<CMwCmdExpAnd>(W({kMwChunkId_CMwCmdExpBool, 0, kMwChunkId_CMwCmdExpAnd}) + NumRef(1, 1) +
                                       W({kNull, kEnd}))
                  .Get(),
              nullptr);
    EXPECT_EQ(ReadScript<CMwCmdExpSup>(W({kMwChunkId_CMwCmdExpBool, kMwChunkId_CMwCmdExpBoolBin}) + BoolRef(1, 1) +
                                       W({kNull, kEnd}))
                  .Get(),
              nullptr);
    EXPECT_EQ(log.Count("Archive not loaded"), 2u);
}
