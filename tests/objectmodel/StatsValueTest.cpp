// The statistics value: results read as members, the trimmed mean over reduction ratios, the
// deviated mean and buckets, the report and its log, the sample ring.
#include "MwTestSupport.h"

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "objectmodel/MwStatsValue.h"
#include "tests/utilities/ClassicTestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

// A statistics value filled from a list, with helpers that go through the reflection path: a
// member name is parsed into a path, then read or written with ParamGet or ParamSet. Tests that
// use them check what a reflected access gives, while tests that use the m_ fields look at the
// stored results directly.
struct CStats : CMwStatsValue
{
    // Samples go in by list order, so the last one of the list is the newest and is what Latest
    // returns.
    CStats(std::initializer_list<float> samples, u32 maxSamples = kDefaultMaxSamples) : CMwStatsValue(maxSamples)
    {
        for (float v : samples)
            AddSample(v);
    }

    // A member read by its name.
    CMwCmdValueHolder Get(const char* name)
    {
        CMwMemberPath path;
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // compiles only in a void function.
        EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, this, CClassicString(name)), 0u) << name;
        CMwCmdValueHolder held;
        EXPECT_EQ(ParamGet(&path, &held), 0u) << name;
        return held;
    }
    float Real(const char* name) { return Get(name).As<float>(); }
    u32 Natural(const char* name) { return Get(name).As<u32>(); }
    std::string Text(const char* name) { return S(Get(name).As<CClassicString>()); }
    // Returns ParamSet's code unchecked, so that a test can expect a refusal: 0 means accepted, 2
    // is what the read-only NbSamples gives.
    u32 Set(const char* name, const void* value)
    {
        CMwMemberPath path;
        EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, this, CClassicString(name)), 0u) << name;
        return ParamSet(&path, value);
    }
    // Newest first, since GetSample(0) is the latest sample.
    std::vector<float> Samples() const
    {
        std::vector<float> samples;
        for (u32 i = 0; i < GetSampleCount(); ++i)
            samples.push_back(GetSample(i));
        return samples;
    }
};

} // namespace

TEST(MwStatsValue, the_results_of_four_samples_read_as_members)
{
    // The squared distances from 2.5 are 2.25, 0.25, 0.25 and 2.25, together 5; divided by 4 that
    // is 1.25, whose root is 1.118.
    CStats stats({1, 2, 3, 4});
    EXPECT_EQ(stats.Real("Mean"), 2.5f);
    EXPECT_NEAR(stats.Real("StdDev"), 1.118f, 1e-3f); // population deviation
    EXPECT_EQ(stats.Real("Min"), 1.0f);
    EXPECT_EQ(stats.Real("Max"), 4.0f);
    // 1000 / 2.5, not 1 / 2.5.
    EXPECT_EQ(stats.Real("MeanInv"), 400.0f);
    EXPECT_EQ(stats.Real("Latest"), 4.0f);
    EXPECT_EQ(stats.Text("Summary"), "2.5, [1,4] s=1.12");
    EXPECT_EQ(stats.Natural("NbSamples"), 4u);
    EXPECT_EQ(stats.Natural("NbMaxSamples"), 100u);
    {
        CommaLocale comma;
        stats.AddSample(0.5f);
        EXPECT_EQ(stats.Text("Summary"), "2.1, [0.5,4] s=1.28"); // never "2,1"
    }

    // Without samples nothing may divide by the count: the numeric results are 0 and the summary
    // is empty.
    CStats none({});
    for (const char* name : {"Mean", "StdDev", "Min", "Max", "MeanInv", "Latest", "Median", "MedianStdDev",
                             "DeviatedMean"})
        EXPECT_EQ(none.Real(name), 0.0f) << name;
    EXPECT_EQ(none.Text("Summary"), "");
    // The mean is about 3.3e-8, so 1000 / mean would be some 3e10; a mean this close to zero gives
    // 0 instead.
    CStats nearZero({1e-7f, -1e-7f, 1e-7f});
    EXPECT_EQ(nearZero.Real("MeanInv"), 0.0f);
    // For equal samples the variance may come out slightly below zero through rounding, and its
    // root would be NaN. NaN equals nothing, so this comparison would catch it.
    CStats equal({0.1f, 0.1f, 0.1f});
    EXPECT_EQ(equal.Real("StdDev"), 0.0f); // rounding never makes it NaN
}

