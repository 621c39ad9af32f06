/*
 * Keeps the latest float samples in a ring and derives summary figures from them on demand.
 * AddSample and SetMaxSamples change the ring and set m_IsDirty; ComputeStats works only when that
 * flag is set, and leaves its results in fields. Reading a computed result by member path, or
 * asking for a report, runs ComputeStats first, so adding a sample stays cheap. The ring is filled
 * backwards, so sample 0 is the newest and higher indices are older. Bucket sorting comes last in
 * the computation because automatic ranges need the minimum and maximum.
 */
#include "objectmodel/MwStatsValue.h"

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "utilities/ClassicLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{

constexpr u32 kFlags = 0x3F80;
constexpr u32 kRW = kMwAccessReadWrite;
constexpr u32 kResult = kMwAccessComputed;
constexpr u32 kAutoBucketCount = 9;       // ranges made by AutoBuckets

#define STATS_ID(m_index) (kMwClassId_CMwStatsValue | m_index)
// A result has no field behind its descriptor, so VirtualParamGet has to answer it. A new result
// therefore needs a row in the table there as well.
#define STATS_RESULT(m_index, m_name) MwReal(MwComputed("m_" m_name), STATS_ID(m_index), m_name, m_name, kResult, kFlags)
#define STATS_OPTION(m_field, m_index, m_name) MwBool(MW_FIELD(CMwStatsValue, m_field), STATS_ID(m_index), m_name, m_name, kRW, kFlags)

// In id order: index 0 is NbMaxSamples.
CMwMemberInfo s_NbMaxSamples = MwNatural(MwComputed("m_NbMaxSamples"), STATS_ID(0), "NbMaxSamples", "NbMaxSamples",
                                         kResult | kMwAccessWrite | kMwAccessVirtualSet, kFlags);
CMwMemberInfo s_ComputeDeviatedMean = STATS_OPTION(m_ComputeDeviatedMean, 1, "ComputeDeviatedMean");
CMwMemberInfo s_StdDevRatio = MwReal(MW_FIELD(CMwStatsValue, m_StdDevRatio), STATS_ID(2), "StdDevRatio",
                                     "StdDevRatio", kRW, kFlags);
CMwMemberInfo s_ComputeMedian = STATS_OPTION(m_ComputeMedian, 3, "ComputeMedian");
CMwMemberInfo s_ReductionRatio = MwNatural(MW_FIELD(CMwStatsValue, m_ReductionRatio), STATS_ID(4), "ReductionRatio",
                                           "ReductionRatio", kRW, kFlags);
CMwMemberInfo s_ComputeBuckets = STATS_OPTION(m_ComputeBuckets, 5, "ComputeBuckets");
CMwMemberInfo s_AutoBuckets = STATS_OPTION(m_AutoBuckets, 6, "AutoBuckets");
CMwMemberInfo s_BucketsRanges = MwArray<kMwTypeReal>(MW_FIELD(CMwStatsValue, m_BucketsRanges), STATS_ID(7),
                                                     "BucketsRanges", "BucketsRanges", kRW, "Range", 0xF, kFlags);
CMwMemberInfo s_Log = MwAction<&CMwStatsValue::LogReport>(STATS_ID(8), "Log", "Log", kRW, kFlags);
CMwMemberInfo s_NbSamples = MwNatural(MwComputed("m_NbSamples"), STATS_ID(9), "NbSamples", "NbSamples", kResult,
                                      kFlags);
CMwMemberInfo s_Summary = MwString(MwComputed("m_Summary"), STATS_ID(10), "Summary", "Summary", kResult, kFlags);
CMwMemberInfo s_MeanInv = STATS_RESULT(11, "MeanInv");
CMwMemberInfo s_Mean = STATS_RESULT(12, "Mean");
CMwMemberInfo s_StdDev = STATS_RESULT(13, "StdDev");
CMwMemberInfo s_Min = STATS_RESULT(14, "Min");
CMwMemberInfo s_Max = STATS_RESULT(15, "Max");
CMwMemberInfo s_Latest = STATS_RESULT(16, "Latest");
CMwMemberInfo s_Median = STATS_RESULT(17, "Median");
CMwMemberInfo s_MedianStdDev = STATS_RESULT(18, "MedianStdDev");
CMwMemberInfo s_DeviatedMean = STATS_RESULT(19, "DeviatedMean");
CMwMemberInfo s_BucketsRatio = MwArray<kMwTypeReal>(MW_FIELD(CMwStatsValue, m_BucketsRatio), STATS_ID(20),
                                                    "BucketsRatio", "BucketsRatio", kRW, "Ratio", 0xF, kFlags);
