// Load parameters: named values that travel with a load and may redirect which file or object
// stands for a fid, so that one file can be present in the tree several times, once per parameter
// combination (the fid's variants, SystemFid.h).
//
// A set (CSystemLoadParams) owns its parameters. Two parameters are of the same kind when their
// name pointers are equal; of the same key when their kind and the kind's own key agree. Loads
// take the set on top of a process-wide stack (CurrentLoadParams), the empty default set when
// nothing was pushed; every fid starts with the empty keep-defaults set (FidDefaultLoadParams).
#pragma once

#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

class CMwNod;
class CSystemFid;
class CSystemPackDesc;

constexpr u32 kSystemAnyClassId = 0xFFFFFFFF; // a class id that every class filter accepts

// A parameter. The class filter is a static list of class ids ended by 0xFFFFFFFF (null: every
// class); a list accepts a class that is or derives from one of its ids.
class CSystemLoadParam
{
public:
    CSystemLoadParam(const char* name, const u32* classFilter, u32 flag)
        : m_Name(name), m_ClassFilter(classFilter), m_Flag(flag)
    {
    }
    virtual ~CSystemLoadParam();

    // ORDER of the parameter operations.
    virtual bool IsDefault() const = 0;
    virtual CSystemLoadParam* Clone() const = 0;
    virtual void CopyValueFrom(const CSystemLoadParam& other) = 0; // other of the same kind
    // other of the same kind: whether the values are equal, and whether it has another key.
    virtual void Compare(const CSystemLoadParam& other, bool& sameValue, bool& otherKey) const = 0;

    bool Applies(u32 classId) const { return FilterAccepts(m_ClassFilter, classId); }
    // Same kind and same key; sameValue then tells whether the values agree.
    bool SameKey(const CSystemLoadParam& other, bool& sameValue) const;
    static bool FilterAccepts(const u32* filter, u32 classId);

    const char* m_Name;                   // static text: its address is the kind
    const u32* m_ClassFilter;
    u32 m_Flag;
};

// "Fid": the target is a fid, or a node of the tree whose whole sub-tree it covers; the value is
// the pack descriptor and name of the replacement (default: neither), a word and the class id of
// the replacement, which is copied with the value but takes no part in comparisons. The target
// and the descriptor are plain links: whoever makes the parameter keeps them alive.
class CSystemLoadParamFid : public CSystemLoadParam
{
public:
    static const char kName[];            // "Fid"

    explicit CSystemLoadParamFid(CMwNod* target = nullptr, const u32* classFilter = nullptr, u32 flag = 0)
        : CSystemLoadParam(kName, classFilter, flag), m_Target(target)
    {
    }

    bool IsDefault() const override;      // no descriptor and no name
    CSystemLoadParam* Clone() const override;
    void CopyValueFrom(const CSystemLoadParam& other) override;
    void Compare(const CSystemLoadParam& other, bool& sameValue, bool& otherKey) const override;

    static bool IsFid(const CSystemLoadParam& param) { return param.m_Name == kName; }

    CMwNod* m_Target;
    CSystemPackDesc* m_PackDesc = nullptr;
    CClassicString m_ReplacementName;
    u32 m_Value = 0;
    u32 m_ClassId = 0xFFFFFFFF;
};

// Process-wide counters of the sets.
struct CSystemLoadParamsCounters
{
    u32 m_Alive = 0;
    u32 m_MostAlive = 0;
    u32 m_Created = 0;
    u32 m_MostItemsPruned = 0;            // the largest set Prune met
    u32 m_MostItemsKept = 0;
    u32 m_MostItemsRemoved = 0;
};

class CSystemLoadParams
{
public:
    explicit CSystemLoadParams(bool keepDefaults = false);
    CSystemLoadParams(const CSystemLoadParams& other); // Assign
    CSystemLoadParams& operator=(const CSystemLoadParams& other);
    virtual ~CSystemLoadParams();         // releases the items, the last first

    static const CSystemLoadParamsCounters& GetCounters();

    // Own items released, then every item of set added; its keep-defaults flag taken.
    void Assign(const CSystemLoadParams& set);
    // The first item of the same key takes the parameter's value (false when equal already);
    // without one a clone is appended. True when the set changed.
    bool Add(const CSystemLoadParam& param);
    // Adds the items of set whose filter accepts one of the classes of classList (ended by
    // 0xFFFFFFFF; null: all); keep-defaults becomes the and of both flags.
    bool AddApplicable(const CSystemLoadParams& set, const u32* classList);
    // Removes the items that hold their default (unless keep-defaults), those whose filter
    // rejects classId, and every later item of the key of an earlier one kept.
    void Prune(u32 classId);
    // Whether an object loaded under this set serves a load that asks for requested, for an
    // object of class classId.
    bool Matches(const CSystemLoadParams& requested, u32 classId) const;
    // The "Fid" parameter for fid: one whose target is the fid gives its descriptor, name and
    // class id and is added to applied (when given); else one whose target is a node above the
    // fid gives its descriptor and class id, and its name followed by the fid's file name
    // without folder and extensions (units of 128 and more as '_'). False when none.
    bool FindFidParam(CSystemFid* fid, CSystemPackDesc*& pack, CClassicString& name, u32& classId,
                      CSystemLoadParams* applied) const;
    // The loaded object joins the set: the parameters of its fid that apply to its class.
    void RegisterNod(CMwNod* nod);

    u32 GetCount() const { return m_Items.m_Count; }
    const CSystemLoadParam& GetItem(u32 i) const { return *m_Items[i]; }
    bool KeepsDefaults() const { return m_KeepDefaults != 0; }
    void SetKeepDefaults(bool keep) { m_KeepDefaults = keep; }
    u32 GetNonDefaultCount() const { return m_NonDefaultCount; }

private:
    void Append(CSystemLoadParam* param);
    void ReleaseItems();

    CFastBuffer<CSystemLoadParam*> m_Items; // owned
    u32 m_KeepDefaults;
    u32 m_NonDefaultCount = 0;
};

// The stack of current sets. Push: with inherit a copy of the current set with set's items added
// (set's values win), without a copy of set with the current items added (the current values
// win); then pruned with kSystemAnyClassId and keep-defaults cleared.
void PushLoadParams(const CSystemLoadParams& set, bool inherit);
// When the stack is not empty: pushes the current set's items that apply to classId.
void PushLoadParamsForClass(u32 classId);
void PopLoadParams();                     // nothing on an empty stack
void ClearLoadParams();                   // frees the stack
u32 GetLoadParamsDepth();
const CSystemLoadParams& CurrentLoadParams(); // the top, or the empty default set
const CSystemLoadParams& FidDefaultLoadParams(); // the empty keep-defaults set of new fids

// Binds nod to fid under set: nothing when a variant of fid that matches set already holds an
// object; otherwise nod is bound to fid, fid takes a copy of set and joins its folder's leaves.
void BindNodToFidWithParams(CMwNod* nod, CSystemFid* fid, const CSystemLoadParams& set);
