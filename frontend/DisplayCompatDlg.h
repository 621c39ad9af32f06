// The display compatibility dialog: the low-level display settings that work around driver and
// card problems (refresh rate, vertical sync, colour depth, CPU/GPU synchronisation, vertex
// processing, AGP memory use and a set of switches). It shows the display record in use; its OK
// writes into the normal display record, and only outside safe mode. Cancel changes nothing.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>

class CSystemConfigDisplay;

class CDisplayCompatDlg : public platform::ui::Dialog
{
public:
    explicit CDisplayCompatDlg(platform::ui::Dialog* parent = nullptr);

    void LoadFromDisplay(const CSystemConfigDisplay& display);
    void StoreToDisplay(CSystemConfigDisplay& display);
    void OnAgpSliderMove(); // the percentage beside the slider

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    std::u16string m_RefreshRate;
    bool m_VSync = false;
    int m_ColorDepth = 0;
    int m_GpuSync = 0;
    int m_VertexProcess = 0;
    int m_AgpUse = 0;
    bool m_Switches[7] = {};
};
