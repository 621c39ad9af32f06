/*
 * Holds the game's settings: it describes them to the object model, gives them defaults and reads
 * and writes them as numbered chunks. The member table exposes the fields by id and name, while
 * the archiving half maps chunk ids to the same fields. ArchiveChunk serves both directions, so
 * the order of its calls is the file layout; chunks of older files are converted into today's
 * fields as they are read. Passwords take a separate path that stores them protected and reuses
 * the stored form while the text is unchanged. The object owns two display configurations, and
 * only the normal one is archived here.
 */
#include "system/SystemConfig.h"

#include "objectmodel/MwChunk.h"
#include "system/SystemConfigChunks.h"
#include "platform/protect/Protect.h"
#include "system/SystemLanguage.h"
#include "system/SystemRegistry.h"
#include "utilities/ClassicLog.h"

/*
================
Members
================
*/

namespace
{

const u32 kFlags = 0x3F80;
// Equal to kFlags plus bit 0x4. Four members carry it: FileTransferEnableDownload,
// IsIgnorePlayerSkins, RkCarQuality and AudioEnabled.
const u32 kFlagsListed = 0x3F84;
const u32 kRW = kMwAccessReadWrite;

// In these name tables the position is the stored value, and the fields are archived as raw
// numbers. Reordering or inserting names would change the meaning of saved settings, so new names
// belong at the end. The explicit size rejects too many names at compile time, but too few would
// leave null entries at the end.
const char* const s_ConnectionNames[kConfigConnectionCount] = {
    "|Connection|Modem336",      "|Connection|Modem56",       "|Connection|DSL128",        "|Connection|DSL512",
    "|Connection|DSL1024_128",   "|Connection|DSL1024_256",   "|Connection|DSL2048_128",   "|Connection|DSL2048_256",
    "|Connection|DSL2048_512",   "|Connection|DSL4096_256",   "|Connection|DSL4096_512",   "|Connection|DSL4096_1024",
    "|Connection|DSL6144_256",   "|Connection|DSL6144_512",   "|Connection|DSL6144_1024",  "|Connection|DSL8192_256",
    "|Connection|DSL8192_512",   "|Connection|DSL8192_1024",  "|Connection|LAN",
};
const char* const s_SeaQualityNames[] = {"|SeaQuality|Low", "|SeaQuality|Medium", "|SeaQuality|High",
                                         "|SeaQuality|Very High"};
const char* const s_BoatQualityNames[] = {"|BoatQuality|All Low", "|BoatQuality|Low Opponents",
                                          "|BoatQuality|All High"};
// Used by two members, Hul5TeamMate and Hul5Stem, so a change to this list shows up in both.
const char* const s_TeamMateNames[] = {"|TeamMates|None", "|TeamMates|My Boat", "|TeamMates|All Boats"};
const char* const s_CarQualityNames[] = {"|CarQuality|Low Opponents", "|CarQuality|All High"};
const char* const s_CarSmokeNames[] = {"|CarSmoke|None", "|CarSmoke|My Car"};
const char* const s_CarProjectorNames[] = {"|CarProjectors|None", "|CarProjectors|My Car", "|CarProjectors|All Cars"};
const char* const s_OpponentsNames[] = {"|Opponents|Always Visible", "|Opponents|Hide Too Close"};
const char* const s_AudioQualityNames[] = {"|AudioQuality|Low", "|AudioQuality|Normal", "|AudioQuality|High"};
const char* const s_AccelerationNames[] = {"|Audio|Auto", "|Audio|HardwareOnly", "|Audio|SoftwareOnly"};
const char* const s_Quality3dNames[] = {"|Audio|NoHrtf", "|Audio|HrtfLight", "|Audio|HrtfFull"};
const char* const s_SpeakerNames[] = {
    "|Speaker|Use system config", "|Speaker|Mono",         "|Speaker|Headphone", "|Speaker|Stereo min",
    "|Speaker|Stereo narrow",     "|Speaker|Stereo wide",  "|Speaker|Stereo max", "|Speaker|Quad",
    "|Speaker|Surround",          "|Speaker|5.1",          "|Speaker|7.1",       "|Speaker|No speakers",
};

typedef CSystemConfig C;

// Member ids and chunk ids share the 0x0B005000 range but are unrelated numberings. 0x0B005008,
// for example, is the member NetworkClientPort here and the chunk that holds m_Language in
// ArchiveChunk.
CMwMemberInfo s_IsSafeMode = MwBool(MW_FIELD(C, m_IsSafeMode), 0x0B005000, "IsSafeMode", "IsSafeMode", kRW, kFlags);
// The two display objects are the only read-only members: this object creates and deletes them, so
// the pointers must not be replaced through the member table.
CMwMemberInfo s_Display = MwClass(MW_FIELD(C, m_Display), 0x0B005001, "Display", "Display", kMwAccessRead, kFlags);
CMwMemberInfo s_DisplaySafe = MwClass(MW_FIELD(C, m_DisplaySafe), 0x0B005002, "DisplaySafe", "DisplaySafe",
                                      kMwAccessRead, kFlags);
CMwMemberInfo s_NetworkUseProxy = MwBool(MW_FIELD(C, m_NetworkUseProxy), 0x0B005003, "NetworkUseProxy",
                                         "NetworkUseProxy", kRW, kFlags);
CMwMemberInfo s_NetworkProxyLogin = MwString(MW_FIELD(C, m_NetworkProxyLogin), 0x0B005004, "NetworkProxyLogin",
                                             "NetworkProxyLogin", kRW, kFlags);
CMwMemberInfo s_NetworkProxyPassword = MwString(MW_FIELD(C, m_NetworkProxyPassword), 0x0B005005,
                                                "NetworkProxyPassword", "NetworkProxyPassword", kRW, kFlags);
CMwMemberInfo s_NetworkMasterServerAddress = MwString(MW_FIELD(C, m_NetworkMasterServerAddress), 0x0B005006,
                                                      "NetworkMasterServerAddress", "NetworkMasterServerAddress", kRW,
                                                      kFlags);
CMwMemberInfo s_NetworkServerPort = MwNatural(MW_FIELD(C, m_NetworkServerPort), 0x0B005007, "NetworkServerPort",
                                              "NetworkServerPort", kRW, kFlags);
CMwMemberInfo s_NetworkClientPort = MwNatural(MW_FIELD(C, m_NetworkClientPort), 0x0B005008, "NetworkClientPort",
                                              "NetworkClientPort", kRW, kFlags);
CMwMemberInfo s_NetworkForceUseLocalAddress = MwBool(MW_FIELD(C, m_NetworkForceUseLocalAddress), 0x0B005009,
                                                     "NetworkForceUseLocalAddress", "NetworkForceUseLocalAddress", kRW,
                                                     kFlags);
CMwMemberInfo s_NetworkForceServerAddress = MwString(MW_FIELD(C, m_NetworkForceServerAddress), 0x0B00500A,
                                                     "NetworkForceServerAddress", "NetworkForceServerAddress", kRW,
                                                     kFlags);
CMwMemberInfo s_NetworkConnection = MwEnum(MW_FIELD(C, m_NetworkConnection), 0x0B00500B, "NetworkConnection",
                                           "NetworkConnection", kRW, "NetworkConnection", s_ConnectionNames, kFlags);
// No member 0x0B00500C.
CMwMemberInfo s_MasterServerLogin = MwString(MW_FIELD(C, m_MasterServerLogin), 0x0B00500D, "MasterServerLogin",
                                             "MasterServerLogin", kRW, kFlags);
CMwMemberInfo s_MasterServerPassword = MwString(MW_FIELD(C, m_MasterServerPassword), 0x0B00500E,
                                                "MasterServerPassword", "MasterServerPassword", kRW, kFlags);
CMwMemberInfo s_MasterServerIsRegistred = MwBool(MW_FIELD(C, m_MasterServerIsRegistred), 0x0B00500F,
                                                 "MasterServerIsRegistred", "MasterServerIsRegistred", kRW, kFlags);
CMwMemberInfo s_FileTransferEnableDownload = MwBool(MW_FIELD(C, m_FileTransferEnableDownload), 0x0B005010,
                                                    "FileTransferEnableDownload", "FileTransferEnableDownload", kRW,
                                                    kFlagsListed);
CMwMemberInfo s_FileTransferEnableUpload = MwBool(MW_FIELD(C, m_FileTransferEnableUpload), 0x0B005011,
                                                  "FileTransferEnableUpload", "FileTransferEnableUpload", kRW, kFlags);
CMwMemberInfo s_FileTransferMaxCacheSize = MwNatural(MW_FIELD(C, m_FileTransferMaxCacheSize), 0x0B005012,
                                                     "FileTransferMaxCacheSize", "FileTransferMaxCacheSize", kRW,
                                                     kFlags);
CMwMemberInfo s_FileTransferAutoUpdateDBUrl = MwString(MW_FIELD(C, m_FileTransferAutoUpdateDBUrl), 0x0B005013,
                                                       "FileTransferAutoUpdateDBUrl", "FileTransferAutoUpdateDBUrl",
                                                       kRW, kFlags);
CMwMemberInfo s_IsIgnorePlayerSkins = MwBool(MW_FIELD(C, m_IsIgnorePlayerSkins), 0x0B005014, "IsIgnorePlayerSkins",
                                             "IsIgnorePlayerSkins", kRW, kFlagsListed);
CMwMemberInfo s_IsSkipRollingDemo = MwBool(MW_FIELD(C, m_IsSkipRollingDemo), 0x0B005015, "IsSkipRollingDemo",
                                           "IsSkipRollingDemo", kRW, kFlags);
CMwMemberInfo s_Hul5SeaQuality = MwEnum(MW_FIELD(C, m_Hul5SeaQuality), 0x0B005016, "Hul5SeaQuality", "SeaQuality", kRW,
                                        "SeaQuality", s_SeaQualityNames, kFlags);
CMwMemberInfo s_Hul5BoatQuality = MwEnum(MW_FIELD(C, m_Hul5BoatQuality), 0x0B005017, "Hul5BoatQuality", "BoatQuality",
                                         kRW, "BoatQuality", s_BoatQualityNames, kFlags);
CMwMemberInfo s_Hul5TeamMate = MwEnum(MW_FIELD(C, m_Hul5TeamMate), 0x0B005018, "Hul5TeamMate", "TeamMates", kRW,
                                      "TeamMates", s_TeamMateNames, kFlags);
CMwMemberInfo s_Hul5Stem = MwEnum(MW_FIELD(C, m_Hul5Stem), 0x0B005019, "Hul5Stem", "Stems", kRW, "Stems",
                                  s_TeamMateNames, kFlags);
CMwMemberInfo s_RkCarQuality = MwEnum(MW_FIELD(C, m_RkCarQuality), 0x0B00501A, "RkCarQuality", "CarQuality", kRW,
                                      "CarQuality", s_CarQualityNames, kFlagsListed);
CMwMemberInfo s_RkCarSmoke = MwEnum(MW_FIELD(C, m_RkCarSmoke), 0x0B00501B, "RkCarSmoke", "CarSmoke", kRW, "CarSmoke",
                                    s_CarSmokeNames, kFlags);
CMwMemberInfo s_RkCarProjector = MwEnum(MW_FIELD(C, m_RkCarProjector), 0x0B00501C, "RkCarProjector", "CarProjector",
                                        kRW, "CarProjector", s_CarProjectorNames, kFlags);
CMwMemberInfo s_RkOpponents = MwEnum(MW_FIELD(C, m_RkOpponents), 0x0B00501D, "RkOpponents", "Opponents", kRW,
                                     "Opponents", s_OpponentsNames, kFlags);
// The exposed name differs from the field: scripts and tools see RkOppShadows, the code uses
// m_RkOpponentShadows.
CMwMemberInfo s_RkOppShadows = MwBool(MW_FIELD(C, m_RkOpponentShadows), 0x0B00501E, "RkOppShadows", "OppShadows", kRW,
                                      kFlags);
CMwMemberInfo s_AudioEnabled = MwBool(MW_FIELD(C, m_AudioEnabled), 0x0B00501F, "AudioEnabled", "AudioEnabled", kRW,
                                      kFlagsListed);
// The limits belong to the member description. ArchiveChunk reads the float straight into the
// field and does not clamp it to this range.
CMwMemberInfo s_AudioSoundVolume = MwRealRange(MW_FIELD(C, m_AudioSoundVolume), 0x0B005020, "AudioSoundVolume",
                                               "AudioSoundVolume", kRW, 0.0f, 1.0f, kFlags);
CMwMemberInfo s_AudioMusicVolume = MwRealRange(MW_FIELD(C, m_AudioMusicVolume), 0x0B005021, "AudioMusicVolume",
                                               "AudioMusicVolume", kRW, 0.0f, 1.0f, kFlags);
CMwMemberInfo s_AudioGlobalQuality = MwEnum(MW_FIELD(C, m_AudioGlobalQuality), 0x0B005022, "AudioGlobalQuality",
                                            "AudioQuality", kRW, "AudioQuality", s_AudioQualityNames, kFlags);
CMwMemberInfo s_AudioAcceleration = MwEnum(MW_FIELD(C, m_AudioAcceleration), 0x0B005023, "AudioAcceleration",
                                           "AudioAcceleration", kRW, "AudioAcceleration", s_AccelerationNames, kFlags);
CMwMemberInfo s_AudioQuality3d = MwEnum(MW_FIELD(C, m_AudioQuality3d), 0x0B005024, "AudioQuality3d", "AudioQuality3d",
                                        kRW, "AudioQuality3d", s_Quality3dNames, kFlags);
CMwMemberInfo s_AudioUseEAX = MwBool(MW_FIELD(C, m_AudioUseEAX), 0x0B005025, "AudioUseEAX", "AudioUseEAX", kRW, kFlags);
CMwMemberInfo s_AudioSpeakerConfig = MwEnum(MW_FIELD(C, m_AudioSpeakerConfig), 0x0B005026, "AudioSpeakerConfig",
                                            "AudioSpeakerConfig", kRW, "AudioSpeakerConfig", s_SpeakerNames, kFlags);
// The default of 0.05 set in SetInputsDefaults lies inside this range; the upper limit stops short
// of 1.
CMwMemberInfo s_InputsDeadZone = MwRealRange(MW_FIELD(C, m_InputsDeadZone), 0x0B005027, "InputsDeadZone",
                                             "InputsDeadZone", kRW, 0.0f, 0.9f, kFlags);
// The default, 1.0, is also the lower limit, so the setting can only raise the sensitivity.
CMwMemberInfo s_InputsSensitivity = MwRealRange(MW_FIELD(C, m_InputsSensitivity), 0x0B005028, "InputsSensitivity",
                                                "InputsSensitivity", kRW, 1.0f, 10.0f, kFlags);
CMwMemberInfo s_InputsAlternateMethod = MwBool(MW_FIELD(C, m_InputsAlternateMethod), 0x0B005029,
                                               "InputsAlternateMethod", "InputsAlternateMethod", kRW, kFlags);
CMwMemberInfo s_InputsFreezeUnusedAxes = MwBool(MW_FIELD(C, m_InputsFreezeUnusedAxes), 0x0B00502A,
                                                "InputsFreezeUnusedAxes", "InputsFreezeUnusedAxes", kRW, kFlags);

// The 42 entries follow the member ids from 0x0B005000 to 0x0B00502A, with the one gap at
// 0x0B00500C. A description defined above but not listed here is not part of the class.
// m_Language, m_CarriedStrings and m_CarriedValue are archived but have no member.
CMwMemberInfo* const s_ConfigMembers[] = {
    &s_IsSafeMode,
    &s_Display,
    &s_DisplaySafe,
    &s_NetworkUseProxy,
    &s_NetworkProxyLogin,
    &s_NetworkProxyPassword,
    &s_NetworkMasterServerAddress,
    &s_NetworkServerPort,
    &s_NetworkClientPort,
    &s_NetworkForceUseLocalAddress,
    &s_NetworkForceServerAddress,
    &s_NetworkConnection,
    &s_MasterServerLogin,
    &s_MasterServerPassword,
    &s_MasterServerIsRegistred,
    &s_FileTransferEnableDownload,
    &s_FileTransferEnableUpload,
    &s_FileTransferMaxCacheSize,
    &s_FileTransferAutoUpdateDBUrl,
    &s_IsIgnorePlayerSkins,
    &s_IsSkipRollingDemo,
    &s_Hul5SeaQuality,
    &s_Hul5BoatQuality,
    &s_Hul5TeamMate,
    &s_Hul5Stem,
    &s_RkCarQuality,
    &s_RkCarSmoke,
    &s_RkCarProjector,
    &s_RkOpponents,
    &s_RkOppShadows,
    &s_AudioEnabled,
    &s_AudioSoundVolume,
    &s_AudioMusicVolume,
    &s_AudioGlobalQuality,
    &s_AudioAcceleration,
    &s_AudioQuality3d,
    &s_AudioUseEAX,
    &s_AudioSpeakerConfig,
    &s_InputsDeadZone,
    &s_InputsSensitivity,
    &s_InputsAlternateMethod,
    &s_InputsFreezeUnusedAxes,
};

} // namespace

