/*
 * Checks the file stream against real files in a scratch folder: what a call returns is compared
 * with the bytes found on disk by other means. The first group covers opening, replacing, reading
 * and seeking; the second starts asynchronous requests, which change nothing until PumpAsyncIo
 * runs; the last counts the steps that long transfers give to the command buffer core. Strict
 * reading, the progress callback, the frame flags and the running transfer total belong to the
 * whole class and not to one stream, so tests clear them, restore them or first bring them to a
 * known point.
 */
#include "system/SystemFile.h"

#include "objectmodel/MwClock.h"
#include "objectmodel/MwCmdBuffer.h"
#include "platform/fs/FileSystem.h"

#include "SysTestSupport.h"
#include "tests/support/FakeTime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace sys_test;

namespace
{

// Lists the temporary files that a safe write puts beside its target. The first test counts them:
// one while the stream is open, none after a Close that worked, one again when the move failed.
std::vector<std::string> TempFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    EXPECT_TRUE(platform::ListFiles(folder, "Pqt*", names));
    return names;
}

std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    std::mt19937 random(7);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// All flags false means plain reading. In order they are writing, writing through a temporary file
// that replaces the target, cutting the old content, and the one the asynchronous tests set.
bool OpenRead(CSystemFileBuffer& file, const CClassicStringInt& path) { return file.Open(path, false, false, false, false); }

} // namespace

/*
================
Streams
================
*/

TEST(SysFileStream, safe_write_replaces_the_target_on_close_and_keeps_its_mode)
{
    const Scratch dir;
    WriteText(dir.N("a.txt"), "old content");
    ASSERT_EQ(chmod(dir.N("a.txt").c_str(), 0640), 0);

    CSystemFileBuffer file;
    // The flag for cutting the old content is false, yet nothing of it survives: the new bytes go
    // to an empty temporary file that takes the target's place whole. The mode 0640 set above
    // would be lost too if Close did not carry it over.
    ASSERT_TRUE(file.Open(dir.P(u"a.txt"), true, true, false, false));
    EXPECT_TRUE(file.HasTempFile());
    EXPECT_EQ(TempFilesIn(dir.m_Native).size(), 1u);
    EXPECT_EQ(file.Write("new", 3), 3u);
    EXPECT_EQ(ReadText(dir.N("a.txt")), "old content"); // untouched until Close
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.HasTempFile());
    EXPECT_EQ(ReadText(dir.N("a.txt")), "new");
    EXPECT_EQ(ModeOf(dir.N("a.txt")), 0640u);
    EXPECT_TRUE(TempFilesIn(dir.m_Native).empty());

    // A missing target is created; the destructor closes.
    {
        CSystemFileBuffer fresh;
        ASSERT_TRUE(fresh.Open(dir.P(u"b.txt"), true, true, true, false));
        fresh.Write("b", 1);
    }
    EXPECT_EQ(ReadText(dir.N("b.txt")), "b");
    EXPECT_TRUE(TempFilesIn(dir.m_Native).empty());

    // When the move fails, Close says so and the new bytes stay beside the target.
    {
        CSystemFileBuffer blocked;
        ASSERT_TRUE(blocked.Open(dir.P(u"c.txt"), true, true, true, false));
        blocked.Write("c", 1);
        // A rename cannot put a file over a folder that is not empty, so turning the target into
        // one makes the move in Close fail. Any file Open may have left under the name has to go
        // first.
        std::filesystem::remove(dir.N("c.txt"));
        WriteText(dir.N("c.txt/inside"), "a folder now");
        EXPECT_FALSE(blocked.Close());
    }
    const std::vector<std::string> left = TempFilesIn(dir.m_Native);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ReadText(dir.N(left[0])), "c");

    CSystemFileBuffer never;
    EXPECT_TRUE(never.Close());
    EXPECT_FALSE(never.Open(dir.P(u"missing\\c.txt"), true, true, false, false));
    EXPECT_EQ(W(*never.GetFileName()), dir.m_Engine + u"missing\\c.txt");
}

