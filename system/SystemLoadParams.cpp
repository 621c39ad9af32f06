/*
 * Holds load parameters in sets that own them, and keeps the stack of sets under which loads run.
 * SameKey decides whether two parameters concern the same thing by way of the kind's own Compare,
 * and Add, Prune and Matches are built on it. The count of non-default items must follow each
 * append, overwrite and removal, because Matches relies on it for its shortcut. Pushing stores a
 * new set on the heap, so the caller's set may die before the pop. FindFidParam reads a set to
 * find what replaces a fid.
 */
#include "system/SystemLoadParams.h"

#include "objectmodel/MwClassInfo.h"
#include "system/SystemFid.h"
#include "system/SystemFids.h"

#include <vector>

namespace
{

CSystemLoadParamsCounters s_Counters;

// Returns the pointer by reference so that PushSet can create the vector on the first push and
// ClearLoadParams can set it back to null.
std::vector<CSystemLoadParams*>*& Stack()
{
    static std::vector<CSystemLoadParams*>* s_Stack = nullptr;
    return s_Stack;
}

void Maximise(u32& most, u32 value)
{
    if (value > most)
        most = value;
}

} // namespace

/*
================
Parameters
================
*/

CSystemLoadParam::~CSystemLoadParam() = default;

bool CSystemLoadParam::FilterAccepts(const u32* filter, u32 classId)
{
    // The any-class id has the same value as the end mark of a filter list, so it could never be
    // matched inside the loop and has to be accepted beforehand.
    if (!filter || classId == kSystemAnyClassId)
        return true;
    for (; *filter != 0xFFFFFFFF; ++filter)
        if (IsClassKindOf(classId, *filter))
            return true;
    return false;
}

// The name test comes first because Compare casts other to its own type. sameValue means something
// only when the result is true: two "Fid" parameters with different targets but equal values set
// it and still return false.
bool CSystemLoadParam::SameKey(const CSystemLoadParam& other, bool& sameValue) const
{
    sameValue = false;
    if (other.m_Name != m_Name)
        return false;
    bool otherKey = true;
    Compare(other, sameValue, otherKey);
    return !otherKey;
}

const char CSystemLoadParamFid::kName[] = "Fid";

bool CSystemLoadParamFid::IsDefault() const
{
    return !m_PackDesc && m_ReplacementName.Length() == 0;
}

CSystemLoadParam* CSystemLoadParamFid::Clone() const
{
    CSystemLoadParamFid* copy = new CSystemLoadParamFid(m_Target, m_ClassFilter, m_Flag);
    copy->CopyValueFrom(*this);
    return copy;
}

// Target, filter and flag are left alone: Add uses this to overwrite an item of the same key,
// which keeps its own filter and flag. Clone passes those three through the constructor instead.
void CSystemLoadParamFid::CopyValueFrom(const CSystemLoadParam& other)
{
    const CSystemLoadParamFid& fid = static_cast<const CSystemLoadParamFid&>(other);
    m_PackDesc = fid.m_PackDesc;
    m_ReplacementName = fid.m_ReplacementName;
    m_Value = fid.m_Value;
    m_ClassId = fid.m_ClassId;
}

void CSystemLoadParamFid::Compare(const CSystemLoadParam& other, bool& sameValue, bool& otherKey) const
{
    const CSystemLoadParamFid& fid = static_cast<const CSystemLoadParamFid&>(other);
    otherKey = fid.m_Target != m_Target;
    sameValue = fid.m_PackDesc == m_PackDesc && fid.m_Value == m_Value &&
                fid.m_ReplacementName.Compare(m_ReplacementName.GetView()) == 0;
}

/*
================
Sets
================
*/

const CSystemLoadParamsCounters& CSystemLoadParams::GetCounters()
{
    return s_Counters;
}