MW_DEFINE_CLASS(CSystemConfig, kMwFactory, s_ConfigMembers);

/*
================
Defaults
================
*/

CSystemConfig::CSystemConfig() : m_Display(new CSystemConfigDisplay), m_DisplaySafe(new CSystemConfigDisplay)
{
    // SetDefaults does not touch the safe display, so it gets its starting values here: false for
    // 32-bit colour, and 640 by 480.
    m_DisplaySafe->SetSafeDefaults(false, CSystemResolution{640, 480});
    SetDefaults();
}

CSystemConfig::~CSystemConfig()
{
    // Both objects are allocated in the constructor and belong to this object alone, so they are
    // deleted, not released.
    delete m_Display;
    delete m_DisplaySafe;
}

// Resets the settings group by group. Logins, passwords, the registration flag, the safe mode
// flag, the carried values and the safe display are in none of the groups and keep what they hold.
void CSystemConfig::SetDefaults()
{
    SetLanguageDefault();
    SetDisplayDefaults();
    SetNetworkDefaults();
    SetFileTransferDefaults();
    SetAudioDefaults();
    SetHul5Defaults();
    SetRkDefaults();
    SetInputsDefaults();
}

void CSystemConfig::SetLanguageDefault()
{
    // The registry value "Language" comes first, with the system's language code as the fallback.
    RegistryReadString(CClassicStringView("Language"), m_Language, GetSystemLanguageCode());
}

