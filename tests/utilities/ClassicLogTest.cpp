/*
 * Checks a log that works in two steps: text is composed in the global ClassicLogLine, then Flush
 * or FlushSecondary of a log hands that line to as many as four outputs. The tests use the shared
 * log with its built-in buffers or a local log over string streams. The line and the built-in
 * buffers are global, so tests empty what they use. Further tests drive the throttled callback
 * with a hand-set clock and check how the stream buffer gathers characters into finished lines.
 */
#include "utilities/ClassicLog.h"

#include "ClassicTestText.h"

#include <gtest/gtest.h>

#include <istream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

// Logs while the test program's statics are built, before main: the line and the log must
// already work, whatever the order of initialisation across files.
struct LogsAtStart
{
    std::string m_Seen;
    LogsAtStart()
    {
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "static " << 1234 << "\r\n";
        CClassicLog::Get().Flush();
        m_Seen = S(CClassicLog::GetPrimaryText());
    }
} s_LogsAtStart;

void LogLine(const char* text)
{
    ClassicLogLine.Truncate(0);
    ClassicLogLine << text << "\r\n";
}

// A local log whose four outputs are string streams.
struct Outputs
{
    std::ostringstream m_Primary, m_Mirror, m_Fourth;
    std::ostringstream* m_Extra = new std::ostringstream; // owned by the log
    // Declared after the streams so that it is destroyed first: until then it points at them, and
    // it deletes m_Extra.
    CClassicLog m_Log;

    Outputs()
    {
        m_Log.m_Primary = &m_Primary;
        m_Log.m_Mirror = &m_Mirror;
        m_Log.m_Extra = m_Extra;
        m_Log.m_Fourth = &m_Fourth;
    }
    std::string Seen() { return m_Primary.str() + "|" + m_Mirror.str() + "|" + m_Extra->str() + "|" + m_Fourth.str(); }
};

// The log passes its m_Context to both functions, so one object supplies the time and counts the
// callbacks.
struct FakeClock
{
    float m_Now = 0;
    int m_Calls = 0;
    static float Read(void* self) { return static_cast<FakeClock*>(self)->m_Now; }
    static void Called(void* self, CClassicLog&) { ++static_cast<FakeClock*>(self)->m_Calls; }
};

struct ProbeBuf : CClassicLogStreamBuf
{
    using CClassicLogStreamBuf::overflow;
};

} // namespace

TEST(ClassicLog, works_from_static_initialisers)
{
    // The integer is grouped in threes, so 1234 reads "1 234". The primary text is shared, hence a
    // search instead of equality.
    EXPECT_NE(s_LogsAtStart.m_Seen.find("static 1 234\r\n"), std::string::npos);
}

TEST(ClassicLog, main_flush_lines_collect_in_the_primary_text_and_secondary_lines_go_nowhere)
{
    CClassicLog::ClearPrimaryText();
    LogLine("abc");
    CClassicLog::Get().Flush();
    EXPECT_EQ(S(CClassicLog::GetPrimaryText()), "abc\r\n");
    LogLine("[Sys] detail");
    CClassicLog::Get().FlushSecondary();
    EXPECT_EQ(S(CClassicLog::GetPrimaryText()), "abc\r\n");
    for (u32 i = 1; i < 3; ++i)
    {
        EXPECT_EQ(CClassicLog::BuiltInBuf(i).GetFinishedText().Length(), 0u);
        EXPECT_EQ(CClassicLog::BuiltInBuf(i).GetPendingCount(), 0u);
    }
    CClassicLog::ClearPrimaryText();
    EXPECT_EQ(CClassicLog::GetPrimaryText().Length(), 0u);
}

TEST(ClassicLog, flush_rules)
{
    struct Case
    {
        bool disabled, mirror, extra, fourth, extraIsPrimary;
        const char* main;      // primary|mirror|extra|fourth after Flush
        const char* secondary; // after FlushSecondary
    };
    // The main flush writes to the primary with no switch set, and to the others by their
    // switches. The secondary flush goes to the extra and fourth outputs even when their switches
    // are off, and to the mirror by its switch. m_Disabled silences both.
    const Case cases[] = {
        {false, false, false, false, false, "x|||", "||x|x"},
        {false, true, true, true, false, "x|x|x|x", "|x|x|x"},
        {true, true, true, true, false, "|||", "|||"},
        {false, false, true, false, true, "||x|", "||x|x"}, // the extra output is the primary: written once
    };
    for (const Case& c : cases)
    {
        for (int secondary = 0; secondary < 2; ++secondary)
        {
            Outputs o;
            o.m_Log.m_Disabled = c.disabled;
            o.m_Log.m_MirrorEnabled = c.mirror;
            o.m_Log.m_ExtraEnabled = c.extra;
            o.m_Log.m_FourthEnabled = c.fourth;
            // Only the log's pointer moves to the extra stream, so the string in o.m_Primary stays
            // empty in the expected text.
            if (c.extraIsPrimary)
                o.m_Log.m_Primary = o.m_Extra;
            LogLine("x");
            secondary ? o.m_Log.FlushSecondary() : o.m_Log.Flush();
            std::string seen = o.Seen();
            // Shortens each written line to "x" to match the table; a line written twice would
            // still show as "xx".
            for (size_t at; (at = seen.find("x\r\n")) != std::string::npos;)
                seen.replace(at, 3, "x");
            EXPECT_EQ(seen, secondary ? c.secondary : c.main) << c.disabled << c.mirror << c.extra << c.fourth << c.extraIsPrimary;
        }
    }
}

