"""The README's table of the messages that need attention is what administrators read to learn
what a log line means: it must say what the code writes. Each message of the table must be found
among the texts of the product's sources (its fixed words; the names in capitals stand for what the
run fills in), and each Warning and Error text that the product logs must be in the table.
Run by ctest, without Wine: python3 message_table.py [SOURCE_DIR]."""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
PRODUCT_FOLDERS = ["app", "core", "gate", "log", "listed", "registration", "record", "removal", "install", "remove"]
EXTRA_FILES = [os.path.join("app", "messages.mc")]

# What the run fills in, as the table writes it: FILE.{GUID}.old, (REASON N), ...
# The example folder of the messages that recommend a --path is the one that the system reports.
PLACEHOLDERS = ["(REASON N)", "REASON N", "REASONS", "{GUID}", "OPERATION", "DETAIL", "TEMPFILE", "NEWFILE", "LOGFILE",
                "FOLDER", "VALUE", "LOCK", "FILE", "PATH", "KEY", "C:\\Program Files\\ZEPHRONIX"]
# What the run fills in, as a regular expression; a message that starts with "..." goes on from
# the one before it in the row.
FILLED_IN = re.compile(r"^\.\.\.|" + "|".join(re.escape(placeholder) for placeholder in PLACEHOLDERS))

LITERAL = re.compile(r'(?:u8|L|u|U)?"((?:[^"\\\n]|\\.)*)"')
# Literals side by side, which the compiler joins into one.
JOINED_LITERALS = re.compile(r'(?:(?:u8|L|u|U)?"(?:[^"\\\n]|\\.)*"\s*)+')
FORMAT = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|L|z|j|t|I64)?[sdiuxXcSp]")
ESCAPE = re.compile(r"\\(x[0-9a-fA-F]+|[0-7]{1,3}|.)")
SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def unescape(text):
    def one(match):
        escape = match.group(1)
        if escape[0] == "x":
            return chr(int(escape[1:], 16))
        if escape[0].isdigit() and escape != "0":
            return chr(int(escape, 8))
        return SIMPLE_ESCAPES.get(escape, escape)

    decoded = ESCAPE.sub(one, text)
    try:  # UTF-8 written out byte by byte ("\xc3\xa9")
        return decoded.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return decoded


def without_comments(source):
    """The C++ source with its comments blanked; string and character literals are kept."""
    out = []
    i = 0
    while i < len(source):
        if source.startswith("//", i):
            end = source.find("\n", i)
            i = len(source) if end < 0 else end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            i = len(source) if end < 0 else end + 2
            out.append(" ")
        elif source[i] in "\"'":
            quote = source[i]
            j = i + 1
            while j < len(source) and source[j] != quote and source[j] != "\n":
                j += 2 if source[j] == "\\" else 1
            out.append(source[i:j + 1])
            i = j + 1
        else:
            out.append(source[i])
            i += 1
    return "".join(out)


def product_files():
    for folder in PRODUCT_FOLDERS:
        for base, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(base, name)


def product_sources():
    """{path: source without comments} of the product's C++ files."""
    sources = {}
    for path in product_files():
        with open(path, encoding="utf-8") as f:
            sources[path] = without_comments(f.read())
    return sources


def literal_pieces(sources):
    """The texts of the product: each string literal, cut at its format specifiers."""
    pieces = set()
    for source in sources.values():
        for joined in JOINED_LITERALS.finditer(source):
            text = "".join(unescape(literal.group(1)) for literal in LITERAL.finditer(joined.group(0)))
            pieces.update(piece for piece in FORMAT.split(text.replace("%%", "%")) if piece)
    for name in EXTRA_FILES:
        with open(os.path.join(ROOT, name), encoding="utf-8") as f:
            pieces.update(line.strip() for line in f if line.strip() and not line.startswith(";"))
    return pieces


