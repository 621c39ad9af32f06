// The client of the game's master server: account creation and profile changes, the login, the
// heartbeat that keeps the player's game listed, the list of published games, the hardware and
// graphics-performance reports and file uploads. Every request is an HTTP GET (a POST for
// put.php) through the object's own CNetHttpClient, and every answer is text whose tokens are
// parsed when the client's pump completes the request:
//
//     ServerPrefix "/" page "?" name=value {"&" name=value}
//
// Values from the player and from other players (nick, country, city, group, server name, the
// language, the version, put.php's extra pairs) are URL-encoded; logins and passwords keep only
// identifier bytes. The queries carry passwords, so no log line and no failure text holds a path;
// configure port 443 to keep them off the wire in clear.
//
// The class is meant to be derived: the embedding program supplies the callbacks, the game
// descriptions behind CNetMasterHost, the heartbeat command and the device-capabilities writer.
// Main thread only.
#pragma once

#include "net/NetClassIds.h"
#include "objectmodel/MwNod.h"

class CClassicMemoryBuffer;
class CMwCmd;
class CNetHttpClient;
class CNetHttpResult;
class CNetMasterServerFileTransfer;

// ReturnedError values of the client's own.
enum : u32
{
    kNetMasterOk = 0,
    kNetMasterVersionMismatch = 1,
    kNetMasterSamePrefix = 6,
    kNetMasterNotStarted = 7,
    kNetMasterIllFormed = 8,            // login, heartbeat, hardware report
    kNetMasterIllFormedSubscribe = 9,
    kNetMasterMessage = 50,             // server code: a message of n bytes follows
    kNetMasterRedirect = 51,            // server code: use another prefix
};

// The Err values of a file transfer ("Ok" ... "CouldNotSave").
enum : u32
{
    kNetTransferOk = 0,
    kNetTransferSameChecksum = 1,
    kNetTransferRefused = 2,
    kNetTransferDoesntExist = 3,
    kNetTransferInternal = 4,
    kNetTransferIllFormedAnswer = 5,
    kNetTransferHttpError = 6,
    kNetTransferCouldNotSave = 7,
};

// One published game. The embedding program derives it and gives it a description format.
class CNetMasterHost : public CMwNod
{
    MW_DECLARE_CLASS(CNetMasterHost, CMwNod, kNetClassId_CNetMasterHost)

    // ORDER of the original interface: these follow CMwNod's operations in this sequence.
    virtual void ArchiveDesc(CClassicArchive& archive) { (void)archive; } // writes or reads the description
    virtual void OnHostNameSet() {}
    virtual bool IsValid() { return true; }
    virtual void Unused() {}
    virtual bool IsHost() { return false; }
    virtual bool IsPrivate() { return false; }
    virtual bool IsFull() { return false; }
    virtual u32 GetRace() { return 0; }
    virtual const char* GetServerName() { return nullptr; }

    CClassicString m_HostName;
    CClassicString m_Desc;              // the description's base-63 text, made once
};

// An upload (or download) and its answer.
class CNetMasterServerFileTransfer : public CMwNod
{
    MW_DECLARE_CLASS(CNetMasterServerFileTransfer, CMwNod, kNetClassId_CNetMasterServerFileTransfer)

    typedef void (*Completion)(void* owner, CNetMasterServerFileTransfer* transfer);

    ~CNetMasterServerFileTransfer() override; // unlinks and releases the request

    void SetCompletionCallback(void* owner, Completion function) { m_Owner = owner; m_Completion = function; }

    u32 m_Mode = 0;                       // 0 "Get", 1 "Put"
    u32 m_Err = kNetTransferOk;
    CNetHttpResult* m_HttpResult = nullptr; // referenced while linked
    CClassicString m_Type;
    CClassicString m_Id;
    CClassicString m_Name;
    u32 m_Size = 0;

private:
    friend class CNetMasterServer;
    void* m_Owner = nullptr;
    Completion m_Completion = nullptr;
};

// Answer holders without behaviour here.
class CNetMasterServerSearchResult : public CMwNod
{
    MW_DECLARE_CLASS(CNetMasterServerSearchResult, CMwNod, kNetClassId_CNetMasterServerSearchResult)
    ~CNetMasterServerSearchResult() override;

    u32 m_Err = 0;
    u32 m_PageNum = 0;
    u32 m_NbPerPage = 0;
    CClassicString m_Type;
    CFastArray<CClassicString> m_PropertyNames;
    CFastArray<CClassicString> m_Ids;
    CNetHttpResult* m_HttpResult = nullptr; // referenced
};

class CNetMasterServerInfo : public CMwNod
{
    MW_DECLARE_CLASS(CNetMasterServerInfo, CMwNod, kNetClassId_CNetMasterServerInfo)

    CClassicString m_Addr;
    CClassicString m_Prefix;
    CClassicString m_Name;
    u32 m_Level = 0;                      // "Beginner", "Normal", "Expert"
    u32 m_NbOnline = 0;
    u32 m_NbServer = 0;
    u32 m_NbBuddy = 0;
};

