#include "CliTestSupport.h"

#include <cstdio>
#include <sys/wait.h>

using CliTest::Outcome;

namespace {

// Adds no identity or contact, so the rows below have to fail on their form before names such as
// Bob or Alice are looked up.
class Usage : public CliTest::CliFixture {};

TEST_F(Usage, WrongCommandLinesExitWithTwoAndAHint)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        { {}, "no command given" },
        { { "frobnicate" }, "unknown command 'frobnicate'" },
        { { "contacts", "--bogus" }, "unknown option '--bogus'" },
        { { "contacts", "extra" }, "unexpected argument 'extra'" },
        { { "init" }, "missing arguments: init NAME" },
        { { "init", "" }, "the name must not be empty" },
        { { "init", "A", "--email" }, "option '--email' needs a value (TEXT)" },
        { { "init", "A", "--email=a", "--email=b" }, "option '--email' given more than once" },
        { { "export", "Alice" }, "missing arguments" },
        { { "remove", "--quiet=yes", "A" }, "option '--quiet' takes no value" },
        { { "encrypt", "file" }, "no package named: give -o OUT" },
        { { "encrypt", "-o", "out", "file" },
            "The list of Recipients is empty. Choose who you want to encrypt files for by adding their contacts to Recipients list" },
        { { "encrypt", "-o", "out", "-r", "Bob" }, "missing arguments" },
        { { "encrypt", "-o", "out", "--self", "--no-self", "file" }, "--self and --no-self contradict each other" },
        { { "encrypt", "-qo", "out", "-r", "Bob", "-" }, "files to pack are never read from the standard input" },
        { { "encrypt", "-qx", "out" }, "unknown option '-x'" },
        { { "encrypt", "-qr" }, "option '-r' needs a value (NAME)" },
        { { "decrypt", "p.pxa", "q.pxa", "-d", "." }, "unexpected argument 'q.pxa'" },
        { { "list" }, "missing arguments: list [--json] PACKAGE" },
        { { "encrypt", "--no", "-o", "out", "file" }, "option '--no' is ambiguous: it may be --no-self, --no-sign" },
        { { "--bogus", "contacts" }, "unknown option '--bogus'" },
        { { "-qx", "contacts" }, "unknown option '-x'" },
        { { "-q" }, "no command given" },
        { { "-q", "--", "--help" }, "unknown command '--help'" },
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(outcome.status, 2) << shown;
        EXPECT_EQ(outcome.err.rfind(std::string("parcelix-cli: error: ") + c.message, 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("parcelix-cli: hint: see 'parcelix-cli"), std::string::npos) << outcome.err;
        EXPECT_TRUE(outcome.out.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dataFolder() / "RecipientsList.xml")) << "a usage error does nothing";
}

TEST_F(Usage, EveryCommandHasHelp)
{
    const Outcome overview = run({ "--help" });
    EXPECT_EQ(overview.status, 0);
    for (const auto& command : PxaCli::allCommands()) {
        EXPECT_NE(overview.out.find("  " + command->name() + " "), std::string::npos) << command->name();
        for (const char* flag : { "--help", "-h" }) {
            const Outcome help = run({ command->name(), flag });
            EXPECT_EQ(help.status, 0) << command->name();
            const std::string usage = help.out.substr(0, help.out.find('\n'));
            EXPECT_EQ(usage.rfind("usage: parcelix-cli " + command->name(), 0), 0u) << help.out;
            EXPECT_NE(usage.back(), ' ') << usage;
            EXPECT_NE(help.out.find("--quiet"), std::string::npos);
            EXPECT_TRUE(help.err.empty());
        }
        EXPECT_EQ(run({ "help", command->name() }).out, run({ command->name(), "--help" }).out);
        EXPECT_EQ(run({ command->name(), "--version" }).out, "parcelix-cli 1.0\n") << command->name();
    }
}

// The program's options before the command, long options shortened to a
// prefix that names one option, positional words that look like options.
TEST_F(Usage, GlobalOptionsAbbreviationsAndTheEndOfOptions)
{
    CertTest::seedKeyContainer(u"Alice");
    const Outcome quietInit = run({ "-q", "init", "Alice" });
    EXPECT_EQ(quietInit.status, 0) << quietInit.err;
    EXPECT_TRUE(quietInit.out.empty()) << quietInit.out;
    EXPECT_EQ(run({ "--vers" }).out, "parcelix-cli 1.0\n");
    EXPECT_EQ(run({ "-q", "--he", "contacts" }).out, run({ "--help" }).out);

    // "-name" is a file after "--"; --out, --se and --dest are abbreviations.
    CertTest::writeBytes(work() / "-name", "dashed");
    std::filesystem::create_directory(work() / "dest");
    const std::string package = (work() / "p").string();
    const Outcome made = run({ "-q", "encrypt", "--out", package, "--se", "-C", work().string(), "--", "-name" });
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(made.err.empty()) << made.err;
    EXPECT_EQ(run({ "list", package + ".pxa" }).out, "           6  -name\n");
    const Outcome opened = run({ "decrypt", "--dest=" + (work() / "dest").string(), "--qu", package + ".pxa" });
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_TRUE(std::filesystem::exists(work() / "dest" / "-name"));
}

// The program itself: its exit status and which stream each text goes to.
TEST_F(Usage, TheProgramExitsWithTheCommandsStatus)
{
    auto shell = [](const std::string& arguments, std::string& out) {
        FILE* pipe = ::popen((std::string("'") + PXA_CLI_PATH + "' " + arguments + " 2>/dev/null").c_str(), "r");
        char buffer[4096];
        size_t n;
        out.clear();
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    EXPECT_EQ(shell("frobnicate", out), 2);
    EXPECT_TRUE(out.empty()) << "errors go to standard error";
    EXPECT_EQ(shell("--help", out), 0);
    EXPECT_EQ(out.rfind("usage: parcelix-cli [OPTION]... COMMAND", 0), 0u);
    EXPECT_EQ(shell("remove Nobody", out), 1);
    EXPECT_EQ(shell("contacts", out), 0);
    EXPECT_TRUE(out.empty());
}

} // namespace
