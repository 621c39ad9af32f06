// Input nodes: the game window, the mouse and the keyboard as reflected members, copied once a
// frame (CNodSystem::Update) from raw state records that a platform layer owns and fills; the
// edges (strokes, released buttons, change flags) compare with the previous frame and hold for
// one Update. A node without a record keeps its initial values.
#pragma once

#include "objectmodel/MwNod.h"
#include "system/SystemClassIds.h"
#include "utilities/ClassicString.h"

// The keys in member order: key k has IsDown<key> (member 0x0B002000 + 2k) and IsStroke<key>
// (0x0B002000 + 2k + 1).
#define SYSTEM_KEYBOARD_KEYS(KEY)                                                                       \
    KEY(Enter) KEY(Space) KEY(Shift) KEY(Escape) KEY(Up) KEY(Right) KEY(Left) KEY(Down) KEY(Control)    \
    KEY(Alt) KEY(PageUp) KEY(PageDown) KEY(Tab) KEY(Numpad0) KEY(Numpad1) KEY(Numpad2) KEY(Numpad3)     \
    KEY(Numpad4) KEY(Numpad5) KEY(Numpad6) KEY(Numpad7) KEY(Numpad8) KEY(Numpad9) KEY(Add) KEY(Sub)     \
    KEY(Mul) KEY(Div) KEY(Decimal) KEY(A) KEY(B) KEY(C) KEY(D) KEY(E) KEY(F) KEY(G) KEY(H) KEY(I)       \
    KEY(J) KEY(K) KEY(L) KEY(M) KEY(N) KEY(O) KEY(P) KEY(Q) KEY(R) KEY(S) KEY(T) KEY(U) KEY(V)          \
    KEY(W) KEY(X) KEY(Y) KEY(Z) KEY(F1) KEY(F2) KEY(F3) KEY(F4) KEY(F5) KEY(F6) KEY(F7) KEY(F8)         \
    KEY(F9) KEY(F10) KEY(F11) KEY(F12) KEY(0) KEY(1) KEY(2) KEY(3) KEY(4) KEY(5) KEY(6) KEY(7)          \
    KEY(8) KEY(9) KEY(Backspace) KEY(Delete) KEY(Home) KEY(End) KEY(Insert) KEY(Compare)                \
    KEY(LeftPar) KEY(Equal) KEY(Circ) KEY(Dollar) KEY(Percent) KEY(MuMult) KEY(Comma) KEY(Semicolon)    \
    KEY(TwoPoint) KEY(Exclamation) KEY(Square)

enum ESystemKey : u32
{
#define SYSTEM_KEY_ENUM(k) kSystemKey_##k,
    SYSTEM_KEYBOARD_KEYS(SYSTEM_KEY_ENUM)
#undef SYSTEM_KEY_ENUM
    kSystemKeyCount
};
static_assert(kSystemKeyCount == 93, "93 keys");

// Raw records, filled by the platform layer. Flags are 0 or not 0.
struct CSystemRawWindow
{
    u32 m_SizeChanged = 0;                // consumed by the window's Update
    u32 m_PosChanged = 0;
    u32 m_Words[3] = {};
    u32 m_SizeX = 0, m_SizeY = 0, m_PosX = 0, m_PosY = 0;
};
struct CSystemRawMouse
{
    float m_X = 0, m_Y = 0;               // 0 to 1 across the window
    float m_WheelDelta = 0;               // consumed by Update
    u32 m_Buttons = 0;                    // bit 0 left, 1 middle, 2 right
    u32 m_Events = 0;                     // consumed by Update
    u32 m_Word = 0;
};
struct CSystemRawKeyboard
{
    u32 m_IsDown[kSystemKeyCount] = {};
    u32 m_IsOnNumlock = 0;
    u32 m_IsOnCapslock = 0;
};
struct CSystemRawInput
{
    CSystemRawMouse* m_Mouse = nullptr;
    CSystemRawKeyboard* m_Keyboard = nullptr;
};

class CNodSystem : public CMwNod
{
    MW_DECLARE_CLASS(CNodSystem, CMwNod, kSystemClassId_CNodSystem)

    virtual void Update();                // one frame's copy from the raw record; nothing here

};

class CSystemWindow : public CNodSystem
{
    MW_DECLARE_CLASS(CSystemWindow, CNodSystem, kSystemClassId_CSystemWindow)

    // Copies the change flags and the three further words; when either flag is set they are
    // cleared in the record and the size, position and ratio taken (ratio 0.12345679 at height 0).
    void Update() override;
    void SetRawRecord(CSystemRawWindow* raw) { m_Raw = raw; }

    u32 m_SizeX = 0, m_SizeY = 0, m_PosX = 0, m_PosY = 0;
    float m_Ratio = 0;
    u32 m_HasSizeChanged = 0, m_HasPosChanged = 0;
    CClassicString m_StatusString;
    u32 m_Words[3] = {};

private:
    CSystemRawWindow* m_Raw = nullptr;
};

class CSystemMouse : public CNodSystem
{
    MW_DECLARE_CLASS(CSystemMouse, CNodSystem, kSystemClassId_CSystemMouse)

    // Movement since the last frame, the wheel delta (added to TotalWheel, consumed), the
    // position, the buttons with the ones released since the last frame, and the events
    // (consumed).
    void Update() override;
    void SetRawRecord(CSystemRawInput* raw) { m_Raw = raw; }

    float m_CoordX = 0, m_CoordY = 0;
    u32 m_IsDownLeft = 0, m_IsDownMiddle = 0, m_IsDownRight = 0;
    float m_DeltaWheel = 0, m_TotalWheel = 0;
    float m_DeltaX = 0, m_DeltaY = 0;
    u32 m_Buttons = 0;
    u32 m_ReleasedLeft = 0, m_ReleasedMiddle = 0, m_ReleasedRight = 0;
    u32 m_Events = 0;
    u32 m_EventLeft = 0, m_EventMiddle = 0, m_EventRight = 0;
    u32 m_Word = 0;

private:
    CSystemRawInput* m_Raw = nullptr;
};

class CSystemKeyboard : public CNodSystem
{
    MW_DECLARE_CLASS(CSystemKeyboard, CNodSystem, kSystemClassId_CSystemKeyboard)

    // A stroke is a key down now and not in the last frame; then the down and lock flags are
    // copied. Locks never stroke.
    void Update() override;
    void SetRawRecord(CSystemRawInput* raw) { m_Raw = raw; }

    u32 m_IsDown[kSystemKeyCount] = {};   // members IsDown<key> (fields m_IsDownVk<key>)
    u32 m_IsStroke[kSystemKeyCount] = {}; // members IsStroke<key>
    u32 m_IsOnVkNumlock = 0;
    u32 m_IsOnVkCapslock = 0;

private:
    CSystemRawInput* m_Raw = nullptr;
};