def table_rows():
    """(level, [message, ...]) of each row of the table under "### Messages that need attention"."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index("### Messages that need attention")
    end = text.find("\n#", start + 1)
    rows = []
    for line in text[start:end if end > 0 else len(text)].splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")] if line.startswith("|") else []
        if len(cells) >= 3 and cells[0] in ("Info", "Warning", "Error"):
            # Each message of the cell is in backquotes; " / " and ", " stand between them.
            rows.append((cells[0], re.findall(r"`([^`]+)`", cells[1])))
    return rows


def fixed_words(message):
    """The message's words that the code holds as they are, between what the run fills in."""
    return [fragment.strip() for fragment in FILLED_IN.split(message) if fragment.strip(" .:")]


class Texts:
    """The pieces of text that the code holds, by which it can be told whether words of a message
    are in the code: within one piece, or joined from pieces as the code joins them (the end of one
    piece, whole pieces, the start of another), "Removed " + "the event source" + ": " say."""

    def __init__(self, pieces):
        self.pieces = pieces
        self.whole = set(pieces)
        self.ends = {piece[i:] for piece in pieces for i in range(len(piece))}
        self.starts = {piece[:i] for piece in pieces for i in range(1, len(piece) + 1)}

    def hold(self, words):
        if any(words in piece for piece in self.pieces):
            return True
        # reached[i]: words[:i] is the end of a piece followed by whole pieces.
        reached = [False] * (len(words) + 1)
        for i in range(1, len(words)):
            reached[i] = words[:i] in self.ends
            for j in range(1, i):
                reached[i] = reached[i] or (reached[j] and words[j:i] in self.whole)
            if reached[i] and words[i:] in self.starts:
                return True
        return False


def covers(message, start):
    """Whether MESSAGE of the table is a line that starts with START: START is among its words, or
    starts with its words up to the first thing the run fills in, followed by the start of a name
    (HKEY_LOCAL_MACHINE\\ for KEY), not by words."""
    if start in message:
        return True
    first = FILLED_IN.split(message)[0]
    return (len(first) < len(message) and len(first.strip()) > 0 and start.startswith(first) and
            " " not in start[len(first):])


# The calls that log a Warning or an Error line where its text is made: a line logged at one of
# those levels, an Error made or restated in the call that logs it. Errors that are returned are
# not followed: whether a caller logs one as it is, restates it or goes on past it cannot be told
# from the text of the code.
LOGGED = re.compile(r"(?:\bLog(?:Formatted|WithReason)\(\s*LogLevel::(?:Warning|Error),|\bLogFailure\()\s*"
                    r"(?:(?:\w+(?:\(\))?\.)*(?:Error|Restated)\(\s*)?")
# The exit-code line, the log's last, is the README's under "Exit codes".
EXIT_CODE_LINE = "Exit code "


def logged_texts(sources):
    """(path, text) of each Warning and Error text that the product logs where it is made: the
    first literal of a call above, when the call's text starts with one."""
    texts = []
    for path, source in sources.items():
        for call in LOGGED.finditer(source):
            literal = JOINED_LITERALS.match(source, call.end())
            if literal:
                text = "".join(unescape(part.group(1)) for part in LITERAL.finditer(literal.group(0)))
                texts.append((path, text.replace("%%", "%").rstrip("\n")))
    return texts


def main():
    sources = product_sources()
    texts = Texts(literal_pieces(sources))
    rows = table_rows()
    failures = []
    if len(rows) < 40:
        failures.append(f"the table has {len(rows)} rows: it was not read whole")
    for level, messages in rows:
        if not messages:
            failures.append(f"a {level} row names no message in backquotes")
        for message in messages:
            missing = [words for words in fixed_words(message) if not texts.hold(words)]
            if missing:
                failures.append(f"in the table, not in the code: {level}: {message!r} (no text holds {missing})")

    messages = [message for _, row in rows for message in row]
    for path, text in logged_texts(sources):
        # The words before the first thing the run fills in are the start of a message in the table.
        start = FORMAT.split(text)[0].strip()
        if start and not start.startswith(EXIT_CODE_LINE) and not any(covers(message, start) for message in messages):
            failures.append(f"logged, not in the table: {start!r} ({os.path.relpath(path, ROOT)})")

    for failure in failures:
        print(failure)
    print(f"{len(rows)} rows, {sum(len(m) for _, m in rows)} messages checked: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