void CSystemConfig::SetDisplayDefaults()
{
    // In safe mode the normal display settings are left as they are, so a reset during such a run
    // does not wipe them.
    if (!m_IsSafeMode)
        m_Display->SetDefaults();
}

void CSystemConfig::SetDisplaySafeDefaults(bool color32, const CSystemResolution& resolution)
{
    // The safe display changes only through this call, whose values come from the caller, and
    // through the constructor.
    m_DisplaySafe->SetSafeDefaults(color32, resolution);
}

void CSystemConfig::SetNetworkDefaults()
{
    // The proxy login and password are not reset along with the switch, so turning the proxy on
    // again finds them unchanged.
    m_NetworkUseProxy = 0;
    m_NetworkMasterServerAddress = "";
    m_NetworkServerPort = 2350;
    m_NetworkClientPort = 0;
    m_NetworkForceUseLocalAddress = 0;
    m_NetworkForceServerAddress = "";
    m_NetworkConnection = kConfigConnectionDsl512;
}

void CSystemConfig::SetFileTransferDefaults()
{
    m_FileTransferEnableDownload = 1;
    m_FileTransferEnableUpload = 1;
    // 200 shifted left by 20 is 200 * 1048576 = 209715200, well within 32 bits.
    m_FileTransferMaxCacheSize = 200u << 20;
    m_FileTransferAutoUpdateDBUrl = "";
}

