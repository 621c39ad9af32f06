// The .mo loader on any bytes: a load either refuses with one of its messages, leaving the
// translator empty, or gives a translator whose lookups and information lines read only its
// own text.
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicI18n.h"
#include "utilities/ClassicLog.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    CClassicMemoryBuffer buffer;
    buffer.Write(data, u32(size));
    buffer.Rewind();
    CClassicI18n translator;
    CClassicString out;
    const bool loaded = translator.LoadMo("fz", &buffer, out);
    if (!loaded)
    {
        if (translator.GetMessageCount() != 0 || std::strcmp(translator.GetLanguageCode(), "xx") != 0 ||
            std::strncmp(out.Text(), "Invalid mo file", 15) != 0)
            std::abort();
        return 0;
    }
    if (std::strncmp(out.Text(), "Loaded ", 7) != 0 || std::strcmp(translator.GetLanguageCode(), "fz") != 0)
        std::abort();
    for (const char16_t* key : {u"|I18NInternal|English", u"|I18NInternal|Encoding", u"|a|b", u"x", u"|"})
    {
        const s32 index = translator.Find(key);
        if (index >= s32(translator.GetMessageCount()))
            std::abort();
        if (ClassicTextLength(translator.Translate(key)) > size)
            std::abort(); // no text grows past its bytes
    }
    translator.LogInfo();
    CClassicLog::ClearPrimaryText(); // the load lines would pile up over the run
    return 0;
}
