// Helpers of the file-id tree's tests: a scratch game folder with a factory rooted in it, files
// made on disk, member reads by name, and the log's secondary flush captured.
#pragma once

#include "SysTestSupport.h"

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "system/SystemFidFactory.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fid_test
{

using sys_test::I;
using sys_test::W;

// A scratch folder standing in for the working folder: the factory's root folder is its
// GameData\ (made on disk), the resource folder its Resource\.
class FidTree : public testing::Test
{
protected:
    sys_test::Scratch m_Scratch;
    std::unique_ptr<CSystemFidFactory> m_Factory;
    CSystemFids* m_Root = nullptr;
    std::ostringstream m_Secondary;

    void SetUp() override
    {
        std::filesystem::create_directories(m_Scratch.N("GameData"));
        m_Factory = std::make_unique<CSystemFidFactory>(m_Scratch.P(u"GameData\\Dummy"), m_Scratch.P(u"Resource\\Media"));
        ASSERT_EQ(CSystemFidFactory::GetCurrent(), m_Factory.get());
        m_Root = m_Factory->GetRootFolder();
        ASSERT_TRUE(m_Root);
        CClassicLog::Get().m_Fourth = &m_Secondary;
    }
    void TearDown() override
    {
        CClassicLog::Get().m_Fourth = nullptr;
        m_Factory.reset();
        CSystemFids::SetSizeBookkeeping(false);
    }

    // A file below GameData/ (native relative path), with size bytes.
    std::string MakeFile(const std::string& relative, size_t size = 0)
    {
        const std::filesystem::path path = m_Scratch.N("GameData/" + relative);
        std::filesystem::create_directories(path.parent_path());
        sys_test::WriteText(path.string(), std::string(size, 'x'));
        return path.string();
    }
    std::string Native(const std::string& relative) const { return m_Scratch.N("GameData/" + relative); }
    std::u16string RootPath() const { return m_Scratch.m_Engine + u"GameData\\"; }
};

inline std::u16string FullPath(const CSystemFids* node)
{
    CClassicStringInt path;
    node->GetFullPath(path);
    return W(path);
}

inline std::u16string FullName(const CSystemFid* fid)
{
    CClassicStringInt path;
    fid->GetFullFileName(path);
    return W(path);
}

inline std::u16string NameOf(const CSystemFid* fid)
{
    const CClassicStringInt* name = fid->GetNamePtr();
    return name ? W(*name) : u"";
}

inline std::u16string NameOf(const CSystemFids* node)
{
    const CClassicStringInt* name = node->GetNamePtr();
    return name ? W(*name) : u"";
}

inline std::vector<std::u16string> LeafNames(const CSystemFids* node)
{
    std::vector<std::u16string> names;
    for (u32 i = 0; i < node->GetLeafCount(); ++i)
        names.push_back(NameOf(node->GetLeaf(i)));
    return names;
}

inline std::vector<std::u16string> TreeNames(const CSystemFids* node)
{
    std::vector<std::u16string> names;
    for (u32 i = 0; i < node->GetTreeCount(); ++i)
        names.push_back(NameOf(node->GetTree(i)));
    return names;
}

// Reads the member path text from nod: the result code and the value holder.
inline u32 ReadMember(CMwNod* nod, const char* text, CMwCmdValueHolder& held)
{
    CMwMemberPath path;
    const u32 parsed = path.ParsePathText(0xFFFFFFFF, nod, CClassicString(text));
    return parsed ? parsed : nod->ParamGet(&path, &held);
}

inline u32 ReadU32(CMwNod* nod, const char* text)
{
    CMwCmdValueHolder held;
    EXPECT_EQ(ReadMember(nod, text, held), 0u) << text;
    return held.m_Value ? held.As<u32>() : 0xDEADBEEF;
}

inline std::u16string ReadText(CMwNod* nod, const char* text)
{
    CMwCmdValueHolder held;
    EXPECT_EQ(ReadMember(nod, text, held), 0u) << text;
    return held.m_Value ? W(held.As<CClassicStringInt>()) : u"<none>";
}

inline u32 WriteU32(CMwNod* nod, const char* text, u32 value)
{
    CMwMemberPath path;
    const u32 parsed = path.ParsePathText(0xFFFFFFFF, nod, CClassicString(text));
    return parsed ? parsed : nod->ParamSet(&path, &value);
}

// A held reference for a test's scope.
template <class T> struct Held
{
    T* m_Nod;
    explicit Held(T* nod) : m_Nod(nod) { m_Nod->AddRef(); }
    ~Held() { m_Nod->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return m_Nod; }
    T* get() const { return m_Nod; }
};

} // namespace fid_test
