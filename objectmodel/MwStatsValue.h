// CMwStatsValue: a summary of a series of float samples kept in a ring (mean, deviation, extremes,
// latest, a trimmed mean called Median, the mean of the samples near the mean, a histogram),
// produced on demand and read as reflected members; the action Log writes a text report.
//
// The ring keeps the newest samples: sample i (0 the newest) is at storage index start + i,
// less the capacity when it reaches it. A full ring drops its oldest sample for a new one.
#pragma once

#include "objectmodel/MwNod.h"
#include "utilities/ClassicString.h"

// No factory: embedded or constructed by the class that keeps the statistics. Results are valid
// after ComputeStats, which runs again only when a sample came or went since the last run.
class CMwStatsValue : public CMwNod
{
    MW_DECLARE_CLASS(CMwStatsValue, CMwNod, kMwClassId_CMwStatsValue)

    static constexpr u32 kDefaultMaxSamples = 100;

    explicit CMwStatsValue(u32 maxSamples = kDefaultMaxSamples);
    ~CMwStatsValue() override;
    CMwStatsValue(const CMwStatsValue&) = delete;
    CMwStatsValue& operator=(const CMwStatsValue&) = delete;

    void AddSample(float value);          // the newest; the oldest goes when the ring is full
    u32 GetSampleCount() const { return m_SampleCount; }
    float GetSample(u32 i) const;         // i below the count; 0 is the newest
    // Ring capacity; the newest samples that fit are kept.
    void SetMaxSamples(u32 maxSamples);
    u32 GetMaxSamples() const { return m_SampleCapacity; }

    void ComputeStats();
    void GetReport(CClassicString& out);  // ComputeStats, then the report, lines ending "\r\n"
    void LogReport();                     // the report and an empty line on the main flush

    // The results (access 0x11) after ComputeStats; NbSamples and NbMaxSamples from the ring;
    // setting NbMaxSamples resizes it.
    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;
    u32 VirtualParamSet(CMwMemberPath* path, const void* value) override;

    // Options, read and written as members.
    u32 m_ComputeMedian = 0;
    u32 m_ComputeDeviatedMean = 0;
    u32 m_ComputeBuckets = 0;
    u32 m_AutoBuckets = 0;                // 9 ranges evenly between Min and Max
    CFastArray<float> m_BucketsRanges;    // bucket j holds the samples below range j (and above range j - 1)
    float m_StdDevRatio = 1.0f;           // DeviatedMean takes the samples within this many StdDev of Mean
    u32 m_ReductionRatio = 0;             // percent trimmed from each end for Median

    // Results.
    float m_Min = 0.0f;
    float m_Max = 0.0f;
    float m_Latest = 0.0f;
    float m_Mean = 0.0f;
    float m_MeanInv = 0.0f;               // 1000 / Mean, 0 for a mean near 0
    float m_StdDev = 0.0f;                // population deviation
    float m_DeviatedMean = 0.0f;
    float m_Median = 0.0f;                // trimmed mean
    float m_MedianStdDev = 0.0f;
    CClassicString m_Summary;             // "mean, [min,max] s=deviation"
    CFastArray<float> m_BucketsRatio;     // one more than the ranges; fractions of the samples

private:
    void ComputeMedian(const float* sorted, u32 n);
    void ComputeBuckets(u32 n);

    u32 m_IsDirty = 1;
    u32 m_SampleCount = 0;
    float* m_Samples = nullptr;
    u32 m_SampleCapacity = 0;
    u32 m_SampleStart = 0;
};
