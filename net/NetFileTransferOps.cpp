// The manager's operations on transfers: stopping, pausing, resetting and restarting them, and
// telling the peer about a stop.
#include "net/NetFileTransfer.h"

#include "net/NetForms.h"
#include "net/NetHttpRateMeter.h"
#include "utilities/ClassicBuffer.h"

namespace
{

// The states in which EndSource gives receive channels back. A source waiting for room on a URL is
// not among them.
bool IsReceiving(u32 state)
{
    return state == kSource_ConnectingForDownload || state == kSource_Transfer || state == kSource_TransferFromUrl;
}

// Wider than IsReceiving: the states in which EndSource also clears the download's active source.
// kSource_WaitingInfo belongs here because RestartDownload makes such a source active.
bool HoldsTransfer(u32 state)
{
    return IsReceiving(state) || state == kSource_WaitingForRoom_Url || state == kSource_Done ||
           state == kSource_WaitingInfo || state == kSource_RequestInfo;
}

// The states in which StopUpload gives send channels back.
bool IsSending(u32 state)
{
    return state == kUpload_RequestingUpload || state == kUpload_Ready || state == kUpload_ConnectingForRequest ||
           state == kUpload_Transfer || state == kUpload_WaitingEndDownload;
}

} // namespace

// A finished URL source is reset first, which puts it in kSource_WaitingConnection and wakes the
// paused sources. EndSource then no longer sees kSource_Done and leaves the download's transfer
// fields as the reset set them.
void CNetFileTransfer::StopSource(CNetSource* source, CNetFileTransferDownload* download, bool notify)
{
    if (download->m_FromUrl && source->m_State == kSource_Done)
        ResetSource(source);
    EndSource(source, download, notify, kSource_ConnectingForCancel, kSource_Error);
}

// A source waiting on an error keeps that state. Once paused, ResumePausedSources would send it
// back to connecting.
void CNetFileTransfer::PauseSource(CNetSource* source, CNetFileTransferDownload* download, bool notify)
{
    if (source->m_State == kSource_WaitingOnError)
        return;
    EndSource(source, download, notify, kSource_ConnectingForPause, kSource_Paused);
}

// Common path of stop and pause. The source stays in waitState while the peer has yet to be told,
// and goes to endState when the notice is sent, not wanted or not possible.
void CNetFileTransfer::EndSource(CNetSource* source, CNetFileTransferDownload* download, bool notify, u32 waitState,
                                 u32 endState)
{
    // Detaching or sending may drop the last other reference, so this one keeps the source alive
    // until the end; all three exits release it.
    source->AddRef();
    const u32 state = source->m_State;
    // The state changes before the pending block is written, so that nothing below can stop this
    // source a second time and give back its channels twice.
    source->m_State = waitState;
    source->m_Deadline = 0;
    if (IsReceiving(state))
    {
        GiveBackReceiveChannels(source->m_ReceiveChannels);
        source->m_ReceiveChannels = 0;
    }
    if (HoldsTransfer(state))
    {
        download->m_IsTransfering = 0;
        download->m_ActiveSource = nullptr;
    }
    bool complete = false;
    WriteBlock(download, source, complete, false);
    // Without an upload id the peer has nothing that a cancel form could name, so the source ends
    // at once.
    if (notify && source->m_IdUpload)
    {
        if (source->m_Connection)
        {
            source->m_IsOnTransaction = 1;
            // A connection still being set up leaves the source in waitState. If sending fails
            // here, SendSourceCancel comes back through StopSource; the state is then waitState,
            // so the channels are not returned again.
            if (source->m_Connection->GetStateClass() == kNetStateConnected)
                SendSourceCancel(download, source, endState);
            source->Release();
            return;
        }
        CNetConnection* connection = source->GetPeer() ? CreateConnectionTo(source->GetPeer()->m_Address4) : nullptr;
        if (connection && connection->GetStateClass() != kNetStateEnded)
        {
            Attach(source->m_Connection, source->m_CountedConnection, connection, true);
            source->m_IsOnTransaction = 1;
            // Limits the wait for a connection opened just to deliver the notice.
            source->m_Deadline = NetStoredTimeMs() + kNotifyDeadlineMs;
            source->Release();
            return;
        }
    }
    source->m_IsOnTransaction = 0;
    Detach(source->m_Connection, source->m_CountedConnection);
    source->m_State = endState;
    source->Release();
}

