// What the update check says to the update server and reads from it, without any window: the
// request paths, the two answers that are used, the checks on what the server names (download
// host, file name, checksum), the figures shown to the player, the waits on a request, and the
// spacing of the progress reports.
//
// Every request is "patch/patch.php?action=<n>&..." on the update server; its answers are tokens
// separated by ';' (a run of ';' is one separator):
//   action 0, check:         "0;<size in bytes>;<description...>"
//   action 1, the download:  "0;<download id>;<host>;<path>;<SHA-256 of the file, 64 hex digits>"
//   actions 2, 3 and 4 (progress, done, failed or cancelled): any answer, never read.
#pragma once

#include "net/NetHttp.h"
#include "platform/digest/Sha256.h"
#include "utilities/ClassicString.h"

constexpr u32 kUpdateProtocol = 2;
constexpr const char* kUpdateOs = "Linux";
constexpr const char* kUpdateDefaultVersion = "0.0.1.0";
constexpr u32 kUpdateReportSpacingMs = 60000;

enum EUpdateAction : u32
{
    kUpdateActionCheck = 0,
    kUpdateActionDownload = 1,
    kUpdateActionProgress = 2,
    kUpdateActionDone = 3,
    kUpdateActionFailed = 4,
};

// The paths, each built in one pass; every text value goes in URL-encoded, so no value can add a
// parameter or act as a format.
CClassicString UpdateCheckPath(u32 action, const CClassicStringView& game, const CClassicStringView& lang,
                               const CClassicStringView& version, const CClassicStringView& os);
CClassicString UpdateProgressPath(u32 downloadId, u32 percent);
CClassicString UpdateReportPath(u32 action, u32 downloadId, u32 seconds);

// The answer to action 0. False when the status is missing or not 0, or the size is missing, not
// a number or larger than a download can be (4 GiB).
struct CUpdateCheckAnswer
{
    u32 m_Size = 0;
    CClassicString m_SizeText;    // token 2 as it came, for the registry
    CClassicString m_Description; // everything after the separator that follows the size
};
bool ParseUpdateCheckAnswer(const CClassicStringView& body, CUpdateCheckAnswer& r_answer);

// The answer to action 1.
enum EUpdateDownloadAnswer
{
    kUpdateAnswerOk,
    kUpdateAnswerMalformed, // status not 0, download id missing or 0, host or path missing
    kUpdateAnswerBadHost,   // the host is neither a host name nor an IPv4 address
    kUpdateAnswerBadName,   // the path ends in no plain file name (see UpdateFileName)
    kUpdateAnswerNoDigest,  // no SHA-256, or not 64 hex digits
};
struct CUpdateDownloadAnswer
{
    u32 m_DownloadId = 0;
    CClassicString m_Host;
    CClassicString m_Path;
    CClassicString m_FileName;
    platform::Sha256Digest m_Digest = {};
};
EUpdateDownloadAnswer ParseUpdateDownloadAnswer(const CClassicStringView& body, CUpdateDownloadAnswer& r_answer);

// Decimal digits after removing blanks, tabs, CR and LF; false for anything else or past u32.
bool ParseUpdateNumber(const CClassicStringView& text, u32& r_value);

// A host name (letters, digits and '-' in dot-separated labels of 1 to 63, none starting or
// ending with '-', 253 at most) or a dotted IPv4 address.
bool IsUpdateHost(const CClassicStringView& host);

// The name the file is saved under: the path's last part after '/' (the whole path without one),
// query left out. False unless it is a plain file name: not empty, no '\', no leading '.', no
// control character.
bool UpdateFileName(const CClassicStringView& path, CClassicString& r_name);

// (size + 1023) / 1024, digits grouped by three ("1 206").
CClassicStringInt UpdateKilobytes(u32 size);

// The downloaded share in percent, 0 when the size is unknown (0, or the client's 0xFFFFFFFF for a
// Content-Length past 4 GiB), at most 100.
u32 UpdatePercent(u64 received, u32 expected);

// The text of an answer shown to the player: UTF-8 after a byte-order mark, else Latin-1.
CClassicStringInt UpdateAnswerText(const CClassicStringView& text);

// A GET without cache into slot (which takes a reference of its own and drops what it held),
// pumped with one-second waits until it has ended; true when it is Done. False with a null slot
// when it could not be opened.
bool WaitRequestDone(CNetHttpClient& client, const CClassicStringView& path, CNetHttpResult*& slot);
// The same, also stopping once the body holds more than bytes; false only when it ended in Error
// (or could not be opened).
bool WaitRequestBytes(CNetHttpClient& client, const CClassicStringView& path, CNetHttpResult*& slot, u32 bytes);
void ReleaseRequest(CNetHttpResult*& slot);

// The high-resolution counter in milliseconds, which tests replace.
typedef u64 (*UpdateClockFunction)();
u64 UpdateClockMs();
void SetUpdateClock(UpdateClockFunction clock); // null: the counter again

// The progress reports of a run, at most one every minute across all downloads: true (and the
// time kept) when the first report of the run is due or more than a minute has passed since the
// last one.
bool TakeUpdateReportTurn();
void ResetUpdateReportTurn(); // as at the start of the run