#undef STATS_OPTION
#undef STATS_RESULT
#undef STATS_ID

// The position in this array equals the index in the id: s_Mean, for example, is entry 12 and has
// index 12.
CMwMemberInfo* const s_StatsMembers[] = {
    &s_NbMaxSamples, &s_ComputeDeviatedMean, &s_StdDevRatio, &s_ComputeMedian, &s_ReductionRatio, &s_ComputeBuckets,
    &s_AutoBuckets, &s_BucketsRanges, &s_Log, &s_NbSamples, &s_Summary, &s_MeanInv, &s_Mean, &s_StdDev, &s_Min,
    &s_Max, &s_Latest, &s_Median, &s_MedianStdDev, &s_DeviatedMean, &s_BucketsRatio,
};

// sqrt(mean of squares - mean^2), 0 where rounding makes the difference negative.
float Deviation(double meanOfSquares, double mean)
{
    // Both inputs are doubles because two nearly equal numbers are subtracted here, which would
    // cost a float most of its digits.
    const double variance = meanOfSquares - mean * mean;
    return variance > 0.0 ? float(std::sqrt(variance)) : 0.0f;
}

} // namespace

MW_DEFINE_CLASS(CMwStatsValue, kMwNoFactory, s_StatsMembers);

/*
================
The ring
================
*/

CMwStatsValue::CMwStatsValue(u32 maxSamples)
{
    SetMaxSamples(maxSamples);
}

CMwStatsValue::~CMwStatsValue()
{
    // The samples come from malloc in SetMaxSamples, so they go back through free.
    std::free(m_Samples);
}

// i must be below the sample count. Start and i are each below the capacity, so one subtraction is
// enough to wrap: with capacity 4 and start 3, sample 2 is at 5 - 4 = slot 1.
float CMwStatsValue::GetSample(u32 i) const
{
    const u32 at = m_SampleStart + i;
    return m_Samples[at >= m_SampleCapacity ? at - m_SampleCapacity : at];
}

void CMwStatsValue::AddSample(float value)
{
    // A capacity of 0 means there is no storage, and samples are dropped.
    if (!m_SampleCapacity)
        return;
    // Moving the start back one slot makes the new value sample 0 and ages the others by one
    // without copying. With capacity 4, samples go to slots 3, 2, 1, 0 and then 3 again when the
    // start was 0.
    m_SampleStart = m_SampleStart ? m_SampleStart - 1 : m_SampleCapacity - 1; // the oldest slot when full
    m_Samples[m_SampleStart] = value;
    if (m_SampleCount < m_SampleCapacity)
        ++m_SampleCount;
    m_IsDirty = 1;
}

void CMwStatsValue::SetMaxSamples(u32 maxSamples)
{
    if (maxSamples == m_SampleCapacity)
        return;
    float* samples = nullptr;
    if (maxSamples)
    {
        // Allocated before the old ring is touched, so a failed allocation leaves the samples and
        // their statistics as they were.
        samples = static_cast<float*>(std::malloc(size_t(maxSamples) * sizeof(float)));
        if (!samples)
            throw std::bad_alloc();
    }
    // Shrinking keeps the newest samples, since the copy starts at sample 0.
    const u32 kept = m_SampleCount < maxSamples ? m_SampleCount : maxSamples;
    for (u32 i = 0; i < kept; ++i)
        samples[i] = GetSample(i);
    std::free(m_Samples);
    m_Samples = samples;
    m_SampleCapacity = maxSamples;
    m_SampleCount = kept;
    // The copy laid the samples out from slot 0, newest first, so the ring starts there again.
    m_SampleStart = 0;
    m_IsDirty = 1;
}

/*
================
The statistics
================
*/

