#include "ScriptBuilder.h"

CMwCmdExpNum* Num(s32 value)
{
    CMwCmdExpNum* num = new CMwCmdExpNum;
    num->m_Kind = kMwNumInteger;
    num->m_Integer = value;
    return num;
}

CMwCmdExpNum* NumF(float value)
{
    CMwCmdExpNum* num = new CMwCmdExpNum;
    num->m_Kind = kMwNumFloat;
    num->m_Float = value;
    return num;
}

CMwCmdExpClass* ExpClass(u32 classId)
{
    CMwCmdExpClass* exp = new CMwCmdExpClass;
    exp->m_ClassId = classId;
    return exp;
}