TEST(SysFileStream, open_modes_read_keep_or_truncate)
{
    const Scratch dir;
    WriteText(dir.N("f"), "abcdef");
    CSystemFileBuffer file;
    ASSERT_TRUE(file.Open(dir.P(u"f"), true, false, false, false));
    EXPECT_EQ(file.Write("XY", 2), 2u);
    EXPECT_EQ(file.GetPosition(), 2u);
    EXPECT_EQ(file.GetSize(), 6u);
    file.Close();
    EXPECT_EQ(ReadText(dir.N("f")), "XYcdef"); // the old tail remains

    ASSERT_TRUE(file.Open(dir.P(u"f"), true, false, true, false));
    EXPECT_EQ(file.GetSize(), 0u);
    file.Write("Z", 1);
    file.Close();
    EXPECT_EQ(ReadText(dir.N("f")), "Z");

    EXPECT_FALSE(OpenRead(file, dir.P(u"missing")));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(W(*file.GetFileName()), dir.m_Engine + u"missing");
    EXPECT_FALSE(OpenRead(file, I(dir.m_Engine))); // a folder
    EXPECT_FALSE(OpenRead(file, I(u"C:\\f")));      // a drive names nothing here

    ASSERT_TRUE(OpenRead(file, dir.P(u"f")));
    EXPECT_EQ(file.Write("W", 1), 0u); // opened for reading
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'Z');
    file.Rewind(); // nothing for files
    EXPECT_EQ(file.GetPosition(), 1u);
    EXPECT_TRUE(file.IsSeekable());
}

// The read-ahead must not show: every read, seek and position is checked against the file's bytes.
TEST(SysFileStream, reads_and_seeks_give_the_files_bytes_whatever_the_read_sizes)
{
    const Scratch dir;
    const std::string bytes = Pattern(300000);
    WriteText(dir.N("data.bin"), bytes);

    CSystemFileBuffer file;
    ASSERT_TRUE(OpenRead(file, dir.P(u"data.bin")));
    EXPECT_EQ(file.GetSize(), bytes.size());

    std::mt19937 random(3);
    // The read sizes include nothing, a few bytes, one byte either side of 65536, and more than
    // that, so that reads end before, at and after such a boundary.
    const u32 sizes[] = {0, 1, 3, 4, 8, 1000, 65535, 65536, 65537, 100000};
    u64 position = 0;
    std::vector<char> out(100000);
    for (int step = 0; step < 2000; ++step)
    {
        const u32 what = random() % 10;
        if (what == 0) // anywhere, at times past the end
        {
            position = random() % (bytes.size() + 2000);
            file.SetPosition(u32(position));
        }
        else if (what == 1) // near the last position, often inside the block read ahead
        {
            position = position > 100 ? position - random() % 100 : 0;
            file.SetPosition(u32(position));
        }
        else
        {
            const u32 n = sizes[random() % 10];
            // The test for the end comes first because the difference is unsigned and would wrap
            // to a huge count past it; substr below is spared for the same positions, as it throws
            // beyond the end.
            const u64 expected = position >= bytes.size() ? 0 : std::min<u64>(n, bytes.size() - position);
            ASSERT_EQ(file.Read(out.data(), n), expected) << "step " << step << " at " << position << " n " << n;
            const std::string want = expected ? bytes.substr(position, expected) : std::string();
            ASSERT_EQ(std::string(out.data(), expected), want) << "step " << step;
            position += expected;
        }
        ASSERT_EQ(file.GetPosition(), position) << "step " << step;
    }
}

TEST(SysFileStream, a_stream_appends_where_it_was_read_up_to)
{
    const Scratch dir;
    WriteText(dir.N("f"), "0123456789");
    CSystemFileBuffer file;
    ASSERT_TRUE(file.Open(dir.P(u"f"), true, false, false, false));
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u); // opened for writing only
    file.SetPosition(4);
    EXPECT_EQ(file.Write("ab", 2), 2u);
    EXPECT_EQ(file.GetPosition(), 6u);
    file.Close();
    EXPECT_EQ(ReadText(dir.N("f")), "0123ab6789");
}