// Pauses the other sources, with notice to their peers, except entries that IsSame takes for the
// chosen one.
void CNetFileTransfer::SetActiveSource(CNetFileTransferDownload* download, CNetSource* source)
{
    for (u32 i = 0; i < download->m_Sources.m_Count; ++i)
    {
        CNetSource* other = download->m_Sources[i];
        if (other != source && !other->IsSame(*source))
            PauseSource(other, download, true);
    }
    // Set after the loop, because pausing the previous active source clears both of these fields.
    download->m_ActiveSource = source;
    download->m_IsTransfering = 1;
}

// Acts only on a URL transfer or a finished source; any other state is left as it is. The download
// then forgets its URL transfer and the sources paused meanwhile may connect again.
void CNetFileTransfer::ResetSource(CNetSource* source)
{
    if (source->m_State != kSource_TransferFromUrl && source->m_State != kSource_Done)
        return;
    source->m_State = kSource_WaitingConnection;
    source->m_IsFresh = 0;
    Detach(source->m_Connection, source->m_CountedConnection);
    source->m_Deadline = 0;
    source->m_Text.Truncate(0);
    if (CNetFileTransferDownload* download = source->m_Download)
    {
        download->m_IsTransfering = 0;
        download->m_ActiveSource = nullptr;
        download->m_FromUrl = 0;
        download->ResumePausedSources();
    }
}

// Our own reference keeps the form alive through SendForm and is dropped on both ways out. The
// exception is passed on, so that the callers can end the transfer without notice.
void CNetFileTransfer::SendCancelForm(CNetConnection* connection, u32 kind, u32 checksum, u16 idUpload, u16 idDownload)
{
    CNetFileTransferForm* form = new CNetFileTransferForm(kind);
    form->AddRef();
    form->m_Checksum = checksum;
    form->m_IdUpload = idUpload;
    form->m_IdDownload = idDownload;
    try
    {
        connection->SendForm(form, &CNetFileTransfer::OnFormSent);
    }
    catch (...)
    {
        form->Release();
        throw;
    }
    form->Release();
}

// Needs a live connection and the peer's upload id; otherwise the source is stopped without
// notice, which ends in kSource_Error even if nextState asked for a pause. Other exception types
// than CNetSystemError pass through.
void CNetFileTransfer::SendSourceCancel(CNetFileTransferDownload* download, CNetSource* source, u32 nextState)
{
    CNetConnection* connection = source->m_Connection;
    if (!connection || connection->GetStateClass() != kNetStateConnected || !source->m_IdUpload)
    {
        StopSource(source, download, false);
        return;
    }
    try
    {
        SendCancelForm(connection, 9, download->m_Checksum, source->m_IdUpload, source->m_IdDownload);
    }
    catch (const CNetSystem::CNetSystemError&)
    {
        StopSource(source, download, false);
        return;
    }
    // Reached only when the form was accepted for sending, so a failed send does not set
    // nextState.
    source->m_State = nextState;
    source->m_IsOnTransaction = 0;
}