CSystemLoadParams::CSystemLoadParams(bool keepDefaults) : m_KeepDefaults(keepDefaults)
{
    ++s_Counters.m_Created;
    Maximise(s_Counters.m_MostAlive, ++s_Counters.m_Alive);
}

// Delegating keeps the counters right, and Assign clones the items. A memberwise copy would leave
// two sets deleting the same parameters.
CSystemLoadParams::CSystemLoadParams(const CSystemLoadParams& other) : CSystemLoadParams(false)
{
    Assign(other);
}

CSystemLoadParams& CSystemLoadParams::operator=(const CSystemLoadParams& other)
{
    if (&other != this)
        Assign(other);
    return *this;
}

CSystemLoadParams::~CSystemLoadParams()
{
    ReleaseItems();
    --s_Counters.m_Alive;
}

void CSystemLoadParams::ReleaseItems()
{
    for (u32 i = m_Items.m_Count; i-- > 0;)
        delete m_Items[i];
    m_Items.Free();
    m_NonDefaultCount = 0;
}

void CSystemLoadParams::Append(CSystemLoadParam* param)
{
    m_Items.Add(param); // grows to the need or by half
    if (!param->IsDefault())
        ++m_NonDefaultCount;
}

void CSystemLoadParams::Assign(const CSystemLoadParams& set)
{
    if (&set == this)
        return;
    ReleaseItems();
    // Going through Add clones each item and rebuilds the non-default count, which ReleaseItems
    // has just set to zero.
    for (u32 i = 0; i < set.m_Items.m_Count; ++i)
        Add(*set.m_Items[i]);
    m_KeepDefaults = set.m_KeepDefaults;
}

bool CSystemLoadParams::Add(const CSystemLoadParam& param)
{
    for (u32 i = 0; i < m_Items.m_Count; ++i)
    {
        CSystemLoadParam& item = *m_Items[i];
        bool sameValue;
        if (!item.SameKey(param, sameValue))
            continue;
        if (sameValue)
            return false;
        // The default state is read before and after the copy, since the new value may change it.
        // Overwriting a named replacement with an empty one lowers the count by one, yet the item
        // stays in the set until Prune.
        const bool wasDefault = item.IsDefault();
        item.CopyValueFrom(param);
        const bool isDefault = item.IsDefault();
        if (wasDefault && !isDefault)
            ++m_NonDefaultCount;
        else if (!wasDefault && isDefault)
            --m_NonDefaultCount;
        return true;
    }
    Append(param.Clone());
    return true;
}

bool CSystemLoadParams::AddApplicable(const CSystemLoadParams& set, const u32* classList)
{
    bool changed = false;
    for (u32 i = 0; i < set.m_Items.m_Count; ++i)
    {
        const CSystemLoadParam& item = *set.m_Items[i];
        bool applies = !classList;
        for (const u32* id = classList; id && *id != 0xFFFFFFFF && !applies; ++id)
            applies = item.Applies(*id);
        // Add must stand on the left of the "or": the other way round, the first change would
        // short-circuit and the remaining items would not be added.
        if (applies)
            changed = Add(item) || changed;
    }
    m_KeepDefaults = m_KeepDefaults && set.m_KeepDefaults;
    return changed;
}

void CSystemLoadParams::Prune(u32 classId)
{
    const u32 before = m_Items.m_Count;
    // Compacts in place: kept never exceeds i, so no unread slot is overwritten. With items A, B,
    // C and B dropped, C moves to slot 1 and the count becomes 2.
    u32 kept = 0;
    for (u32 i = 0; i < m_Items.m_Count; ++i)
    {
        CSystemLoadParam* item = m_Items[i];
        bool drop = (!m_KeepDefaults && item->IsDefault()) || !item->Applies(classId);
        // Only kept items are compared, so an item already dropped cannot push out a later one of
        // its key.
        for (u32 k = 0; k < kept && !drop; ++k)
        {
            bool sameValue;
            drop = m_Items[k]->SameKey(*item, sameValue);
        }
        if (drop)
        {
            // The item must be asked before it is deleted.
            if (!item->IsDefault())
                --m_NonDefaultCount;
            delete item;
            continue;
        }
        m_Items[kept++] = item;
    }
    m_Items.m_Count = kept;
    Maximise(s_Counters.m_MostItemsPruned, before);
    Maximise(s_Counters.m_MostItemsKept, kept);
    Maximise(s_Counters.m_MostItemsRemoved, before - kept);
}

