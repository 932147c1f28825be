#pragma once

// Runs parcelix-cli commands in-process against a data home of the test's own,
// capturing what they print.

#include "Cli.h"

#include "engine/support/CertTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace CliTest {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The data home, configuration home, temporary folder and home folder of one
// test, and the commands run against them.
class CliFixture : public ::testing::Test {
protected:
    CliFixture()
        : m_home("HOME", m_store.path().string())
    {
    }

    // Runs one command line; `terminal` makes standard error count as a terminal.
    Outcome run(std::vector<std::string> args, bool terminal = false)
    {
        std::ostringstream out;
        std::ostringstream err;
        PxaCli::Console console(out, err, terminal);
        Outcome result;
        result.status = PxaCli::runCli(args, console);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // init NAME with a key container seeded beforehand, so that no RSA key
    // has to be generated for every test.
    Outcome init(const std::string& name, std::vector<std::string> extra = {})
    {
        CertTest::seedKeyContainer(PxaUtils::fromUtf8(name));
        std::vector<std::string> args { "init", name };
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    // A contact key file (DER) for a new certificate named `cn`.
    std::filesystem::path keyFile(const std::string& cn, long serial, const std::string& fileName = {})
    {
        const std::filesystem::path path = work() / (fileName.empty() ? cn + ".pxak" : fileName);
        const std::vector<uint8_t> der = CertTest::makeCertificate(cn, serial).der();
        CertTest::writeBytes(path, std::string(der.begin(), der.end()));
        return path;
    }

    std::filesystem::path work() const
    {
        const std::filesystem::path folder = m_store.path() / "work";
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::filesystem::path dataFolder() const { return m_store.data() / "Parcelix"; }

private:
    CertTest::StoreHome m_store;
    ScopedEnv m_home;
};

} // namespace CliTest

namespace CliTest {

// Signature sentences name the signing time (ISO 8601, local): this takes
// " on DATE" out so that a package signed a moment ago compares exactly.
inline std::string withoutSigningDate(const std::string& text)
{
    static const std::regex date(" on \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d");
    return std::regex_replace(text, date, "");
}

} // namespace CliTest
