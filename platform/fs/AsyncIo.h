// Asynchronous reads and writes at an offset of an open File. Requests wait in one
// process-wide queue and are carried out only inside PumpAsyncIo, which the engine calls once a
// frame from the main thread (where an alertable wait would run completion routines). Nothing
// here is locked: start, cancel, pump and delete on the main thread only.
#pragma once

#include "platform/fs/File.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform
{

enum AsyncState : std::uint32_t
{
    AsyncPending = 0,
    AsyncDone = 1,    // all bytes transferred
    AsyncAborted = 2, // cancelled, or its file was closed, before the pump reached it
    AsyncFailed = 3,  // an error or fewer bytes than asked (a read past the end)
};

// One request, owned by whoever started it. Deleting a pending request takes it out of the
// queue; its buffer must live until the request is no longer pending or is deleted.
class AsyncRequest
{
public:
    ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    AsyncState State() const { return m_State; }
    bool IsWrite() const { return m_Write; }
    size_t Count() const { return m_Count; }
    std::uint64_t Offset() const { return m_Offset; }
    size_t Transferred() const { return m_Transferred; }
    int Error() const { return m_Error; } // errno of a failed or aborted request

private:
    friend class AsyncQueue;
    AsyncRequest(File& file, unsigned char* buffer, size_t n, std::uint64_t offset, bool write);
    void Complete();

    File* m_File; // null once cancelled
    unsigned char* m_Buffer;
    size_t m_Count;
    std::uint64_t m_Offset;
    bool m_Write;
    AsyncState m_State = AsyncPending;
    size_t m_Transferred = 0;
    int m_Error = 0;
    AsyncRequest* m_Prev = nullptr; // queue links, both null when not queued
    AsyncRequest* m_Next = nullptr;
    bool m_Queued = false;
};

// Queue a read into buffer, or a write from it, of n bytes at offset. Null (errno set) when the
// file is not open or the offset cannot be reached.
std::unique_ptr<AsyncRequest> StartAsyncRead(File& file, void* buffer, size_t n, std::uint64_t offset);
std::unique_ptr<AsyncRequest> StartAsyncWrite(File& file, const void* buffer, size_t n,
                                              std::uint64_t offset);

// Marks every pending request of the file aborted; the pump then completes them as such
// without touching the file.
void CancelAsyncIo(const File& file);

// Carries out every queued request in the order started; returns how many were completed.
size_t PumpAsyncIo();

} // namespace platform
