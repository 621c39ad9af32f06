/*
 * Supplies the answers a handler gives when its class overrides nothing: it is no array, has no
 * components, and its value operations return 0 without touching the value. Beside these defaults
 * stand two helpers that other handlers share, a static scratch string for text conversion and a
 * loop that hands a callback one index path after another. The list handlers reach that loop once
 * they have read their element count.
 */
#include "objectmodel/MwParam.h"

#include "objectmodel/MwMemberPath.h"

MW_DEFINE_CLASS(CMwParam, kMwFactory, nullptr);

CClassicString& MwParamScratchText()
{
    static CClassicString s_Text;
    return s_Text;
}

void MwEnumerateIndexPaths(const CMwMemberPath* base, CMwMemberPath* scratch, u32 first, u32 count, void* target,
                           MwSubPathCallback callback, void* userData)
{
    // With an empty list, or a start at or past its end, scratch stays untouched and the callback
    // is not called.
    if (first >= count)
        return;
    scratch->CopyFrom(*base, 1);
    // Entries are stored last step first, so the front slot is the step below base. With first 2
    // and count 5 it takes 2, 3 and 4 in turn.
    scratch->PushFrontIndex(first);
    for (u32 i = first; i < count; ++i)
    {
        scratch->SetEntry(0, i, CMwMemberPath::kKindIndex);
        // Using the path consumes its entries by moving the cursor, so each callback needs it
        // rewound.
        scratch->ResetCursor();
        if (!callback(target, scratch, userData))
            return;
    }
}

/*
================
CMwParam: a type without value
================
*/

bool CMwParam::IsArrayA() const
{
    return false;
}

bool CMwParam::IsArrayB() const
{
    return false;
}

bool CMwParam::IsArrayC() const
{
    return false;
}

bool CMwParam::IsRefBuffer() const
{
    return false;
}

u32 CMwParam::GetElementCount(const CMwCmdValueHolder*) const
{
    return 0;
}

bool CMwParam::IsStruct() const
{
    return false;
}

u32 CMwParam::GetComponentCount() const
{
    return 0;
}

u32 CMwParam::GetValue(void*, CMwMemberPath*, CMwCmdValueHolder*) const
{
    // The code is that of a successful read although the holder is left as it was.
    return 0;
}

u32 CMwParam::SetValue(void*, CMwMemberPath*, const void*) const
{
    return 0;
}

u32 CMwParam::AddValue(void*, CMwMemberPath*, const void*) const
{
    return 0;
}

u32 CMwParam::SubValue(void*, CMwMemberPath*, const void*) const
{
    return 0;
}

u32 CMwParam::GetSubNod(CMwNod*, CMwMemberPath*, CMwNod** out) const
{
    *out = nullptr;
    return 0;
}

bool CMwParam::CanToText() const
{
    return false;
}

bool CMwParam::CanFromText() const
{
    return false;
}

u32 CMwParam::FromText(CMwCmdValueHolder*, const CClassicStringInt&, const CMwMemberInfo*, const u32*) const
{
    return 0;
}

u32 CMwParam::ToText(CClassicStringInt& text, const void*, const CMwMemberInfo*, const u32*) const
{
    text.AssignNarrow(MwParamScratchText());
    return 0;
}

void CMwParam::GetCategory(u32* a, u32* b) const
{
    *a = 3;
    *b = 4;
}

void CMwParam::EnumerateSubPaths(CMwNod*, const CMwMemberPath*, CMwMemberPath*, void*, MwSubPathCallback, void*,
                                 u32) const
{
}
