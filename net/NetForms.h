// The form classes: each archives its fixed body in the archive's direction (binary little-endian;
// a bool is 4 bytes, an 8-bit string its u32 length and bytes, a wide string its marked UTF-8
// text, an address its six archived bytes). Counts and sizes read from a peer are checked against
// the bytes left before anything is reserved.
#pragma once

#include "net/NetAddress.h"
#include "net/NetNod.h"
#include "objectmodel/MwNodId.h"

#include <vector>

// The classes a receiver accepts in the Kvn images of a peer's nodes (none while empty).
typedef bool (*NetNodFilter)(u32 classId, void* context);

// Servers announce themselves with it.
class CNetServerInfo : public CNetNod
{
    MW_DECLARE_CLASS(CNetServerInfo, CNetNod, kNetClassId_CNetServerInfo)

    bool IsReliable() const override { return false; }
    // Text1..4, Address2, Address1; reading puts Address3 and Address4 at 0.0.0.0:0.
    CMwNod* Archive(CClassicArchive& archive) override;

    CClassicString m_Text1, m_Text2, m_Text3, m_Text4;
    CNetAddress m_Address1, m_Address2, m_Address3, m_Address4;
};

class CNetClientInfo : public CNetNod
{
    MW_DECLARE_CLASS(CNetClientInfo, CNetNod, kNetClassId_CNetClientInfo)

    bool IsReliable() const override { return false; }
    CMwNod* Archive(CClassicArchive& archive) override; // Text1..4, Address1, Address2
    virtual void ArchiveShort(CClassicArchive& archive); // Text1..4, Address1

    CClassicString m_Text1, m_Text2, m_Text3, m_Text4;
    CNetAddress m_Address1, m_Address2;
};

// Base of the forms that carry a time: Counter, BaseTime, the 16-bit delta of Time, Fraction.
class CNetFormTimed : public CNetNod
{
    MW_DECLARE_CLASS(CNetFormTimed, CNetNod, kNetClassId_CNetFormTimed)

    u32 GetFormParameter() const override { return 20; }
    // Fraction goes out as truncate(F * 65535) >> 1 with F clamped to [0, 1] (NaN as 0); reading
    // gives Time = BaseTime + delta and Fraction = n * 2 / 65535.
    CMwNod* Archive(CClassicArchive& archive) override;

    u32 m_Counter = 0;
    u32 m_BaseTime = 0;
    u32 m_Time = 0;
    float m_Fraction = 0.f;
};

class CNetFormQuerrySessions : public CNetNod
{
    MW_DECLARE_CLASS(CNetFormQuerrySessions, CNetNod, kNetClassId_CNetFormQuerrySessions)

    bool IsReliable() const override { return false; }
    CMwNod* Archive(CClassicArchive& archive) override; // Text1, Text2, Address, Value

    CClassicString m_Text1, m_Text2;
    CNetAddress m_Address;
    u32 m_Value = 0;
};

class CNetFormEnumSessions : public CNetNod
{
    MW_DECLARE_CLASS(CNetFormEnumSessions, CNetNod, kNetClassId_CNetFormEnumSessions)

    bool IsReliable() const override { return false; }
    CMwNod* Archive(CClassicArchive& archive) override; // Value, the server info's body

    u32 m_Value = 0;
    CNetServerInfo m_ServerInfo;          // embedded, never released
};

class CNetFormPing : public CNetFormTimed
{
    MW_DECLARE_CLASS(CNetFormPing, CNetFormTimed, kNetClassId_CNetFormPing)

    bool IsReliable() const override { return m_Reliable != 0; }
    bool IsPing() const override { return true; }
    CMwNod* Archive(CClassicArchive& archive) override; // the timed body, Flag

    u32 m_Flag = 0;
    u32 m_Reliable = 0;                   // chosen by the sender, not archived
};

// Nodes as whole Kvn memory images. A container filled by the sender does not hold its nodes; one
// that read them holds a reference to each and releases them, the last first, when destroyed.
class CNetFormNodsContainer : public CNetNod
{
    MW_DECLARE_CLASS(CNetFormNodsContainer, CNetNod, kNetClassId_CNetFormNodsContainer)

