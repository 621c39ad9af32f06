// Helpers of the settings tests: a fixed graphics-device record, a settings environment (empty
// registry, English system language, a fresh password key), and an encoder that writes the bytes
// of a settings file value by value, as the file format gives them, in binary or text form.
#pragma once

#include "KvnTestSupport.h"
#include "SysTestSupport.h"

#include "system/SystemHost.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace config_test
{

// One device the probe could have found.
struct DeviceProfile
{
    const char* m_Name;
    u32 m_VendorId, m_DeviceId;
    u16 m_ShaderLevel;
    u8 m_Flags;                           // kGfxFlag*
    u16 m_VideoMemory;                    // MB
    u32 m_DriverHigh = 0, m_DriverLow = 0;
};

// The process-wide device record becomes the profile, with no graphics-card figures.
inline void SetDevice(const DeviceProfile& profile)
{
    CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    device.m_VendorId = profile.m_VendorId;
    device.m_DeviceId = profile.m_DeviceId;
    device.m_ShaderLevel = profile.m_ShaderLevel;
    device.m_PixelShaderMinor = 0;
    device.m_Flags = profile.m_Flags;
    device.m_VideoMemory = profile.m_VideoMemory;
    device.m_AgpMemory = 0;
    device.m_DriverVersionHigh = profile.m_DriverHigh;
    device.m_DriverVersionLow = profile.m_DriverLow;
    device.m_ModeWidth = 1024;
    device.m_ModeHeight = 768;
    device.m_BytesPerPixel = 4;
    device.m_GpuPerf = CSystemGpuPerf();
}

// The reference device of the settings file fixture: vendor 0x10DE at shader level 2, every
// DXT format, depth textures, 128 MB, no table row.
inline const DeviceProfile kReferenceDevice = {"reference", 0x10DE, 0x0322, 2, kGfxFlagDxt | kGfxFlagDepthTexture, 128};

// What a new record's defaults read from the machine: an empty registry, English as the system
// language, and a password key of the test's own.
class SettingsEnvironment
{
public:
    explicit SettingsEnvironment(const std::string& scratch)
        : m_Registry("BRASK_REGISTRY_DIR", (scratch + "/registry").c_str()),
          m_Data("XDG_DATA_HOME", (scratch + "/data").c_str()), m_All("LC_ALL", nullptr),
          m_Messages("LC_MESSAGES", nullptr), m_Lang("LANG", "C")
    {
    }

private:
    sys_test::ScopedEnv m_Registry, m_Data, m_All, m_Messages, m_Lang;
};

// Values in the file's encoding. Text: one line per value, ids and the end marker in hex, the
// frame marker and sizes in decimal.
struct Encoder
{
    bool m_Text;
    std::string m_Out;

    void Line(const std::string& text) { m_Out += text + "\r\n"; }
    void U32(u32 v)
    {
        if (m_Text)
            Line(std::to_string(v));
        else
            m_Out += KvnU32(v);
    }
    void Hex(u32 v)
    {
        if (!m_Text)
            return U32(v);
        char text[16];
        std::snprintf(text, sizeof text, "%x", v);
        Line(text);
    }
    void Bool(u32 v)
    {
        if (m_Text)
            Line(v ? "True" : "False");
        else
            U32(v);
    }
    void Float(float f)
    {
        if (m_Text)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%f", double(f));
            Line(text);
            return;
        }
        u32 bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void String(const std::string& s)
    {
        if (m_Text)
            Line(s);                      // no '|' nor line break in the values used
        else
            m_Out += KvnU32(u32(s.size())) + s;
    }
    // A framed chunk whose body another encoder of the same form wrote.
    void Chunk(u32 id, const Encoder& body)
    {
        Hex(id);
        U32(0x534B4950);
        U32(u32(body.m_Out.size()));
        m_Out += body.m_Out;
    }
    void End() { Hex(0xFACADE01); }
    Encoder Body() const { return Encoder{m_Text, {}}; }

    // "KVN", version 6, the form letters, the main class id, no header block, one nod, no references.
    static std::string Header(bool text, u32 classId)
    {
        Encoder e{text, std::string("KVN\x06\x00", 5) + (text ? "TUUE" : "BUUE")};
        e.Hex(classId);
        e.U32(0);
        e.U32(1);
        e.U32(0);
        return e.m_Out;
    }
};

} // namespace config_test
