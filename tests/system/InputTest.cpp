// Input nodes over sequences of frames: keys held, released and pressed again, locks without
// strokes, mouse buttons, movement and wheel totals, the window's size, position and ratio; the
// member tables.
#include "FidTestSupport.h"

#include "system/SystemInput.h"

#include <memory>

using fid_test::ReadU32;

namespace
{

// Creates a node by its class id and hands it to a unique_ptr, which deletes it at the end of the
// test. The downcast is unchecked, so T and classId must name the same class. EXPECT is used
// because ASSERT cannot appear in a function that returns a value.
template <class T> std::unique_ptr<T> Make(u32 classId)
{
    CMwNod* nod = CreateNodByClassId(classId);
    EXPECT_NE(nod, nullptr) << std::hex << classId;
    return std::unique_ptr<T>(static_cast<T*>(nod));
}

// Reads a real through the member table by name, as a script would, and not from the field. A
// missing value gives -1, which no caller here expects, so it shows up as a failure.
float ReadReal(CMwNod* nod, const char* name)
{
    CMwCmdValueHolder held;
    EXPECT_EQ(fid_test::ReadMember(nod, name, held), 0u) << name;
    return held.m_Value ? held.As<float>() : -1.f;
}

} // namespace

TEST(SysInput, a_key_strokes_once_when_pressed_and_locks_never_stroke)
{
    auto keyboard = Make<CSystemKeyboard>(kSystemClassId_CSystemKeyboard);
    keyboard->Update(); // no record: nothing
    CSystemRawKeyboard raw;
    CSystemRawInput input;
    input.m_Keyboard = &raw;
    // The node keeps the pointer to the record, so the test changes raw in place and calls Update
    // once per frame.
    keyboard->SetRawRecord(&input);
    // Enter is pressed, held twice, released, pressed again and held. A stroke appears in frames 0
    // and 4 alone, where the key goes from up to down. The raw value 7 still reads as 1, and the
    // lock state is copied as it stands in each frame.
    const struct
    {
        u32 enter, capslock;
        u32 isDown, isStroke, isOn;
    } frames[] = {
        {1, 0, 1, 1, 0}, {1, 1, 1, 0, 1}, {1, 1, 1, 0, 1}, {0, 0, 0, 0, 0}, {7, 1, 1, 1, 1}, {1, 0, 1, 0, 0},
    };
    u32 n = 0;
    for (const auto& f : frames)
    {
        SCOPED_TRACE(n++);
        raw.m_IsDown[kSystemKey_Enter] = f.enter;
        raw.m_IsOnCapslock = f.capslock;
        keyboard->Update();
        EXPECT_EQ(ReadU32(keyboard.get(), "IsDownEnter"), f.isDown);
        EXPECT_EQ(ReadU32(keyboard.get(), "IsStrokeEnter"), f.isStroke);
        EXPECT_EQ(ReadU32(keyboard.get(), "IsOnCapslock"), f.isOn);
        // This is the stroke member directly before the two lock members, and it must stay 0 while
        // Capslock changes.
        EXPECT_EQ(ReadU32(keyboard.get(), "IsStrokeSquare"), 0u);
    }
    // Enter is still down from the last frame, so this shows that the edge is tracked per key:
    // Square strokes and Enter does not.
    raw.m_IsDown[kSystemKey_Square] = 1;
    keyboard->Update();
    EXPECT_EQ(ReadU32(keyboard.get(), "IsStrokeSquare"), 1u);
    EXPECT_EQ(ReadU32(keyboard.get(), "IsStrokeEnter"), 0u);
}