// Fills buffer with the device-capabilities file.
typedef void (*NetDeviceCapsWriter)(CClassicMemoryBuffer& buffer);

class CNetMasterServer : public CMwNod
{
    MW_DECLARE_CLASS(CNetMasterServer, CMwNod, kNetClassId_CNetMasterServer)

    struct CExtraPair
    {
        const char* m_Name;
        const char* m_Value;
    };

    CNetMasterServer();
    ~CNetMasterServer() override;         // closes the requests, then lets every list go
    CNetMasterServer(const CNetMasterServer&) = delete;
    CNetMasterServer& operator=(const CNetMasterServer&) = delete;

    // ORDER of the original interface: these follow CMwNod's operations in this sequence.
    virtual void Unused() {}
    virtual CNetMasterHost* CreateHost() { return nullptr; } // a new host for one description
    virtual void OnAlive() {}
    virtual void OnConnectDone(const CClassicString& answer) { (void)answer; }
    virtual void OnRefreshDone() {}
    virtual void OnSubscribeDone() {}

    // Actions.
    void Subscribe();
    void UpdateProfile();
    void Connect();
    void SendAlive(u32 nowMs);
    void SendAliveNow();                  // the reflected action: now is the engine clock
    void Refresh();

    void SendSystemCaps();
    void SendGfxPerf();
    void UploadDeviceCaps();
    // Posts data; with withChecksum the query names its CRC-32. Null when the POST cannot start.
    CNetMasterServerFileTransfer* PutFile(const char* type, const char* id, u32 size, const void* data,
                                          bool withChecksum, const CExtraPair* pairs, u32 pairCount);

    // Process-wide: the version text of the login, the device-capabilities writer, the vendor
    // text that replaces the vendor id of the device-capabilities file.
    static void SetVersionText(const CClassicStringView& text);
    static const CClassicString& GetVersionText();
    static void SetDeviceCapsWriter(NetDeviceCapsWriter writer);
    static void SetVendorText(const CClassicStringView& text);

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // GameVersion
    u32 VirtualParamSet(CMwMemberPath* path, const void* value) override;

    // Reflected.
    CClassicString m_ServerAddr;
    u32 m_ServerPort = 80;
    CClassicString m_ServerPrefix;
    CClassicString m_ProxyLogin;
    CClassicString m_ProxyPass;
    u32 m_UseProxy = 0;
    CClassicString m_Login;
    CClassicString m_Pass;
    CClassicString m_PrivateGroupName;
    CClassicString m_PrivateGroupPass;
    CFastBuffer<u32> m_FilesToSubmit;
    CFastBuffer<u32> m_FilesToConfirm;
    CClassicStringInt m_SubscribeCountry;
    CClassicStringInt m_SubscribeBigCity;
    CClassicStringInt m_SubscribeGroup;
    u32 m_SubscribeLevel = 0;
    CClassicStringInt m_SubscribeMagicWord;
    u32 m_SubscribeAge = 0;
    u32 m_IsTryingToConnect = 0;
    u32 m_IsConnected = 0;
    u32 m_ReturnedError = 0;
    CClassicString m_ReturnedIP;
    u32 m_RefreshPeriod = 0;              // ms
    CFastBuffer<CNetMasterHost*> m_Hosts; // referenced
    CNetHttpClient* m_HttpClient = nullptr; // owned
    CFastBuffer<CNetMasterServerInfo*> m_MasterServers;
    CFastBuffer<CNetMasterServerFileTransfer*> m_FileTransfers; // referenced
    CFastBuffer<CNetMasterServerSearchResult*> m_SearchResults;

    // Not reflected.
    CClassicStringInt m_Nickname;
    CClassicString m_NewPass;
    CClassicString m_Email;
    u32 m_MailAccountOnly = 0;
    CClassicString m_RequiredVersion;
    u32 m_ServerValueA = 0;
    u32 m_ServerValueB = 0;
    CClassicStringInt m_ServerMessage;
    CClassicStringInt m_ErrorMessage;
    CNetMasterHost* m_OwnHost = nullptr;  // the owner's; not referenced
    CMwCmd* m_AliveCmd = nullptr;         // the owner's; not referenced
    u32 m_NextAliveTime = 0;
    u32 m_LastRefreshTime = 0;
    u32 m_SubscribeDone = 0;

private:
    void SendSubscribe(bool create);
    void Reconnect();
    template <auto kHandler> CNetHttpResult* Send(const CClassicString& url); // GET, caching not allowed
    void ReleaseHosts();

    void OnSubscribeAnswer(CNetHttpResult* request);
    void OnConnectAnswer(CNetHttpResult* request);
    void OnAliveAnswer(CNetHttpResult* request);
    void OnRefreshAnswer(CNetHttpResult* request);
    void OnSystemCapsAnswer(CNetHttpResult* request);
    void OnPutAnswer(CNetHttpResult* request);
};
