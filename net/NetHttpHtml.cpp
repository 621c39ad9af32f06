#include "net/NetHttpHtml.h"

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The four letters after the '<' at text[at] are name (without case); false near the end.
bool TagNameIs(const CClassicString& text, u32 at, const char* name)
{
    if (text.Length() - at <= 4)
        return false;
    for (u32 k = 0; k < 4; ++k)
        if (ClassicFoldCase(u8(text[at + 1 + k])) != u8(name[k]))
            return false;
    return true;
}

} // namespace

void StripHtmlTags(CClassicString& text, bool collapseBlanks)
{
    if (text.IsEmpty())
        return;
    char* out = text.Data(); // the text only shrinks: writes never pass the reads
    const u32 length = text.Length();
    u32 written = 0;
    bool copying = true;
    bool blankLast = true;
    auto write = [&](char c) {
        if (!copying)
            return;
        if (collapseBlanks && IsBlank(c))
        {
            if (blankLast)
                return;
            blankLast = true;
        }
        else
            blankLast = false;
        out[written++] = c;
    };
    for (u32 i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c != '<')
        {
            write(c);
            continue;
        }
        write(' '); // under the mode the tag changes
        if (TagNameIs(text, i, "head"))
            copying = false;
        else if (TagNameIs(text, i, "body"))
            copying = true;
        while (i < length && text[i] != '>')
            ++i;
    }
    text.Truncate(written);
}
