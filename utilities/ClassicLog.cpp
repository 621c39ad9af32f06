/*
 * Gathers reported lines in memory and hands the shared line ClassicLogLine to the configured
 * output streams. A built-in stream passes each byte to its buffer's overflow, which joins a line
 * to the finished text at the newline; underflow lets that text be read back once. Flush writes
 * the primary output and then notifies the callback at a limited rate.
 */
#include "utilities/ClassicLog.h"

#include "utilities/ClassicPrivate.h"

CClassicString ClassicLogLine;

/*
================
CClassicLogStreamBuf
================
*/

CClassicLogStreamBuf::int_type CClassicLogStreamBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch)
        m_Pending.Add(ch);
    if (ch == '\n')
    {
        // The text of a whole run: exact growth would copy it all for every line.
        const u32 need = m_Finished.Length() + m_Pending.m_Count;
        if (need > m_Finished.Capacity())
        {
            // Growth is limited to 0x7FFFFFF0, the largest block a string accepts, while the text
            // still fits in it; a larger request would abort.
            const u32 grown = CFastBuffer<char>::GrownCapacity(m_Finished.Capacity(), need);
            char* const before = m_Finished.Data();
            m_Finished.Reserve(grown < 0x7FFFFFF0u || need >= 0x7FFFFFF0u ? grown : 0x7FFFFFF0u);
            if (eback()) // the read area follows the text to its new block
                setg(m_Finished.Data(), m_Finished.Data() + (gptr() - before), m_Finished.Data() + (egptr() - before));
        }
        m_Finished.Append(CClassicStringView(m_Pending.m_Items, m_Pending.m_Count));
        m_Pending.m_Count = 0;
    }
    // Any value but end-of-file tells the stream that the byte was taken.
    return 0;
}

CClassicLogStreamBuf::int_type CClassicLogStreamBuf::underflow()
{
    // Reading an empty text also uses up the one read, so lines finished later are not delivered.
    if (m_ReadStarted || m_Finished.IsEmpty())
    {
        m_ReadStarted = true;
        return traits_type::eof();
    }
    m_ReadStarted = true;
    char* text = m_Finished.Data();
    setg(text, text, text + m_Finished.Length());
    return traits_type::to_int_type(*text);
}

void CClassicLogStreamBuf::Clear()
{
    // The read area points into the block freed below; left set, overflow would try to carry it
    // over to the next block.
    setg(nullptr, nullptr, nullptr);
    m_ReadStarted = false;
    m_Finished.Free();
    m_Pending.m_Count = 0;
}

/*
================
CClassicLog
================
*/

namespace {

// The buffers are declared first because members are constructed in that order and the streams
// refer to them.
struct CBuiltInStreams
{
    CClassicLogStreamBuf m_Buf[3];
    std::ostream m_Stream0{&m_Buf[0]};
    std::ostream m_Stream1{&m_Buf[1]};
    std::ostream m_Stream2{&m_Buf[2]};
};

CBuiltInStreams& BuiltIns() { return ClassicLastingObject<CBuiltInStreams>(); }

} // namespace

std::ostream& CClassicLog::BuiltInStream(u32 index)
{
    CBuiltInStreams& b = BuiltIns();
    return index == 0 ? b.m_Stream0 : index == 1 ? b.m_Stream1 : b.m_Stream2;
}

CClassicLogStreamBuf& CClassicLog::BuiltInBuf(u32 index) { return BuiltIns().m_Buf[index < 3 ? index : 2]; }

CClassicLog::CClassicLog() : m_Primary(&BuiltInStream(0)), m_Mirror(&BuiltInStream(2)) {}

CClassicLog::~CClassicLog() { CloseExtraOutput(); }

CClassicLog& CClassicLog::Get() { return ClassicLastingObject<CClassicLog>(); }

// The line is read again for every output: a callback may have rebuilt it.
void CClassicLog::Write(std::ostream* out) const
{
    out->write(ClassicLogLine.Text(), std::streamsize(ClassicLogLine.Length()));
}

void CClassicLog::Flush()
{
    if (m_Disabled)
        return;
    if (m_MirrorEnabled && m_Mirror)
        Write(m_Mirror);
    if (m_Primary)
    {
        Write(m_Primary);
        Notify(false);
    }
    // Tested after Notify, because the callback may have closed or replaced the extra output.
    if (m_ExtraEnabled && m_Extra && m_Extra != m_Primary)
        Write(m_Extra);
    if (m_FourthEnabled && m_Fourth)
        Write(m_Fourth);
}

void CClassicLog::FlushSecondary()
{
    if (m_Disabled)
        return;
    if (m_MirrorEnabled && m_Mirror)
        Write(m_Mirror);
    if (m_Extra)
        Write(m_Extra);
    if (m_Fourth)
        Write(m_Fourth);
}

void CClassicLog::Notify(bool force)
{
    if (m_Context)
    {
        if (m_Clock)
        {
            const float now = m_Clock(m_Context);
            if (!force && now - m_LastNotifyTime < 0.5f)
                return;
            // Stored before the callback runs, so a callback that flushes the log itself is held
            // back by the interval instead of recursing. After a call at 10.0, one at 10.3 returns
            // and one at 10.5 goes through.
            m_LastNotifyTime = now;
        }
        if (m_Callback)
            m_Callback(m_Context, *this);
    }
    if (m_Extra)
        m_Extra->flush();
    if (m_Fourth)
        m_Fourth->flush();
}

void CClassicLog::CloseExtraOutput()
{
    std::ostream* const extra = m_Extra;
    m_Extra = nullptr;
    if (!extra)
        return;
    if (m_Primary == extra)
        m_Primary = nullptr;
    if (extra != &BuiltInStream(0) && extra != &BuiltInStream(1) && extra != &BuiltInStream(2))
        delete extra;
}