void CMwStatsValue::ComputeStats()
{
    if (!m_IsDirty)
        return;
    m_IsDirty = 0;
    // Everything is cleared first, so an empty ring or a switched-off option shows 0 and not an
    // earlier result.
    m_Mean = m_MeanInv = m_StdDev = m_Min = m_Max = m_Latest = m_Median = m_MedianStdDev = m_DeviatedMean = 0.0f;
    m_Summary.Truncate(0);
    const u32 n = m_SampleCount;
    // Leaves before the divisions by n.
    if (!n)
        return;

    std::vector<float> sorted;
    if (m_ComputeMedian)
        sorted.reserve(n);
    double sum = 0.0, squares = 0.0;
    // Seeded from a real sample; starting at 0 would give a wrong minimum when all samples are
    // positive.
    m_Min = m_Max = GetSample(0);
    for (u32 i = 0; i < n; ++i)
    {
        const float v = GetSample(i);
        sum += v;
        squares += double(v) * v;
        m_Min = std::min(m_Min, v);
        m_Max = std::max(m_Max, v);
        if (m_ComputeMedian)
            sorted.push_back(v);
    }
    const double mean = sum / n;
    m_Mean = float(mean);
    // Divides by n, not n - 1. Samples 2 and 4 have a mean of 3 and a mean square of 10, so the
    // variance is 1 and the deviation 1.
    m_StdDev = Deviation(squares / n, mean);
    m_Summary.Format("%.3g, [%.3g,%.3g] s=%.3g", double(m_Mean), double(m_Min), double(m_Max), double(m_StdDev));
    // A thousand divided by the mean: a mean of 20 gives 50. Means very close to zero give 0
    // instead of a huge or infinite value.
    m_MeanInv = std::fabs(m_Mean) > 1e-6f ? 1000.0f / m_Mean : 0.0f;
    m_Latest = m_Samples[m_SampleStart];

    if (m_ComputeMedian)
    {
        // Sorts a copy, because the order in the ring records the age of the samples.
        std::sort(sorted.begin(), sorted.end());
        ComputeMedian(sorted.data(), n);
    }
    if (m_ComputeDeviatedMean)
    {
        // Averages again over the samples near the mean. With mean 10, deviation 2 and ratio 1.5
        // the reach is 3, so samples from 7 to 13 count, both ends included.
        const float reach = m_StdDevRatio * m_StdDev;
        double near = 0.0;
        u32 nearCount = 0;
        for (u32 i = 0; i < n; ++i)
            if (std::fabs(GetSample(i) - m_Mean) <= reach)
            {
                near += GetSample(i);
                ++nearCount;
            }
        // Rounding or a negative ratio can leave no sample within reach; the result is then 0 and
        // nothing is divided by zero.
        m_DeviatedMean = nearCount ? float(near / nearCount) : 0.0f;
    }
    // Has to follow the loop above, which sets m_Min and m_Max.
    ComputeBuckets(n);
}

// The sorted samples lo ... end - 1, divided by end (not by end - lo), as the stored results of
// this summary always were. From 50 percent on nothing is left between the two cuts (end would
// fall to 0 or below): the results stay 0.
void CMwStatsValue::ComputeMedian(const float* sorted, u32 n)
{
    // Held in 64 bits so that the products with n below cannot wrap for large sample counts.
    const u64 r = m_ReductionRatio;
    if (r >= 50)
        return;
    const u64 lo = n * r / 100, end = n - (2 * n * r) / 100; // end >= 1, and lo <= end
    double s = 0.0, q = 0.0;
    for (u64 i = lo; i < end; ++i)
    {
        s += sorted[i];
        q += double(sorted[i]) * sorted[i];
    }
    const double median = s / double(end);
    m_Median = float(median);
    m_MedianStdDev = Deviation(q / double(end), median);
}

void CMwStatsValue::ComputeBuckets(u32 n)
{
    if (!m_ComputeBuckets)
    {
        m_BucketsRatio.Clear();
        return;
    }
    if (m_AutoBuckets)
    {
        // Nine inner limits split the span from minimum to maximum into ten equal parts. A minimum
        // of 0 and a maximum of 10 give the limits 1, 2 and so on to 9.
        const float step = (m_Max - m_Min) * 0.1f;
        m_BucketsRanges.SetCount(kAutoBucketCount);
        for (u32 i = 0; i < kAutoBucketCount; ++i)
            m_BucketsRanges[i] = m_Min + float(i + 1) * step;
    }
    const u32 ranges = m_BucketsRanges.GetCount();
    m_BucketsRatio.Clear();
    // One bucket more than there are limits: below the first, between neighbours, and from the
    // last one up.
    m_BucketsRatio.SetCount(ranges + 1); // zeroed
    for (u32 i = 0; i < n; ++i)
    {
        const float v = GetSample(i);
        u32 j = 0;
        // Finds the first limit above the value, so a value equal to a limit belongs to the bucket
        // above it. With limits 1 and 2, the value 1 goes to bucket 1 and 5 to bucket 2. The
        // limits must ascend for this to sort correctly.
        while (j < ranges && !(v < m_BucketsRanges[j]))
            ++j;
        m_BucketsRatio[j] += 1.0f;
    }
    // Turns counts into shares of all samples: 3 of 12 becomes 0.25. The caller guarantees that n
    // is not 0.
    const float scale = 1.0f / float(n);
    for (u32 j = 0; j <= ranges; ++j)
        m_BucketsRatio[j] *= scale;
}

