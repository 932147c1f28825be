#!/usr/bin/env python3
"""Shell completion of parcelix and parcelix-cli in a real interactive bash and zsh.

The bash and zsh scripts must parse (bash -n, zsh -n where zsh is there).
Then an interactive bash (and zsh, where it is there) on a pseudo-terminal
loads the script, and Tab after partly typed commands, options and contact
names must complete them as the line editor does for the user: names with
blanks escaped, or inside the quote the user opened, also after joined short
options, a value joined to its option and '--'. The contacts are the
real ones of a data home made with parcelix-cli (one of them imported from a
key file openssl made).

Environment: PXA_CLI is the parcelix-cli binary, PXA_SOURCE_DIR the source tree.
"""

import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SCRIPTS = os.path.join(os.environ["PXA_SOURCE_DIR"], "packaging", "linux", "completion")
BASH_SCRIPT = os.path.join(SCRIPTS, "parcelix.bash")
ZSH_SCRIPT = os.path.join(SCRIPTS, "_parcelix")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(args, env):
    proc = subprocess.run(args, env=env, capture_output=True)
    if proc.returncode != 0:
        fail("%s exited with %d: %s" % (" ".join(args), proc.returncode, proc.stderr.decode(errors="replace")))


# (typed, the line after Tab)
CASES = [
    ("parcelix-cli encr", "parcelix-cli encrypt "),
    ("parcelix-cli encrypt --sel", "parcelix-cli encrypt --self "),
    ("parcelix-cli encrypt -r Bo", "parcelix-cli encrypt -r Bob\\ Brown "),
    ("parcelix-cli encrypt --recipient \"An", "parcelix-cli encrypt --recipient \"Ann Smith\" "),
    ("parcelix-cli export Bo", "parcelix-cli export Bob\\ Brown "),
    ("parcelix-cli remove 'Bo", "parcelix-cli remove 'Bob Brown' "),
    ("parcelix-cli decrypt rep", "parcelix-cli decrypt report.pxa "),
    ("parcelix-cli decrypt report.pxa -d Rec", "parcelix-cli decrypt report.pxa -d Received/"),
    ("parcelix-cli encrypt -C Rec", "parcelix-cli encrypt -C Received/"),
    ("parcelix-cli encrypt --ignore-f", "parcelix-cli encrypt --ignore-failed-read "),
    ("parcelix-cli encrypt --no-si", "parcelix-cli encrypt --no-sign "),
    ("parcelix-cli decrypt report.pxa --req", "parcelix-cli decrypt report.pxa --require-signature "),
    # A file name is not taken for a contact name.
    ("parcelix-cli export Bob\\ Brown bo", "parcelix-cli export Bob\\ Brown bob."),
    ("parcelix --auto", "parcelix --autostart "),
    # A blank escaped in the name typed so far.
    ("parcelix-cli encrypt -r Bob\\ Br", "parcelix-cli encrypt -r Bob\\ Brown "),
    # Options as the program reads them.
    ("parcelix-cli encrypt -qr Bo", "parcelix-cli encrypt -qr Bob\\ Brown "),
    ("parcelix-cli encrypt -rBo", "parcelix-cli encrypt -rBob\\ Brown "),
    ("parcelix-cli encrypt --recipient=Bo", "parcelix-cli encrypt --recipient=Bob\\ Brown "),
    ("parcelix-cli encrypt --recipient=\"An", "parcelix-cli encrypt --recipient=\"Ann Smith\" "),
    ("parcelix-cli export -- Bo", "parcelix-cli export -- Bob\\ Brown "),
    ("parcelix-cli decrypt report.pxa --dest Rec", "parcelix-cli decrypt report.pxa --dest Received/"),
    # After '--' nothing is an option.
    ("parcelix-cli export -q -- Bob\\ Brown --he", "parcelix-cli export -q -- Bob\\ Brown --he"),
]


