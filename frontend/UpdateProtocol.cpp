/*
 * Builds the request paths, turns the server's semicolon-separated answers into checked values and
 * waits on HTTP requests for the update check. An answer is cut into views by one tokenizer, and
 * then numbers, host, file name and digest are each tested before the parse reports success. Both
 * public waits share one template that owns the slot's reference and differ only in when they stop
 * early. The clock override and the time of the last progress report are file-wide state without a
 * lock, so a new run has to reset the report turn first.
 */
#include "frontend/UpdateProtocol.h"

#include "objectmodel/MwClock.h"

#include <charconv>
#include <string_view>

namespace
{

constexpr u32 kWaitStepMs = 1000;
constexpr u32 kMaxLabel = 63;
constexpr u32 kMaxHost = 253;

// The tokens of an answer: cut at ';', a run of ';' counting as one, none before the first.
// r_rest: where the text after the last token taken (and its separators) starts.
struct CAnswerTokens
{
    // The longest answer has five tokens. This also bounds the array, whatever count the caller
    // asks for.
    static constexpr u32 kMax = 5;
    // Views into the body, not copies, so the body must outlive this object.
    std::string_view m_Tokens[kMax];
    u32 m_Count = 0;
    u32 m_Rest = 0;

    // With wanted = 2, "0;1234;;New; maps" gives the tokens "0" and "1234" and m_Rest = 8, the N
    // of "New". The later ';' stays in the rest, which lets a description contain semicolons.
    CAnswerTokens(const CClassicStringView& body, u32 wanted)
    {
        const std::string_view text(body.m_Text, body.m_Length);
        // No token can be empty, so an omitted field moves the later ones forward: in
        // "0;7;;/f.run" the path lands in the host's place and fails the host check.
        size_t at = text.find_first_not_of(';');
        while (at != std::string_view::npos && m_Count < wanted && m_Count < kMax)
        {
            size_t end = text.find(';', at);
            if (end == std::string_view::npos)
                end = text.size();
            m_Tokens[m_Count++] = text.substr(at, end - at);
            at = text.find_first_not_of(';', end);
        }
        // When nothing follows the last token, the rest starts at the body's end and is empty.
        m_Rest = at == std::string_view::npos ? body.m_Length : u32(at);
    }
    bool Has(u32 i) const { return i < m_Count; }
    // The index is not checked here; ask Has first.
    CClassicStringView View(u32 i) const { return CClassicStringView(m_Tokens[i].data(), u32(m_Tokens[i].size())); }
};

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The token without blanks and line ends at either end.
CClassicString Trimmed(std::string_view text)
{
    size_t start = 0, end = text.size();
    while (start < end && IsLineBlank(text[start]))
        ++start;
    while (end > start && IsLineBlank(text[end - 1]))
        --end;
    return CClassicString(CClassicStringView(text.data() + start, u32(end - start)));
}

// "&name=" and the value, URL-encoded.
void AddText(CClassicString& path, const char* name, const CClassicStringView& value)
{
    CClassicString encoded(value);
    encoded.UrlEncode(false);
    path.Append(CClassicStringView(name));
    path.Append(encoded);
}

void AddNumber(CClassicString& path, const char* name, u32 value)
{
    // A u32 has at most ten digits, so the conversion always fits. to_chars writes no terminator,
    // hence the explicit length below.
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    path.Append(CClassicStringView(name));
    path.Append(CClassicStringView(digits, u32(end.ptr - digits)));
}

CClassicString PatchPath(u32 action)
{
    CClassicString path("patch/patch.php");
    AddNumber(path, "?action=", action);
    return path;
}

// The start of the paths about one download: the action, the download and the protocol.
CClassicString DownloadPath(u32 action, u32 downloadId)
{
    CClassicString path = PatchPath(action);
    AddNumber(path, "&id_download=", downloadId);
    AddNumber(path, "&protocol=", kUpdateProtocol);
    return path;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIpv4(std::string_view host)
{
    u32 parts = 0;
    size_t at = 0;
    for (;;)
    {
        size_t end = host.find('.', at);
        if (end == std::string_view::npos)
            end = host.size();
        const std::string_view part = host.substr(at, end - at);
        // Three digits at most keep value under 1000, so it cannot overflow before the range test.
        if (part.empty() || part.size() > 3)
            return false;
        u32 value = 0;
        for (char c : part)
        {
            if (!IsDigit(c))
                return false;
            value = value * 10 + u32(c - '0');
        }
        if (value > 255)
            return false;
        ++parts;
        // Only the last part reaches the end of the text. "1.2.3" stops here with three parts and
        // is refused; "1.2.3.4." goes round once more and fails on its empty fifth part.
        if (end == host.size())
            return parts == 4;
        at = end + 1;
    }
}

bool IsHostName(std::string_view host)
{
    if (host.empty() || host.size() > kMaxHost)
        return false;
    size_t at = 0;
    bool allDigits = true;
    for (;;)
    {
        size_t end = host.find('.', at);
        if (end == std::string_view::npos)
            end = host.size();
        const std::string_view label = host.substr(at, end - at);
        if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-')
                return false;
        if (end == host.size())
            break;
        at = end + 1;
    }
    for (char c : host)
        allDigits = allDigits && (IsDigit(c) || c == '.');
    return !allDigits; // numbers only: an address, or nothing
}

u64 PerfClockMs()
{
    u64 ticks = 0;
    ReadPerfCounter(&ticks);
    return PerfTicksToMs(ticks);
}

UpdateClockFunction s_Clock = nullptr;
// A separate flag, because 0 is a valid clock reading and cannot stand for "none yet".
bool s_Reported = false; // a progress report went out in this run
u64 s_LastReportMs = 0;

// Opens the GET into the slot and waits until it ends or until says enough.
template <class Until> bool WaitRequest(CNetHttpClient& client, const CClassicStringView& path, CNetHttpResult*& slot,
                                        Until until)
{
    CClassicString copy(path); // the slot's old request may hold the path
    CNetHttpResult* request = client.Get(copy, false);
    // The slot's own reference keeps the request readable after it has left the client's list,
    // which the callers rely on when they read its status and body.
    if (request)
        request->AddRef();
    ReleaseRequest(slot);
    slot = request;
    if (!request)
        return false;
    // The condition is tested before the first wait and after each later one. Stopping through
    // until leaves the request running, still held by the slot.
    while (request->GetClient() && !until(*request)) // an ended request has left the list
        client.WaitRequests(kWaitStepMs);
    return true;
}

} // namespace

CClassicString UpdateCheckPath(u32 action, const CClassicStringView& game, const CClassicStringView& lang,
                               const CClassicStringView& version, const CClassicStringView& os)
{
    CClassicString path = PatchPath(action);
    AddText(path, "&game=", game);
    AddText(path, "&lang=", lang);
    AddText(path, "&version=", version);
    AddText(path, "&os=", os);
    AddNumber(path, "&protocol=", kUpdateProtocol);
    return path;
}

CClassicString UpdateProgressPath(u32 downloadId, u32 percent)
{
    CClassicString path = DownloadPath(kUpdateActionProgress, downloadId);
    AddNumber(path, "&progress=", percent);
    return path;
}

CClassicString UpdateReportPath(u32 action, u32 downloadId, u32 seconds)
{
    CClassicString path = DownloadPath(action, downloadId);
    AddNumber(path, "&time=", seconds);
    return path;
}

// Blanks are skipped wherever they stand, so "1 206" reads as 1206. r_value is written only on
// success.
bool ParseUpdateNumber(const CClassicStringView& text, u32& r_value)
{
    u64 value = 0;
    bool any = false;
    for (u32 i = 0; i < text.m_Length; ++i)
    {
        const char c = text.m_Text[i];
        if (IsLineBlank(c))
            continue;
        if (!IsDigit(c))
            return false;
        value = value * 10 + u64(c - '0');
        // Tested after every digit: the value carried forward fits 32 bits, so the next
        // multiplication by ten cannot overflow 64. 4294967295 is accepted, 4294967296 is not.
        if (value > 0xFFFFFFFFu)
            return false;
        any = true;
    }
    if (any)
        r_value = u32(value);
    return any;
}

bool ParseUpdateCheckAnswer(const CClassicStringView& body, CUpdateCheckAnswer& r_answer)
{
    const CAnswerTokens tokens(body, 2);
    u32 status = 0, size = 0;
    // Has(1) comes first because View does not check its index. Nothing is written to r_answer
    // until both numbers are good; a size of 0 is accepted.
    if (!tokens.Has(1) || !ParseUpdateNumber(tokens.View(0), status) || status != 0 ||
        !ParseUpdateNumber(tokens.View(1), size))
        return false;
    r_answer.m_Size = size;
    r_answer.m_SizeText = tokens.View(1);
    r_answer.m_Description = CClassicStringView(body.m_Text + tokens.m_Rest, body.m_Length - tokens.m_Rest);
    return true;
}

EUpdateDownloadAnswer ParseUpdateDownloadAnswer(const CClassicStringView& body, CUpdateDownloadAnswer& r_answer)
{
    const CAnswerTokens tokens(body, 5);
    u32 status = 0, id = 0;
    if (!tokens.Has(3) || !ParseUpdateNumber(tokens.View(0), status) || status != 0 ||
        !ParseUpdateNumber(tokens.View(1), id) || id == 0)
        return kUpdateAnswerMalformed;
    // Stored before the later checks, so the id is already known when the host, name or digest is
    // refused.
    r_answer.m_DownloadId = id;
    r_answer.m_Host = Trimmed(tokens.m_Tokens[2]);
    r_answer.m_Path = Trimmed(tokens.m_Tokens[3]);
    if (r_answer.m_Host.IsEmpty() || r_answer.m_Path.IsEmpty())
        return kUpdateAnswerMalformed;
    // Letters, digits, '-' and '.' are all that pass, so the host token cannot carry a port, a
    // login or a path.
    if (!IsUpdateHost(r_answer.m_Host))
        return kUpdateAnswerBadHost;
    if (!UpdateFileName(r_answer.m_Path, r_answer.m_FileName))
        return kUpdateAnswerBadName;
    if (!tokens.Has(4))
        return kUpdateAnswerNoDigest;
    const CClassicString digest = Trimmed(tokens.m_Tokens[4]);
    if (!platform::ParseSha256Hex(std::string_view(digest.Text(), digest.Length()), r_answer.m_Digest))
        return kUpdateAnswerNoDigest;
    return kUpdateAnswerOk;
}

bool IsUpdateHost(const CClassicStringView& host)
{
    const std::string_view text(host.m_Text, host.m_Length);
    return IsIpv4(text) || IsHostName(text);
}

bool UpdateFileName(const CClassicStringView& path, CClassicString& r_name)
{
    std::string_view text(path.m_Text, path.m_Length);
    // The query goes before the last '/' is sought: "dl/setup.run?k=1/2" gives "setup.run", where
    // the other order would give "2".
    text = text.substr(0, text.find_first_of("?#"));
    const size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name.front() == '.')
        return false; // also "." and ".."
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\')
            return false;
    r_name = CClassicStringView(name.data(), u32(name.size()));
    return true;
}

