#include "CliTestSupport.h"

#include <openssl/x509.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

using CliTest::Outcome;

namespace {

class HostileKeyFiles : public CliTest::CliFixture {
protected:
    // Every file of the data home with its bytes.
    std::map<std::string, std::vector<uint8_t>> dataSnapshot() const
    {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dataFolder().parent_path()))
            if (entry.is_regular_file() && entry.path().filename() != ".lock")
                files[entry.path().string()] = CertTest::readBytes(entry.path());
        return files;
    }

    std::filesystem::path write(const std::string& fileName, const std::vector<uint8_t>& der)
    {
        const auto path = work() / fileName;
        CertTest::writeBytes(path, std::string(der.begin(), der.end()));
        return path;
    }
};

// The DER of a certificate named `cn` with every '#' of the name patched to
// `byte` (a signature that no longer fits is never checked by an import).
std::vector<uint8_t> patchedName(const std::string& cn, char byte)
{
    std::vector<uint8_t> der = CertTest::makeCertificate(cn, 11).der();
    std::replace(der.begin(), der.end(), static_cast<uint8_t>('#'), static_cast<uint8_t>(byte));
    return der;
}

TEST_F(HostileKeyFiles, AreRefusedAndChangeNothing)
{
    ASSERT_EQ(init("Alice").status, 0);
    ASSERT_EQ(run({ "import", keyFile("Bob", 7).string() }).status, 0);

    const auto nul = write("nul.pxak", patchedName("Dana#Smith", '\0'));
    const auto bell = write("bell.pxak", patchedName("Dana#Smith", '\a'));
    const auto fifo = work() / "fifo.pxak";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A key file as another tool makes it, with an elliptic-curve key.
    const std::string ec = (work() / "erin.pxak").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=Erin "
                           "-days 2 -keyout '" + (work() / "erin.key").string() + "' -outform DER -out '" + ec
                           + "' 2>/dev/null").c_str()),
        0);

    const auto before = dataSnapshot();
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {nul.string(), "This key file's name contains characters that cannot be shown."},
        {bell.string(), "This key file's name contains characters that cannot be shown."},
        {ec, "This key file does not hold an RSA key; Parcelix cannot encrypt for it."},
        {fifo.string(), "is not a contact key file"},
    };
    for (const auto& c : cases) {
        const Outcome refused = run({ "import", c.file });
        EXPECT_EQ(refused.status, 1) << c.file;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << c.file << ": " << refused.err;
        EXPECT_EQ(dataSnapshot(), before) << c.file;
    }
    const Outcome listed = run({ "contacts" });
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out.find("Dana"), std::string::npos);
    EXPECT_NE(listed.out.find("Alice\t*"), std::string::npos);
}

TEST_F(HostileKeyFiles, ALookAlikeIssuerNeitherBlocksNorReplacesAContact)
{
    ASSERT_EQ(init("Alice").status, 0);
    // A CA named " dana   SMITH " issues serial 77 first; Dana's own
    // certificate with serial 77 comes second and is a contact of its own.
    const auto mallory = write("mallory.pxak", CertTest::makeCertificate("Mallory", 77, " dana   SMITH ").der());
    const auto dana = write("dana.pxak", CertTest::makeCertificate("Dana Smith", 77).der());
    const std::string issuer = "openssl x509 -inform DER -noout -issuer -serial -nameopt RFC2253 -in '";
    ASSERT_EQ(std::system((issuer + mallory.string() + "' | grep -q 'dana   SMITH'").c_str()), 0);
    ASSERT_EQ(std::system((issuer + mallory.string() + "' | grep -q 'serial=4D'").c_str()), 0);

    ASSERT_EQ(run({ "import", mallory.string() }).status, 0);
    const Outcome added = run({ "import", dana.string() });
    EXPECT_EQ(added.status, 0) << added.err;
    const Outcome listed = run({ "contacts" });
    EXPECT_NE(listed.out.find("Mallory\t-"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Dana Smith\t-"), std::string::npos) << listed.out;

    // Exporting each gives back its own certificate, byte for byte.
    const auto out = work() / "mallory-again.pxak";
    ASSERT_EQ(run({ "export", "Mallory", out.string() }).status, 0);
    EXPECT_EQ(CertTest::readBytes(out), CertTest::readBytes(mallory));
}

} // namespace
