// The text foundation against the standard library doing the same work: formatting a short
// message, number text, appending to a growable array, and logging a line.
#include "BenchMain.h"

#include "utilities/ClassicArray.h"
#include "utilities/ClassicLog.h"
#include "utilities/ClassicString.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Sets text and array operations beside standard library code for the same job, one function for
// each side. The objects that receive text are mostly made before the loop and reused, while both
// growable arrays start empty on every turn. DoNotOptimize keeps results that nothing else reads
// from being dropped. The log benchmark works on the shared log line and log, so it clears them
// itself.
static void Format_message(benchmark::State& state)
{
    CClassicString s;
    for (auto _ : state)
    {
        s.Format("Check of %s update failed (%d, %.3g fps)", "patch", 404, 59.94);
        benchmark::DoNotOptimize(s.Text());
    }
}
BENCHMARK(Format_message);

static void Snprintf_message(benchmark::State& state)
{
    std::string s;
    char buffer[1024];
    for (auto _ : state)
    {
        // Returns the length of the text, 44 characters here, well within the buffer, so n can be
        // used directly as the length to copy.
        const int n = std::snprintf(buffer, sizeof buffer, "Check of %s update failed (%d, %.3g fps)", "patch", 404, 59.94);
        s.assign(buffer, size_t(n));
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(Snprintf_message);

static void SetInt_grouped(benchmark::State& state)
{
    CClassicString s;
    s32 v = 1234567;
    for (auto _ : state)
    {
        // The number changes each turn, so the conversion cannot be done once and reused.
        s.SetInt(v++, true, 0);
        benchmark::DoNotOptimize(s.Text());
    }
}
BENCHMARK(SetInt_grouped);

static void Snprintf_int(benchmark::State& state)
{
    char buffer[32];
    int v = 1234567;
    for (auto _ : state)
    {
        // Writes plain digits, while SetInt is asked for grouping, so SetInt has slightly more to
        // do.
        std::snprintf(buffer, sizeof buffer, "%d", v++);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(Snprintf_int);

static void FastBuffer_add_1000(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Made inside the loop with no reserved size, so growth from empty and the final release
        // are both timed, as for the vector.
        CFastBuffer<u32> b;
        for (u32 i = 0; i < 1000; ++i)
            b.Add(i);
        benchmark::DoNotOptimize(b.m_Items);
    }
}
BENCHMARK(FastBuffer_add_1000);

static void Vector_push_1000(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<u32> v;
        for (u32 i = 0; i < 1000; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(Vector_push_1000);

static void Log_line(benchmark::State& state)
{
    // Clears the log's primary text before and after the run, so this benchmark neither starts
    // with earlier text nor leaves its own behind.
    CClassicLog::ClearPrimaryText();
    for (auto _ : state)
    {
        // The line object is shared and outlives the turn, so it is emptied before the next
        // message is built.
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Sys] found " << 12029 << " files in " << 0.25f << " s\r\n";
        // The flush is timed too; the stream version matches it by appending the line to out.
        CClassicLog::Get().Flush();
    }
    CClassicLog::ClearPrimaryText();
}
BENCHMARK(Log_line);

static void Ostringstream_line(benchmark::State& state)
{
    std::ostringstream out;
    for (auto _ : state)
    {
        // A new stream for each line, while out gathers the lines of the whole run.
        std::ostringstream line;
        line << "[Sys] found " << 12029 << " files in " << 0.25f << " s\r\n";
        out << line.str();
    }
    // Uses the gathered stream once after the loop, so the appends count as needed.
    benchmark::DoNotOptimize(out.tellp());
}
BENCHMARK(Ostringstream_line);

// The names are those of the functions above, as BENCHMARK registers them, so renaming a function
// means changing its row.
static const BenchPair kPairs[] = {
    {"Format_message", "Snprintf_message", "Format, short message", 0.5},
    {"SetInt_grouped", "Snprintf_int", "SetInt grouped vs \"%d\"", 0.5},
    {"FastBuffer_add_1000", "Vector_push_1000", "CFastBuffer 1000 adds", 0.5},
    {"Log_line", "Ostringstream_line", "log line built and flushed", 0.5},
};
BRASK_BENCH_MAIN(kPairs)
