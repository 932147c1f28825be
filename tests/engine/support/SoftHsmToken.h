#pragma once

// A real PKCS#11 token for tests: SoftHSM2 with its token folder and
// configuration in a temporary folder of the test's own (SOFTHSM2_CONF), so
// no test touches a real card or the machine's p11-kit configuration. URIs
// name SoftHSM's module by its path.

#include "engine/support/TestFolder.h"

#include "token/TokenPin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace TokenTest {

constexpr const char* UserPin = "123456";
constexpr const char* SoPin = "12345678";

// SoftHSM's module, where Debian puts it.
inline std::string softHsmModule()
{
    for (const char* path : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"})
        if (std::filesystem::exists(path))
            return path;
    return {};
}

// Runs a shell command line; its exit status.
inline int shell(const std::string& command)
{
    return std::system(command.c_str());
}

// Output of a shell command line.
inline std::string shellOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// One SoftHSM installation with one initialised token labelled `label`.
class SoftHsm {
public:
    explicit SoftHsm(const std::string& label = "Alice Card")
        : m_label(label)
        , m_conf("SOFTHSM2_CONF", (m_folder.path() / "softhsm2.conf").string())
    {
        std::filesystem::create_directories(tokens());
        std::ofstream(m_folder.path() / "softhsm2.conf")
            << "directories.tokendir = " << tokens().string() << "\nobjectstore.backend = file\nlog.level = ERROR\n";
        m_ready = !softHsmModule().empty()
            && shell("softhsm2-util --init-token --free --label '" + label + "' --so-pin " + SoPin + " --pin "
                   + UserPin + " >/dev/null")
                == 0;
    }

    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] const std::string& label() const { return m_label; }
    [[nodiscard]] std::filesystem::path tokens() const { return m_folder.path() / "tokens"; }
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder.path(); }

    // The URI of the token, with SoftHSM's module (or `module`) by path.
    [[nodiscard]] std::string uri(const std::string& module = softHsmModule()) const
    {
        std::string encoded;
        for (const char c : m_label)
            encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        return "pkcs11:token=" + encoded + "?module-path=" + module;
    }

    // pkcs11-tool on this token, logged in, with `arguments`; its output.
    std::string tool(const std::string& arguments) const
    {
        return shellOutput("pkcs11-tool --module " + softHsmModule() + " --token-label '" + m_label
            + "' --login --pin " + UserPin + " " + arguments + " 2>&1");
    }

    // Takes the token folder away (the token is "unplugged") and back.
    void unplug() { std::filesystem::rename(tokens(), m_folder.path() / "away"); }
    void plugIn() { std::filesystem::rename(m_folder.path() / "away", tokens()); }

private:
    TestFolder m_folder;
    std::string m_label;
    ScopedEnv m_conf;
    bool m_ready = false;
};

// A PIN source that answers with a PIN of the test's choosing and counts the
// times it was asked; installed for its lifetime.
class FixedPin : public PxaUtils::TokenPinSource {
public:
    std::string answer = UserPin;
    bool cancel = false;
    std::atomic<int> asked {0};
    std::atomic<int> waited {0};
    std::atomic<int> padStarted {0};
    PxaUtils::TokenPinRequest lastRequest;

    void pinPadStarted(const std::string&) override { ++padStarted; }

    // Offers to wait for an absent token, and gives up at once.
    bool waitForToken(const std::string&, const std::function<bool()>&) override
    {
        ++waited;
        return false;
    }

    Result pin(const PxaUtils::TokenPinRequest& request, PxaUtils::TokenPin& out) override
    {
        ++asked;
        lastRequest = request;
        if (cancel)
            return Result::Cancelled;
        for (const char c : answer)
            (void)out.append(c);
        return Result::Given;
    }
};

class InstalledPin {
public:
    InstalledPin()
        : source(std::make_shared<FixedPin>())
    {
        PxaUtils::TokenPinSource::install(source);
    }
    ~InstalledPin() { PxaUtils::TokenPinSource::install(nullptr); }
    InstalledPin(const InstalledPin&) = delete;
    InstalledPin& operator=(const InstalledPin&) = delete;
    FixedPin* operator->() const { return source.get(); }

    std::shared_ptr<FixedPin> source;
};

} // namespace TokenTest
