// The display page of the advanced settings: the quality settings of the display record (preset
// or custom choice, shader, textures, filtering, antialiasing, shadows, the depth limit, water
// and post-processing effects) with what the graphics device supports. A preset or the automatic
// choice is previewed in the controls; the settings record changes only when the advanced
// dialog stores the page, and in safe mode never.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>

class CSystemConfig;
class CSystemConfigDisplay;

class CDisplayPage : public platform::ui::Dialog
{
public:
    static constexpr int kLabelCount = 15;

    explicit CDisplayPage(platform::ui::Dialog* parent = nullptr);

    void LoadFromConfig(CSystemConfig& config); // the display record in use
    void StoreToConfig(CSystemConfig& config);  // into Display, only outside safe mode
    void LoadFromDisplay(const CSystemConfigDisplay& display);
    void StoreToDisplay(CSystemConfigDisplay& display);
    void SetTexts();

    void OnCustomize();
    void OnZClipChange();
    void OnPostFx();
    void OnCompatibility();
    void OnReset();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void SetLabel(int index, const char16_t* key); // translated into the member
    bool IsSafeMode() const;
    // A copy of the display record in use with the controls stored into it, for a preview.
    void Preview(void (*change)(CSystemConfigDisplay& preview, CDisplayPage& page));

    std::u16string m_Labels[kLabelCount];
    // The keys of the labels that change with the record (null: empty).
    const char16_t* m_PresetKey = nullptr;
    const char16_t* m_DepthKey = nullptr;
    const char16_t* m_GroupKey = nullptr;
    bool m_Customize = false;
    int m_Preset = 0;
    int m_Shader = 0;
    int m_Textures = 0;
    int m_Filtering = 0;
    int m_Antialiasing = 0;
    int m_Shadows = 0;
    int m_ZClip = 0;
    int m_ZClipAuto = 0;
    std::u16string m_ZClipNbBlock;
    bool m_WaterGeom = false;
    bool m_WaterComplex = false;
    bool m_PostFx = false;
    bool m_ForceFxColors = false;
    bool m_ForceFxMotionBlur = false;
};

// What the page's Compatibility button opens, modally, over the advanced dialog.
void RunDisplayCompatDlg(platform::ui::Dialog& parent);
