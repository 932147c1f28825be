/*
 * Fixes what the program answers to command lines it cannot carry out, its help and version texts,
 * and the exit status a shell sees. The first two tests go through the fixture's run(); the last
 * starts the real binary. Wrong usage gives status 2 and a hint, while a well-formed command that
 * fails gives 1.
 */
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
    // In a cluster of short options the error names the letter at fault: -qx complains of x, not
    // q. In -qr nothing is left to be the value of r, while -qo takes the next argument. An empty
    // name for init is told apart from a missing one.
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
        { { "list" }, "missing arguments: list PACKAGE" },
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args);
        // The first row has no arguments, and args[0] on an empty vector is undefined.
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
    // Walks the program's own command list, so a new command is tested without a change here and
    // fails until the general help shows it. The spaces around the name prevent a match inside a
    // longer word.
    for (const auto& command : PxaCli::allCommands()) {
        EXPECT_NE(overview.out.find("  " + command->name() + " "), std::string::npos) << command->name();
        for (const char* flag : { "--help", "-h" }) {
            const Outcome help = run({ command->name(), flag });
            EXPECT_EQ(help.status, 0) << command->name();
            EXPECT_EQ(help.out.rfind("usage: parcelix-cli " + command->name() + " ", 0), 0u) << help.out;
            EXPECT_NE(help.out.find("--quiet"), std::string::npos);
            EXPECT_TRUE(help.err.empty());
        }
        EXPECT_EQ(run({ "help", command->name() }).out, run({ command->name(), "--help" }).out);
        EXPECT_EQ(run({ command->name(), "--version" }).out, "parcelix-cli 1.0\n") << command->name();
    }
}

// The program itself: its exit status and which stream each text goes to.
TEST_F(Usage, TheProgramExitsWithTheCommandsStatus)
{
    // The quotes let the program path contain spaces, while the arguments stay bare for the shell
    // to split. Standard error is discarded, so out gets standard output alone. The result is -1
    // if the shell did not exit normally.
    auto shell = [](const std::string& arguments, std::string& out) {
        FILE* pipe = ::popen((std::string("'") + PXA_CLI_PATH + "' " + arguments + " 2>/dev/null").c_str(), "r");
        char buffer[4096];
        size_t n;
        out.clear();
        // Reads to the end before pclose, so the program is not cut off while still writing.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    EXPECT_EQ(shell("frobnicate", out), 2);
    EXPECT_TRUE(out.empty()) << "errors go to standard error";
    EXPECT_EQ(shell("--help", out), 0);
    EXPECT_EQ(out.rfind("usage: parcelix-cli COMMAND", 0), 0u);
    EXPECT_EQ(shell("remove Nobody", out), 1);
    EXPECT_EQ(shell("contacts", out), 0);
    EXPECT_TRUE(out.empty());
}

} // namespace
