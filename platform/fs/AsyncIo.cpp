/*
 * Queues positioned reads and writes and carries them out later, when the queue is pumped. Start
 * checks the range and links a new request at the tail; Pump takes requests from the head and has
 * Complete run blocking pread or pwrite calls. The caller owns the request, while the queue holds
 * plain pointers, so the destructor unlinks it. Cancelling only clears the request's file pointer
 * and leaves the request queued for the pump to finish.
 */
#include "platform/fs/AsyncIo.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform
{

// The queue: an intrusive list with plain pointers, constant-initialised, so that it needs no
// construction and outlives every request whatever the order of static destruction.
class AsyncQueue
{
public:
    static std::unique_ptr<AsyncRequest> Start(File& file, unsigned char* buffer, size_t n,
                                               std::uint64_t offset, bool write)
    {
        if (!file.IsOpen())
        {
            errno = EBADF;
            return nullptr;
        }
        // Keeps offset + n within LLONG_MAX, so the off_t cast in Complete cannot go negative. The
        // offset is tested first to keep the subtraction from wrapping. At offset LLONG_MAX - 10,
        // n = 10 passes and n = 11 gives EINVAL.
        if (offset > static_cast<std::uint64_t>(LLONG_MAX) || n > static_cast<size_t>(LLONG_MAX) - offset)
        {
            errno = EINVAL;
            return nullptr;
        }
        std::unique_ptr<AsyncRequest> request(new AsyncRequest(file, buffer, n, offset, write));
        Append(request.get());
        return request;
    }

    static void Append(AsyncRequest* request)
    {
        request->m_Prev = s_Tail;
        request->m_Next = nullptr;
        if (s_Tail)
            s_Tail->m_Next = request;
        else
            s_Head = request;
        s_Tail = request;
        request->m_Queued = true;
    }

    static void Remove(AsyncRequest* request)
    {
        // The destructor also comes here for requests the pump has already unlinked. The links
        // alone cannot tell, since a sole queued request has two null links as well.
        if (!request->m_Queued)
            return;
        if (request->m_Prev)
            request->m_Prev->m_Next = request->m_Next;
        else
            s_Head = request->m_Next;
        if (request->m_Next)
            request->m_Next->m_Prev = request->m_Prev;
        else
            s_Tail = request->m_Prev;
        request->m_Prev = request->m_Next = nullptr;
        request->m_Queued = false;
    }

    static void Cancel(const File& file)
    {
        // The state stays AsyncPending until the next pump; only the pointer to the File, which
        // may soon be gone, is dropped.
        for (AsyncRequest* request = s_Head; request; request = request->m_Next)
            if (request->m_File == &file)
                request->m_File = nullptr;
    }

    static size_t Pump()
    {
        size_t completed = 0;
        while (AsyncRequest* request = s_Head)
        {
            // Unlinked before it runs, so the head moves on and the loop ends with an empty queue.
            // Aborted and failed requests count as completed too.
            Remove(request);
            request->Complete();
            ++completed;
        }
        return completed;
    }

private:
    static AsyncRequest* s_Head;
    static AsyncRequest* s_Tail;
};

AsyncRequest* AsyncQueue::s_Head = nullptr;
AsyncRequest* AsyncQueue::s_Tail = nullptr;

AsyncRequest::AsyncRequest(File& file, unsigned char* buffer, size_t n, std::uint64_t offset, bool write)
    : m_File(&file), m_Buffer(buffer), m_Count(n), m_Offset(offset), m_Write(write)
{
}

AsyncRequest::~AsyncRequest() { AsyncQueue::Remove(this); }

void AsyncRequest::Complete()
{
    if (!m_File)
    {
        m_Error = ECANCELED;
        m_State = AsyncAborted;
        return;
    }
    const int fd = m_File->Descriptor();
    while (m_Transferred < m_Count)
    {
        const size_t chunk = std::min<size_t>(m_Count - m_Transferred, SSIZE_MAX);
        const off_t at = static_cast<off_t>(m_Offset + m_Transferred);
        const ssize_t moved = m_Write ? pwrite(fd, m_Buffer + m_Transferred, chunk, at)
                                      : pread(fd, m_Buffer + m_Transferred, chunk, at);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            m_Error = errno;
        // Zero bytes is no error: reading 100 bytes at offset 950 of a 1000-byte file moves 50,
        // then 0, and ends as AsyncFailed with Transferred 50 and Error 0.
        if (moved <= 0)
            break;
        m_Transferred += static_cast<size_t>(moved);
    }
    m_State = m_Transferred == m_Count ? AsyncDone : AsyncFailed;
}

std::unique_ptr<AsyncRequest> StartAsyncRead(File& file, void* buffer, size_t n, std::uint64_t offset)
{
    return AsyncQueue::Start(file, static_cast<unsigned char*>(buffer), n, offset, false);
}

std::unique_ptr<AsyncRequest> StartAsyncWrite(File& file, const void* buffer, size_t n,
                                              std::uint64_t offset)
{
    // Writes only read from the buffer; the request keeps one pointer type for both directions.
    return AsyncQueue::Start(file, static_cast<unsigned char*>(const_cast<void*>(buffer)), n, offset, true);
}

void CancelAsyncIo(const File& file) { AsyncQueue::Cancel(file); }

size_t PumpAsyncIo() { return AsyncQueue::Pump(); }

} // namespace platform
