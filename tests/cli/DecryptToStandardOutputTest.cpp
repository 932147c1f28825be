#include "CliTestSupport.h"

using CliTest::Outcome;

namespace {

// decrypt --to-stdout: the files' bytes in package order, nothing at all
// for a package that is not intact, and the same rules as decrypt otherwise.
class DecryptToStandardOutput : public CliTest::CliFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init("Alice").status, 0);
        for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>> {
                 { "in/a.txt", "first\n" }, { "in/sub/b.txt", std::string(200000, 'b') }, { "in/sub/c.txt", "third\n" } }) {
            std::filesystem::create_directories((work() / name).parent_path());
            CertTest::writeBytes(work() / name, bytes);
        }
        const Outcome made = run({ "encrypt", "-o", package(), "--self", "-C", work().string(), "in" });
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string package() const { return (work() / "p.pxa").string(); }
};

TEST_F(DecryptToStandardOutput, WritesTheNamedFilesOrAllInPackageOrder)
{
    const std::string a = "first\n", b(200000, 'b'), c = "third\n";
    const struct {
        std::vector<std::string> names;
        std::string expected;
    } rows[] = {
        { {}, a + b + c },
        { { "in/sub/c.txt" }, c },
        // Package order, whatever the order of the names; a folder stands for its files.
        { { "in/sub/c.txt", "in/a.txt" }, a + c },
        { { "in/sub/" }, b + c },
    };
    for (const auto& row : rows) {
        std::vector<std::string> args { "decrypt", "--to-stdout", package() };
        args.insert(args.end(), row.names.begin(), row.names.end());
        const Outcome out = run(args);
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_TRUE(out.out == row.expected) << "names: " << row.names.size() << ", got " << out.out.size() << " bytes";
        EXPECT_NE(out.err.find("Signed by Alice on "), std::string::npos) << out.err;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "in")) << "no file is extracted";
}

TEST_F(DecryptToStandardOutput, DamagedPackagesAndUnknownNamesWriteNothing)
{
    std::vector<uint8_t> bytes = CertTest::readBytes(package());
    bytes[bytes.size() - 300] ^= 0x01;
    CertTest::writeBytes(work() / "damaged.pxa", std::string(bytes.begin(), bytes.end()));
    const Outcome damaged = run({ "decrypt", "--to-stdout", (work() / "damaged.pxa").string() });
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, "");
    EXPECT_EQ(damaged.err, "parcelix-cli: error: This file is not a valid Parcelix package file.\n");

    const Outcome unknown = run({ "decrypt", "--to-stdout", package(), "in/a.txt", "in/none.txt", "in/su" });
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("'in/none.txt', 'in/su'"), std::string::npos) << unknown.err;
}

TEST_F(DecryptToStandardOutput, RefusesOptionsAboutFilesAndNamesWithoutIt)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             { "decrypt", "--to-stdout", package(), "-d", work().string() },
             { "decrypt", "--to-stdout", "--force", package() },
             { "decrypt", "--to-stdout", "--keep-both", package() },
             { "decrypt", package(), "in/a.txt" } }) {
        const Outcome refused = run(args);
        EXPECT_EQ(refused.status, 2) << args.back();
        EXPECT_EQ(refused.out, "");
    }
}

} // namespace
