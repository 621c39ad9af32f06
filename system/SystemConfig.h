// CSystemConfig: every setting of the game: network and proxy, master-server account, file
// transfer, audio, the game options of the two game variants (Hul5, Rk), inputs, the language,
// the safe-mode switch and two display records: Display, used normally, and DisplaySafe, used in
// safe mode and never stored. The front end loads it from and saves it to the settings file, a
// Kvn file holding this one object, and edits it in place through its members.
//
// The file format is the record's chunk sequence (twelve written chunks, older ones read):
//
//   0x0B005008 Language    0x0B005009 six carried strings    0x0B00500B Hul5 options
//   0x0B005012 account     0x0B00501D skins, demo            0x0B00501E Rk options
//   0x0B005020 safe mode + the Display record's own chunk sequence
//   0x0B005022 inputs      0x0B005023 file transfer          0x0B005024 network
//   0x0B005025 speakers    0x0B005026 audio
//
// The two passwords are written protected (platform/protect: bound to this user's key); a slot
// without the mark is read as a plain password of an older file. In memory and through the
// members they are plain text. An unchanged password is written with the same protected text
// each time, so saving an unchanged record gives the same bytes.
//
// Enumeration values read from a file are stored as read, in range or not: readers bound-check.
#pragma once

#include "system/SystemConfigDisplay.h"

#include <string>

// Values of the enumeration members that the defaults use.
enum : u32
{
    kConfigConnectionDsl512 = 3,          // NetworkConnection: 19 values
    kConfigConnectionCount = 19,
    kConfigSpeakerStereoWide = 5,         // AudioSpeakerConfig: 12 values
    kConfigAudioAuto = 0,
    kConfigAudioNoHrtf = 0,
    kConfigAudioQualityNormal = 1,
};

constexpr u32 kConfigCarriedStringCount = 6;

class CSystemConfig : public CMwNod
{
    MW_DECLARE_CLASS(CSystemConfig, CMwNod, kSystemClassId_CSystemConfig)

    CSystemConfig();                      // both display records made, the safe one at 16 bits 640x480, then SetDefaults
    ~CSystemConfig() override;            // deletes both display records
    CSystemConfig(const CSystemConfig&) = delete;
    CSystemConfig& operator=(const CSystemConfig&) = delete;

    // Every section below, in this order. The front end also resets one section at a time.
    void SetDefaults();
    void SetLanguageDefault();            // registry "Language", else the system's language
    void SetDisplayDefaults();            // Display's defaults; nothing in safe mode
    void SetDisplaySafeDefaults(bool color32, const CSystemResolution& resolution);
    void SetNetworkDefaults();            // the proxy and master-server logins and passwords stay
    void SetFileTransferDefaults();
    void SetAudioDefaults();
    void SetHul5Defaults();
    void SetRkDefaults();
    void SetInputsDefaults();

    // Not in safe mode, Customize on and Preset None.
    bool IsDisplayCustom() const;

    u32 GetChunkCount() const override;
    u32 GetChunkId(u32 index) const override;
    u32 GetChunkFlags(u32 chunkId) const override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

    // Not reflected.
    CClassicString m_Language;            // "en", "fr", ...
    u32 m_CarriedValue = 0;               // carried through the file, unread
    CClassicString m_CarriedStrings[kConfigCarriedStringCount];

    // Reflected, in member-table order. Bools are 0 or 1.
    u32 m_IsSafeMode = 0;
    CSystemConfigDisplay* m_Display;      // owned
    CSystemConfigDisplay* m_DisplaySafe;  // owned
    u32 m_NetworkUseProxy = 0;
    CClassicString m_NetworkProxyLogin;
    CClassicString m_NetworkProxyPassword;
    CClassicString m_NetworkMasterServerAddress;
    u32 m_NetworkServerPort = 0;
    u32 m_NetworkClientPort = 0;
    u32 m_NetworkForceUseLocalAddress = 0;
    CClassicString m_NetworkForceServerAddress;
    u32 m_NetworkConnection = 0;
    CClassicString m_MasterServerLogin;
    CClassicString m_MasterServerPassword;
    u32 m_MasterServerIsRegistred = 0;
    u32 m_FileTransferEnableDownload = 0;
    u32 m_FileTransferEnableUpload = 0;
    u32 m_FileTransferMaxCacheSize = 0;   // bytes
    CClassicString m_FileTransferAutoUpdateDBUrl;
    u32 m_IsIgnorePlayerSkins = 0;
    u32 m_IsSkipRollingDemo = 0;
    u32 m_Hul5SeaQuality = 0;
    u32 m_Hul5BoatQuality = 0;
    u32 m_Hul5TeamMate = 0;
    u32 m_Hul5Stem = 0;
    u32 m_RkCarQuality = 0;
    u32 m_RkCarSmoke = 0;
    u32 m_RkCarProjector = 0;
    u32 m_RkOpponents = 0;
    u32 m_RkOpponentShadows = 0;
    u32 m_AudioEnabled = 0;
    float m_AudioSoundVolume = 0;
    float m_AudioMusicVolume = 0;
    u32 m_AudioGlobalQuality = 0;
    u32 m_AudioAcceleration = 0;
    u32 m_AudioQuality3d = 0;
    u32 m_AudioUseEAX = 0;
    u32 m_AudioSpeakerConfig = 0;
    float m_InputsDeadZone = 0;
    float m_InputsSensitivity = 0;
    u32 m_InputsAlternateMethod = 0;
    u32 m_InputsFreezeUnusedAxes = 0;

private:
    // The protected text last read or written for a password, reused while the password is the
    // same, so an unchanged record saves to the same bytes.
    struct CProtectedSlot
    {
        std::string m_Plain;
        std::string m_Stored;
    };
    void ArchivePassword(CClassicArchive& archive, CClassicString& password, CProtectedSlot& slot);
    void ArchiveLegacyNetwork(CClassicArchive& archive); // the ten values of chunk 0x0B005001

    CProtectedSlot m_ProxyPasswordSlot;
    CProtectedSlot m_MasterServerPasswordSlot;
};
