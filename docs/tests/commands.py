#!/usr/bin/env python3
"""Keeps the command lines of the pages true.

usage: commands.py SOURCE_DIR BUILD_DIR

Reads every indented block of README.md and docs/*.md. In every command
line, a path under build/ (a program, a component folder, a fixture) must
exist in the build tree: a page that names a program or fixture the build
no longer makes fails. The blocks marked runnable (the line
"<!-- runnable -->" before the block) run in order, each in one shell, in a
fresh work folder whose build/ and source folders point at the trees, with
HOME and the XDG folders inside it. A block fails on a non-zero exit, and
on a file its comments name (a relative path with an extension) that is
missing once it ran.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = "<!-- runnable -->"
# A path under build/ at the start of a word or after "=" (T=build/...);
# "$PWD/build/..." is a virtual clip's path, not a file of the build.
BUILD_PATH = re.compile(r"""(?:(?<=^)|(?<=[\s'"=]))build/[^\s'"|;)]+""")
# A result a comment names: a relative path of at least two parts whose
# last part has an extension.
NAMED_FILE = re.compile(r"(?<![\w/.<-])(?:[\w.-]+/)+[\w-][\w.-]*\.[A-Za-z]\w*(?![\w/])")
BLOCK_SECONDS = 120


class Block:
    def __init__(self, page, line, runnable):
        self.page = page
        self.line = line
        self.runnable = runnable
        self.commands = []  # (line number, text)


def blocks_of(path, name):
    """The indented blocks of a page, with their commands (continuations joined)."""
    found = []
    previous = ""
    block = None
    pending = None
    with open(path, encoding="utf-8") as page:
        lines = page.read().split("\n")
    for number, text in enumerate(lines, 1):
        indented = text.startswith("    ") and text.strip() != ""
        if block is not None and not indented and text.strip() != "":
            block = None
        if block is None and indented and (previous.strip() == "" or previous.strip() == MARK):
            runnable = previous.strip() == MARK or (
                previous.strip() == "" and number >= 3 and lines[number - 3].strip() == MARK)
            block = Block(name, number, runnable)
            found.append(block)
        if block is not None and indented:
            command = text[4:]
            if pending is not None:
                pending = (pending[0], pending[1] + "\n" + command)
            elif not command.lstrip().startswith("#"):
                pending = (number, command)
            if pending is not None and not command.endswith("\\"):
                block.commands.append(pending)
                pending = None
        previous = text
    return found


def comment_of(command):
    """The comment at the end of a command line, if any (a "#" after a blank,
    outside quotes)."""
    quote = None
    for index, char in enumerate(command):
        if quote:
            if char == quote:
                quote = None
        elif char in "'\"":
            quote = char
        elif char == "#" and (index == 0 or command[index - 1] in " \t"):
            return command[index + 1:]
    return ""


def main():
    source, build = (os.path.abspath(argument) for argument in sys.argv[1:3])
    pages = ["README.md"] + sorted(
        os.path.join("docs", name) for name in os.listdir(os.path.join(source, "docs")) if name.endswith(".md"))
    blocks = []
    for page in pages:
        blocks += blocks_of(os.path.join(source, page), page)

    failures = []
    for block in blocks:
        for number, command in block.commands:
            for path in BUILD_PATH.findall(command):
                path = path.rstrip(".,")
                if any(char in path for char in "*?<$"):
                    continue
                if not os.path.exists(os.path.join(build, path[len("build/"):])):
                    failures.append(f"{block.page}:{number}: {path} is not in the build tree")

    runnable = [block for block in blocks if block.runnable]
    if not runnable:
        failures.append("no block of the pages is marked runnable")
    for block in runnable:
        failures += run(block, source, build)

    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(blocks)} blocks read, {len(runnable)} run, {len(failures)} failures")
    return 1 if failures else 0


def run(block, source, build):
    work = tempfile.mkdtemp(prefix="skiffa-docs-")
    try:
        # The work folder stands for the top of the source tree: every source
        # folder linked in, build/ the build tree; what the commands write stays
        # in it.
        for entry in os.listdir(source):
            if entry not in ("build", ".git") and not entry.startswith("build"):
                os.symlink(os.path.join(source, entry), os.path.join(work, entry))
        os.symlink(build, os.path.join(work, "build"))
        home = os.path.join(work, "home")
        os.makedirs(home)
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                           XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                           TMPDIR=work)
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        script = "set -e\n" + "\n".join(
            f"echo '+ {block.page}:{number}' >&2\n{command}" for number, command in block.commands) + "\n"
        where = f"{block.page}:{block.line}"
        try:
            done = subprocess.run(["bash", "-c", script], cwd=work, env=environment, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=BLOCK_SECONDS)
        except subprocess.TimeoutExpired:
            return [f"{where}: the block did not end within {BLOCK_SECONDS} s"]
        output = done.stdout.decode("utf-8", "replace")
        failures = []
        if done.returncode != 0:
            failures.append(f"{where}: exit status {done.returncode}\n{output}")
        else:
            for number, command in block.commands:
                for named in NAMED_FILE.findall(comment_of(command)):
                    if not os.path.exists(os.path.join(work, named)):
                        failures.append(f"{block.page}:{number}: {named} is missing after the block ran")
        print(f"ran {where}: {len(block.commands)} commands" + ("" if not failures else ", failed"))
        return failures
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