TEST(SysInput, the_mouse_reports_movement_releases_and_wheel_totals)
{
    auto mouse = Make<CSystemMouse>(kSystemClassId_CSystemMouse);
    CSystemRawMouse raw;
    CSystemRawInput input;
    input.m_Mouse = &raw;
    mouse->SetRawRecord(&input);

    raw.m_X = 0.25f;
    raw.m_Y = 0.5f;
    // Bit 0 is the left button and bit 2 the right.
    raw.m_Buttons = 5; // left and right
    raw.m_WheelDelta = 2;
    raw.m_Events = 3;
    mouse->Update();
    // The position before the first frame is 0, so the first delta equals the coordinate.
    EXPECT_EQ(mouse->m_DeltaX, 0.25f);
    EXPECT_EQ(ReadReal(mouse.get(), "CoordY"), 0.5f);
    EXPECT_EQ(ReadU32(mouse.get(), "IsDownLeft"), 1u);
    EXPECT_EQ(ReadU32(mouse.get(), "IsDownMiddle"), 0u);
    EXPECT_EQ(ReadU32(mouse.get(), "IsDownRight"), 1u);
    // Checks the sum alone, which leaves open which two buttons had an event.
    EXPECT_EQ(mouse->m_EventLeft + mouse->m_EventMiddle + mouse->m_EventRight, 2u);
    // Update clears what it has added up, or the next frame would count the same wheel movement
    // and events again. Position and buttons are states and stay in the record.
    EXPECT_EQ(raw.m_WheelDelta, 0.f) << "consumed";
    EXPECT_EQ(raw.m_Events, 0u) << "consumed";

    raw.m_X = 0.75f;
    raw.m_Buttons = 1; // right released
    raw.m_WheelDelta = -0.5f;
    mouse->Update();
    // 0.75 - 0.25. Y was not touched, so its delta is 0.
    EXPECT_EQ(mouse->m_DeltaX, 0.5f);
    EXPECT_EQ(mouse->m_DeltaY, 0.f);
    // The buttons go from 5 to 1: bit 2 was set and is now clear, while bit 0 stays set and gives
    // no release.
    EXPECT_EQ(mouse->m_ReleasedRight, 1u);
    EXPECT_EQ(mouse->m_ReleasedLeft, 0u);
    EXPECT_EQ(mouse->m_EventLeft, 0u);
    EXPECT_EQ(ReadReal(mouse.get(), "DeltaWheel"), -0.5f);
    // 2 from the first frame and -0.5 from this one.
    EXPECT_EQ(ReadReal(mouse.get(), "TotalWheel"), 1.5f);

    // A total written through the member is the new running total.
    CMwMemberPath path;
    ASSERT_EQ(path.ParsePathText(0xFFFFFFFF, mouse.get(), CClassicString("TotalWheel")), 0u);
    const float total = 10;
    ASSERT_EQ(mouse->ParamSet(&path, &total), 0u);
    raw.m_WheelDelta = 1;
    mouse->Update();
    // The 10 written above plus this frame's 1; a total kept elsewhere would give 2.5.
    EXPECT_EQ(mouse->m_TotalWheel, 11.f);
    EXPECT_EQ(mouse->m_ReleasedRight, 0u) << "an edge holds for one frame";
    CMwMemberPath coord;
    ASSERT_EQ(coord.ParsePathText(0xFFFFFFFF, mouse.get(), CClassicString("CoordX")), 0u);
    EXPECT_NE(mouse->ParamSet(&coord, &total), 0u) << "read only";
}

TEST(SysInput, the_window_takes_size_and_position_only_when_they_changed)
{
    auto window = Make<CSystemWindow>(kSystemClassId_CSystemWindow);
    CSystemRawWindow raw;
    window->SetRawRecord(&raw);
    raw.m_SizeX = 640;
    // A height of 0 would be a division by zero in the ratio, so a fixed value stands in for it.
    raw.m_SizeY = 0;
    raw.m_Words[2] = 9;
    raw.m_SizeChanged = 1;
    window->Update();
    EXPECT_EQ(ReadU32(window.get(), "SizeX"), 640u);
    EXPECT_EQ(ReadReal(window.get(), "Ratio"), 0.12345679f) << "height 0";
    EXPECT_EQ(ReadU32(window.get(), "HasSizeChanged"), 1u);
    EXPECT_EQ(raw.m_SizeChanged, 0u) << "consumed";
    EXPECT_EQ(window->m_Words[2], 9u);

    // The new height waits in the record until a change flag is raised.
    raw.m_SizeY = 480; // without a change flag the values stay
    window->Update();
    EXPECT_EQ(ReadU32(window.get(), "SizeY"), 0u);
    EXPECT_EQ(ReadU32(window.get(), "HasSizeChanged"), 0u);

    raw.m_PosX = 30;
    raw.m_PosChanged = 1;
    window->Update();
    EXPECT_EQ(ReadU32(window.get(), "PosX"), 30u);
    EXPECT_EQ(ReadU32(window.get(), "HasPosChanged"), 1u);
    // The position flag alone also brings the ratio up to date, now with the height of 480 that
    // came earlier without a flag.
    EXPECT_EQ(ReadReal(window.get(), "Ratio"), 640.f / 480.f);

    CMwMemberPath path;
    ASSERT_EQ(path.ParsePathText(0xFFFFFFFF, window.get(), CClassicString("StatusString")), 0u);
    // A string member is written by passing the address of a CClassicString, just as the wheel
    // total took the address of a float.
    const CClassicString status("busy");
    EXPECT_EQ(window->ParamSet(&path, &status), 0u);
    EXPECT_EQ(sys_test::S(window->m_StatusString), "busy");
}

