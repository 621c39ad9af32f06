// The canned HTTP(S) server and forward proxy of tests/platform/fixtures/http_server.py, started on
// 127.0.0.1 and a free port for one test and killed at its end, with the openssl-made test
// certificates and a port that refuses connections. Shared by every test binary that speaks HTTP.
#pragma once

#include "platform/http/Http.h"
#include "platform/process/Process.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace http_test
{

// For one test: no proxy from the machine's environment, and the default HTTP settings.
class CleanHttpEnvironment
{
public:
    CleanHttpEnvironment()
    {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            m_Environment.push_back(std::make_unique<platform_test::ScopedEnv>(name, nullptr));
        platform::SetHttpSettings(platform::HttpSettings());
    }
    ~CleanHttpEnvironment() { platform::SetHttpSettings(platform::HttpSettings()); }
    CleanHttpEnvironment(const CleanHttpEnvironment&) = delete;
    CleanHttpEnvironment& operator=(const CleanHttpEnvironment&) = delete;

private:
    std::vector<std::unique_ptr<platform_test::ScopedEnv>> m_Environment;
};

// Beside this header: tests/support/../platform/fixtures.
inline std::string ServerScript()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "platform/fixtures/http_server.py").string();
}

class TestServer
{
public:
    // Serves from folder; name names its port and log files there. options as http_server.py takes them.
    TestServer(const std::string& folder, const std::string& name, std::vector<std::string> options = {})
        : m_LogPath(folder + "/" + name + ".log")
    {
        const std::string portFile = folder + "/" + name + ".port";
        std::vector<std::string> arguments = {ServerScript(), "serve", portFile, m_LogPath};
        arguments.insert(arguments.end(), options.begin(), options.end());
        if (!m_Process.Start(BRASK_PYTHON3, arguments, folder))
        {
            ADD_FAILURE() << "the test server did not start";
            return;
        }
        int code = 0;
        for (int tries = 0; tries < 2000 && !std::filesystem::exists(portFile); ++tries)
        {
            if (m_Process.TryGetExitCode(code))
            {
                ADD_FAILURE() << "the test server ended with " << code;
                return;
            }
            usleep(10000);
        }
        const std::string text = platform_test::ReadText(portFile);
        std::from_chars(text.data(), text.data() + text.size(), m_Port);
        if (m_Port == 0)
            ADD_FAILURE() << "the test server gave no port";
    }
    ~TestServer() { m_Process.Terminate(); }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t Port() const { return m_Port; }
    std::string Log() const { return platform_test::ReadText(m_LogPath); } // one line per request

private:
    platform::Process m_Process;
    std::string m_LogPath;
    std::uint16_t m_Port = 0;
};

// ca.pem and valid/expired/wrongname/untrusted .pem and .key in folder, made by the openssl command.
inline void MakeCertificates(const std::string& folder)
{
    platform::Process maker;
    ASSERT_TRUE(maker.Start(BRASK_PYTHON3, {ServerScript(), "certs", folder}, folder));
    ASSERT_EQ(maker.WaitForExit(), 0);
}

inline std::vector<std::string> TlsOptions(const std::string& folder, const std::string& certificate)
{
    return {"--tls", folder + "/" + certificate + ".pem", folder + "/" + certificate + ".key"};
}

// The large body of the server: byte i is i mod 251.
inline std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i % 251);
    return data;
}

// A port on 127.0.0.1 that refuses connections while the object lives: bound, never listening.
class ClosedPort
{
public:
    ClosedPort()
    {
        m_Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_Port = ntohs(address.sin_port);
    }
    ~ClosedPort() { close(m_Fd); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t Port() const { return m_Port; }

private:
    int m_Fd = -1;
    std::uint16_t m_Port = 0;
};

} // namespace http_test
