// Member paths from outside data: the first byte chooses an archived path (binary or text) that
// is then described, resolved and read from a small tree of nodes, or a text path and a value
// text handed to SetParamFromString. Anything may be refused; nothing may crash, hang or leak.
#include "objectmodel/MwChunk.h"
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwNodId.h"
#include "objectmodel/MwParam.h"
#include "utilities/ClassicLog.h"

namespace
{

// A node with a field for each kind of member the tables below describe. m_Next and m_Buffer are
// bare pointers that take no reference, so whoever fills them must keep their targets alive.
class CFuzzReflect : public CMwNod
{
    MW_DECLARE_CLASS(CFuzzReflect, CMwNod, 0x2E001000)
    CMwNodId m_Id;
    CMwNodId* GetIdPtr() override { return &m_Id; }
    void Ping() { ++m_Pings; }

    float m_Real = 0.0f;
    u32 m_Natural = 0;
    Vec3 m_Pos;
    Iso4 m_Frame;
    CClassicString m_Text;
    CClassicStringInt m_Wide;
    CFuzzReflect* m_Next = nullptr;
    CMwCmdBuffer* m_Buffer = nullptr;     // a list of counted nodes: its elements stay its own
    float m_Locked = 0.0f;
    u32 m_Pings = 0;
};

constexpr u32 kRW = kMwAccessReadWrite;
// Member ids count up from the class id in the order of s_Members: entry 0 is 0x2E001000 and entry
// 9, Buffer, is 0x2E001009.
CMwMemberInfo s_Real = MwReal(MW_FIELD(CFuzzReflect, m_Real), 0x2E001000, "Real", "Real", kRW);
CMwMemberInfo s_Natural = MwNatural(MW_FIELD(CFuzzReflect, m_Natural), 0x2E001001, "Natural", "Natural", kRW);
CMwMemberInfo s_Pos = MwVec3(MW_FIELD(CFuzzReflect, m_Pos), 0x2E001002, "Pos", "Pos", kRW);
CMwMemberInfo s_Frame = MwIso4(MW_FIELD(CFuzzReflect, m_Frame), 0x2E001003, "Frame", "Frame", kRW);
CMwMemberInfo s_Text = MwString(MW_FIELD(CFuzzReflect, m_Text), 0x2E001004, "Text", "Text", kRW);
CMwMemberInfo s_Wide = MwStringInt(MW_FIELD(CFuzzReflect, m_Wide), 0x2E001005, "Wide", "Wide", kRW);
CMwMemberInfo s_Next = MwClass(MW_FIELD(CFuzzReflect, m_Next), 0x2E001006, "Next", "Next", kRW);
// The same C++ type as Real but with read access alone, so a write aimed here tests the access
// check and not a type mismatch.
CMwMemberInfo s_Locked = MwReal(MW_FIELD(CFuzzReflect, m_Locked), 0x2E001007, "Locked", "Locked", kMwAccessRead);
CMwMemberInfo s_Ping = MwAction<&CFuzzReflect::Ping>(0x2E001008, "Ping", "Ping", kRW);
CMwMemberInfo s_Buffer = MwClass(MW_FIELD(CFuzzReflect, m_Buffer), 0x2E001009, "Buffer", "Buffer", kMwAccessRead);
CMwMemberInfo* const s_Members[] = {&s_Real,   &s_Natural, &s_Pos,  &s_Frame,  &s_Text,
                                    &s_Wide,   &s_Next,    &s_Locked, &s_Ping, &s_Buffer};

// Another class, whose member must never reach a CFuzzReflect.
class CFuzzOther : public CMwNod
{
    MW_DECLARE_CLASS(CFuzzOther, CMwNod, 0x2E002000)
    char m_Padding[256] = {};
    // The padding puts this field at least 256 bytes beyond the CMwNod part, so using its offset
    // on the wrong node would land far from where that node's own fields begin.
    float m_Far = 0.0f;
};
CMwMemberInfo s_Far = MwReal(MW_FIELD(CFuzzOther, m_Far), 0x2E002000, "Far", "Far", kRW);
CMwMemberInfo* const s_OtherMembers[] = {&s_Far};

// Linking comes last, once both records are registered. The result is always true and exists so
// that a static can be initialised from the call.
bool Start()
{
    CreateNodIdTable();
    RegisterFoundationClasses();
    static CMwClassInfo* const s_Records[] = {&CFuzzReflect::s_ClassInfo, &CFuzzOther::s_ClassInfo};
    MwRegisterClasses(s_Records);
    LinkClassRegistry();
    return true;
}

} // namespace