bool CSystemLoadParams::Matches(const CSystemLoadParams& requested, u32 classId) const
{
    if (m_NonDefaultCount == 0 && requested.m_NonDefaultCount == 0)
        return true;
    // Marks the requested items that met an item of the same key, whatever the value. If the
    // values differ but the item's filter rejects classId, the difference is ignored, and the mark
    // keeps the last loop from refusing the set because of it.
    std::vector<bool> partnered(requested.m_Items.m_Count, false);
    for (u32 i = 0; i < m_Items.m_Count; ++i)
    {
        const CSystemLoadParam& item = *m_Items[i];
        const bool applies = item.Applies(classId);
        bool satisfied = false;
        for (u32 j = 0; j < requested.m_Items.m_Count && !satisfied; ++j)
        {
            bool sameValue;
            if (!item.SameKey(*requested.m_Items[j], sameValue))
                continue;
            partnered[j] = true;
            if (sameValue)
                satisfied = true;
            else if (applies)
                return false;
        }
        // A non-default item of this set that the request does not share is tolerated only with
        // flag 0, and then only if the request keeps defaults or the item has a class filter. With
        // flag 1 it refuses the match, as it does with flag 0, no filter and a request without
        // keep-defaults.
        if (!satisfied && applies && !item.IsDefault() &&
            !(item.m_Flag == 0 && (requested.m_KeepDefaults || item.m_ClassFilter)))
            return false;
    }
    for (u32 j = 0; j < requested.m_Items.m_Count; ++j)
        if (!partnered[j] && !requested.m_Items[j]->IsDefault())
            return false;
    return true;
}

bool CSystemLoadParams::FindFidParam(CSystemFid* fid, CSystemPackDesc*& pack, CClassicString& name, u32& classId,
                                     CSystemLoadParams* applied) const
{
    if (!fid)
        return false;
    // The whole set is searched for the exact target before any folder is considered, so a
    // parameter for the fid itself wins even when it stands after one for its folder.
    for (u32 i = 0; i < m_Items.m_Count; ++i)
    {
        if (!CSystemLoadParamFid::IsFid(*m_Items[i]))
            continue;
        const CSystemLoadParamFid& param = static_cast<const CSystemLoadParamFid&>(*m_Items[i]);
        if (param.m_Target != fid)
            continue;
        pack = param.m_PackDesc;
        name = param.m_ReplacementName;
        classId = param.m_ClassId;
        if (applied)
            applied->Add(param);
        return true;
    }
    const CSystemFids* folder = fid->GetFolder();
    const CSystemFidFile* file = fid->AsFile();
    // The first covering item in set order wins, not the one whose folder is nearest to the fid.
    // The outputs are left untouched when nothing matches.
    for (u32 i = 0; i < m_Items.m_Count && folder; ++i)
    {
        if (!CSystemLoadParamFid::IsFid(*m_Items[i]))
            continue;
        const CSystemLoadParamFid& param = static_cast<const CSystemLoadParamFid&>(*m_Items[i]);
        if (!param.m_Target || !param.m_Target->IsKindOf(kSystemClassId_CSystemFids) ||
            !folder->IsInside(static_cast<const CSystemFids*>(param.m_Target)))
            continue;
        pack = param.m_PackDesc;
        classId = param.m_ClassId;
        name = param.m_ReplacementName;
        if (file)
        {
            CClassicStringInt shortName;
            file->GetShortFileName(shortName);
            for (u32 k = 0; k < shortName.Length(); ++k)
            {
                name.AppendChar(shortName[k] < 128 ? char(shortName[k]) : '_');
            }
        }
        return true;
    }
    return false;
}