TEST(SysFileStream, whole_file_read_is_bounded_by_the_size_and_the_limit)
{
    const Scratch dir;
    const std::string bytes = Pattern(3 * 1024 * 1024 + 5);
    WriteText(dir.N("data.bin"), bytes);
    WriteText(dir.N("empty.bin"), "");

    CSystemFileBuffer file;
    CClassicMemoryBuffer memory;
    EXPECT_FALSE(file.ReadWholeFile(memory)); // not open
    ASSERT_TRUE(OpenRead(file, dir.P(u"data.bin")));
    // ReadWholeFile starts at the beginning whatever the position: all bytes are expected, not
    // those from 10 on, and the buffer is left at 0, ready to be read.
    file.SetPosition(10);
    ASSERT_TRUE(file.ReadWholeFile(memory));
    EXPECT_EQ(memory.GetPosition(), 0u);
    ASSERT_EQ(memory.GetSize(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetSize()), bytes);

    // The limit is inclusive: one byte less than the size refuses and also empties the buffer
    // filled before, the exact size is accepted.
    EXPECT_FALSE(file.ReadWholeFile(memory, bytes.size() - 1));
    EXPECT_EQ(memory.GetSize(), 0u);
    EXPECT_TRUE(file.ReadWholeFile(memory, bytes.size()));

    ASSERT_TRUE(OpenRead(file, dir.P(u"empty.bin")));
    EXPECT_TRUE(file.ReadWholeFile(memory));
    EXPECT_EQ(memory.GetSize(), 0u);

    // A file too large for a memory buffer is refused before anything is allocated.
    ASSERT_EQ(truncate(dir.N("empty.bin").c_str(), off_t(u64(5) << 30)), 0);
    ASSERT_TRUE(OpenRead(file, dir.P(u"empty.bin")));
    CClassicMemoryBuffer untouched;
    // The caller's limit is set to the largest value, so only the memory buffer's own bound can
    // refuse the 5 GiB file.
    EXPECT_FALSE(file.ReadWholeFile(untouched, ~u64(0)));
    EXPECT_EQ(untouched.GetCapacity(), 0u);
}

TEST(SysFileStream, a_strict_read_that_comes_short_closes_and_throws_the_file_name)
{
    const Scratch dir;
    WriteText(dir.N("short.bin"), "abc");
    CSystemFileBuffer file;
    ASSERT_TRUE(OpenRead(file, dir.P(u"short.bin")));
    char out[8];
    EXPECT_EQ(file.Read(out, 8), 3u); // strict reads are off in this system

    file.SetPosition(0);
    // The switch is static and holds for all streams, so it is turned off again before the test
    // ends. Reading exactly the 3 bytes there are does not throw; the next read gives 0 of 1,
    // which is short.
    CSystemFileBuffer::SetStrictRead(true);
    EXPECT_EQ(file.Read(out, 3), 3u);
    try
    {
        file.Read(out, 1);
        ADD_FAILURE() << "no exception";
    }
    catch (const CClassicBufferException& e)
    {
        EXPECT_EQ(e.m_Code, 1);
        EXPECT_EQ(W(e.m_Text), dir.m_Engine + u"short.bin");
    }
    CSystemFileBuffer::SetStrictRead(false);
    EXPECT_FALSE(file.IsOpen());
}

TEST(SysFileStream, progress_is_reported_when_the_bytes_read_cross_a_step)
{
    const Scratch dir;
    WriteText(dir.N("f"), std::string(1000, 'x'));
    std::vector<u64> calls;
    CSystemFileBuffer::SetReadProgress([](void* context, u64 bytes) { static_cast<std::vector<u64>*>(context)->push_back(bytes); },
                                       &calls, 100);
    CSystemFileBuffer file;
    ASSERT_TRUE(OpenRead(file, dir.P(u"f")));
    char out[300];
    // The totals run 60, 120, 180, 240, 540. A step of 100 is passed at 120, at 240 and at 540,
    // and the last read reports once although it passes several steps. The read after the callback
    // is removed adds nothing.
    for (u32 n : {60, 60, 60, 60, 300})
        file.Read(out, n);
    CSystemFileBuffer::SetReadProgress(nullptr, nullptr, 0);
    file.Read(out, 300);
    EXPECT_EQ(calls, (std::vector<u64>{120, 240, 540}));
}