void CSystemConfig::SetAudioDefaults()
{
    m_AudioEnabled = 1;
    m_AudioSoundVolume = 1.0f;
    m_AudioMusicVolume = 1.0f;
    m_AudioAcceleration = kConfigAudioAuto;
    m_AudioQuality3d = kConfigAudioNoHrtf;
    m_AudioUseEAX = 1;
    m_AudioSpeakerConfig = kConfigSpeakerStereoWide;
    m_AudioGlobalQuality = kConfigAudioQualityNormal;
}

void CSystemConfig::SetHul5Defaults()
{
    // This field and the next are also set by SetRkDefaults, to the same values, so the order of
    // the two calls in SetDefaults does not matter.
    m_IsIgnorePlayerSkins = 0;
    m_IsSkipRollingDemo = 0;
    // These are positions in the name tables: sea quality 1 is Medium, boat quality 1 is Low
    // Opponents, and 1 for both team mates and stems is My Boat.
    m_Hul5SeaQuality = 1;
    m_Hul5BoatQuality = 1;
    m_Hul5TeamMate = 1;
    m_Hul5Stem = 1;
}

void CSystemConfig::SetRkDefaults()
{
    m_IsIgnorePlayerSkins = 0;
    m_IsSkipRollingDemo = 0;
    // Position 0 is Low Opponents, the lower of the two car qualities. The 1 for smoke and for
    // projectors means My Car, and the 1 for opponents means Hide Too Close.
    m_RkCarQuality = 0;
    m_RkCarSmoke = 1;
    m_RkCarProjector = 1;
    m_RkOpponentShadows = 0;
    m_RkOpponents = 1;
}

