/*
 * Publishes window, mouse and keyboard state as reflected members and refreshes it from the raw
 * records. The static tables describe each class's fields and are handed to the class definitions
 * as arrays of pointers. Each Update compares the record with what the node still holds from the
 * previous call, so the order of reading and overwriting inside it matters. Input that must be
 * seen once, such as the wheel delta, is cleared in the record after it is copied, so a record
 * should feed a single node.
 */
#include "system/SystemInput.h"

#include "objectmodel/MwMemberInfo.h"

/*
================
Members
================
*/

namespace
{

constexpr u32 kReadWrite = kMwAccessReadWrite;

// The pointer array lists the table's entries in the same order, so a new member needs an entry in
// both and a larger size in all four places. m_Words is not reflected and is reachable from C++
// only.
struct CWindowMembers
{
    static CMwMemberInfo s_Table[8];
    static CMwMemberInfo* const s_Pointers[8];
};
CMwMemberInfo CWindowMembers::s_Table[8] = {
    MwNaturalRange(MW_FIELD(CSystemWindow, m_SizeX), 0x0B003000, "SizeX", "SizeX", kMwAccessRead, 0, 64000),
    MwNaturalRange(MW_FIELD(CSystemWindow, m_SizeY), 0x0B003001, "SizeY", "SizeY", kMwAccessRead, 0, 64000),
    MwNaturalRange(MW_FIELD(CSystemWindow, m_PosX), 0x0B003002, "PosX", "PosX", kMwAccessRead, 0, 64000),
    MwNaturalRange(MW_FIELD(CSystemWindow, m_PosY), 0x0B003003, "PosY", "PosY", kMwAccessRead, 0, 64000),
    MwReal(MW_FIELD(CSystemWindow, m_Ratio), 0x0B003004, "Ratio", "Ratio", kMwAccessRead),
    MwBool(MW_FIELD(CSystemWindow, m_HasSizeChanged), 0x0B003005, "HasSizeChanged", "Size Changed", kMwAccessRead),
    MwBool(MW_FIELD(CSystemWindow, m_HasPosChanged), 0x0B003006, "HasPosChanged", "Pos Changed", kMwAccessRead),
    MwString(MW_FIELD(CSystemWindow, m_StatusString), 0x0B003007, "StatusString", "Status", kReadWrite),
};
CMwMemberInfo* const CWindowMembers::s_Pointers[8] = {
    &s_Table[0], &s_Table[1], &s_Table[2], &s_Table[3], &s_Table[4], &s_Table[5], &s_Table[6], &s_Table[7],
};

struct CMouseMembers
{
    static CMwMemberInfo s_Table[7];
    static CMwMemberInfo* const s_Pointers[7];
};
// Writing a button member lasts until the next Update, which sets it again from the record. A
// value written to TotalWheel stays as the base that later wheel deltas are added to. Movement,
// releases and events are not reflected.
CMwMemberInfo CMouseMembers::s_Table[7] = {
    MwRealRange(MW_FIELD(CSystemMouse, m_CoordX), 0x0B001000, "CoordX", "CoordX", kMwAccessRead, 0.f, 1.f),
    MwRealRange(MW_FIELD(CSystemMouse, m_CoordY), 0x0B001001, "CoordY", "CoordY", kMwAccessRead, 0.f, 1.f),
    MwBool(MW_FIELD(CSystemMouse, m_IsDownLeft), 0x0B001002, "IsDownLeft", "Left", kReadWrite),
    MwBool(MW_FIELD(CSystemMouse, m_IsDownMiddle), 0x0B001003, "IsDownMiddle", "Middle", kReadWrite),
    MwBool(MW_FIELD(CSystemMouse, m_IsDownRight), 0x0B001004, "IsDownRight", "Right", kReadWrite),
    MwReal(MW_FIELD(CSystemMouse, m_DeltaWheel), 0x0B001005, "DeltaWheel", "Delta", kReadWrite),
    MwReal(MW_FIELD(CSystemMouse, m_TotalWheel), 0x0B001006, "TotalWheel", "Total", kReadWrite),
};
CMwMemberInfo* const CMouseMembers::s_Pointers[7] = {
    &s_Table[0], &s_Table[1], &s_Table[2], &s_Table[3], &s_Table[4], &s_Table[5], &s_Table[6],
};

// The keyboard's members from the key list: two per key, then the two locks.
template <u32 kKey, bool kStroke> void* KeyField(CMwNod* nod)
{
    // The cast is unchecked, so nod must be a CSystemKeyboard. Each key and kind gets its own
    // instance of this function, which gives every array element an accessor of its own.
    CSystemKeyboard* keyboard = static_cast<CSystemKeyboard*>(nod);
    return kStroke ? &keyboard->m_IsStroke[kKey] : &keyboard->m_IsDown[kKey];
}

// Two members for each of the 93 keys plus the two locks: 188.
constexpr u32 kKeyboardMemberCount = 2 * kSystemKeyCount + 2;

struct CKeyboardMembers
{
    static CMwMemberInfo s_Table[kKeyboardMemberCount];
    static CMwMemberInfo* const s_Pointers[kKeyboardMemberCount];
};

// Table position and member id both follow from the key's number: Space is key 1, so it takes
// entries 2 and 3 and ids 0x0B002002 and 0x0B002003.
#define SYSTEM_KEY_MEMBERS(k)                                                                                      \
    MwBool(TMwField<u32>{&KeyField<kSystemKey_##k, false>, "m_IsDownVk" #k, kSystemClassId_CSystemKeyboard},       \
           0x0B002000 + 2 * kSystemKey_##k, "IsDown" #k, "IsDown" #k, kMwAccessRead),                              \
        MwBool(TMwField<u32>{&KeyField<kSystemKey_##k, true>, "m_IsStrokeVk" #k, kSystemClassId_CSystemKeyboard}, \
               0x0B002000 + 2 * kSystemKey_##k + 1, "IsStroke" #k, "IsStroke" #k, kMwAccessRead),
// The locks follow the last key at entries 186 and 187, which is 0xBA and 0xBB in their ids. Those
// ids are written out, so a 94th key would take the same two; a key inserted in the middle would
// shift the ids of all keys after it.
CMwMemberInfo CKeyboardMembers::s_Table[kKeyboardMemberCount] = {
    SYSTEM_KEYBOARD_KEYS(SYSTEM_KEY_MEMBERS)
    MwBool(MW_FIELD(CSystemKeyboard, m_IsOnVkNumlock), 0x0B0020BA, "IsOnNumlock", "Stroke Numlock", kMwAccessRead),
    MwBool(MW_FIELD(CSystemKeyboard, m_IsOnVkCapslock), 0x0B0020BB, "IsOnCapslock", "Stroke Capslock", kMwAccessRead),
};
#undef SYSTEM_KEY_MEMBERS

#define SYSTEM_KEY_POINTERS(k) &s_Table[2 * kSystemKey_##k], &s_Table[2 * kSystemKey_##k + 1],
CMwMemberInfo* const CKeyboardMembers::s_Pointers[kKeyboardMemberCount] = {
    SYSTEM_KEYBOARD_KEYS(SYSTEM_KEY_POINTERS) &s_Table[2 * kSystemKeyCount], &s_Table[2 * kSystemKeyCount + 1],
};
#undef SYSTEM_KEY_POINTERS

// Brings any non-zero value to 1, so a masked bit such as 4 for the right button is stored as a
// plain flag.
u32 Flag(u32 value)
{
    return value != 0;
}

} // namespace

MW_DEFINE_CLASS(CNodSystem, kMwFactory, nullptr);
MW_DEFINE_CLASS(CSystemWindow, kMwFactory, CWindowMembers::s_Pointers);
MW_DEFINE_CLASS(CSystemMouse, kMwFactory, CMouseMembers::s_Pointers);
MW_DEFINE_CLASS(CSystemKeyboard, kMwFactory, CKeyboardMembers::s_Pointers);

/*
================
Update
================
*/

void CNodSystem::Update()
{
}

void CSystemWindow::Update()
{
    if (!m_Raw)
        return;
    CSystemRawWindow& raw = *m_Raw;
    m_HasSizeChanged = Flag(raw.m_SizeChanged);
    m_HasPosChanged = Flag(raw.m_PosChanged);
    // Copied before the early return, so the words are fresh even in a frame without a size or
    // position change.
    for (u32 i = 0; i < 3; ++i)
        m_Words[i] = raw.m_Words[i];
    if (!m_HasSizeChanged && !m_HasPosChanged)
        return;
    // Cleared only after the node has its copies. Without a new change the next Update then reads
    // 0, which ends the node's flags after one frame.
    raw.m_SizeChanged = 0;
    raw.m_PosChanged = 0;
    m_SizeX = raw.m_SizeX;
    m_SizeY = raw.m_SizeY;
    m_PosX = raw.m_PosX;
    m_PosY = raw.m_PosY;
    m_Ratio = m_SizeY ? float(m_SizeX) / float(m_SizeY) : 0.12345679f;
}

void CSystemMouse::Update()
{
    if (!m_Raw || !m_Raw->m_Mouse)
        return;
    CSystemRawMouse& raw = *m_Raw->m_Mouse;
    // Both differences need the previous position, so they come before m_CoordX and m_CoordY are
    // overwritten. The first Update measures from 0, 0 and reports the whole position as movement.
    m_DeltaX = raw.m_X - m_CoordX;
    m_DeltaY = raw.m_Y - m_CoordY;
    m_DeltaWheel = raw.m_WheelDelta;
    m_TotalWheel += m_DeltaWheel;
    raw.m_WheelDelta = 0;
    m_CoordX = raw.m_X;
    m_CoordY = raw.m_Y;
    // A release is a bit set before and clear now: going from 5 (left and right) to 4 sets only
    // m_ReleasedLeft. The old mask is saved first because m_Buttons is replaced below.
    const u32 before = m_Buttons, now = raw.m_Buttons;
    m_ReleasedLeft = (before & 1) && !(now & 1);
    m_ReleasedMiddle = (before & 2) && !(now & 2);
    m_ReleasedRight = (before & 4) && !(now & 4);
    m_Buttons = now;
    m_IsDownLeft = Flag(now & 1);
    m_IsDownMiddle = Flag(now & 2);
    m_IsDownRight = Flag(now & 4);
    // The three lowest bits also get flags of their own; any others can be read only from
    // m_Events.
    m_Events = raw.m_Events;
    m_EventLeft = Flag(m_Events & 1);
    m_EventMiddle = Flag(m_Events & 2);
    m_EventRight = Flag(m_Events & 4);
    raw.m_Events = 0;
    m_Word = raw.m_Word;
}

void CSystemKeyboard::Update()
{
    if (!m_Raw || !m_Raw->m_Keyboard)
        return;
    const CSystemRawKeyboard& raw = *m_Raw->m_Keyboard;
    for (u32 k = 0; k < kSystemKeyCount; ++k)
    {
        // Must run before the next line, while m_IsDown still holds the previous frame. A key that
        // is up, down, down over three frames gives strokes 0, 1, 0.
        m_IsStroke[k] = raw.m_IsDown[k] && !m_IsDown[k];
        m_IsDown[k] = Flag(raw.m_IsDown[k]);
    }
    m_IsOnVkNumlock = Flag(raw.m_IsOnNumlock);
    m_IsOnVkCapslock = Flag(raw.m_IsOnCapslock);
}
