// How a transfer that libcurl ended with an error becomes a Windows Internet error number. Apart
// from the HTTP service so that the tests can check the cases no loopback server can produce (a
// name that does not resolve, memory running out).
#pragma once

#include <cstdint>

namespace platform
{

// curlCode: the CURLcode; responseCode: the last answer's status, 0 when none came; verifyResult:
// the certificate check's X509_V_* result (libcurl's own host-name check reports 0 or 1).
std::uint32_t HttpErrorFromCurl(int curlCode, long responseCode, long verifyResult);

} // namespace platform