void CSystemConfig::SetInputsDefaults()
{
    m_InputsDeadZone = 0.05f;
    m_InputsSensitivity = 1.0f;
    m_InputsAlternateMethod = 0;
    m_InputsFreezeUnusedAxes = 1;
}

bool CSystemConfig::IsDisplayCustom() const
{
    // All three conditions are needed: a preset other than none overrides the customize switch,
    // and safe mode overrides both.
    return !m_IsSafeMode && m_Display->m_Customize && m_Display->m_Preset == kDisplayPresetNone;
}

/*
================
Archiving
================
*/

namespace
{

// Short names that keep the flag table below in aligned columns.
const u32 kWritten = kConfigChunkWritten;
const u32 kReadOnly = kConfigChunkReadOnly;

// Flags of 0x0B005000 + n; 0x0B005003 is never written and reads nothing.
const u32 s_ChunkFlags[] = {
    kReadOnly, kReadOnly, kReadOnly, 0,         kReadOnly, kReadOnly, kReadOnly, kReadOnly, // 00
    kWritten,  kWritten,  kReadOnly, kWritten,  kReadOnly, kReadOnly, kReadOnly, kReadOnly, // 08
    kReadOnly, kReadOnly, kWritten,  kReadOnly, kReadOnly, kReadOnly, kReadOnly, kReadOnly, // 10
    kReadOnly, kReadOnly, kReadOnly, kReadOnly, kReadOnly, kWritten,  kWritten,  kReadOnly, // 18
    kWritten,  kReadOnly, kWritten,  kWritten,  kWritten,  kWritten,  kWritten,             // 20
};
// The position in the table is the low part of the chunk id: entry 0x12, the third in the row
// marked 10, belongs to 0x0B005012. There are 39 entries, 0x00 to 0x26, of which 12 are written. A
// new chunk goes at the end with a matching case in ArchiveChunk; an entry inserted in the middle
// would shift the flags of those after it.
const auto s_Chunks = MakeConfigChunkRun(0x0B005000, s_ChunkFlags);  // 0x0B005000 to 0x0B005026

// One value read and dropped.
void SkipU32(CClassicArchive& archive)
{
    // The Skip helpers keep the read position right for values that no longer have a field. They
    // are called only from read-only chunks; in a written chunk they would put zero or an empty
    // string in the file.
    u32 dropped = 0;
    archive.ArchiveU32s(&dropped);
}

void SkipBool(CClassicArchive& archive)
{
    // A u32 because ArchiveBools works on u32 fields, as it does for the settings themselves.
    u32 dropped = 0;
    archive.ArchiveBools(&dropped);
}

void SkipString(CClassicArchive& archive)
{
    CClassicString dropped;
    archive.ArchiveStrings(&dropped);
}

} // namespace

u32 CSystemConfig::GetChunkCount() const
{
    // The chunk list comes from the run above, not from MW_DEFINE_CHUNKS as in the command
    // classes, so these three overrides must agree with one another.
    return s_Chunks.GetCount();
}

u32 CSystemConfig::GetChunkId(u32 index) const
{
    return s_Chunks.GetId(index);
}

u32 CSystemConfig::GetChunkFlags(u32 chunkId) const
{
    // Ids outside 0x0B005000 to 0x0B005026 are left to the base class, matching the default case
    // of ArchiveChunk.
    return s_Chunks.Holds(chunkId) ? s_Chunks.GetFlags(chunkId) : CMwNod::GetChunkFlags(chunkId);
}

// Archives one password as a single string in protected form. The slot remembers a plain text
// together with the stored form made from it, so each password needs a slot of its own. Saving an
// unchanged password writes the same stored text again without another call to Protect. When
// reading, the result of Unprotect decides what the password and the slot become.
void CSystemConfig::ArchivePassword(CClassicArchive& archive, CClassicString& password, CProtectedSlot& slot)
{
    const platform::PasswordProtector protector;
    if (archive.m_IsWriting)
    {
        const std::string plain(password.Text(), password.Length());
        // An empty password is stored as an empty string and never goes through Protect. The slot
        // is cleared too, so a stored form from an earlier password cannot be written.
        if (plain.empty())
            slot = CProtectedSlot();
        else if (slot.m_Stored.empty() || slot.m_Plain != plain)
        {
            std::string error;
            // Reached when there is no stored form yet or when the password has changed since it
            // was made. Both halves of the slot are renewed together, since a new plain text
            // beside an old stored form would pass as unchanged on the next save.
            slot.m_Plain = plain;
            if (!protector.Protect(plain, slot.m_Stored, &error))
            {
                // Never the plain text instead: the slot is written empty.
                slot = CProtectedSlot();
                // The log line is a shared buffer, so it is emptied before use. The message
                // carries the error text only, never the password.
                ClassicLogLine.Truncate(0);
                ClassicLogLine << "[Sys] WARNING : a password could not be protected and is not saved: "
                               << error.c_str() << "\r\n";
                CClassicLog::Get().Flush();
            }
        }
        // Whichever branch ran, the slot now decides what is written: the kept form, the new form,
        // or an empty string. After a failed Protect the password itself stays in memory, and the
        // empty slot makes the next save try again.
        CClassicString stored(CClassicStringView(slot.m_Stored.data(), u32(slot.m_Stored.size())));
        archive.ArchiveStrings(&stored);
        return;
    }

    CClassicString stored;
    archive.ArchiveStrings(&stored);
    // Copied with its explicit length, so the text passes to Unprotect whole even if it contains a
    // zero byte.
    const std::string text(stored.Text(), stored.Length());
    std::string plain, warning;
    switch (protector.Unprotect(text, plain, &warning))
    {
    case platform::UnprotectResult::Plain:
        // With the slot empty, the next write finds no stored form and goes through Protect.
        password = stored;                // an older file: protected on the next save
        slot = CProtectedSlot();
        break;
    case platform::UnprotectResult::Decrypted:
        password.Assign(CClassicStringView(plain.data(), u32(plain.size())));
        // Both halves are kept, so saving without a change writes back exactly the text that was
        // read.
        slot.m_Plain = plain;
        slot.m_Stored = text;
        break;
    case platform::UnprotectResult::Failed:
        // Loading goes on with the remaining settings. Because password and slot are both empty, a
        // later save writes an empty string unless a new password has been set.
        password = "";
        slot = CProtectedSlot();
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Sys] WARNING : a stored password cannot be read and is left empty: " << warning.c_str()
                       << "\r\n";
        CClassicLog::Get().Flush();
        break;
    }
}