void CSystemLoadParams::RegisterNod(CMwNod* nod)
{
    CSystemFid* fid = nod ? nod->GetFid() : nullptr;
    if (!fid)
        return;
    const u32 classes[2] = {nod->GetClassId(), 0xFFFFFFFF};
    AddApplicable(fid->GetLoadParams(), classes);
}

/*
================
The stack of current sets
================
*/

const CSystemLoadParams& FidDefaultLoadParams()
{
    static const CSystemLoadParams s_KeepDefaults(true);
    return s_KeepDefaults;
}

const CSystemLoadParams& CurrentLoadParams()
{
    // The sets are held by pointer, so a returned reference survives further pushes, but not the
    // pop of its own set.
    static const CSystemLoadParams s_Default(false);
    std::vector<CSystemLoadParams*>* stack = Stack();
    return stack && !stack->empty() ? *stack->back() : s_Default;
}

u32 GetLoadParamsDepth()
{
    std::vector<CSystemLoadParams*>* stack = Stack();
    return stack ? u32(stack->size()) : 0;
}

namespace
{

void PushSet(CSystemLoadParams* set)
{
    std::vector<CSystemLoadParams*>*& stack = Stack();
    if (!stack)
        stack = new std::vector<CSystemLoadParams*>;
    stack->push_back(set);
}

} // namespace

void PushLoadParams(const CSystemLoadParams& set, bool inherit)
{
    // The first set is copied and the second added over it. If the current set names "a" for a
    // target and set names "b", the result is "b" with inherit and "a" without.
    const CSystemLoadParams& first = inherit ? CurrentLoadParams() : set;
    const CSystemLoadParams& second = inherit ? set : CurrentLoadParams();
    CSystemLoadParams* pushed = new CSystemLoadParams(first);
    for (u32 i = 0; i < second.GetCount(); ++i) // Add replaces values: second's win
        pushed->Add(second.GetItem(i));
    // Prune reads the keep-defaults flag copied from the first set, so it has to run before the
    // flag is cleared.
    pushed->Prune(kSystemAnyClassId);
    pushed->SetKeepDefaults(false);
    PushSet(pushed);
}

void PushLoadParamsForClass(u32 classId)
{
    // Nothing is pushed on an empty stack; a paired PopLoadParams then finds it still empty and
    // does nothing.
    if (!GetLoadParamsDepth())
        return;
    CSystemLoadParams* pushed = new CSystemLoadParams(false);
    const u32 classes[2] = {classId, 0xFFFFFFFF};
    pushed->AddApplicable(CurrentLoadParams(), classes);
    PushSet(pushed);
}

void PopLoadParams()
{
    std::vector<CSystemLoadParams*>* stack = Stack();
    if (!stack || stack->empty())
        return;
    delete stack->back();
    stack->pop_back();
}

void ClearLoadParams()
{
    std::vector<CSystemLoadParams*>*& stack = Stack();
    if (!stack)
        return;
    for (size_t i = stack->size(); i-- > 0;)
        delete (*stack)[i];
    delete stack;
    stack = nullptr;
}

/*
================
Binding
================
*/

void BindNodToFidWithParams(CMwNod* nod, CSystemFid* fid, const CSystemLoadParams& set)
{
    if (!fid)
        return;
    // A matching variant without an object does not stop the binding, and it is fid itself, not
    // that variant, which receives the nod.
    if (CSystemFid* variant = fid->FindVariant(set); variant && variant->GetNod())
        return;
    fid->BindNod(nod);
    fid->SetLoadParams(set);
    if (CSystemFids* folder = fid->GetFolder(); folder && !fid->IsListed())
        folder->AddLeaf(fid);
}
