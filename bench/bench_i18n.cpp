// CClassicI18n::Translate against glibc's dgettext on the same catalogue, hits and misses; one
// lookup per iteration, so the ratio is the ratio of lookups per second.
//
// At start a .po of 2 000 messages in the game's key form is written to a temporary folder and
// compiled by msgfmt (from PATH) into <folder>/de/LC_MESSAGES/brask_bench.mo. glibc reads it
// through bindtextdomain with LC_MESSAGES and LC_CTYPE set to de_DE.UTF-8: it finds the catalogue
// by the locale's language, "de", and as both codesets are UTF-8 it converts nothing. (C.UTF-8
// cannot serve: glibc 2.35 and later translate nothing under it, as under "C", even with
// LANGUAGE set.) LC_NUMERIC stays "C", so the figures print with decimal points.
#include "bench/BenchMain.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicI18n.h"
#include "utilities/ClassicLog.h"

#include <libintl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace
{

const char kDomain[] = "brask_bench";
const u32 kMessages = 2000;

const char* const kContexts[] = {"AdvancedTab", "Display", "Audio", "Network", "Input", "Options", "Bench", "Update"};
const char* const kWords[] = {"Resolution", "Antialiasing", "texture", "quality", "shadows", "volume",
                              "connection", "proxy", "mouse", "keyboard", "language", "benchmark",
                              "download", "refresh", "rate", "safe", "mode", "details"};

// The catalogue, both translators loaded from it, and the keys to look up in a shuffled order.
struct Catalogue
{
    std::filesystem::path m_Folder;
    std::string m_Error;
    CClassicI18n m_Ours;
    std::vector<std::string> m_Hits, m_Misses;
    std::vector<CClassicStringInt> m_WideHits, m_WideMisses;

    Catalogue()
    {
        char pattern[] = "/tmp/brask_bench_i18n.XXXXXX";
        if (!mkdtemp(pattern))
        {
            m_Error = "no temporary folder";
            return;
        }
        m_Folder = pattern;
        const std::filesystem::path messages = m_Folder / "de" / "LC_MESSAGES";
        std::filesystem::create_directories(messages);

        std::mt19937 random(7);
        auto word = [&] { return std::string(kWords[random() % (sizeof kWords / sizeof *kWords)]); };
        std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                         "msgid \"|I18NInternal|Encoding\"\nmsgstr \"utf8\"\n\n";
        for (u32 i = 0; i < kMessages; ++i)
        {
            const std::string context = kContexts[i % (sizeof kContexts / sizeof *kContexts)];
            const std::string text = word() + " " + word() + " " + std::to_string(i);
            m_Hits.push_back("|" + context + "|" + text);
            m_Misses.push_back("|" + context + "|" + word() + " missing " + std::to_string(i));
            po += "msgid \"" + m_Hits.back() + "\"\nmsgstr \"\xC3\x9C" "bersetzt " + text + "\"\n\n";
        }
        std::shuffle(m_Hits.begin(), m_Hits.end(), random);
        for (const std::string& key : m_Hits)
            m_WideHits.emplace_back(key.c_str());
        for (const std::string& key : m_Misses)
            m_WideMisses.emplace_back(key.c_str());

        const std::string poPath = (m_Folder / "brask_bench.po").string();
        const std::string moPath = (messages / "brask_bench.mo").string();
        std::ofstream(poPath, std::ios::binary) << po;
        if (!Msgfmt(poPath, moPath))
        {
            m_Error = "msgfmt failed";
            return;
        }

        std::ifstream in(moPath, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CClassicMemoryBuffer buffer;
        buffer.Write(bytes.data(), u32(bytes.size()));
        buffer.Rewind();
        CClassicString out;
        if (!m_Ours.LoadMo("de", &buffer, out))
            m_Error = "LoadMo refused the catalogue: " + std::string(out.Text());
        CClassicLog::ClearPrimaryText();

        unsetenv("LANGUAGE");
        if (!std::setlocale(LC_MESSAGES, "de_DE.UTF-8") || !std::setlocale(LC_CTYPE, "de_DE.UTF-8"))
        {
            m_Error = "glibc's gettext needs the de_DE.UTF-8 locale (scripts/install-deps makes it)";
            return;
        }
        bindtextdomain(kDomain, m_Folder.c_str());
        const char* probe = m_Hits[0].c_str();
        if (m_Error.empty() && dgettext(kDomain, probe) == probe)
            m_Error = "glibc's dgettext does not find the catalogue";
    }

    ~Catalogue()
    {
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }

    static bool Msgfmt(const std::string& po, const std::string& mo)
    {
        std::string args[] = {"msgfmt", "-o", mo, po};
        char* argv[] = {&args[0][0], &args[1][0], &args[2][0], &args[3][0], nullptr};
        pid_t pid = 0;
        int status = -1;
        return posix_spawnp(&pid, "msgfmt", nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
               WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

Catalogue& Shared()
{
    static Catalogue catalogue;
    return catalogue;
}

template <class Keys, class Lookup> void Run(benchmark::State& state, const Keys& keys, Lookup lookup)
{
    if (!Shared().m_Error.empty())
    {
        state.SkipWithError(Shared().m_Error.c_str());
        return;
    }
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lookup(keys[i]));
        if (++i == keys.size())
            i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void Ours(benchmark::State& state, bool hits)
{
    const Catalogue& c = Shared();
    Run(state, hits ? c.m_WideHits : c.m_WideMisses,
        [&](const CClassicStringInt& key) { return c.m_Ours.Translate(key.Text()); });
}

void Glibc(benchmark::State& state, bool hits)
{
    const Catalogue& c = Shared();
    Run(state, hits ? c.m_Hits : c.m_Misses, [](const std::string& key) { return dgettext(kDomain, key.c_str()); });
}

BENCHMARK_CAPTURE(Ours, Translate_hit, true);
BENCHMARK_CAPTURE(Glibc, dgettext_hit, true);
BENCHMARK_CAPTURE(Ours, Translate_miss, false);
BENCHMARK_CAPTURE(Glibc, dgettext_miss, false);

const BenchPair kPairs[] = {
    {"Ours/Translate_hit", "Glibc/dgettext_hit", "Translate hit vs glibc dgettext", 2.0},
    {"Ours/Translate_miss", "Glibc/dgettext_miss", "Translate miss vs glibc dgettext", 2.0},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