void CSystemConfig::ArchiveLegacyNetwork(CClassicArchive& archive)
{
    // The layout shared by chunks 0x0B005001 and 0x0B00500D, and through the latter by 0x0B00501A.
    // The master server login and password come first here; in the written layout they have moved
    // to chunk 0x0B005012, apart from the network settings in 0x0B005024.
    archive.ArchiveStrings(&m_MasterServerLogin);
    ArchivePassword(archive, m_MasterServerPassword, m_MasterServerPasswordSlot);
    archive.ArchiveBools(&m_NetworkUseProxy);
    archive.ArchiveStrings(&m_NetworkProxyLogin);
    ArchivePassword(archive, m_NetworkProxyPassword, m_ProxyPasswordSlot);
    archive.ArchiveStrings(&m_NetworkMasterServerAddress);
    archive.ArchiveU32s(&m_NetworkServerPort);
    archive.ArchiveU32s(&m_NetworkClientPort);
    archive.ArchiveBools(&m_NetworkForceUseLocalAddress);
    archive.ArchiveStrings(&m_NetworkForceServerAddress);
}

// Reads or writes one chunk, depending on the archive's direction. Several cases call this method
// again with another id because one layout begins with the whole of another; such a call runs the
// case directly and does not look at the chunk flags. Before changing a case, check which others
// build on it: 0x0B00501E, for instance, is also the start of 0x0B005013, 0x0B00501B and
// 0x0B00501C.
void CSystemConfig::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    typedef CSystemConfigDisplay D;
    // The old display chunks are all unpacked into the normal display; m_DisplaySafe has no part
    // in archiving here.
    CSystemConfigDisplay& display = *m_Display;
    switch (chunkId)
    {
    // Written chunks.
    case 0x0B005008:
        archive.ArchiveStrings(&m_Language);
        break;
    case 0x0B005009:
        // No other code here uses these strings: they are read, kept and written back so that a
        // load and save does not lose them.
        archive.ArchiveStrings(m_CarriedStrings, kConfigCarriedStringCount);
        break;
    case 0x0B00500B:
        // The chunk is the layout of 0x0B005005 plus one value: sea quality, team mates, stems,
        // boat quality. Though 0x0B005005 itself is read only, its case is still used for writing
        // through this call, so changing it would change the files written.
        ArchiveChunk(archive, 0x0B005005);
        archive.ArchiveU32s(&m_Hul5BoatQuality);
        break;
    case 0x0B005012:
    {
        CClassicString reserved;          // always written empty; what is read is dropped
        archive.ArchiveStrings(&m_MasterServerLogin);
        ArchivePassword(archive, m_MasterServerPassword, m_MasterServerPasswordSlot);
        archive.ArchiveStrings(&reserved);
        archive.ArchiveBools(&m_MasterServerIsRegistred);
        // Carried like the strings of 0x0B005009: kept as read and written back unchanged.
        archive.ArchiveU32s(&m_CarriedValue);
        // Logged in both directions, after a read as well as after a write. Only the login is
        // logged, never the password.
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Sys] Login = " << m_MasterServerLogin << "\r\n";
        CClassicLog::Get().FlushSecondary();
        break;
    }
    case 0x0B00501D:
        archive.ArchiveBools(&m_IsIgnorePlayerSkins);
        archive.ArchiveBools(&m_IsSkipRollingDemo);
        break;
    case 0x0B00501E:
        // The start of three read-only chunks as well, so a value added here would break the
        // reading of those layouts. A new value needs a new chunk id.
        archive.ArchiveU32s(&m_RkCarQuality);
        archive.ArchiveU32s(&m_RkCarSmoke);
        archive.ArchiveU32s(&m_RkCarProjector);
        archive.ArchiveU32s(&m_RkOpponents);
        archive.ArchiveBools(&m_RkOpponentShadows);
        break;
    case 0x0B005020:
        archive.ArchiveBools(&m_IsSafeMode);
        display.Archive(archive);         // its own chunk sequence and end marker
        break;
    case 0x0B005022:
        // The full form of the input settings. The older 0x0B005021 lacks the last value, and
        // 0x0B00500F lacks the last two.
        archive.ArchiveFloats(&m_InputsDeadZone);
        archive.ArchiveFloats(&m_InputsSensitivity);
        archive.ArchiveBools(&m_InputsAlternateMethod);
        archive.ArchiveBools(&m_InputsFreezeUnusedAxes);
        break;
    case 0x0B005023:
        archive.ArchiveBools(&m_FileTransferEnableDownload);
        archive.ArchiveBools(&m_FileTransferEnableUpload);
        archive.ArchiveU32s(&m_FileTransferMaxCacheSize);
        archive.ArchiveStrings(&m_FileTransferAutoUpdateDBUrl);
        break;
    case 0x0B005024:
        archive.ArchiveBools(&m_NetworkUseProxy);
        archive.ArchiveStrings(&m_NetworkProxyLogin);
        ArchivePassword(archive, m_NetworkProxyPassword, m_ProxyPasswordSlot);
        archive.ArchiveStrings(&m_NetworkMasterServerAddress);
        archive.ArchiveU32s(&m_NetworkServerPort);
        archive.ArchiveU32s(&m_NetworkClientPort);
        archive.ArchiveBools(&m_NetworkForceUseLocalAddress);
        archive.ArchiveStrings(&m_NetworkForceServerAddress);
        // The connection type is the last value here, as it is in the older 0x0B00500D. The master
        // server login is not part of this chunk.
        archive.ArchiveU32s(&m_NetworkConnection);
        break;
    case 0x0B005025:
        // The speaker setup has a chunk of its own, apart from the other audio values in
        // 0x0B005026. A file without this chunk leaves the field at its current value.
        archive.ArchiveU32s(&m_AudioSpeakerConfig);
        break;
    case 0x0B005026:
        archive.ArchiveBools(&m_AudioEnabled);
        archive.ArchiveFloats(&m_AudioSoundVolume);
        archive.ArchiveFloats(&m_AudioMusicVolume);
        // This value sits between the volumes and the acceleration, where the older 0x0B005004 has
        // nothing, so the two audio layouts cannot share code.
        archive.ArchiveU32s(&m_AudioGlobalQuality);
        archive.ArchiveU32s(&m_AudioAcceleration);
        archive.ArchiveU32s(&m_AudioQuality3d);
        archive.ArchiveBools(&m_AudioUseEAX);
        break;

    // Chunks of older files, read only.
    case 0x0B005000:
    {
        // The oldest display layout stored a position in this list instead of a width and height.
        static const CSystemResolution s_Resolutions[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}};
        u32 index = 0;
        archive.ArchiveU32s(&index);
        archive.ArchiveU32s(&display.m_TexturesQuality);
        archive.ArchiveU32s(&display.m_ColorDepth);
        archive.ArchiveU32s(&display.m_ShaderQuality);
        archive.ArchiveU32s(&display.m_Antialiasing);
        archive.ArchiveU32s(&display.m_RefreshRate);
        archive.ArchiveBools(&display.m_VSync);
        archive.ArchiveBools(&display.m_FullScreen);
        archive.ArchiveU32s(&display.m_MaxFiltering);
        archive.ArchiveU32s(&display.m_Shadows);
        // Position 2 gives 1024 by 768. A position of 4 or more is taken as the last entry, so 7
        // gives 1600 by 1200 and a damaged value cannot read outside the table.
        display.m_Resolution = s_Resolutions[index < 4 ? index : 4];
        // The stored antialiasing value had to be read to reach the values after it, but it is not
        // kept.
        display.m_Antialiasing = 0;
        break;
    }
    case 0x0B005001:
        ArchiveLegacyNetwork(archive);
        break;
    case 0x0B005002:
        SkipString(archive);
        break;
    case 0x0B005004:
        archive.ArchiveBools(&m_AudioEnabled);
        archive.ArchiveFloats(&m_AudioSoundVolume);
        archive.ArchiveFloats(&m_AudioMusicVolume);
        archive.ArchiveU32s(&m_AudioAcceleration);
        archive.ArchiveU32s(&m_AudioQuality3d);
        archive.ArchiveBools(&m_AudioUseEAX);
        // Three values without a field today, read only to reach the end of the chunk. This layout
        // has neither the global quality nor the speaker setup, so both keep their current values.
        SkipU32(archive);
        SkipU32(archive);
        SkipU32(archive);
        break;
    case 0x0B005005:
        archive.ArchiveU32s(&m_Hul5SeaQuality);
        archive.ArchiveU32s(&m_Hul5TeamMate);
        archive.ArchiveU32s(&m_Hul5Stem);
        break;
    case 0x0B005006:
    {
        // With no option bits, the block is read in its shortest form. It returns a quality level,
        // which SetLegacyQuality then turns into display settings.
        const u32 level = display.ArchiveLegacyBlock(archive, 0);
        display.m_Antialiasing = 0;
        display.SetLegacyQuality(level);
        break;
    }
    case 0x0B005007:
    {
        CSystemDateTime stamp;            // dropped
        archive.ArchiveStrings(&m_MasterServerLogin);
        ArchivePassword(archive, m_MasterServerPassword, m_MasterServerPasswordSlot);
        // The same place holds the reserved string in 0x0B005012. The date read after the
        // registration flag stands where that chunk has m_CarriedValue.
        SkipString(archive);
        archive.ArchiveBools(&m_MasterServerIsRegistred);
        stamp.Archive(archive);
        break;
    }
    case 0x0B00500A:
        // The display layouts grew by adding to the end: 0x0B005006 plus this flag is 0x0B00500A,
        // with m_GpuSync it is 0x0B005014, and with m_EmulateCursorGDI it is 0x0B005015. A change
        // in the first case reaches all four.
        ArchiveChunk(archive, 0x0B005006);
        archive.ArchiveBools(&display.m_DisableShadowBuffer);
        break;
    case 0x0B00500C:
        archive.ArchiveBools(&m_IsIgnorePlayerSkins);
        // Only the first of the two values of 0x0B00501D; m_IsSkipRollingDemo keeps its current
        // value.
        break;
    case 0x0B00500D:
        ArchiveLegacyNetwork(archive);
        archive.ArchiveU32s(&m_NetworkConnection);
        break;
    case 0x0B00500E:
        archive.ArchiveU32s(&m_RkCarQuality);
        archive.ArchiveU32s(&m_RkCarSmoke);
        SkipU32(archive);
        // Qualities in this chunk are moved down one step with 0 as the floor: 0 and 1 both become
        // 0, and 2 becomes 1. The test comes first because the field is unsigned and 0 - 1 would
        // wrap to a huge value.
        if (m_RkCarQuality > 0)
            --m_RkCarQuality;
        // No opponents setting is stored in this layout, so the default from SetRkDefaults is
        // used. The projector and shadow fields are not set at all and keep their values.
        m_RkOpponents = 1;
        break;
    case 0x0B00500F:
        archive.ArchiveFloats(&m_InputsDeadZone);
        archive.ArchiveFloats(&m_InputsSensitivity);
        // The two values missing from this layout are set to the same defaults as in
        // SetInputsDefaults, so a file's result does not depend on what the fields held before.
        m_InputsAlternateMethod = 0;
        m_InputsFreezeUnusedAxes = 1;
        break;
    case 0x0B005010:
        archive.ArchiveU32s(&m_RkCarQuality);
        archive.ArchiveU32s(&m_RkCarSmoke);
        archive.ArchiveU32s(&m_RkCarProjector);
        // One value is dropped and the opponents setting gets its default. Unlike in 0x0B00500E,
        // the car quality is taken as stored, without the step down.
        SkipU32(archive);
        m_RkOpponents = 1;
        break;
    case 0x0B005011:
        archive.ArchiveU32s(&m_RkCarQuality);
        archive.ArchiveU32s(&m_RkCarSmoke);
        archive.ArchiveU32s(&m_RkCarProjector);
        // Matches 0x0B00501E up to here but ends before the shadow flag, which keeps its current
        // value.
        archive.ArchiveU32s(&m_RkOpponents);
        break;
    case 0x0B005013:
        // Same layout as the written 0x0B00501E under another id.
        ArchiveChunk(archive, 0x0B00501E);
        break;
    case 0x0B005014:
        ArchiveChunk(archive, 0x0B00500A);
        archive.ArchiveU32s(&display.m_GpuSync);
        break;
    case 0x0B005015:
        ArchiveChunk(archive, 0x0B005014);
        archive.ArchiveBools(&display.m_EmulateCursorGDI);
        break;
    case 0x0B005016:
        // The block is read first, as the argument, and the quality level it returns is applied
        // afterwards. The option bits say which extra parts the layout contains; a wrong bit would
        // shift the reading of all that follows in the chunk.
        display.SetLegacyQuality(display.ArchiveLegacyBlock(archive, D::kLegacyShadowTail));
        break;
    case 0x0B005017:
        display.SetLegacyQuality(display.ArchiveLegacyBlock(archive, D::kLegacyWindowSize | D::kLegacyShadowTail));
        break;
    case 0x0B005018:
        display.SetLegacyQuality(display.ArchiveLegacyBlock(
            archive, D::kLegacyWindowSize | D::kLegacyShadowTail | D::kLegacySoftwareVertex));
        break;
    case 0x0B005019:
        // Takes kLegacyVertexProcess where 0x0B005018 takes kLegacySoftwareVertex; the other two
        // bits are the same.
        display.SetLegacyQuality(display.ArchiveLegacyBlock(
            archive, D::kLegacyWindowSize | D::kLegacyShadowTail | D::kLegacyVertexProcess));
        break;
    case 0x0B00501A:
        // Adds one flag to 0x0B00500D; the flag has no field today and is dropped.
        ArchiveChunk(archive, 0x0B00500D);
        SkipBool(archive);
        break;
    case 0x0B00501B:
        ArchiveChunk(archive, 0x0B00501E);
        archive.ArchiveBools(&display.m_OptimizePartialDynaGeom);
        // The stored flag is read to keep the position and then forced to 0. The next chunk,
        // 0x0B00501C, has the same layout but keeps the value, so the two cases cannot be merged.
        display.m_OptimizePartialDynaGeom = 0;
        break;
    case 0x0B00501C:
        ArchiveChunk(archive, 0x0B00501E);
        archive.ArchiveBools(&display.m_OptimizePartialDynaGeom);
        break;
    case 0x0B00501F:
        // The form with the most option bits: those of 0x0B005019 plus kLegacyOptimize.
        display.SetLegacyQuality(display.ArchiveLegacyBlock(
            archive, D::kLegacyWindowSize | D::kLegacyShadowTail | D::kLegacyVertexProcess | D::kLegacyOptimize));
        break;
    case 0x0B005021:
        archive.ArchiveFloats(&m_InputsDeadZone);
        archive.ArchiveFloats(&m_InputsSensitivity);
        archive.ArchiveBools(&m_InputsAlternateMethod);
        // The one value missing compared with 0x0B005022 gets its default, 1.
        m_InputsFreezeUnusedAxes = 1;
        break;
    case 0x0B005003:
        break;                            // flags 0: nothing stored
    default:
        // An id that is not a case above goes to the base class, as it does in GetChunkFlags.
        CMwNod::ArchiveChunk(archive, chunkId);
        break;
    }
}
