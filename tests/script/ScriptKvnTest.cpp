// Script programs saved as Kvn files and loaded back, then run: the archive of the System engine
// with its node references, as scripts ship.
#include "ProgramBuilder.h"

#include "system/SystemArchiveKvn.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

// The program saved as a Kvn file (binary, or text and compressed) in the test folder and read
// back from it; null when the load fails.
TScriptRef<CMwCmdBlockMain> ThroughKvnFile(CMwCmdBlockMain* main, u32 flags, std::string* image = nullptr)
{
    CSystemArchiveKvn writer;
    writer.SetSaveFlags(flags | kKvnSaveModeFlag);
    EXPECT_TRUE(writer.WriteBodyToMemory(main));
    CClassicMemoryBuffer* out = new CClassicMemoryBuffer;
    writer.SetStream(out);
    EXPECT_TRUE(writer.WriteHeader() && writer.CheckRefs() && writer.WriteRefs() && writer.FlushBody());
    const std::string bytes(reinterpret_cast<const char*>(out->GetData()), out->GetSize());
    if (image)
        *image = bytes;

    const std::string path = std::string(BRASK_TEST_TMP) + "/Script.Kvn";
    std::filesystem::create_directories(BRASK_TEST_TMP);
    std::ofstream(path, std::ios::binary) << bytes;
    std::ifstream file(path, std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    CSystemArchiveKvn reader;
    CClassicMemoryBuffer* in = new CClassicMemoryBuffer;
    in->Write(read.data(), u32(read.size()));
    in->Rewind();
    reader.SetStream(in);
    if (!reader.ReadHeader() || reader.GetMainClassId() != kMwClassId_CMwCmdBlockMain)
        return TScriptRef<CMwCmdBlockMain>();
    TScriptRef<CMwCmdBlockMain> back(static_cast<CMwCmdBlockMain*>(CreateNodByClassId(kMwClassId_CMwCmdBlockMain)));
    reader.SetMainNod(back.Get());
    if (!reader.ReadRefs() || !reader.ReadBody())
        return TScriptRef<CMwCmdBlockMain>();
    return back;
}

} // namespace

TEST(ScriptKvn, a_saved_script_file_holds_the_release_form_byte_for_byte)
{
    TScriptRef<CMwCmdBlockMain> main(SumScript());
    BindRoot(main.Get());
    std::string image;
    TScriptRef<CMwCmdBlockMain> back = ThroughKvnFile(main.Get(), 0, &image);
    const std::string header = std::string("KVN") + W({6}).substr(0, 2) + "BUUR" +
                               W({kMwClassId_CMwCmdBlockMain, 0, 5, 0});
    const std::string body = SumScriptBody();
    EXPECT_EQ(image, header + body);
    ASSERT_NE(back.Get(), nullptr);
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    EXPECT_EQ(back->RunWithNod(target.Get()), 1u);
    EXPECT_EQ(IntOf(back.Get(), "x"), 5);
}

TEST(ScriptKvn, programs_run_alike_after_a_trip_through_binary_and_text_files)
{
    for (u32 flags : {0u, kKvnSaveText | kKvnSaveCompressed})
    {
        SCOPED_TRACE(flags);
        // r := fib(12); for i := 1 to 5 { if i = 4 { break }  s := s + i }; this.Value := r + s
        CMwCmdBlockFunction* fib = Fib();
        CMwCmdFor* loop = For("i", Num(1), Num(5), Block({}));
        loop->m_Block->AddCmd(If(Op2<CMwCmdExpEgal>(NumIdent("i"), Num(4)), Block({BreakOf(loop)})));
        loop->m_Block->AddCmd(Increment("s", NumIdent("i")));
        TScriptRef<CMwCmdBlockMain> main(Main({SetNum("r", NumCall(fib, {Num(12)})), loop,
                                               SetThisMember("Value", Op2<CMwCmdExpAdd>(NumIdent("r"), NumIdent("s")))},
                                              {{"r", kMwVarInteger}, {"s", kMwVarInteger}, {"i", kMwVarInteger}}));
        main->AddProcedure(fib);
        BindRoot(main.Get());
        TScriptRef<CMwCmdBlockMain> back = ThroughKvnFile(main.Get(), flags);
        ASSERT_NE(back.Get(), nullptr);
        TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
        back->RunWithNod(target.Get());
        EXPECT_EQ(target->m_Value, 144 + 6);
    }
}