TEST(MwStatsValue, the_median_trims_by_the_reduction_ratio_and_never_reads_past_its_samples)
{
    // The ratio is a percentage cut from each end of the sorted samples. The inputs are unsorted,
    // so a missing sort shows up in the results. The deviation uses the same divisor as the
    // median: in the last case the squares of 1 .. 7 sum to 140, and 140 / 8 - 3.5 x 3.5 = 5.25,
    // whose root is 2.291.
    struct Case
    {
        std::vector<float> samples;
        u32 ratio;
        float median, deviation;
    } const cases[] = {
        {{4, 1, 3, 2}, 0, 2.5f, 1.118f},
        {{4, 1, 3, 2}, 25, 1.0f, 1.0f},   // samples 1 .. 1 of the sorted four, divided by 2
        {{4, 1, 3, 2}, 49, 0.0f, 0.0f},   // nothing between the cuts
        {{4, 1, 3, 2}, 50, 0.0f, 0.0f},   // from 50 on the results stay 0
        {{4, 1, 3, 2}, 60, 0.0f, 0.0f},
        {{4, 1, 3, 2}, 75, 0.0f, 0.0f},
        {{4, 1, 3, 2}, 0xFFFFFFFF, 0.0f, 0.0f},
        {{9, 0, 8, 1, 7, 2, 6, 3, 5, 4}, 10, 3.5f, 2.291f}, // 1 .. 7 summed, divided by 8
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.samples.size() << " samples, ratio " << c.ratio);
        CStats stats({});
        for (float v : c.samples)
            stats.AddSample(v);
        // ParamSet takes an untyped pointer, so the switch has to be a u32 variable whose address
        // can be passed.
        const u32 on = 1;
        EXPECT_EQ(stats.Set("ComputeMedian", &on), 0u);
        EXPECT_EQ(stats.Set("ReductionRatio", &c.ratio), 0u);
        EXPECT_NEAR(stats.Real("Median"), c.median, 1e-3f);
        EXPECT_NEAR(stats.Real("MedianStdDev"), c.deviation, 1e-3f);
    }
}

TEST(MwStatsValue, the_deviated_mean_and_the_buckets)
{
    // The mean is 19 / 3 = 6.33 and the deviation 4.48. The sample 0 is 6.33 away and drops out,
    // while both 9.5 are 3.17 away and stay.
    CStats stats({0, 9.5f, 9.5f});
    stats.m_ComputeDeviatedMean = stats.m_ComputeBuckets = stats.m_AutoBuckets = 1;
    // The fields are read directly below, so the computation has to be asked for; reads by member
    // name in the other tests work without this call.
    stats.ComputeStats();
    EXPECT_NEAR(stats.m_DeviatedMean, 9.5f, 1e-5f); // 0 lies beyond one deviation of the mean
    // Automatic buckets cut min .. max into ten equal widths, here 0.95 each, which takes nine
    // inner borders.
    ASSERT_EQ(stats.m_BucketsRanges.GetCount(), 9u);
    for (u32 i = 0; i < 9; ++i)
        EXPECT_NEAR(stats.m_BucketsRanges[i], 0.95f * float(i + 1), 1e-5f);
    // One more ratio than borders: the first bucket is open downwards and the last upwards, so
    // each sample falls into exactly one and the ratios sum to 1.
    ASSERT_EQ(stats.m_BucketsRatio.GetCount(), 10u);
    EXPECT_NEAR(stats.m_BucketsRatio[0], 1.0f / 3, 1e-6f);
    EXPECT_NEAR(stats.m_BucketsRatio[9], 2.0f / 3, 1e-6f); // 9.5 is below no range
    float sum = 0;
    for (u32 i = 0; i < 10; ++i)
        sum += stats.m_BucketsRatio[i];
    EXPECT_NEAR(sum, 1.0f, 1e-6f);

    CStats edges({0, 10, 9.5f});
    edges.m_ComputeBuckets = edges.m_AutoBuckets = 1;
    edges.ComputeStats();
    EXPECT_EQ(edges.m_BucketsRanges[0], 1.0f);
    EXPECT_EQ(edges.m_BucketsRanges[8], 9.0f);
    EXPECT_NEAR(edges.m_BucketsRatio[9], 2.0f / 3, 1e-6f); // 9.5 and 10 in the tenth

    // The samples are now 0, 9.5, 9.5 and 5, with mean 6 and deviation 3.92. At ratio 0.01 a
    // sample must lie within 0.039 of the mean, and the nearest, 5, is 1 away; the result is 0
    // rather than a division by zero.
    stats.m_StdDevRatio = 0.01f;
    stats.m_ComputeBuckets = 0;
    stats.AddSample(5);
    stats.ComputeStats();
    EXPECT_EQ(stats.m_DeviatedMean, 0.0f); // none near enough
    EXPECT_EQ(stats.m_BucketsRatio.GetCount(), 0u);
}

