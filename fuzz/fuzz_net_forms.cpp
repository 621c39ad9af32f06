// Hostile network messages: the first byte picks a form class (its body read straight from the
// rest) or a whole message in one of the two encodings (header, signature, compressed body). Peer
// node images are read with a filter that accepts the reference buffer only. Anything may fail;
// nothing may crash, leak or allocate more than the message can hold. A form that reads must
// write again, and its body must read back to the same bytes.
#include "net/NetForms.h"

#include "net/NetClasses.h"
#include "objectmodel/MwEngine.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

#include <cstdlib>
#include <cstring>

namespace
{

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

const u32 kForms[] = {
    kNetClassId_CNetServerInfo,          kNetClassId_CNetClientInfo,         kNetClassId_CNetFormQuerrySessions,
    kNetClassId_CNetFormEnumSessions,    kNetClassId_CNetFormPing,           kNetClassId_CNetFormNodsContainer,
    kNetClassId_CNetFormModelerPlugin,   kNetClassId_CNetFormConnectionAdmin, kNetClassId_CNetFileTransferForm,
};
constexpr u32 kFormCount = sizeof kForms / sizeof kForms[0];

const CNetFormRow kTable[] = {
    {kNetClassId_CNetServerInfo, 1, 0, 0, 0, 0, 0, 0},
    {kNetClassId_CNetClientInfo, 2, 1, 1, 0, 0, 0, 0},
    {kNetClassId_CNetFormQuerrySessions, 3, 0, 1, 0, 1, 0, 0},
    {kNetClassId_CNetFormEnumSessions, 4, 0, 0, 0, 0, 0, 0},
    {kNetClassId_CNetFormPing, 5, 0, 0, 0, 1, 0, 0},
    {kNetClassId_CNetFormNodsContainer, 6, 0, 0, 0, 0, 0, 0},
    {kNetClassId_CNetFormModelerPlugin, 7, 0, 0, 0, 0, 0, 0},
    {kNetClassId_CNetFormConnectionAdmin, 8, 1, 0, 0, 0, 0, 0},
    {kNetClassId_CNetFileTransferForm, 9, 0, 1, 0, 0, 0, 0},
    {kNetFormTableEnd, 0, 0, 0, 0, 0, 0, 0},
};

bool AcceptRefBuffers(u32 classId, void*)
{
    return classId == kMwClassId_CMwRefBuffer;
}

void SetFilter(CNetNod& form)
{
    if (form.GetClassId() == kNetClassId_CNetFormNodsContainer)
        static_cast<CNetFormNodsContainer&>(form).SetNodFilter(&AcceptRefBuffers, nullptr);
    else if (form.GetClassId() == kNetClassId_CNetFormModelerPlugin)
        static_cast<CNetFormModelerPlugin&>(form).SetNodFilter(&AcceptRefBuffers, nullptr);
}

// A form that read writes its body, and that body reads back to the same bytes (a ping's fraction
// may lose its last step each time it is read, so only its size is compared).
void CheckRewrite(CNetNod& form)
{
    CClassicMemoryBuffer first;
    form.WriteBody(first);
    CNetNod* again = static_cast<CNetNod*>(NetCreateForm(form.GetClassId()));
    again->AddRef();
    SetFilter(*again);
    first.Rewind();
    Check(again->ReadBody(first));
    CClassicMemoryBuffer second;
    again->WriteBody(second);
    Check(second.GetSize() == first.GetSize());
    if (form.GetClassId() != kNetClassId_CNetFormPing)
        Check(std::memcmp(second.GetData(), first.GetData(), first.GetSize()) == 0);
    again->Release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterFoundationClasses();
    RegisterNetClasses();
    MwStartFramework();
    static const u8 kKey[kNetSignatureKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    NetSetSignatureKey(kKey);
    CClassicLog::Get().m_Disabled = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const u32 pick = data[0] % (kFormCount + 2);
    const u8* rest = data + 1;
    const u32 n = u32(size - 1);
    if (pick < kFormCount)
    {
        CNetNod* form = static_cast<CNetNod*>(NetCreateForm(kForms[pick]));
        form->AddRef();
        SetFilter(*form);
        CClassicMemoryBuffer body;
        body.Write(rest, n);
        body.Rewind();
        if (form->ReadBody(body))
            CheckRewrite(*form);
        form->Release();
        return 0;
    }
    CNetProtocolDesc desc;
    desc.m_Encoding = pick == kFormCount ? kNetEncodingCoded : kNetEncodingClassId;
    desc.m_FormTable = kTable;
    if (CNetNod* form = NetReadForm(rest, n, desc))
    {
        // Peer containers read through whole messages have no filter: they accept nothing.
        CClassicMemoryBuffer out;
        u32 sequence = 0;
        Check(form->WriteForm(out, desc, sequence));
        form->Release();
    }
    return 0;
}