    ~CNetFormNodsContainer() override;
    bool IsReliable() const override { return true; }
    // u32 count, then per node u32 size and its image. Reading takes an image only when it names
    // no other file and every class in it passes the filter.
    CMwNod* Archive(CClassicArchive& archive) override;
    void SetNodFilter(NetNodFilter filter, void* context) { m_Filter = filter; m_FilterContext = context; }
    void ReleaseNods();                   // when owner: the nodes, the last first; then empty

    std::vector<CMwNod*> m_Nods;
    bool m_IsOwner = false;

private:
    NetNodFilter m_Filter = nullptr;
    void* m_FilterContext = nullptr;
};

// The modeler plug-in's form; compressed.
class CNetFormModelerPlugin : public CNetNod
{
    MW_DECLARE_CLASS(CNetFormModelerPlugin, CNetNod, kNetClassId_CNetFormModelerPlugin)

    static constexpr u32 kRecordBytes = 52;
    struct CRecord
    {
        u8 m_Bytes[kRecordBytes] = {};
        CMwNodId m_Id;
    };
    struct CPair
    {
        CClassicString m_Name;
        CClassicString m_Value;
    };

    ~CNetFormModelerPlugin() override;
    bool IsReliable() const override { return true; }
    bool IsCompressed() const override { return true; }
    // u32 Kind; 0: one node; 1: nodes, records, pairs; 2: Text1; 3: Text1..3; 5: nodes, pairs.
    CMwNod* Archive(CClassicArchive& archive) override;
    void SetNodFilter(NetNodFilter filter, void* context) { m_Filter = filter; m_FilterContext = context; }

    u32 m_Kind = 0;
    std::vector<CMwNod*> m_Nods;          // as the nodes container; held when m_IsOwner
    std::vector<CRecord> m_Records;
    std::vector<CPair> m_Pairs;
    CClassicString m_Text1, m_Text2, m_Text3;
    bool m_IsOwner = false;

private:
    void ReleaseNods();
    NetNodFilter m_Filter = nullptr;
    void* m_FilterContext = nullptr;
};

// Connection administration: a header {Version, SubCommand}, then by sub-command.
class CNetFormConnectionAdmin : public CNetNod
{
    MW_DECLARE_CLASS(CNetFormConnectionAdmin, CNetNod, kNetClassId_CNetFormConnectionAdmin)

    bool IsReliable() const override { return m_SubCommand != 2 && m_SubCommand != 3; }
    bool IsCompressed() const override { return m_SubCommand == 6; }
    CMwNod* Archive(CClassicArchive& archive) override;

    u32 m_Version = 0xFFFFFFFF;
    u32 m_SubCommand = 11;                // above 10: nothing after the header
    CNetClientInfo m_ClientInfo;          // embedded, never released
    CClassicString m_Text;
    u32 m_FlagA = 0;
    CClassicString m_TextB;
    u32 m_ValueA = 0;
    u32 m_FlagB = 0;
    u32 m_ValueB = 0;
    std::vector<u8> m_Data;               // sub-command 6
};

// The file transfer's form, one of twelve kinds.
class CNetFileTransferForm : public CNetNod
{
    MW_DECLARE_CLASS(CNetFileTransferForm, CNetNod, kNetClassId_CNetFileTransferForm)

    static constexpr u32 kPieceBytes = 512; // kind 6 writes its data in pieces of this size

    CNetFileTransferForm() = default;
    explicit CNetFileTransferForm(u32 kind) : m_Kind(kind), m_FormVersion(2) {}
    ~CNetFileTransferForm() override;

    bool IsReliable() const override { return true; }
    u32 GetSendPriority() const override { return m_Kind == 6 ? 32 : 0; }
    CMwNod* Archive(CClassicArchive& archive) override;

    u32 m_Kind = 12;                      // above 11: nothing after it
    u8 m_FormVersion = 0;
    u32 m_Checksum = 0;                   // 4 raw bytes, little-endian
    u32 m_Value = 0;
    u16 m_IdDownload = 0;
    u16 m_IdUpload = 0;
    u32 m_FlagA = 0;                      // kind 0: bit 0 of its flags byte
    u32 m_FlagB = 0;                      // bit 1
    u8 m_Flag = 0;
    u8 m_ByteB = 0, m_ByteC = 0, m_ByteD = 0, m_ByteE = 0, m_ByteF = 0;
    CNetAddress m_Address;
    CClassicStringInt m_WideText;
    CClassicString m_Text;
    u32 m_Offset = 0;
    CClassicMemoryBuffer* m_Data = nullptr; // kind 6; owned, null for none
};
