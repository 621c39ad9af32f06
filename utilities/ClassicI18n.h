// The one global translator: GNU gettext ".mo" catalogues (little-endian, revision 0) read into
// UTF-16 keys and translations and looked up through an open-addressing table of 16-bit indices.
//
// Keys are the program's English texts, optionally behind a context between bars
// ("|AdvancedTab|Display"); the context never reaches the screen. A key is stored as its
// catalogue bytes with each byte widened to one unit, whatever the catalogue's encoding, so a
// program key with characters above 0x7F must be written as those bytes (u"Caf\u00C3\u00A9" for
// a UTF-8 msgid "Café"). Translations are decoded as the catalogue's entry
// "|I18NInternal|Encoding" says ("utf8"; anything else Latin-1, or UTF-8 after EF BB BF) and
// stored without their context. Catalogues carry their context inside the msgid, never msgctxt.
//
// Keys and translations share one text block; the pointers Translate returns stay valid until
// the next LoadMo or Clear. Main thread only.
#pragma once

#include "utilities/ClassicString.h"

class CClassicBuffer;

// The text after a leading context: past the second '|' when the text starts with '|' and has
// one, else the text itself ("|x" stays "|x").
const char16_t* StripContext(const char16_t* text);

// Holds N messages {key, translation}; index i of the hash table names message i, 0xFFFF an empty
// slot. Empty (N = 0, no table, code "xx") until LoadMo succeeds.
class CClassicI18n
{
public:
    static constexpr u32 kMaxMessages = 0xFFFF;       // indices are 16-bit and 0xFFFF marks an empty slot
    static constexpr u16 kEmptySlot = 0xFFFF;

    CClassicI18n();                                    // empty, code "xx"
    virtual ~CClassicI18n();                           // Clear
    CClassicI18n(const CClassicI18n&) = delete;
    CClassicI18n& operator=(const CClassicI18n&) = delete;

    static CClassicI18n& Get();                        // the global translator: built on first use, never destroyed

    void Clear();                                      // frees everything; N 0, code "xx"
    // Clears, then reads a whole catalogue from the stream's current position (which must be the
    // start of the file: offsets inside are file offsets). True when loaded; out is "Loaded N
    // messages in '<language>'" or the reason of the refusal, which leaves the translator
    // cleared. The caller logs out.
    bool LoadMo(const char* code, CClassicBuffer* stream, CClassicString& out);

    // The text to show for a zero-terminated key: its translation, else the key itself, without
    // context. An empty key comes back as it is (it would find the catalogue's header entry).
    const char16_t* Translate(const char16_t* key) const;
    const char16_t* GetLanguageName() const { return Translate(u"|I18NInternal|English"); }
    const char* GetLanguageCode() const { return m_LanguageCode; } // at most 7 characters
    u32 GetMessageCount() const { return m_Count; }
    void LogInfo() const;                              // the catalogue's own information, main flush

    s32 Find(const char16_t* key) const;               // message index of the exact key, or -1
    void Insert(const char16_t* key, u16 index);       // into the first empty slot of the key's probe sequence
    void BuildHash();                                  // a table of NextHashPrime(N) slots holding every key

private:
    u32 m_Count;
    const char16_t** m_Keys;                           // N zero-terminated texts inside m_TextBlock
    const char16_t** m_Translations;                   // same, context removed
    u16* m_HashTable;
    u32 m_HashSize;                                    // slots; 0 while empty
    char16_t* m_TextBlock;                             // every key, then every translation
    u32 m_TextSize;                                    // units of m_TextBlock
    char m_LanguageCode[8];
};