TEST(MwStatsValue, the_report_lists_what_is_computed_and_Log_writes_it)
{
    // Mean 2 and deviation 1 put both samples exactly one deviation away, and both still count, so
    // that limit is inclusive. The bucket width is (3 - 1) / 10 = 0.2, with borders from 1.2 to
    // 2.8.
    CStats stats({1, 3});
    stats.m_ComputeMedian = stats.m_ComputeDeviatedMean = stats.m_ComputeBuckets = stats.m_AutoBuckets = 1;
    CClassicString report;
    stats.GetReport(report);
    EXPECT_EQ(S(report), "Count= 2\r\n"
                         "Avg= 2, StdDev= 1\r\n"
                         "Min= 1, Max= 3\r\n"
                         "Median= 2, MedianStdDev= 1\r\n"
                         "DeviatedMean= 2, StdDevRatio= 1\r\n"
                         " ]-inf, 1.2[ = 50%\r\n"
                         " [1.2, 1.4[ = 0%\r\n"
                         " [1.4, 1.6[ = 0%\r\n"
                         " [1.6, 1.8[ = 0%\r\n"
                         " [1.8, 2[ = 0%\r\n"
                         " [2, 2.2[ = 0%\r\n"
                         " [2.2, 2.4[ = 0%\r\n"
                         " [2.4, 2.6[ = 0%\r\n"
                         " [2.6, 2.8[ = 0%\r\n"
                         " [2.8, +inf[ = 50%\r\n");
    // Empties the log first, so that the next TakeLog returns just what the Log member writes.
    TakeLog();
    EXPECT_EQ(stats.Set("Log", nullptr), 0u);
    EXPECT_EQ(TakeLog(), S(report) + "\r\n");

    stats.m_AutoBuckets = 0;
    stats.m_BucketsRanges.Clear(); // one bucket without ranges
    stats.AddSample(1);            // a change of samples: computed again
    stats.GetReport(report);
    EXPECT_NE(S(report).find(" ]-inf, +inf[ = 100%\r\n"), std::string::npos);

    CStats none({});
    none.GetReport(report);
    EXPECT_EQ(S(report), "Count= 0\r\nAvg= 0, StdDev= 0\r\nMin= 0, Max= 0\r\n");
    // Room for 2000, as the default maximum of 100 would hold the count at 100. The report groups
    // thousands with a space.
    CStats many({}, 2000);
    for (u32 i = 0; i < 1234; ++i)
        many.AddSample(1);
    many.GetReport(report);
    EXPECT_EQ(S(report).substr(0, 13), "Count= 1 234\r");
}

TEST(MwStatsValue, the_ring_keeps_the_newest_samples)
{
    // Raising the count from 2 to 5 samples with room for 3 pushes out 1 and 2, the oldest.
    CStats stats({1, 2});
    const u32 three = 3;
    EXPECT_EQ(stats.Set("NbMaxSamples", &three), 0u);
    for (float v : {3.0f, 4.0f, 5.0f})
        stats.AddSample(v);
    EXPECT_EQ(stats.Samples(), (std::vector<float>{5, 4, 3}));
    EXPECT_EQ(stats.Natural("NbSamples"), 3u);
    EXPECT_EQ(stats.Natural("NbMaxSamples"), 3u);
    EXPECT_EQ(stats.Real("Latest"), 5.0f);
    EXPECT_EQ(stats.Real("Mean"), 4.0f);

    // Shrinking drops the oldest sample, 3, and the mean follows. Growing again brings nothing
    // back, but the kept samples stay in order.
    stats.SetMaxSamples(2);
    EXPECT_EQ(stats.Samples(), (std::vector<float>{5, 4}));
    EXPECT_EQ(stats.Real("Mean"), 4.5f);
    stats.SetMaxSamples(10);
    stats.AddSample(6);
    EXPECT_EQ(stats.Samples(), (std::vector<float>{6, 5, 4}));
    // With no room at all, adding a sample must store nothing and leave the results at 0.
    const u32 none = 0;
    EXPECT_EQ(stats.Set("NbMaxSamples", &none), 0u);
    stats.AddSample(7);
    EXPECT_EQ(stats.GetSampleCount(), 0u);
    EXPECT_EQ(stats.Real("Mean"), 0.0f);
    const u32 ten = 10;
    EXPECT_EQ(stats.Set("NbSamples", &ten), 2u); // read only
}