/*
================
The report
================
*/

void CMwStatsValue::GetReport(CClassicString& out)
{
    // Brings the fields up to date before any of them is printed.
    ComputeStats();
    out.Truncate(0);
    out << "Count= " << m_SampleCount << "\r\n";
    out << "Avg= " << m_Mean << ", StdDev= " << m_StdDev << "\r\n";
    out << "Min= " << m_Min << ", Max= " << m_Max << "\r\n";
    if (m_ComputeMedian)
        out << "Median= " << m_Median << ", MedianStdDev= " << m_MedianStdDev << "\r\n";
    if (m_ComputeDeviatedMean)
        out << "DeviatedMean= " << m_DeviatedMean << ", StdDevRatio= " << m_StdDevRatio << "\r\n";
    if (!m_ComputeBuckets)
        return;
    // Ranges edited through the member since the last computation are read only where they exist.
    const u32 buckets = m_BucketsRatio.GetCount(), ranges = m_BucketsRanges.GetCount();
    // Limits 1 and 2 give three lines: ]-inf, 1[ then [1, 2[ then [2, +inf[. The outward brackets
    // mark an end that is not included.
    for (u32 i = 0; i < buckets; ++i)
    {
        if (i == 0)
            out << " ]-inf, ";
        else
            out << " [" << (i - 1 < ranges ? m_BucketsRanges[i - 1] : 0.0f) << ", ";
        if (i + 1 < buckets && i < ranges)
            out << m_BucketsRanges[i] << "[";
        else
            out << "+inf[";
        // Shares are stored from 0 to 1 and printed as percentages, so 0.25 shows as 25%.
        out << " = " << m_BucketsRatio[i] * 100.0f << "%\r\n";
    }
}

void CMwStatsValue::LogReport()
{
    CClassicString report;
    GetReport(report);
    // Replaces whatever the shared log line held, so the report must be complete before this
    // point.
    ClassicLogLine = report;
    ClassicLogLine << "\r\n";
    CClassicLog::Get().Flush();
}

/*
================
Member access
================
*/

u32 CMwStatsValue::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    // Looks at the next entry without taking it, so the base class gets an untouched path when the
    // member is not handled here.
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member == &s_NbMaxSamples || member == &s_NbSamples)
    {
        path->TakeMember(member);
        // Neither number depends on the statistics, so reading them does not start a computation.
        out->SetInline(member == &s_NbSamples ? m_SampleCount : m_SampleCapacity);
        return 0;
    }
    struct CResult
    {
        const CMwMemberInfo* member;
        void* value;
    } const results[] = {
        {&s_Summary, &m_Summary}, {&s_MeanInv, &m_MeanInv}, {&s_Mean, &m_Mean},
        {&s_StdDev, &m_StdDev},   {&s_Min, &m_Min},         {&s_Max, &m_Max},
        {&s_Latest, &m_Latest},   {&s_Median, &m_Median},   {&s_MedianStdDev, &m_MedianStdDev},
        {&s_DeviatedMean, &m_DeviatedMean},
    };
    // The match is found before ComputeStats runs, so reading an unrelated member does not set it
    // off.
    for (const CResult& result : results)
        if (member == result.member)
        {
            path->TakeMember(member);
            ComputeStats();
            // Points at the field inside this object, so what the caller sees changes with the
            // next computation.
            out->m_Value = result.value;
            return 0;
        }
    return CMwNod::VirtualParamGet(path, out);
}

u32 CMwStatsValue::VirtualParamSet(CMwMemberPath* path, const void* value)
{
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member != &s_NbMaxSamples)
        return CMwNod::VirtualParamSet(path, value);
    path->TakeMember(member);
    if (!value)
        return 2;
    // Goes through the setter because a new size means a new ring, with the newest samples carried
    // over.
    SetMaxSamples(*static_cast<const u32*>(value));
    return 0;
}
