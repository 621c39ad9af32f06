// Network messages: both encodings byte for byte (the signed fixture's tag was computed apart,
// with another HMAC implementation), the flag table, compressed bodies unpacked and compared,
// every form's body read back, hostile counts and sizes refused, and peer node images held to
// the classes the receiver accepts.
#include "net/NetForms.h"

#include "objectmodel/MwParamScalar.h"
#include "objectmodel/MwRefBuffer.h"
#include "system/SystemArchiveKvn.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicCompress.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

typedef std::vector<u8> Bytes;

// Turns pairs of hexadecimal digits into bytes. Spaces may stand between pairs but are not
// required, so "00000000 04" is valid. A pair must not be split, and the number of digits must be
// even, since the loop always steps two characters at a time.
Bytes Hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;)
    {
        if (*p == ' ')
        {
            ++p;
            continue;
        }
        out.push_back(u8(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Copies from the start of the data to its size, whatever the current position of the buffer, so
// it can be used right after writing.
Bytes Contents(const CClassicMemoryBuffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// Writes the body alone, without flags, code, sequence or signature. Two forms of a class are
// compared through these bytes, so their fields need no equality of their own.
Bytes BodyOf(CNetNod& form)
{
    CClassicMemoryBuffer buffer;
    form.WriteBody(buffer);
    return Contents(buffer);
}

// The rewind is needed because writing leaves the position at the end, where there is nothing to
// read. The position handed back tells how many bytes the form consumed, which shows a read that
// stops early even when it succeeds.
bool ReadBytes(CNetNod& form, const Bytes& bytes, u32* r_position = nullptr)
{
    CClassicMemoryBuffer buffer;
    buffer.Write(bytes.data(), u32(bytes.size()));
    buffer.Rewind();
    const bool read = form.ReadBody(buffer);
    if (r_position)
        *r_position = buffer.GetPosition();
    return read;
}

// Lowest byte first, as the messages store their numbers: 0x11223344 becomes 44 33 22 11.
Bytes U32(u32 v)
{
    return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The signature bytes written out in the byte-exact test belong to this key. Changing one byte of
// the key means computing that signature again.
const u8 kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// After the class id and the one-byte code, the first column asks for a signature, and the second
// and fourth each ask for a sequence number. Compression is not set here: the modeler form has
// only zeros and is still compressed, because the form itself decides that. The search ends at the
// kNetFormTableEnd row, so every table needs one.
const CNetFormRow kTable[] = {
    {kNetClassId_CNetFormQuerrySessions, 0x05, 1, 1, 0, 0, 0, 0},
    {kNetClassId_CNetServerInfo, 0x06, 0, 0, 0, 0, 0, 0},
    {kNetClassId_CNetFormModelerPlugin, 0x07, 0, 0, 0, 0, 0, 0},
    {kNetClassId_CNetFormConnectionAdmin, 0x08, 1, 0, 0, 1, 0, 0},
    {kNetClassId_CNetFileTransferForm, 0x09, 0, 1, 0, 1, 0, 0},
    {kNetFormTableEnd, 0, 0, 0, 0, 0, 0, 0},
};

// The table is passed on by pointer, so a table local to a test has to outlive the description
// made from it.
CNetProtocolDesc Desc(u32 encoding, const CNetFormRow* table = kTable)
{
    CNetProtocolDesc desc;
    desc.m_Encoding = encoding;
    desc.m_FormTable = table;
    return desc;
}

// Holds one reference to a form and releases it at the end of the scope, so an ASSERT that leaves
// a test early leaks nothing.
template <class T> struct CHeld
{
    T* m_Form;
    CHeld() : m_Form(new T) { m_Form->AddRef(); }
    // Takes over a reference that already exists and adds none. That suits NetReadForm, whose
    // result comes with one. A form from NetCreateForm has a count of 0, so the caller must add
    // the reference by hand after wrapping it.
    explicit CHeld(T* form) : m_Form(form) {}
    ~CHeld()
    {
        // Null is a normal content here, since NetReadForm returns it for a refused message.
        if (m_Form)
            m_Form->Release();
    }
    // A copy would release the same reference a second time.
    CHeld(const CHeld&) = delete;
    CHeld& operator=(const CHeld&) = delete;
    T* operator->() { return m_Form; }
    T& operator*() { return *m_Form; }
};

class NetForms : public testing::Test
{
protected:
    NetForms() { NetSetSignatureKey(kKey); }
    ~NetForms() override
    {
        // The signature key and the log text are shared by the whole program. Both are cleared
        // here so that no test depends on what ran before it.
        NetSetSignatureKey(nullptr);
        CClassicLog::ClearPrimaryText();
    }

    // These values and kQueryBody describe the same form, so a change to one needs the matching
    // change to the other.
    static void FillQuery(CNetFormQuerrySessions& form)
    {
        form.m_Text1 = "ab";
        form.m_Address.Set(127, 0, 0, 1, 2350);
        form.m_Value = 7;
    }
};

const char* const kQueryBody = "02 00 00 00 61 62 00 00 00 00 01 00 00 7f 2e 09 07 00 00 00";

TEST_F(NetForms, SignedSequencedCodedFormIsByteExactAndReadsBack)
{
    CHeld<CNetFormQuerrySessions> form;
    FillQuery(*form);
    CClassicMemoryBuffer out;
    u32 sequence = 0x1234;
    ASSERT_TRUE(form->WriteForm(out, Desc(kNetEncodingCoded), sequence));
    // The message opens with the flags 0x86 and the code 0x05 from the table row, then the
    // sequence 0x1234 with its low byte first and four bytes of signature. The body follows
    // unchanged.
    EXPECT_EQ(Contents(out), Cat({Hex("86 05 34 12 39 cd 1e d9"), Hex(kQueryBody)}));
    EXPECT_EQ(sequence, 0x1235u);

    u32 read = 0;
    CHeld<CNetNod> back(NetReadForm(out.GetData(), out.GetSize(), Desc(kNetEncodingCoded), &read));
    ASSERT_NE(back.m_Form, nullptr);
    ASSERT_EQ(back->GetClassId(), kNetClassId_CNetFormQuerrySessions);
    auto& query = static_cast<CNetFormQuerrySessions&>(*back);
    EXPECT_STREQ(query.m_Text1.Text(), "ab");
    EXPECT_EQ(query.m_Address, form->m_Address);
    EXPECT_EQ(query.m_Value, 7u);
    EXPECT_EQ(read, 0x1234u);

    // Any changed byte, or the signature flag taken away, is refused.
    for (u32 i = 0; i < out.GetSize(); ++i)
    {
        Bytes bad = Contents(out);
        // For the first byte the signature flag itself is toggled; for every other byte the lowest
        // bit is flipped. The loop therefore reaches the code, the sequence, the signature and the
        // whole body.
        bad[i] ^= i == 0 ? kNetFlagSigned : 0x01;
        EXPECT_EQ(NetReadForm(bad.data(), u32(bad.size()), Desc(kNetEncodingCoded)), nullptr) << i;
    }

    // Class-id encoding: the header word, the class id, the same body.
    CClassicMemoryBuffer byId;
    ASSERT_TRUE(form->WriteForm(byId, Desc(kNetEncodingClassId), sequence));
    EXPECT_EQ(Contents(byId), Cat({Hex("00 00 01 00 00 70 00 12"), Hex(kQueryBody)}));
    // The class-id encoding writes neither a signature nor a sequence, although the row asks for
    // both, so the counter stays where the coded message left it.
    EXPECT_EQ(sequence, 0x1235u);
    CHeld<CNetNod> again(NetReadForm(byId.GetData(), byId.GetSize(), Desc(kNetEncodingClassId)));
    ASSERT_NE(again.m_Form, nullptr);
    EXPECT_EQ(BodyOf(*again), Hex(kQueryBody));
}

TEST_F(NetForms, WithoutAKeySignedFormsAreNotWritten)
{
    NetSetSignatureKey(nullptr);
    CHeld<CNetFormQuerrySessions> form;
    FillQuery(*form);
    CClassicMemoryBuffer out;
    u32 sequence = 3;
    // A refused write must leave no trace: the buffer stays empty and the sequence is not used up,
    // so the next message that does go out gets the number 3.
    EXPECT_FALSE(form->WriteForm(out, Desc(kNetEncodingCoded), sequence));
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_EQ(sequence, 3u);
    // An unsigned form still goes.
    CHeld<CNetServerInfo> info;
    EXPECT_TRUE(info->WriteForm(out, Desc(kNetEncodingCoded), sequence));
    // And a signed message cannot be checked.
    NetSetSignatureKey(kKey);
    // The key is set just long enough to produce a properly signed message. The following read
    // then fails for want of a key and not because the message is bad.
    CClassicMemoryBuffer signedOut;
    ASSERT_TRUE(form->WriteForm(signedOut, Desc(kNetEncodingCoded), sequence));
    NetSetSignatureKey(nullptr);
    EXPECT_EQ(NetReadForm(signedOut.GetData(), signedOut.GetSize(), Desc(kNetEncodingCoded)), nullptr);
}

TEST_F(NetForms, FlagsAndSequenceFollowTheRow)
{
    // The expected flags add up from 0x80, which is always present, 0x02 for a signature, 0x04 for
    // the first sequence column and 0x08 for the second. A signed row with the second column gives
    // 0x80 + 0x02 + 0x08 = 0x8A.
    struct CCase
    {
        u32 m_Signed, m_SeqA, m_SeqB;
        u8 m_Flags;
    } cases[] = {
        {0, 0, 0, 0x80}, {1, 0, 0, 0x82}, {0, 1, 0, 0x84}, {0, 0, 1, 0x88},
        {1, 1, 0, 0x86}, {1, 0, 1, 0x8A}, {1, 1, 1, 0x8E}, {0, 1, 1, 0x8C},
    };
    for (const CCase& c : cases)
    {
        const CNetFormRow table[] = {
            {kNetClassId_CNetServerInfo, 0x42, c.m_Signed, c.m_SeqA, 0, c.m_SeqB, 0, 0},
            {kNetFormTableEnd, 0, 0, 0, 0, 0, 0, 0},
        };
        CHeld<CNetServerInfo> form;
        const Bytes body = BodyOf(*form);
        CClassicMemoryBuffer out;
        // The highest 16-bit value, so a sequenced message writes ff ff and the counter must wrap
        // to 0. An unsequenced one must not touch it.
        u32 sequence = 0xFFFF;
        ASSERT_TRUE(form->WriteForm(out, Desc(kNetEncodingCoded, table), sequence));
        const bool sequenced = c.m_SeqA || c.m_SeqB;
        // Two bytes of flags and code, two more for a sequence and four for a signature. With both
        // sequence columns set there is still just one sequence in the message.
        const u32 header = 2 + (sequenced ? 2 : 0) + (c.m_Signed ? 4 : 0);
        const Bytes bytes = Contents(out);
        ASSERT_EQ(bytes.size(), header + body.size());
        EXPECT_EQ(bytes[0], c.m_Flags);
        EXPECT_EQ(bytes[1], 0x42);
        if (sequenced)
        {
            EXPECT_EQ(bytes[2], 0xFF);
            EXPECT_EQ(bytes[3], 0xFF);
        }
        EXPECT_EQ(sequence, sequenced ? 0u : 0xFFFFu);
        EXPECT_EQ(Bytes(bytes.begin() + header, bytes.end()), body);
    }

    // No row (a derived class needs its own), or an encoding of neither kind: nothing at all.
    CHeld<CNetClientInfo> client;
    CHeld<CNetServerInfo> server;
    CClassicMemoryBuffer out;
    // Two bytes are in the buffer beforehand, so the checks below show that a refused form neither
    // adds to the earlier contents nor moves the position.
    out.Write("xy", 2);
    u32 sequence = 9;
    EXPECT_FALSE(client->WriteForm(out, Desc(kNetEncodingCoded), sequence));
    EXPECT_FALSE(server->WriteForm(out, Desc(0), sequence));
    EXPECT_FALSE(server->WriteForm(out, Desc(3), sequence));
    EXPECT_EQ(out.GetPosition(), 2u);
    EXPECT_EQ(out.GetSize(), 2u);
    EXPECT_EQ(sequence, 9u);
}

TEST_F(NetForms, CompressedBodiesUnpackToTheBody)
{
    CHeld<CNetFormModelerPlugin> form;
    form->m_Kind = 3;
    // Long runs of one letter compress very well, so the size check below, less than a quarter of
    // the body, has plenty of room.
    form->m_Text1 = std::string(3000, 'a').c_str();
    form->m_Text2 = "middle";
    form->m_Text3 = std::string(2000, 'z').c_str();
    const Bytes body = BodyOf(*form);

    CClassicMemoryBuffer coded;
    u32 sequence = 0;
    ASSERT_TRUE(form->WriteForm(coded, Desc(kNetEncodingCoded), sequence));
    Bytes bytes = Contents(coded);
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], 0x81);
    EXPECT_EQ(bytes[1], 0x07);
    // After the flags and the code come four bytes with the size of the unpacked body, so the
    // compressed stream starts at byte 6. The reader needs this size to make its output buffer.
    EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 6), U32(u32(body.size())));
    EXPECT_LT(bytes.size(), body.size() / 4);
    Bytes unpacked(body.size());
    size_t produced = 0;
    ASSERT_TRUE(ClassicLzoDecompress(bytes.data() + 6, bytes.size() - 6, unpacked.data(), unpacked.size(), produced));
    EXPECT_EQ(unpacked, body);
    CHeld<CNetNod> back(NetReadForm(bytes.data(), u32(bytes.size()), Desc(kNetEncodingCoded)));
    ASSERT_NE(back.m_Form, nullptr);
    EXPECT_EQ(BodyOf(*back), body);

    // Class-id encoding: the header word + 1, then a compressed block of class id and body.
    CClassicMemoryBuffer byId;
    ASSERT_TRUE(form->WriteForm(byId, Desc(kNetEncodingClassId), sequence));
    bytes = Contents(byId);
    // The announced size is the body plus 4, because in this encoding the class id is inside the
    // compressed block and not in front of it.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), Cat({Hex("01 00 01 00"), U32(u32(body.size() + 4))}));
    // The packed size stands in bytes 8 to 11, behind the header word and the unpacked size. Those
    // twelve bytes are what is subtracted from the message length in the check.
    const u32 packed = bytes[8] | bytes[9] << 8 | bytes[10] << 16 | u32(bytes[11]) << 24;
    EXPECT_EQ(packed, bytes.size() - 12);
    unpacked.assign(body.size() + 4, 0);
    ASSERT_TRUE(ClassicLzoDecompress(bytes.data() + 12, packed, unpacked.data(), unpacked.size(), produced));
    EXPECT_EQ(unpacked, Cat({U32(kNetClassId_CNetFormModelerPlugin), body}));
    CHeld<CNetNod> again(NetReadForm(bytes.data(), u32(bytes.size()), Desc(kNetEncodingClassId)));
    ASSERT_NE(again.m_Form, nullptr);
    EXPECT_EQ(BodyOf(*again), body);

    // A connection-administration form is compressed for sub-command 6 only, signed and sequenced
    // by its row.
    CHeld<CNetFormConnectionAdmin> admin;
    admin->m_Version = 2;
    admin->m_SubCommand = 6;
    admin->m_Data.assign(5000, 0x5A);
    CClassicMemoryBuffer adminOut;
    ASSERT_TRUE(admin->WriteForm(adminOut, Desc(kNetEncodingCoded), sequence));
    // 0x80 with 0x08 for the second sequence column, 0x02 for the signature and 0x01 for
    // compression gives 0x8B. It shows that all three can be combined in one message.
    EXPECT_EQ(adminOut.GetData()[0], 0x8B);
    CHeld<CNetNod> adminBack(NetReadForm(adminOut.GetData(), adminOut.GetSize(), Desc(kNetEncodingCoded)));
    ASSERT_NE(adminBack.m_Form, nullptr);
    EXPECT_EQ(static_cast<CNetFormConnectionAdmin&>(*adminBack).m_Data, admin->m_Data);
}

TEST_F(NetForms, EveryCreatableFormIsMadeByIdWithItsDefaults)
{
    const u32 ids[] = {kNetClassId_CNetServerInfo,         kNetClassId_CNetClientInfo,
                       kNetClassId_CNetFormQuerrySessions, kNetClassId_CNetFormEnumSessions,
                       kNetClassId_CNetFormPing,           kNetClassId_CNetFormNodsContainer,
                       kNetClassId_CNetFormModelerPlugin,  kNetClassId_CNetFormConnectionAdmin,
                       kNetClassId_CNetFileTransferForm};
    for (u32 id : ids)
    {
        CMwNod* made = NetCreateForm(id);
        ASSERT_NE(made, nullptr) << std::hex << id;
        EXPECT_EQ(made->GetClassId(), id);
        EXPECT_EQ(made->GetRefCount(), 0u);
        EXPECT_TRUE(made->IsKindOf(kNetClassId_CNetNod));
        // The form was made without a reference, so it is deleted directly. Calling Release would
        // need an AddRef first.
        delete made;
        CMwNod* registered = CreateNodByClassId(id);
        ASSERT_NE(registered, nullptr);
        delete registered;
    }
    // NetCreateForm accepts only forms that can be sent. CNetFileTransfer is refused here even
    // though the general factory can create it, since a peer's message must not be able to make
    // such an object.
    for (u32 id : {kNetClassId_CNetNod, kNetClassId_CNetFormTimed, kNetClassId_CNetFileTransfer,
                   kNetClassId_CNetHttpClient, 0x12005000u})
        EXPECT_EQ(NetCreateForm(id), nullptr) << std::hex << id;
    EXPECT_NE(GetClassInfoById(kNetClassId_CNetNod), nullptr);
    EXPECT_EQ(GetClassInfoById(kNetClassId_CNetFormPing)->m_Parent, &CNetFormTimed::s_ClassInfo);

    CHeld<CNetFormConnectionAdmin> admin;
    EXPECT_EQ(admin->m_Version, 0xFFFFFFFFu);
    EXPECT_EQ(admin->m_SubCommand, 11u);
    // With its default sub-command 11 the form writes just its version and sub-command, and
    // nothing of its other members.
    EXPECT_EQ(BodyOf(*admin), Hex("ff ff ff ff 0b 00 00 00"));
    CHeld<CNetFileTransferForm> transfer;
    EXPECT_EQ(transfer->m_Kind, 12u);
    EXPECT_EQ(BodyOf(*transfer), Hex("0c 00 00 00"));
    EXPECT_EQ(CNetFileTransferForm(0).m_FormVersion, 2);

    // The per-class answers.
    CHeld<CNetFormPing> ping;
    EXPECT_TRUE(ping->IsPing());
    EXPECT_FALSE(ping->IsReliable());
    ping->m_Reliable = 1;
    EXPECT_TRUE(ping->IsReliable());
    EXPECT_EQ(ping->GetFormParameter(), 20u);
    EXPECT_EQ(CHeld<CNetServerInfo>()->GetFormParameter(), 8u);
    // Reliability depends on the sub-command and not on the class alone: 2 and 3 may be lost, 6
    // may not. The same object is reused, so the sub-command is set before each question.
    for (u32 sub : {2u, 3u})
    {
        admin->m_SubCommand = sub;
        EXPECT_FALSE(admin->IsReliable());
    }
    admin->m_SubCommand = 6;
    EXPECT_TRUE(admin->IsReliable());
    EXPECT_TRUE(admin->IsCompressed());
    transfer->m_Kind = 6;
    EXPECT_EQ(transfer->GetSendPriority(), 32u);
    EXPECT_TRUE(CHeld<CNetFormModelerPlugin>()->IsCompressed());
    EXPECT_TRUE(CHeld<CNetFormNodsContainer>()->IsReliable());
}

// Writes form's body, reads it into a fresh form of the class and writes that again.
void ExpectRoundTrip(CNetNod& form, const char* what)
{
    // Comparing the second writing with the first finds a field that is read wrongly or in the
    // wrong order. It can't notice a field that is never written, which is why some forms are also
    // checked against literal bytes.
    const Bytes body = BodyOf(form);
    CHeld<CNetNod> fresh(static_cast<CNetNod*>(NetCreateForm(form.GetClassId())));
    // NetCreateForm returns a form without references and the holder adds none, so one is taken
    // here for the holder to release.
    fresh->AddRef();
    u32 position = 0;
    ASSERT_TRUE(ReadBytes(*fresh, body, &position)) << what;
    EXPECT_EQ(position, body.size()) << what;
    EXPECT_EQ(BodyOf(*fresh), body) << what;
}

TEST_F(NetForms, BodiesReadBack)
{
    CHeld<CNetServerInfo> server;
    server->m_Text1 = "one";
    server->m_Text4 = "four";
    server->m_Address1.Set(10, 0, 0, 1, 1);
    server->m_Address2.Set(10, 0, 0, 2, 2);
    ExpectRoundTrip(*server, "server info");
    // The second address is written before the first, each with its octets in reverse order and
    // its port behind them. The two texts left empty take four bytes each for their length.
    EXPECT_EQ(BodyOf(*server), Hex("03 00 00 00 6f 6e 65 00 00 00 00 00 00 00 00 04 00 00 00 66 6f 75 72"
                                   " 02 00 00 0a 02 00 01 00 00 0a 01 00"));

    CHeld<CNetClientInfo> client;
    client->m_Text2 = "two";
    client->m_Address1.Set(1, 2, 3, 4, 5);
    client->m_Address2.Set(6, 7, 8, 9, 10);
    ExpectRoundTrip(*client, "client info");
    CClassicMemoryBuffer shortBody;
    {
        CClassicArchive archive;
        archive.m_IsWriting = 1;
        archive.SetStream(&shortBody);
        client->ArchiveShort(archive);
        archive.DetachStream(true);
    }
    // The short form is six bytes smaller than the full body, which is exactly the size of one
    // address: four octets and a two-byte port.
    EXPECT_EQ(Contents(shortBody).size(), BodyOf(*client).size() - 6);

    CHeld<CNetFormEnumSessions> sessions;
    sessions->m_Value = 0xABCDEF01;
    sessions->m_ServerInfo.m_Text3 = "three";
    ExpectRoundTrip(*sessions, "enum sessions");

    CHeld<CNetFormPing> ping;
    ping->m_Counter = 5;
    ping->m_BaseTime = 1000;
    ping->m_Time = 1000 + 70000;
    ping->m_Fraction = 1.0f;
    ping->m_Flag = 1;
    // The time is stored as a 16-bit distance from the base time. 70000 doesn't fit and leaves
    // 70000 - 65536 = 4464, which is 0x1170 and appears as 70 11. The fraction 1.0 becomes the
    // largest value, 0x7FFF.
    EXPECT_EQ(BodyOf(*ping), Hex("05 00 00 00 e8 03 00 00 70 11 ff 7f 01 00 00 00"));
    ExpectRoundTrip(*ping, "ping");
    CHeld<CNetFormPing> pingBack;
    ASSERT_TRUE(ReadBytes(*pingBack, BodyOf(*ping)));
    // Reading adds the shortened distance to the base, so the time comes back as 5464 and not
    // 71000. The round trip above still passes because writing 5464 again yields the same
    // distance.
    EXPECT_EQ(pingBack->m_Time, 1000u + 4464u);
    // 32767 times the scale is slightly below 1, so a fraction of 1.0 does not come back exactly.
    EXPECT_FLOAT_EQ(pingBack->m_Fraction, 32767 * 3.0518044e-05f);
    EXPECT_NEAR(pingBack->m_Fraction, 0.99998, 1e-5);
    // Fractions outside [0, 1] and NaN are clamped before the conversion.
    const struct
    {
        float m_In;
        // 0.5 gives 0x3FFF, or 16383, so the result is cut off and not rounded up to 16384. NaN
        // must end as 0, because converting it to an integer directly is undefined.
        const char* m_Out;
    } fractions[] = {{2.5f, "ff 7f"}, {-1.f, "00 00"}, {std::numeric_limits<float>::quiet_NaN(), "00 00"},
                     {std::numeric_limits<float>::infinity(), "ff 7f"}, {0.5f, "ff 3f"}};
    for (const auto& f : fractions)
    {
        ping->m_Fraction = f.m_In;
        const Bytes body = BodyOf(*ping);
        // The fraction sits behind the counter and the base time, four bytes each, and the two
        // bytes of the time distance, hence bytes 10 and 11.
        EXPECT_EQ(Bytes(body.begin() + 10, body.begin() + 12), Hex(f.m_Out)) << f.m_In;
    }

    CHeld<CNetFormModelerPlugin> modeler;
    modeler->m_Kind = 1;
    modeler->m_Records.resize(2);
    modeler->m_Records[1].m_Bytes[51] = 0x77;
    modeler->m_Records[0].m_Id = NameIdFromNumber(12);
    modeler->m_Pairs.resize(1);
    modeler->m_Pairs[0].m_Name = "name";
    modeler->m_Pairs[0].m_Value = "value";
    ExpectRoundTrip(*modeler, "modeler kind 1");
    for (u32 kind : {2u, 3u, 4u, 5u})
    {
        modeler->m_Kind = kind;
        modeler->m_Text1 = "t1";
        modeler->m_Text3 = "t3";
        ExpectRoundTrip(*modeler, "modeler kinds 2 to 5");
    }

    // Connection administration over every sub-command and the versions that change it.
    CHeld<CNetFormConnectionAdmin> admin;
    admin->m_ClientInfo.m_Text1 = "c1";
    admin->m_ClientInfo.m_Text2 = "c2";
    admin->m_Text = "text";
    admin->m_TextB = "textB";
    admin->m_FlagA = 1;
    admin->m_ValueA = 3;
    admin->m_ValueB = 4;
    admin->m_Data = {1, 2, 3};
    // The fields are filled once and the same form goes through 3 versions and 13 sub-commands.
    // What is written differs by combination, and in each one the reader must consume exactly what
    // the writer produced.
    for (u32 version : {1u, 2u, 3u})
        for (u32 sub = 0; sub <= 12; ++sub)
        {
            admin->m_Version = version;
            admin->m_SubCommand = sub;
            ExpectRoundTrip(*admin, "connection admin");
        }
    admin->m_Version = 1;
    admin->m_SubCommand = 0;
    // Eight bytes of version and sub-command, two texts of 4 + 2 bytes, two empty ones of 4 and
    // one address of 6 make 34.
    EXPECT_EQ(BodyOf(*admin).size(), 8u + 6 + 6 + 4 + 4 + 6); // the short client info, no text
    // Version 0: sub-command 5 stops after the header, 1 goes on and reads nothing more.
    CHeld<CNetFormConnectionAdmin> reader;
    u32 position = 0;
    // The four 09 bytes are there to be left alone. The position of 8 shows that the read stopped
    // behind the sub-command and did not take them for content.
    ASSERT_TRUE(ReadBytes(*reader, Hex("00 00 00 00 05 00 00 00 09 09 09 09"), &position));
    EXPECT_EQ(position, 8u);
    ASSERT_TRUE(ReadBytes(*reader, Hex("00 00 00 00 01 00 00 00 09 09 09 09"), &position));
    EXPECT_EQ(position, 8u);
    EXPECT_EQ(reader->m_SubCommand, 1u);

    // File transfer: every kind, and kind 6's data in 512-byte pieces (the same bytes).
    CHeld<CNetFileTransferForm> transfer;
    transfer->m_FormVersion = 2;
    transfer->m_Checksum = 0x11223344;
    transfer->m_Value = 5;
    transfer->m_IdDownload = 0x0102;
    transfer->m_IdUpload = 0x0304;
    transfer->m_FlagB = 1;
    transfer->m_Flag = 1;
    transfer->m_ByteB = 0xB;
    transfer->m_Address.Set(192, 168, 0, 1, 2350);
    transfer->m_WideText = "wide \xc3\xa9";
    transfer->m_Text = "narrow";
    transfer->m_Offset = 0x400;
    for (u32 kind = 0; kind <= 13; ++kind)
    {
        transfer->m_Kind = kind;
        ExpectRoundTrip(*transfer, "file transfer");
    }
    transfer->m_Kind = 0;
    EXPECT_EQ(BodyOf(*transfer), Hex("00 00 00 00 02 44 33 22 11 05 00 00 00 02 01 02 0b 01 00 a8 c0 2e 09"));
    transfer->m_Kind = 6;
    transfer->m_Data = new CClassicMemoryBuffer;
    // 1300 bytes make two full pieces of 512 and a rest of 276, so both a full and a partial piece
    // are written. The size in front of the data is the whole 1300, 0x514, and nothing marks the
    // joints between pieces.
    Bytes data(1300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = u8(i * 7);
    transfer->m_Data->Write(data.data(), u32(data.size()));
    const Bytes body = BodyOf(*transfer);
    EXPECT_EQ(body, Cat({Hex("06 00 00 00 44 33 22 11 02 01 04 03 00 04 00 00 14 05 00 00"), data}));
    CHeld<CNetFileTransferForm> transferBack;
    ASSERT_TRUE(ReadBytes(*transferBack, body));
    ASSERT_NE(transferBack->m_Data, nullptr);
    EXPECT_EQ(Contents(*transferBack->m_Data), data);
}

TEST_F(NetForms, ServerInfoReadingClearsTheUnarchivedAddresses)
{
    CHeld<CNetServerInfo> info;
    // The two addresses get values first, because on a fresh form the test could not tell clearing
    // from never touching them. The body carries only the second and the first address, in that
    // order.
    info->m_Address3.Set(1, 1, 1, 1, 1);
    info->m_Address4.Set(2, 2, 2, 2, 2);
    ASSERT_TRUE(ReadBytes(*info, Hex("00000000 00000000 00000000 00000000 04 03 02 01 05 00 08 07 06 05 09 00")));
    EXPECT_EQ(info->m_Address2.GetOctet(0), 1);
    EXPECT_EQ(info->m_Address1.GetPort(), 9);
    CNetAddress zero;
    zero.Set(0, 0, 0, 0, 0);
    EXPECT_EQ(info->m_Address3, zero);
    EXPECT_EQ(info->m_Address4, zero);
}

// Bodies that announce more than they hold fail before anything of that size is made.
TEST_F(NetForms, HostileCountsAndSizesFailTheRead)
{
    // Each body is cut off soon after the count or size it announces. For example, the node size
    // claims 0x7FFFFFFF bytes with a single byte left. The reader has to compare the claim with
    // what remains before it reserves memory.
    const struct
    {
        u32 m_ClassId;
        Bytes m_Body;
        const char* m_What;
    } cases[] = {
        {kNetClassId_CNetServerInfo, Hex("ff ff ff ff 61"), "string length"},
        {kNetClassId_CNetFormNodsContainer, Hex("ff ff ff ff"), "node count"},
        {kNetClassId_CNetFormNodsContainer, Hex("01 00 00 00 ff ff ff 7f 00"), "node size"},
        {kNetClassId_CNetFormModelerPlugin, Hex("00 00 00 00 00 00 00 10"), "kind 0 node size"},
        {kNetClassId_CNetFormModelerPlugin, Hex("01 00 00 00 00 00 00 00 ff ff ff 0f"), "record count"},
        {kNetClassId_CNetFormModelerPlugin, Hex("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20"), "pair count"},
        {kNetClassId_CNetFormModelerPlugin, Hex("05 00 00 00 00 00 00 00 ff ff ff ff"), "kind 5 pair count"},
        {kNetClassId_CNetFormConnectionAdmin, Hex("02 00 00 00 06 00 00 00 00 00 00 00 ff ff ff ff"), "admin data"},
        {kNetClassId_CNetFileTransferForm, Cat({Hex("06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), U32(1u << 30)}),
         "transfer data"},
        {kNetClassId_CNetFileTransferForm, Hex("04 00 00 00 00 00 00 00 00 00 00 80"), "wide text"},
        {kNetClassId_CNetFormPing, Hex("01 00 00 00 02 00 00 00 03 00"), "short ping"},
    };
    for (const auto& c : cases)
    {
        CHeld<CNetNod> form(static_cast<CNetNod*>(NetCreateForm(c.m_ClassId)));
        form->AddRef();
        EXPECT_FALSE(ReadBytes(*form, c.m_Body)) << c.m_What;
    }

    // Whole messages: a compressed body announcing more than its stream can give, a truncated
    // header, an unknown code or class.
    const CNetProtocolDesc coded = Desc(kNetEncodingCoded);
    const CNetProtocolDesc byId = Desc(kNetEncodingClassId);
    const struct
    {
        // Each message belongs to one encoding and is read with that one. The second case
        // announces 0x1000, or 4096, bytes from a stream of three, more than so short a stream
        // could ever unpack to.
        const CNetProtocolDesc* m_Desc;
        Bytes m_Message;
        const char* m_What;
    } messages[] = {
        {&coded, Hex("81 07 ff ff ff 0f 00"), "raw length"},
        {&coded, Hex("81 07 00 10 00 00 11 00 00"), "raw length beyond the stream's reach"},
        {&coded, Hex("81 07 10 00 00 00 01 02 03"), "corrupt stream"},
        {&coded, Hex("86 05 34"), "short sequence"},
        {&coded, Hex("80 77"), "unknown code"},
        {&coded, Hex("05 05"), "no header flag"},
        {&byId, Hex("00 00 01 00 00 50 01 12"), "no form class"},
        {&byId, Hex("01 00 01 00 ff ff ff ff 04 00 00 00 00 00 00 00"), "block raw size"},
        {&byId, Hex("01 00 01 00 10 00 00 00 ff ff ff 0f 00"), "block packed size"},
        {&byId, Hex("02 00 01 00 00 70 00 12"), "header word"},
    };
    for (const auto& m : messages)
        EXPECT_EQ(NetReadForm(m.m_Message.data(), u32(m.m_Message.size()), *m.m_Desc), nullptr) << m.m_What;
}

// The filter is asked about the class of a node before it is accepted. The second argument is
// whatever was given to SetNodFilter; it is not used here, and the tests pass null.
bool AcceptRefBuffersOnly(u32 classId, void*)
{
    return classId == kMwClassId_CMwRefBuffer;
}

// Also admits the class of the node inside the first buffer, which is the only difference from the
// filter above.
bool AcceptRefBuffersAndBools(u32 classId, void*)
{
    return classId == kMwClassId_CMwRefBuffer || classId == kMwClassId_CMwParamBool;
}

TEST_F(NetForms, NodsContainerCarriesWholeImagesOfAcceptedClassesOnly)
{
    CMwRefBuffer* first = new CMwRefBuffer;
    // The test keeps its own references to both buffers, so they outlive the reading below and are
    // released explicitly at the end.
    first->AddRef();
    CMwParamBool* inner = new CMwParamBool;
    ASSERT_TRUE(first->Add(inner));
    CMwRefBuffer* second = new CMwRefBuffer;
    second->AddRef();

    CHeld<CNetFormNodsContainer> sender;
    sender->m_Nods = {first, second};
    const Bytes body = BodyOf(*sender);
    ASSERT_GT(body.size(), 12u);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 4), U32(2));
    // The body starts with the number of nodes, and each image has its size in front. The first
    // image therefore begins at byte 8, and the second at 8 + firstSize + 4, just behind its own
    // size.
    const u32 firstSize = u32(body[4] | body[5] << 8 | body[6] << 16 | body[7] << 24);
    EXPECT_EQ(std::string(body.begin() + 8, body.begin() + 11), "KVN");
    EXPECT_EQ(std::string(body.begin() + 12 + firstSize, body.begin() + 15 + firstSize), "KVN");

    {
        CHeld<CNetFormNodsContainer> receiver;
        receiver->SetNodFilter(&AcceptRefBuffersAndBools, nullptr);
        ASSERT_TRUE(ReadBytes(*receiver, body));
        ASSERT_EQ(receiver->m_Nods.size(), 2u);
        EXPECT_TRUE(receiver->m_IsOwner);
        auto* got = static_cast<CMwRefBuffer*>(receiver->m_Nods[0]);
        ASSERT_EQ(got->GetClassId(), kMwClassId_CMwRefBuffer);
        ASSERT_EQ(got->GetCount(), 1u);
        EXPECT_EQ(got->GetNod(0)->GetClassId(), kMwClassId_CMwParamBool);
        // The nodes that were read belong to the receiving form, which holds the single reference
        // to each and gives it up when it is destroyed.
        EXPECT_EQ(receiver->m_Nods[1]->GetRefCount(), 1u);
    }
    // A class the receiver does not accept, at the top or inside, and no filter at all.
    for (NetNodFilter filter : {&AcceptRefBuffersOnly, static_cast<NetNodFilter>(nullptr)})
    {
        CHeld<CNetFormNodsContainer> receiver;
        receiver->SetNodFilter(filter, nullptr);
        EXPECT_FALSE(ReadBytes(*receiver, body));
    }

    // An image that names another file is refused before the reference is followed.
    CClassicMemoryBuffer image;
    ASSERT_TRUE(SaveNodToBuffer(&image, second, 0));
    Bytes bytes = Contents(image);
    // The size of the header block is in bytes 13 to 16. The block follows at 17, then four more
    // bytes, and then the number of files the image refers to.
    const u32 headerBlock = bytes[13] | bytes[14] << 8 | bytes[15] << 16 | u32(bytes[16]) << 24;
    const u32 refCountAt = 17 + headerBlock + 4;
    ASSERT_LT(refCountAt + 4, bytes.size());
    // Makes sure that the computed place really holds a count of 0 before it is changed. If the
    // layout of the image ever changes, the test stops here instead of altering some other byte.
    ASSERT_EQ(Bytes(bytes.begin() + refCountAt, bytes.begin() + refCountAt + 4), U32(0));
    bytes[refCountAt] = 1;
    CHeld<CNetFormNodsContainer> receiver;
    receiver->SetNodFilter(&AcceptRefBuffersAndBools, nullptr);
    // The log is emptied first, so the message looked for below can only come from this read.
    CClassicLog::ClearPrimaryText();
    EXPECT_FALSE(ReadBytes(*receiver, Cat({U32(1), U32(u32(bytes.size())), bytes})));
    // The return value alone would prove little, since the altered image announces a file it does
    // not describe and could fail for that as well. The message shows that the reference itself
    // was the reason.
    EXPECT_NE(std::string(CClassicLog::GetPrimaryText().Text()).find("may not reference other files"), std::string::npos);

    // The form is destroyed only when the scope ends, after the two releases below, so it must no
    // longer list nodes that may be gone by then.
    sender->m_Nods.clear();
    first->Release();
    second->Release();
}

} // namespace