// Gives back what the upload uses, then tells the peer if asked. It ends in kUpload_Error, or
// stays in kUpload_ConnectingForCancel while a connection is being made.
void CNetFileTransfer::StopUpload(CNetFileTransferUpload* upload, bool notify)
{
    upload->AddRef();
    // Tested before the state changes below. A second call from SendUploadCancel finds
    // kUpload_ConnectingForCancel, which is not a sending state, and returns no channels.
    if (IsSending(upload->m_State))
    {
        GiveBackSendChannels(upload->m_SendChannels);
        upload->m_SendChannels = 0;
    }
    upload->CloseStream();
    upload->m_State = kUpload_ConnectingForCancel;
    upload->m_Deadline = 0;
    upload->m_ReadBuffer->Clear();
    upload->m_SendBuffer->Clear();
    if (!notify)
    {
        upload->m_IsOnTransaction = 0;
        Detach(upload->m_Connection, upload->m_CountedConnection);
        upload->m_State = kUpload_Error;
        upload->Release();
        return;
    }
    if (upload->m_Connection)
    {
        upload->m_IsOnTransaction = 1;
        // A connection that is past this test but not connected ends in SendUploadCancel, which
        // stops the upload without notice.
        if (upload->m_Connection->GetStateClass() != kNetStateNotConnected)
            SendUploadCancel(upload);
    }
    else if (!upload->m_CanConnectClient)
    {
        upload->m_IsOnTransaction = 0;
        upload->m_State = kUpload_Error;
    }
    else
    {
        CNetConnection* connection = upload->GetPeer() ? CreateConnectionTo(upload->GetPeer()->m_Address4) : nullptr;
        if (!connection || connection->GetStateClass() == kNetStateEnded)
        {
            upload->m_IsOnTransaction = 0;
            Detach(upload->m_Connection, upload->m_CountedConnection);
            upload->m_State = kUpload_Error;
        }
        else
        {
            Attach(upload->m_Connection, upload->m_CountedConnection, connection, true);
            upload->m_IsOnTransaction = 1;
        }
    }
    // SendUploadCancel may already have finished the upload, so the deadline is set only if it is
    // still waiting.
    if (upload->m_State == kUpload_ConnectingForCancel)
        upload->m_Deadline = NetStoredTimeMs() + kNotifyDeadlineMs;
    upload->Release();
}

// The upload's side of SendSourceCancel: form kind 10 instead of 9, and the id that must be known
// is the peer's download id.
void CNetFileTransfer::SendUploadCancel(CNetFileTransferUpload* upload)
{
    CNetConnection* connection = upload->m_Connection;
    if (!connection || connection->GetStateClass() != kNetStateConnected || !upload->m_IdDownload)
    {
        StopUpload(upload, false);
        return;
    }
    try
    {
        SendCancelForm(connection, 10, upload->m_Checksum, upload->m_IdUpload, upload->m_IdDownload);
    }
    catch (const CNetSystem::CNetSystemError&)
    {
        StopUpload(upload, false);
        return;
    }
    upload->m_State = kUpload_Error;
    upload->m_IsOnTransaction = 0;
}

// Starts the file over from offset 0. Pending writes go before the stream and the stream before
// the file, as in the destructors.
void CNetFileTransfer::RestartDownload(CNetFileTransferDownload* download)
{
    download->DropPendingWrites();
    download->CloseStream();
    download->SetFile(nullptr);
    download->m_CurrentOffset = 0;
    if (!CanAskMasterServer() || download->m_AlreadyAskedMServer)
        AttachFileToUploads(download);
    else
    {
        // This source stands for the master server and waits for its information. It is added
        // before it becomes active, and SetActiveSource pauses the others.
        CNetSource* source = new CNetSource;
        source->m_State = kSource_WaitingInfo;
        source->m_IsSourceFromMS = 1;
        download->AddSource(source);
        SetActiveSource(download, source);
        // Stops at 255: 254 becomes 255, and 255 stays.
        if (download->m_NbOfEffectiveSources < 0xFF)
            ++download->m_NbOfEffectiveSources;
        download->m_State = kDownload_Processing;
    }
    UpdateDownloadState(download);
}

// Overwrites whatever state was there, an error or a finished download included, judging only by
// whether any source is listed.
void CNetFileTransfer::UpdateDownloadState(CNetFileTransferDownload* download)
{
    download->m_State = download->m_Sources.m_Count ? kDownload_Processing : kDownload_WaitingSources;
}