TEST(SysFileStream, reads_and_writes_mark_the_frame)
{
    const Scratch dir;
    WriteText(dir.N("f"), "x");
    CSystemFileBuffer file;
    ASSERT_TRUE(OpenRead(file, dir.P(u"f")));
    CSystemFileBuffer::ClearFrameFlags();
    char c;
    file.Read(&c, 1);
    EXPECT_TRUE(CSystemFileBuffer::WasFileReadThisFrame());
    EXPECT_FALSE(CSystemFileBuffer::WasFileWrittenThisFrame());
    file.Write(&c, 1); // refused, but tried
    EXPECT_TRUE(CSystemFileBuffer::WasFileWrittenThisFrame());
    CSystemFileBuffer::ClearFrameFlags();
    EXPECT_FALSE(CSystemFileBuffer::WasFileReadThisFrame());
    EXPECT_FALSE(CSystemFileBuffer::WasFileWrittenThisFrame());
}

/*
================
Asynchronous requests
================
*/

namespace
{

// A stream opened for writing over the file "f", which holds "0123456789".
class SysFileAsync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written first because Open does not cut the file and the tests build on what it holds.
        // The ten digits make offsets readable: the byte at n is the digit n.
        WriteText(m_Dir.N("f"), "0123456789");
        ASSERT_TRUE(m_File.Open(m_Dir.P(u"f"), true, false, false, true));
    }

    const Scratch m_Dir;
    CSystemFileBuffer m_File;
};

} // namespace

TEST_F(SysFileAsync, requests_complete_only_in_the_pump)
{
    std::unique_ptr<CSystemFileRequest> write(m_File.WriteAsync("ab", 2, 3));
    ASSERT_TRUE(write);
    EXPECT_EQ(write->GetState(), CSystemFileRequest::kPending);
    EXPECT_TRUE(write->IsWrite());
    EXPECT_EQ(write->GetOwner(), &m_File);
    EXPECT_EQ(write->GetCount(), 2u);
    EXPECT_EQ(write->GetOffset(), 3u);
    EXPECT_EQ(ReadText(m_Dir.N("f")), "0123456789");
    CSystemFileBuffer::PumpAsyncIo();
    EXPECT_EQ(write->GetState(), CSystemFileRequest::kDone);
    EXPECT_EQ(ReadText(m_Dir.N("f")), "012ab56789");
    EXPECT_EQ(m_File.GetPosition(), 0u); // the stream's own position does not move

    CSystemFileBuffer reader;
    ASSERT_TRUE(reader.Open(m_Dir.P(u"f"), false, false, false, true));
    char inside[4] = {}, beyond[4] = {};
    // Three bytes from offset 2 reach into the ab written above, and the fourth, still zero, ends
    // the string. The other request wants 4 bytes at 8 of a 10-byte file: a short read is an error
    // here and not a partial success.
    std::unique_ptr<CSystemFileRequest> read(reader.StartAsyncIo(false, inside, 3, 2));
    std::unique_ptr<CSystemFileRequest> past(reader.StartAsyncIo(false, beyond, 4, 8));
    ASSERT_TRUE(read && past);
    EXPECT_FALSE(read->IsWrite());
    CSystemFileBuffer::PumpAsyncIo();
    EXPECT_EQ(read->GetState(), CSystemFileRequest::kDone);
    EXPECT_STREQ(inside, "2ab");
    EXPECT_EQ(past->GetState(), CSystemFileRequest::kError); // two bytes short

    std::unique_ptr<CSystemFileRequest> wrongWay(reader.WriteAsync("x", 1, 0));
    ASSERT_TRUE(wrongWay);
    CSystemFileBuffer::PumpAsyncIo();
    EXPECT_EQ(wrongWay->GetState(), CSystemFileRequest::kError);

    CSystemFileBuffer closed;
    EXPECT_EQ(closed.WriteAsync("x", 1, 0), nullptr);
}