TEST(SysInput, member_tables)
{
    auto base = Make<CNodSystem>(kSystemClassId_CNodSystem);
    // Update may be called on the plain base node too, which has been given no record.
    base->Update();
    for (const u32 id : {kSystemClassId_CSystemWindow, kSystemClassId_CSystemMouse, kSystemClassId_CSystemKeyboard})
    {
        std::unique_ptr<CMwNod> nod(CreateNodByClassId(id));
        ASSERT_NE(nod, nullptr);
        EXPECT_TRUE(nod->IsKindOf(kSystemClassId_CNodSystem));
        EXPECT_TRUE(nod->IsKindOf(kMwClassId_CMwNod));
    }
    auto keyboard = Make<CSystemKeyboard>(kSystemClassId_CSystemKeyboard);
    // Keyboard members run from 0x0B002000 to 0x0B0020BB, which is 0xBC = 188. 93 keys take two
    // ids each, down on the even one and stroke on the odd one, and the two locks take one each.
    EXPECT_EQ(keyboard->GetMemberCount(), 189u) << "IdName and 188 keys";
    // Samples from the start, middle and end of the tables. Ids are part of the expectation, so
    // inserting a member in the middle would shift later ones and fail here.
    struct Member
    {
        u32 id;
        const char* name;
        const char* label;
        const char* field;
        u32 type, access;
    } const members[] = {
        {0x0B002000, "IsDownEnter", "IsDownEnter", "m_IsDownVkEnter", kMwTypeBool, kMwAccessRead},
        {0x0B002001, "IsStrokeEnter", "IsStrokeEnter", "m_IsStrokeVkEnter", kMwTypeBool, kMwAccessRead},
        {0x0B002038, "IsDownA", "IsDownA", "m_IsDownVkA", kMwTypeBool, kMwAccessRead},
        {0x0B002084, "IsDown0", "IsDown0", "m_IsDownVk0", kMwTypeBool, kMwAccessRead},
        {0x0B0020B8, "IsDownSquare", "IsDownSquare", "m_IsDownVkSquare", kMwTypeBool, kMwAccessRead},
        {0x0B0020B9, "IsStrokeSquare", "IsStrokeSquare", "m_IsStrokeVkSquare", kMwTypeBool, kMwAccessRead},
        {0x0B0020BA, "IsOnNumlock", "Stroke Numlock", "m_IsOnVkNumlock", kMwTypeBool, kMwAccessRead},
        {0x0B0020BB, "IsOnCapslock", "Stroke Capslock", "m_IsOnVkCapslock", kMwTypeBool, kMwAccessRead},
        {0x0B003000, "SizeX", "SizeX", "m_SizeX", kMwTypeNaturalRange, kMwAccessRead},
        {0x0B003004, "Ratio", "Ratio", "m_Ratio", kMwTypeReal, kMwAccessRead},
        {0x0B003005, "HasSizeChanged", "Size Changed", "m_HasSizeChanged", kMwTypeBool, kMwAccessRead},
        {0x0B003007, "StatusString", "Status", "m_StatusString", kMwTypeString, kMwAccessReadWrite},
        {0x0B001000, "CoordX", "CoordX", "m_CoordX", kMwTypeRealRange, kMwAccessRead},
        {0x0B001002, "IsDownLeft", "Left", "m_IsDownLeft", kMwTypeBool, kMwAccessReadWrite},
        {0x0B001006, "TotalWheel", "Total", "m_TotalWheel", kMwTypeReal, kMwAccessReadWrite},
    };
    for (const Member& m : members)
    {
        const CMwMemberInfo* info = GetMemberInfoById(m.id);
        ASSERT_TRUE(info) << std::hex << m.id;
        EXPECT_STREQ(info->m_Name, m.name);
        EXPECT_STREQ(info->m_Label, m.label);
        EXPECT_STREQ(info->m_FieldName, m.field);
        EXPECT_EQ(info->m_TypeCode, m.type) << m.name;
        EXPECT_EQ(info->m_Access, m.access) << m.name;
    }
    // Range limits are kept by type: the natural member uses m_Natural, the real one m_Real.
    EXPECT_EQ(GetMemberInfoById(0x0B003001)->m_Max.m_Natural, 64000u);
    EXPECT_EQ(GetMemberInfoById(0x0B001001)->m_Max.m_Real, 1.f);
}
