// Network messages ("forms"): CNetNod is the base of every form, an engine object whose Archive
// override reads or writes its fixed body (no chunk framing). WriteForm turns a form into one
// message as the connection's protocol description asks:
//
//   coded (encoding 2)     flags u8 (0x80; 0x01 compressed, 0x02 signed, 0x04 / 0x08 sequenced),
//                          form code u8, [u16 sequence], [u32 signature], body
//                          (compressed: u32 raw length, then the LZO1X-1 stream to the end)
//   class id (encoding 1)  u32 0x00010000 (+1 compressed), then u32 class id and the body, or
//                          the compressed block of both
//
// The signature is HMAC-MD5 over the whole message with its signature field zero, folded into
// 32 bits: digest words 0, 1 and 2 plus key word 0 (little-endian, modulo 2^32). The 16-byte key
// is a setting shared with the peers; while none is set, signed forms are not written. The tag
// checks integrity against casual tampering only: every peer holds the key, so it names no
// sender.
//
// Reading (NetReadForm) parses one message back into a new form: every count and size is
// checked against the bytes left before anything is made for it. Main thread only: the scratch
// buffer and the LZO work memory are process-wide.
#pragma once

#include "net/NetClassIds.h"
#include "objectmodel/MwNod.h"
#include "utilities/ClassicArchive.h"

// Encodings of a protocol description.
enum : u32
{
    kNetEncodingClassId = 1,
    kNetEncodingCoded = 2,
};

// Message flags of the coded encoding.
enum : u8
{
    kNetFlagAlways = 0x80,
    kNetFlagCompressed = 0x01,
    kNetFlagSigned = 0x02,
    kNetFlagSequenceA = 0x04,
    kNetFlagSequenceB = 0x08,
};

constexpr u32 kNetFormTableEnd = 0xFFFFFFFF;
constexpr u32 kNetClassIdHeader = 0x00010000; // + 1 when compressed
constexpr u32 kNetSignatureKeySize = 16;

// One row of a form table, as the peers share it.
struct CNetFormRow
{
    u32 m_ClassId;        // kNetFormTableEnd ends the table
    u8 m_Code;
    u32 m_Signed;
    u32 m_SequencedA;
    u32 m_Unused0;
    u32 m_SequencedB;
    u32 m_Unused1;
    u32 m_Unused2;
};

// How a connection encodes its forms. The table is not owned; it ends with kNetFormTableEnd.
class CNetProtocolDesc
{
public:
    u32 m_Encoding = kNetEncodingCoded;
    const CNetFormRow* m_FormTable = nullptr;
    u32 m_UseUdp = 0;
    u32 m_NoStreamBuffer = 0;
    u32 m_DebugOption = 0;

    const CNetFormRow* FindRow(u32 classId) const;      // exact id; null when absent
    const CNetFormRow* FindCode(u8 code) const;         // the first row with that code
};

class CNetNod : public CMwNod
{
    MW_DECLARE_CLASS(CNetNod, CMwNod, kNetClassId_CNetNod)

    // ORDER of the original interface: these follow CMwNod's operations in this sequence.
    virtual bool IsReliable() const = 0;  // true: ordered queue; false: may go as a datagram
    virtual bool IsCompressed() const { return false; }
    virtual bool IsPing() const { return false; }
    virtual u32 GetSendPriority() const { return 0; } // smaller goes earlier
    virtual u32 GetFormParameter() const { return 8; }
    virtual void ReleaseForm() { Release(); }

    // Appends this form's message at out's position. sequence is the caller's 16-bit counter,
    // read and advanced (mod 65536) only when the row sequences the form. False, with nothing
    // written and the counter unchanged, for a class without a row, an unknown encoding, a signed
    // row while no key is set, or a body that cannot be compressed: the caller must not count
    // such a form as sent.
    bool WriteForm(CClassicMemoryBuffer& out, const CNetProtocolDesc& desc, u32& sequence);

    // The body alone, archived in the given direction through a fresh binary archive over
    // buffer. Reading is false, logged, when the bytes run short or a count or size is too large.
    void WriteBody(CClassicMemoryBuffer& buffer);
    bool ReadBody(CClassicMemoryBuffer& buffer);
};

// The network-message key, 16 bytes shared with the peers. Null clears it.
void NetSetSignatureKey(const u8* key);
bool NetHasSignatureKey();

// The folded tag of a whole message whose signature field (4 bytes at signatureOffset) is taken
// as zero. False while no key is set.
bool NetComputeSignature(const u8* message, u32 size, u32 signatureOffset, u32& r_tag);

// The nine creatable form classes, {class id, creator} sorted by id: the Network engine's create
// table is filled from these rows.
struct CMwCreatable;
const CMwCreatable* NetFormCreatables(u32& r_count);

// A new form of one of the nine creatable form classes, with no reference yet; null for any other
// id. The Network engine's CreateInstance takes this table over.
CMwNod* NetCreateForm(u32 classId);

// One received message, whole: a new form with one reference for the caller, or null (logged)
// for an unknown code or class, a missing or wrong signature, a bad compressed body, or a body
// that does not read. r_sequence gets the sequence number when the message carries one.
CNetNod* NetReadForm(const u8* message, u32 size, const CNetProtocolDesc& desc, u32* r_sequence = nullptr);

// One binary archive over a buffer for one pass; the buffer stays the caller's (detached, with
// the identifier list's close hook run, also when the pass throws).
class CNetBufferArchive
{
public:
    CNetBufferArchive(CClassicMemoryBuffer& buffer, bool writing)
    {
        m_Archive.m_IsWriting = writing;
        m_Archive.SetStream(&buffer);
    }
    ~CNetBufferArchive() { m_Archive.DetachStream(true); }
    CNetBufferArchive(const CNetBufferArchive&) = delete;
    CNetBufferArchive& operator=(const CNetBufferArchive&) = delete;

    CClassicArchive& Get() { return m_Archive; }

private:
    CClassicArchive m_Archive;
};

// For body readers: throws CClassicBufferException (code 0) unless count entries of at least
// minBytes each fit in what the archive's stream still holds.
void NetCheckCount(CClassicArchive& archive, u32 count, u32 minBytes);
