// File helpers of the benchmarks: engine paths of native ones, and the plain system calls that
// loads and saves are measured against.
#pragma once

#include <benchmark/benchmark.h>

#include "objectmodel/MwNod.h"
#include "platform/fs/Path.h"
#include "system/SystemArchiveKvn.h"
#include "utilities/ClassicString.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

inline CClassicStringInt BenchEnginePath(const std::string& native)
{
    const std::u16string units = platform::ToEngineForm(native);
    return CClassicStringInt(CClassicStringIntView(units.data(), u32(units.size())));
}

// One open, reads until the buffer is full or the file ends, close.
inline void BenchPosixRead(const std::string& path, std::vector<char>& buffer)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t done = 0;
    while (done < buffer.size())
    {
        const ssize_t got = read(fd, buffer.data() + done, buffer.size() - done);
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(fd);
}

// One open with truncation, one write, fsync, close.
inline ssize_t BenchPosixWrite(const std::string& path, const std::vector<char>& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    fsync(fd);
    close(fd);
    return written;
}

// The references of a load and a save: reading a file of `size` bytes, writing as many bytes to
// a file in folder, once per iteration.
inline void BenchPosixReadLoop(benchmark::State& state, const std::string& path, size_t size)
{
    std::vector<char> buffer(size);
    for (auto _ : state)
    {
        BenchPosixRead(path, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

inline void BenchPosixWriteLoop(benchmark::State& state, const std::string& folder, size_t size)
{
    const std::vector<char> bytes(size, 'k');
    const std::string path = folder + "/raw.bin";
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchPosixWrite(path, bytes));
}

// A scratch folder under the temporary folder and one Kvn file in it, saved from an object that
// it holds; both go at exit.
class CBenchKvnFile
{
public:
    CBenchKvnFile(const std::string& prefix, const std::string& fileName)
        : m_Folder((std::filesystem::temp_directory_path() / (prefix + "." + std::to_string(getpid()))).string()),
          m_Native(m_Folder + "/" + fileName), m_Path(BenchEnginePath(m_Native))
    {
        std::filesystem::create_directories(m_Folder);
    }
    ~CBenchKvnFile()
    {
        if (m_Nod)
            m_Nod->Release();
        std::filesystem::remove_all(m_Folder);
    }
    CBenchKvnFile(const CBenchKvnFile&) = delete;
    CBenchKvnFile& operator=(const CBenchKvnFile&) = delete;

    // Binary and plain, as a first save writes it.
    void Save(CMwNod* nod)
    {
        nod->AddRef();
        m_Nod = nod;
        CSystemArchiveKvn archive;
        archive.SaveNodToFile(m_Path, m_Nod, nullptr, 0, kKvnLoadFull, false, false);
        m_Size = size_t(std::filesystem::file_size(m_Native));
    }

    // The measured load: the file read and its object made, then let go; once per iteration.
    void LoadLoop(benchmark::State& state) const
    {
        for (auto _ : state)
        {
            CSystemArchiveKvn archive;
            CMwNod* read = nullptr;
            if (!archive.LoadNodFromFile(m_Path, &read, nullptr, kKvnLoadFull, false))
                state.SkipWithError("load failed");
            else
                read->Release();
        }
    }

    std::string m_Folder, m_Native;
    CClassicStringInt m_Path;
    CMwNod* m_Nod = nullptr;
    size_t m_Size = 0;
};