TEST_F(SysFileAsync, cancelled_closed_and_deleted_requests)
{
    std::unique_ptr<CSystemFileRequest> cancelled(m_File.WriteAsync("aa", 2, 0));
    CSystemFileRequest* deleted = m_File.WriteAsync("bb", 2, 4);
    ASSERT_TRUE(cancelled && deleted);
    // Affects only the requests made so far: the one started next is still carried out, and of the
    // three writes cc alone reaches the file.
    m_File.CancelAsyncIo();
    std::unique_ptr<CSystemFileRequest> after(m_File.WriteAsync("cc", 2, 8)); // started after the cancel
    delete deleted; // before its completion: withdrawn
    CSystemFileBuffer::PumpAsyncIo();
    EXPECT_EQ(cancelled->GetState(), CSystemFileRequest::kAborted);
    EXPECT_EQ(after->GetState(), CSystemFileRequest::kDone);
    EXPECT_EQ(ReadText(m_Dir.N("f")), "01234567cc");

    std::unique_ptr<CSystemFileRequest> orphan(m_File.WriteAsync("dd", 2, 0));
    // The request outlives the open file. Close takes it out of work, so the pump must not write
    // dd, and the holder of the request sees it as aborted.
    m_File.Close();
    CSystemFileBuffer::PumpAsyncIo();
    EXPECT_EQ(orphan->GetState(), CSystemFileRequest::kAborted);
    EXPECT_EQ(ReadText(m_Dir.N("f")), "01234567cc");
}

/*
================
Blocking-work bracket
================
*/

namespace
{

class CCountingCmd : public CMwCmd
{
public:
    void Run() override { ++m_Runs; }
    u32 m_Runs = 0;
};

// A scheduler core whose background buffer counts the steps that blocking work gives it.
class SysFileTotals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFakeTime::Reset();
        // The fake clock goes in before the core is created, so that the core never sees real
        // time; TearDown puts it back after the core is gone.
        MwSetTimeSource(&kFakeTimeSource);
        CreateCmdBufferCore();
        CMwCmdBufferCore::Get()->SetupBuffers();
        CMwCmdBufferCore::Get()->Enable();
        // The fixture's own reference, so that the command and its counter outlive the core, which
        // TearDown deletes first.
        m_Cmd->AddRef();
        m_Cmd->SetBuffer(CMwCmdBufferCore::Get()->GetBackgroundBuffer());
        m_Cmd->Install();
    }
    void TearDown() override
    {
        DeleteCmdBufferCore();
        m_Cmd->Release();
        MwSetTimeSource(nullptr);
    }

    // Runs io (a transfer of 100 KiB) with the clock 100 ms on; true when it gave a step.
    template <class Io> bool Stepped(Io io)
    {
        CFakeTime::s_Counter += 100;
        const u32 before = m_Cmd->m_Runs;
        EXPECT_EQ(io(), 100u * 1024);
        return m_Cmd->m_Runs != before;
    }

    CCountingCmd* m_Cmd = new CCountingCmd;
};

} // namespace

TEST_F(SysFileTotals, every_transfer_past_256_KiB_gives_the_core_one_step)
{
    const Scratch dir;
    // 1 MiB is enough for all reads: at most 3 until the first step and 4 after it, 700 KiB at 100
    // KiB each. A smaller file could run short and fail the count in Stepped.
    const std::string bytes = Pattern(1024 * 1024);
    WriteText(dir.N("in"), bytes);
    CSystemFileBuffer in, out;
    ASSERT_TRUE(OpenRead(in, dir.P(u"in")));
    ASSERT_TRUE(out.Open(dir.P(u"out"), true, false, true, false));
    std::vector<char> buffer(100 * 1024);
    const auto read = [&] { return in.Read(buffer.data(), u32(buffer.size())); };
    const auto write = [&] { return out.Write(buffer.data(), u32(buffer.size())); };

    for (const auto& io : {std::function<u32()>(read), std::function<u32()>(write)})
    {
        // Other streams of the process may have left a total: run up to the first step.
        int synced = 0;
        // Two calls may pass without a step and the third must give one, since 300 KiB exceed 256
        // from any starting total. From that step on the calls below can be counted exactly.
        while (!Stepped(io))
            ASSERT_LT(++synced, 3);
        EXPECT_FALSE(Stepped(io)); // 100 KiB
        EXPECT_FALSE(Stepped(io)); // 200 KiB
        EXPECT_TRUE(Stepped(io));  // 300 KiB: past the threshold, the total starts again
        EXPECT_FALSE(Stepped(io));
        EXPECT_EQ(CMwCmdBufferCore::Get()->GetBlockingNesting(), 1); // only the enabled core's own level
    }
}
