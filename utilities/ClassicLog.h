// The one engine-wide log. Code that reports something builds the shared line ClassicLogLine
// and flushes it to the one CClassicLog, which hands it to its output streams:
//
//     ClassicLogLine.Truncate(0);
//     ClassicLogLine << "[Sys] " << count << " files\r\n";
//     CClassicLog::Get().Flush();            // errors, warnings, information
//     CClassicLog::Get().FlushSecondary();   // detail lines
//
// As configured at start, main-flush lines collect in memory in the primary built-in stream
// (GetPrimaryText) and secondary-flush lines reach no output. Main thread only: building and
// flushing one line must not interleave with another.
#pragma once

#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

#include <ostream>
#include <streambuf>

// The line being built (constant-initialised, so usable from any static initialiser).
extern CClassicString ClassicLogLine;

// Unbuffered stream buffer: every character reaches overflow. Bytes are gathered up to a '\n',
// then the whole line joins the finished text, which only grows (geometrically).
class CClassicLogStreamBuf : public std::streambuf
{
public:
    const CClassicString& GetFinishedText() const { return m_Finished; }
    u32 GetPendingCount() const { return m_Pending.m_Count; } // bytes of an unfinished line
    void Clear();                                         // forgets finished and pending text

protected:
    int_type overflow(int_type c) override;               // zero bytes and end-of-file are ignored
    int_type underflow() override;                        // the finished text once, then end of stream

private:
    CFastBuffer<char> m_Pending;
    CClassicString m_Finished;
    bool m_ReadStarted = false;
};

// One instance (Get). The outputs are not owned, except the extra output.
class CClassicLog
{
public:
    typedef void (*Callback)(void* context, CClassicLog& log);
    typedef float (*Clock)(void* context);                // current time, in the callback's units

    std::ostream* m_Primary;          // built-in stream 0
    std::ostream* m_Mirror;           // built-in stream 2
    void* m_Context = nullptr;        // the callback runs only when set
    Callback m_Callback = nullptr;
    Clock m_Clock = nullptr;          // none: every notification is due
    std::ostream* m_Extra = nullptr;  // owned, unless a built-in stream
    std::ostream* m_Fourth = nullptr;
    u32 m_Disabled = 0;
    u32 m_ExtraEnabled = 0;
    u32 m_MirrorEnabled = 0;
    u32 m_FourthEnabled = 0;
    float m_LastNotifyTime = 0;

    CClassicLog();                    // the fixed configuration above
    virtual ~CClassicLog();           // closes the extra output
    CClassicLog(const CClassicLog&) = delete;
    CClassicLog& operator=(const CClassicLog&) = delete;

    static CClassicLog& Get();        // built on first use, never destroyed
    static std::ostream& BuiltInStream(u32 index);          // 0, 1 or 2
    static CClassicLogStreamBuf& BuiltInBuf(u32 index);

    // ClassicLogLine to the mirror (when enabled), the primary (then Notify), the extra output
    // (when enabled and not the primary) and the fourth (when enabled); nothing when disabled.
    void Flush();
    // ClassicLogLine to the mirror (when enabled), the extra and the fourth output (whenever
    // they exist); never to the primary, never notifying; nothing when disabled.
    void FlushSecondary();
    // Calls the callback unless, not forced, less than 0.5 clock units passed since the last
    // call (then returns at once); flushes the extra and fourth outputs.
    void Notify(bool force);
    // Deletes the extra output unless it is a built-in stream; the primary is cleared when it
    // was the same stream.
    void CloseExtraOutput();

    // What the main flush gathered so far in built-in stream 0, and forgetting it (tests).
    static const CClassicString& GetPrimaryText() { return BuiltInBuf(0).GetFinishedText(); }
    static void ClearPrimaryText() { BuiltInBuf(0).Clear(); }

private:
    void Write(std::ostream* out) const;
};
