// A main for the benchmark programs: runs every registered benchmark, then prints each of our
// figures beside its reference measured in the same run, with the ratio and the target.
//
//   static const BenchPair kPairs[] = {
//       {"Crc32/1MiB", "zlib_crc32/1MiB", "items/s", 1.0},  // ours must reach 1.0 of the reference
//   };
//   BRASK_BENCH_MAIN(kPairs)
//
// The ratio is the reference's time over ours (higher is better for us); a target of 0 prints the
// ratio without judging it. A benchmark run with repetitions counts its fastest one, as the
// least disturbed by the rest of the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct BenchPair
{
    const char* ours;      // benchmark name, as registered
    const char* reference; // benchmark name of the reference
    const char* what;      // short description printed with the figure
    double target;         // minimal ratio reference_time / our_time, 0 for none
};

class BenchCollector : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> m_TimeNs; // per-iteration real time in ns, by run name; the least of its repetitions

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
            {
                const double ns = run.GetAdjustedRealTime() *
                    (run.time_unit == benchmark::kNanosecond ? 1.0 :
                     run.time_unit == benchmark::kMicrosecond ? 1e3 :
                     run.time_unit == benchmark::kMillisecond ? 1e6 : 1e9);
                auto found = m_TimeNs.find(run.benchmark_name());
                if (found == m_TimeNs.end() || ns < found->second)
                    m_TimeNs[run.benchmark_name()] = ns;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

inline int BenchRunAndCompare(int argc, char** argv, const BenchPair* pairs, size_t count)
{
    benchmark::Initialize(&argc, argv);
    BenchCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n%-44s %14s %14s %8s %8s\n", "figure (ours vs reference)", "ours ns", "ref ns", "ratio", "target");
    for (size_t i = 0; i < count; ++i)
    {
        const BenchPair& p = pairs[i];
        auto o = collector.m_TimeNs.find(p.ours);
        auto r = collector.m_TimeNs.find(p.reference);
        if (o == collector.m_TimeNs.end() || r == collector.m_TimeNs.end())
            continue; // filtered out
        const double ratio = o->second > 0 ? r->second / o->second : 0;
        const bool met = p.target <= 0 || ratio >= p.target;
        std::printf("%-44s %14.1f %14.1f %8.3g %8s %s\n", p.what, o->second, r->second, ratio,
                    p.target > 0 ? std::to_string(p.target).substr(0, 4).c_str() : "-",
                    met ? "" : "(below target)");
    }
    benchmark::Shutdown();
    return 0;
}

#define BRASK_BENCH_MAIN(pairs)                                                           \
    int main(int argc, char** argv)                                                       \
    {                                                                                     \
        return BenchRunAndCompare(argc, argv, pairs, sizeof(pairs) / sizeof((pairs)[0])); \
    }
