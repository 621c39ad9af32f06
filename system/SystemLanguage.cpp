/*
 * Turns a language code into a loaded catalogue: the code is checked, matched to a folder below
 * the root, and the file found there is handed to the process-wide CClassicI18n. SelectLanguage
 * drives this, with FindTranslationFile choosing the file and LoadTranslation reading it.
 * ListLanguages applies the same file test, so a language is offered only when a catalogue was
 * found for it. The current language is kept in CClassicI18n alone, which is why GetLanguage asks
 * there.
 */
#include "system/SystemLanguage.h"

#include "system/SystemConfig.h"
#include "system/SystemEngine.h"
#include "system/SystemFid.h"
#include "system/SystemFids.h"
#include "system/SystemFile.h"
#include "utilities/ClassicI18n.h"
#include "utilities/ClassicLog.h"

#include <cstdlib>
#include <cstring>

namespace
{

// std::isalpha would depend on the C locale and is undefined for negative char values; plain
// ranges have neither problem.
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const char16_t kTranslations[] = u"Translations";

} // namespace

const char* GetSystemLanguageCode()
{
    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            locale = value;
            break;
        }
    }
    if (!locale)
        return "en";
    static const char* const s_Known[] = {"de", "es", "fr", "it", "pl"};
    // The character after the two letters must not be a letter: "fr_FR.UTF-8" gives "fr", while
    // "fra" and "C" end as "en". Reading locale[2] stays in bounds, since two matched letters are
    // followed at least by the terminator.
    for (const char* code : s_Known)
        if (std::strncmp(locale, code, 2) == 0 && !IsAsciiLetter(locale[2]))
            return code;
    return "en";
}

bool IsLanguageCode(const CClassicStringView& code)
{
    const char* c = code.m_Text;
    if (code.m_Length != 2 && code.m_Length != 5)
        return false;
    if (!IsAsciiLetter(c[0]) || !IsAsciiLetter(c[1]))
        return false;
    return code.m_Length == 2 || (c[2] == '_' && IsAsciiLetter(c[3]) && IsAsciiLetter(c[4]));
}

bool IsNoTranslationCode(const CClassicStringView& code)
{
    const CClassicString text(code);
    return text.IsEmpty() || text.Compare(CClassicStringView("**")) == 0 || text.Compare(CClassicStringView("xx")) == 0;
}

CSystemFid* FindTranslationFile(CSystemFids* folder, const CClassicStringView& code)
{
    // The code becomes part of a file name, so it is checked here too: ListLanguages passes folder
    // names of any two characters, and one called "12" must be refused.
    if (!folder || !IsLanguageCode(code))
        return nullptr;
    CClassicStringInt name(code);
    name.AppendNarrow(CClassicStringView(".mo"));
    if (CSystemFid* fid = folder->FindFid(name, true))
        return fid;
    return folder->FindFid(CClassicStringIntView(u"messages.mo"), true);
}

/*
================
CSystemEngine: translations
================
*/

void CSystemEngine::ListLanguages(CFastBuffer<CClassicString>& out, bool rescan)
{
    CSystemFids* root = GetRootFolder();
    CSystemFids* translations = root ? root->FindSubFolder(CClassicStringIntView(kTranslations), true) : nullptr;
    if (!translations)
        return;
    if (rescan)
        translations->Rescan(false);
    for (u32 i = 0; i < translations->GetTreeCount(); ++i)
    {
        CSystemFids* folder = translations->GetTree(i);
        CClassicStringInt name;
        if (!folder->GetName(name) || name.Length() != 2)
            continue;
        CClassicString code;
        CClassicStringInt::ToAsciiReplace(code, name, '_');
        if (FindTranslationFile(folder, code))
            out.Add(code);
    }
}

bool CSystemEngine::SelectLanguage(const CClassicStringView& code)
{
    // Must come before the IsLanguageCode test: "xx" is two letters and would otherwise be looked
    // up as a folder.
    if (IsNoTranslationCode(code))
    {
        CClassicI18n::Get().Clear();
        return true;
    }
    if (!IsLanguageCode(code))
        return false;                     // never a folder name
    CSystemFids* root = GetRootFolder();
    CSystemFids* translations = root ? root->FindSubFolder(CClassicStringIntView(kTranslations), true) : nullptr;
    const CClassicStringInt folderName(code);
    CSystemFids* folder = translations ? translations->FindSubFolder(folderName, true) : nullptr;
    if (!folder)
        return false;
    // A file that is found settles the result: if it fails to load, no shorter code is tried.
    if (CSystemFid* fid = FindTranslationFile(folder, code))
        return LoadTranslation(fid, code);
    // Reached when the regional folder exists without a catalogue: "pt_BR" is retried as "pt". The
    // shortened code has length 2, so this recurses once at most.
    if (code.m_Length == 5)
        return SelectLanguage(CClassicStringView(code.m_Text, 2));
    return false;
}

bool CSystemEngine::SelectConfigLanguage(const CSystemConfig& config)
{
    return SelectLanguage(config.m_Language);
}

bool CSystemEngine::LoadTranslation(CSystemFid* fid, const CClassicStringView& code)
{
    if (!fid || !fid->IsKindOf(kSystemClassId_CSystemFidFile))
        return false;
    CClassicStringInt path;
    fid->GetFullFileName(path);
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "Loading '" << path.GetNarrow() << "'..\r\n";
    CClassicLog::Get().Flush();

    CSystemFileBuffer file;
    CClassicString result;
    const CClassicString codeText(code);
    bool loaded = false;
    if (file.Open(path, false, false, false, false))
    {
        loaded = CClassicI18n::Get().LoadMo(codeText.Text(), &file, result);
        file.Close();
    }
    else
    {
        // Clearing keeps the previously loaded language from staying active after a failed open.
        CClassicI18n::Get().Clear();
        result = "Could not open the catalogue";
    }
    ClassicLogLine.Truncate(0);
    ClassicLogLine << result << "\r\n";
    CClassicLog::Get().Flush();
    return loaded;
}

const char* CSystemEngine::GetLanguage() const
{
    return CClassicI18n::Get().GetLanguageCode();
}