TEST(ClassicLog, notifications_are_throttled_by_the_clock)
{
    FakeClock clock;
    CClassicLog log;
    log.m_Primary = nullptr;
    log.m_Context = &clock;
    log.m_Callback = FakeClock::Called;
    log.m_Clock = FakeClock::Read;
    clock.m_Now = 1.0f;
    log.Notify(false);
    clock.m_Now = 1.3f;
    log.Notify(false);
    EXPECT_EQ(clock.m_Calls, 1) << "0.3 after the last one";
    log.Notify(true);
    EXPECT_EQ(clock.m_Calls, 2);
    // The forced call at 1.3 also restarts the interval: 1.7 is 0.4 after it and too early, 1.8 is
    // 0.5 after it and due. Counted from 1.0, 1.7 would already be 0.7 away.
    clock.m_Now = 1.7f;
    log.Notify(false);
    EXPECT_EQ(clock.m_Calls, 2);
    clock.m_Now = 1.8f;
    log.Notify(false);
    EXPECT_EQ(clock.m_Calls, 3);

    // The main flush notifies through the primary output.
    log.m_Primary = &CClassicLog::BuiltInStream(1);
    clock.m_Now = 9.0f;
    LogLine("n");
    log.Flush();
    EXPECT_EQ(clock.m_Calls, 4);
    CClassicLog::BuiltInBuf(1).Clear();

    // Without a clock every notification is due.
    log.m_Clock = nullptr;
    log.Notify(false);
    log.Notify(false);
    EXPECT_EQ(clock.m_Calls, 6);
}

TEST(ClassicLog, closing_the_extra_output_deletes_it_unless_built_in)
{
    CClassicLog log;
    std::ostringstream* owned = new std::ostringstream;
    log.m_Extra = owned;
    // Both pointers name one stream, so closing must clear both, or m_Primary would be left
    // pointing at a deleted object.
    log.m_Primary = owned;
    log.CloseExtraOutput(); // LeakSanitizer reports it when it is not deleted
    EXPECT_EQ(log.m_Extra, nullptr);
    EXPECT_EQ(log.m_Primary, nullptr);

    log.m_Primary = &CClassicLog::BuiltInStream(0);
    // Stream 0 is the primary as well, so the first turn clears m_Primary.
    for (u32 i = 0; i < 3; ++i)
    {
        log.m_Extra = &CClassicLog::BuiltInStream(i);
        log.CloseExtraOutput();
        EXPECT_EQ(log.m_Extra, nullptr);
    }
    EXPECT_EQ(log.m_Primary, nullptr) << "it was the extra output too";
    CClassicLog::BuiltInStream(1) << "still usable\n";
    EXPECT_EQ(S(CClassicLog::BuiltInBuf(1).GetFinishedText()), "still usable\n");
    CClassicLog::BuiltInBuf(1).Clear();

    log.m_Extra = new std::ostringstream; // and the destructor closes it
}

TEST(ClassicLog, stream_buffer_gathers_lines)
{
    ProbeBuf buf;
    std::ostream out(&buf);
    out << "abc";
    EXPECT_EQ(buf.GetFinishedText().Length(), 0u) << "no '\\n' yet";
    EXPECT_EQ(buf.GetPendingCount(), 3u);
    out.write("d\0e", 3);
    EXPECT_EQ(buf.GetPendingCount(), 5u) << "zero bytes are dropped";
    // Passing end-of-file to overflow gives it no character to store; a result other than
    // end-of-file means success.
    EXPECT_FALSE(CClassicLogStreamBuf::traits_type::eq_int_type(buf.overflow(CClassicLogStreamBuf::traits_type::eof()),
                                                                  CClassicLogStreamBuf::traits_type::eof()));
    EXPECT_EQ(buf.GetPendingCount(), 5u) << "end-of-file is no character";
    out << "\n";
    EXPECT_EQ(S(buf.GetFinishedText()), "abcde\n");
    EXPECT_EQ(buf.GetPendingCount(), 0u);

    // Read once: the finished text, then end of stream even after more lines.
    out << "f\n";
    std::istream in(&buf);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "abcde\nf\n");
    out << "g\n";
    // The iterators read the buffer directly and set no state bits on the stream, so this call
    // really asks the buffer again.
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_EQ(S(buf.GetFinishedText()), "abcde\nf\ng\n");
}

TEST(ClassicLog, finished_text_grows_geometrically)
{
    ProbeBuf buf;
    std::ostream out(&buf);
    // Exact growth would give a new capacity for each line added; growing by a factor needs only a
    // few steps for all 2000.
    std::set<u32> capacities;
    for (int i = 0; i < 2000; ++i)
    {
        out << "line of the log " << i << "\r\n";
        capacities.insert(buf.GetFinishedText().Capacity());
    }
    EXPECT_LT(capacities.size(), 40u) << "a reallocation, and a copy of the whole text, for every line";
    EXPECT_EQ(S(buf.GetFinishedText()).substr(0, 38), "line of the log 0\r\nline of the log 1\r\n");
}