MW_DEFINE_CLASS(CFuzzReflect, kMwFactory, s_Members);
MW_DEFINE_CLASS(CFuzzOther, kMwFactory, s_OtherMembers);

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // A function-local static is initialised once, so the registration runs on the first input and
    // not again.
    static const bool s_Started = Start();
    (void)s_Started;
    if (size < 1 || size > 65536)
        return 0;
    CFuzzReflect root, next;
    root.m_Next = &next;
    next.m_Next = &root; // a cycle: walks must still end
    CMwCmdBuffer* buffer = new CMwCmdBuffer;
    buffer->AddRef();
    for (int i = 0; i < 2; ++i)
    {
        CMwCmd* cmd = new CMwCmd;
        cmd->SetBuffer(buffer);
        cmd->Install();
    }
    root.m_Buffer = buffer;
    // Drops the reference taken above on every way out, including the early return after a failed
    // read. It is declared before path, so path is destroyed first.
    struct CBufferRelease
    {
        CMwCmdBuffer* m_Buffer;
        ~CBufferRelease() { m_Buffer->Release(); }
    } const release{buffer};
    CMwMemberPath path;

    // 0x00 to 0x7F reads an archived path, with the low bit choosing text (0x01) or binary (0x02);
    // 0x80 and up takes the text branch.
    if (data[0] < 0x80)
    {
        CClassicArchive archive;
        // Hides the outer buffer, which is the command list, until this block ends.
        CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer();
        buffer->Write(data + 1, u32(size - 1));
        buffer->Rewind();
        archive.SetStream(buffer);
        archive.m_IsText = data[0] & 1;
        try
        {
            path.Archive(archive);
        }
        catch (const CClassicBufferException&)
        {
            CClassicLog::ClearPrimaryText();
            return 0;
        }
        CMwMemberInfo end;
        // The walks share the cursor kept in path, so it goes back to the first step before each
        // of them.
        path.ResetCursor();
        const bool described = path.DescribePathEnd(&end, &root) == 0;
        path.ResetCursor();
        root.ResolveParamPath(&path);
        path.ResetCursor();
        CMwCmdValueHolder held;
        root.ParamGet(&path, &held);
        // ParamSet and ParamAdd get a bare address, so they run only when the path is known to end
        // at a real; a wider type would be read past v.
        if (described && end.m_TypeCode == kMwTypeReal)
        {
            const float v = 1.0f; // an operand of the type the path ends at
            path.ResetCursor();
            root.ParamSet(&path, &v);
            path.ResetCursor();
            root.ParamAdd(&path, &v);
        }
    }
    else
    {
        // "path=value": both texts from the input.
        CClassicString text(CClassicStringView(reinterpret_cast<const char*>(data + 1), u32(size - 1)));
        CClassicString value;
        const s32 split = text.FindChar('=');
        if (split >= 0)
        {
            // Taken before Truncate cuts the text it points into. "Real=2.5" has length 8 and
            // split 4, which leaves 8 - 4 - 1 = 3 characters, "2.5". Without '=' the value stays
            // empty and the whole text is the path.
            value.Assign(CClassicStringView(text.Text() + split + 1, text.Length() - u32(split) - 1));
            text.Truncate(u32(split));
        }
        root.SetParamFromString(text, CClassicStringInt(value.GetView()));
        path.ParsePathText(0xFFFFFFFF, &root, text);
    }
    CClassicLog::ClearPrimaryText();
    return 0;
}
