// A scratch game folder for the Kvn file tests: a fid factory rooted in it (GameData\ the root
// folder, Resource\ the resource folder) and the tree services over it, remade on demand as a
// fresh tree that knows none of the objects loaded before.
#pragma once

#include "KvnTestSupport.h"
#include "SysTestSupport.h"

#include "system/SystemArchiveKvn.h"
#include "system/SystemFidFactory.h"
#include "system/SystemKvnServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

inline std::u16string KvnFidPath(const CSystemFid* fid)
{
    CClassicStringInt path;
    fid->GetFullFileName(path);
    return sys_test::W(path);
}

class KvnFiles : public testing::Test
{
protected:
    sys_test::Scratch m_Scratch;
    std::unique_ptr<CSystemFidFactory> m_Factory;
    std::unique_ptr<CSystemKvnServices> m_Services;

    void SetUp() override
    {
        std::filesystem::create_directories(m_Scratch.N("GameData"));
        std::filesystem::create_directories(m_Scratch.N("Resource"));
        CSystemArchiveKvn::InstallHeaderReader(); // as the class list does; other tests install their own
        FreshTree();
        TakeKvnLog();
    }
    void TearDown() override
    {
        m_Services.reset();
        m_Factory.reset();
    }
    void FreshTree()
    {
        m_Services.reset();
        m_Factory.reset();
        m_Factory = std::make_unique<CSystemFidFactory>(m_Scratch.P(u"GameData\\Dummy"), m_Scratch.P(u"Resource\\Media"));
        m_Services = std::make_unique<CSystemKvnServices>(*m_Factory);
        ASSERT_EQ(CSystemKvnServices::GetCurrent(), m_Services.get());
    }

    // Engine and native paths below GameData.
    CClassicStringInt Path(const std::u16string& relative) const { return m_Scratch.P(u"GameData\\" + relative); }
    std::string Native(const std::string& relative) const { return m_Scratch.N("GameData/" + relative); }
    std::string Narrow(const std::u16string& relative) const
    {
        CClassicString narrow;
        Path(relative).ToNarrow(narrow);
        return sys_test::S(narrow);
    }

    // Saves through the tree as the front end does (flags given, load mode 7, compare first).
    u32 Save(const std::u16string& relative, CMwNod* nod, u32 flags = 0, u32 mode = kKvnLoadFull, bool compare = true)
    {
        CSystemArchiveKvn archive;
        return archive.SaveNodToFile(Path(relative), nod, nullptr, flags, mode, compare, true);
    }
    // Loads through the tree; the result carries a reference, released with the holder.
    u32 Load(const std::u16string& relative, CKvnNodRef& out, u32 mode = kKvnLoadFull, CSystemArchiveKvn* seen = nullptr)
    {
        CSystemArchiveKvn own;
        CSystemArchiveKvn& archive = seen ? *seen : own;
        return archive.LoadNodFromFile(Path(relative), &out.m_Nod, nullptr, mode, true);
    }
    // Loads an image through a memory fid, which is removed again.
    bool LoadImage(const std::string& bytes, CKvnNodRef& out)
    {
        CClassicMemoryBuffer image;
        image.Write(bytes.data(), u32(bytes.size()));
        bool loaded;
        {
            CSystemArchiveKvn archive;
            loaded = archive.LoadNodFromMemory(&image, &out.m_Nod);
        }
        m_Services->RemoveMemoryFid(&image);
        return loaded;
    }
    std::string Bytes(const std::string& relative) const { return sys_test::ReadText(Native(relative)); }
};