class InteractiveShell:
    """bash or zsh, interactive on a pseudo-terminal with the completion loaded;
    complete() returns the line after Tab as the line editor holds it."""

    PROMPT = "READY> "

    def __init__(self, kind, env, cwd, functions):
        self.kind = kind
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            if kind == "bash":
                os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
            os.execvpe("zsh", ["zsh", "-f", "-i"], env)
        # The prompt is split in the command, so its echo does not read as the
        # prompt; Ctrl-T prints the line being edited between markers.
        prompt = "PS1='%s''%s'" % (self.PROMPT[:3], self.PROMPT[3:])
        if kind == "bash":
            self.send("%s; bind 'set bell-style none'; source '%s'\n" % (prompt, BASH_SCRIPT))
            self.send("bind -x '\"\\C-t\": printf \"LI\"\"NE<%s>LI\"\"NE\\n\" \"$READLINE_LINE\"'\n")
        else:
            self.send("%s; fpath=('%s' $fpath); autoload -U compinit; compinit -u -d '%s/zcompdump'; "
                      "show() { print -r -- \"LI\"\"NE<$BUFFER>LI\"\"NE\" }; zle -N show; bindkey '^T' show\n"
                      % (prompt, functions, cwd))
        self.read_until(re.escape(self.PROMPT))

    def send(self, text):
        os.write(self.fd, text.encode())

    def read_until(self, pattern, timeout=20):
        """Reads until the output matches the regular expression `pattern`; returns the output."""
        output = ""
        deadline = time.time() + timeout
        while not re.search(pattern, output, re.S):
            remaining = deadline - time.time()
            if remaining <= 0:
                fail("%s did not show %r; it showed %r" % (self.kind, pattern, output))
            ready, _, _ = select.select([self.fd], [], [], remaining)
            if ready:
                output += os.read(self.fd, 4096).decode(errors="replace")
        return output

    def complete(self, line):
        """Types `line` and Tab; returns the line as the editor then holds it, and clears it."""
        self.send(line + "\t")
        time.sleep(0.5)
        # Ctrl-T prints the line buffer; Ctrl-U clears it.
        self.send("\x14")
        output = self.read_until(r"LINE<.*?>LINE")
        self.send("\x15")
        return re.findall(r"LINE<(.*?)>LINE", output, re.S)[-1]

    def close(self):
        self.send("exit\n")
        os.waitpid(self.pid, 0)


def main():
    work = tempfile.mkdtemp()
    try:
        run(["bash", "-n", BASH_SCRIPT], os.environ)
        if shutil.which("zsh"):
            run(["zsh", "-n", ZSH_SCRIPT], os.environ)

        cli = os.environ["PXA_CLI"]
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"), TMPDIR=work, TERM="dumb",
                   PATH=os.path.dirname(cli) + os.pathsep + os.environ["PATH"], INPUTRC="/dev/null")
        run([cli, "init", "Ann Smith", "-q"], env)
        key = os.path.join(work, "bob.pxak")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Bob Brown",
             "-keyout", os.path.join(work, "bob.key"), "-outform", "DER", "-out", key, "-days", "30"], env)
        run([cli, "import", key, "-q"], env)
        os.mkdir(os.path.join(work, "Received"))
        open(os.path.join(work, "report.pxa"), "wb").close()

        # zsh finds completion functions by file name in $fpath.
        functions = os.path.join(work, "zsh-functions")
        os.mkdir(functions)
        shutil.copy(ZSH_SCRIPT, functions)
        for kind in ["bash"] + (["zsh"] if shutil.which("zsh") else []):
            shell = InteractiveShell(kind, env, work, functions)
            for typed, expected in CASES:
                got = shell.complete(typed)
                if got != expected:
                    fail("%s: Tab after %r gave %r, expected %r" % (kind, typed, got, expected))
            shell.close()
    finally:
        shutil.rmtree(work)
    print("shell completion: ok")


main()
