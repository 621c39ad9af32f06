// The HTML filter of the master server's answers: a page reduced to the text of its body.
#pragma once

#include "utilities/ClassicString.h"

// In place, in one walk: every tag, from '<' through the next '>' (an unterminated one through the
// end), becomes one blank; a tag whose name starts with "head" hides what follows, one starting
// with "body" shows it again (four letters compared without case, so "<header" hides too and
// "</head>" changes nothing). With collapseBlanks a blank or tab is written only after a character
// that is neither, counting from a blank before the text, so leading blanks vanish. Line ends are
// always kept. An empty text is left alone.
void StripHtmlTags(CClassicString& text, bool collapseBlanks);