CClassicStringInt UpdateKilobytes(u32 size)
{
    CClassicString digits;
    // Widened to 64 bits because adding 1023 to a size near 4 GiB would wrap. 1234567 bytes round
    // up to 1206.
    digits.SetIntEx(u32((u64(size) + 1023) / 1024), true, 0, false, false, false);
    return CClassicStringInt(digits);
}

u32 UpdatePercent(u64 received, u32 expected)
{
    if (expected == 0 || expected == 0xFFFFFFFFu) // unknown, or a length past what the client holds
        return 0;
    // Rounds down, so 2047 of 2048 bytes is 99 and 100 means that at least the expected size has
    // arrived.
    const u64 percent = received * 100 / expected; // received stays far below 2^57
    return percent > 100 ? 100 : u32(percent);
}

CClassicStringInt UpdateAnswerText(const CClassicStringView& text)
{
    return CClassicStringInt(text);
}

void ReleaseRequest(CNetHttpResult*& slot)
{
    if (slot)
        slot->Release();
    slot = nullptr;
}

bool WaitRequestDone(CNetHttpClient& client, const CClassicStringView& path, CNetHttpResult*& slot)
{
    // The status is read only after WaitRequest returned true, since a failed open leaves the slot
    // null.
    return WaitRequest(client, path, slot, [](const CNetHttpResult&) { return false; }) &&
           slot->m_Status == kNetHttpDone;
}

// True does not promise that many bytes: a request that finished with a shorter body also
// succeeds, so the caller must look at the body's length. With bytes = 0 the wait stops at the
// first byte.
bool WaitRequestBytes(CNetHttpClient& client, const CClassicStringView& path, CNetHttpResult*& slot, u32 bytes)
{
    return WaitRequest(client, path, slot,
                       [bytes](const CNetHttpResult& request) { return request.m_Body.Length() > bytes; }) &&
           slot->m_Status != kNetHttpError;
}

u64 UpdateClockMs()
{
    return s_Clock ? s_Clock() : PerfClockMs();
}

void SetUpdateClock(UpdateClockFunction clock)
{
    s_Clock = clock;
}

bool TakeUpdateReportTurn()
{
    const u64 now = UpdateClockMs();
    // The spacing must be exceeded: after a report at 5000 ms, 65000 is refused and 65001 is
    // allowed. A refusal leaves the kept time alone, so asking often does not postpone the next
    // report.
    if (s_Reported && now - s_LastReportMs <= kUpdateReportSpacingMs)
        return false;
    s_Reported = true;
    s_LastReportMs = now;
    return true;
}

void ResetUpdateReportTurn()
{
    s_Reported = false;
    s_LastReportMs = 0;
}
