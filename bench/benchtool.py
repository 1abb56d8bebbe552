#!/usr/bin/env python3
"""Helpers for bench/run.sh: makes and changes the benchmark trees, compares a mirror with its
source, times one program run and prints the results. Standard library only.

Subcommands:
  generate DIR [--files N] [--dirs D] [--seed S] [--profile mixed|empty|large]
  mutate DIR incremental|touch|midchange [--seed S]
  warm DIR... [--contents]
  verify SRC DST [--modify-window SECONDS] [--ignore NAME]
  run --out FILE --label TEXT [--timeout SECONDS] [--cwd DIR] [--log FILE] -- COMMAND...
  summary FILE [--memory-limit-mb MB]

Everything that is random comes from one seeded generator of our own, so a given seed gives the
same tree, byte for byte and date for date, on every machine and Python version.
"""

import argparse
import json
import math
import os
import signal
import subprocess
import sys
import threading
import time

# Dates of generated files: somewhere in the three years after 2020-09-13, with sub-second parts.
BASE_SECONDS = 1_600_000_000
DATE_SPAN = 3 * 365 * 86400
MAX_DEPTH = 4  # directory levels below the root
GNU_TIME = "/usr/bin/time"

DIR_WORDS = ["Dokumente", "Bilder", "Projekte", "Archiv", "Rechnungen", "Urlaub 2019", "Musik",
             "Übersicht", "src", "build", "Größen", "Briefe", "Fotos", "Daten", "alt", "Neu"]
FILE_WORDS = ["Brief", "bericht", "IMG", "notiz", "Tabelle", "Präsentation", "data", "log",
              "Äpfel und Birnen", "main", "readme", "Kostenaufstellung", ".versteckt", "x"]
EXTENSIONS = [".txt", ".jpg", ".pdf", ".docx", ".cpp", ".h", ".dat", "", ".tar.gz", ".csv"]

# Targets of the ratio sicharo time / rsync time, per scenario; those in TARGET_BASIS are taken
# against another program (rsync followed by a flush of the destination, for runs that write).
TARGETS = {"initial": 0.50, "nochange": 0.32, "incremental": 0.45, "touch": 0.20,
           "midchange": 0.50, "fatnochange": 1.00}
# Runs that write flush the destination, so they are measured against rsync followed by a flush;
# the run without changes writes nothing and is measured against plain rsync.
TARGET_BASIS = {"initial": "rsync-sync", "incremental": "rsync-sync", "touch": "rsync-sync",
                "midchange": "rsync-sync"}
# The run with versions kept against the same run without: at most this much slower.
VERSIONS_TARGET = 1.10
SCENARIO_ORDER = ["initial", "nochange", "incremental", "touch", "midchange", "fatnochange"]
# The preview of the incremental run ("sicharo-preview", `sicharo /n`) against sicharo's run
# without changes: at most this much slower.
PREVIEW_TARGET = 1.10
# The cost of a job's exclusion patterns: sicharo with them ("sicharo-exclude") against sicharo
# without, per scenario.
EXCLUDE_TARGET = 1.10
# The large profile: one file of this size and LARGE_FILES - 1 of about 12 MiB each.
LARGE_FILE = 2 << 30
LARGE_FILES = 25
# The change inside the large file: this many bytes in its middle.
MIDDLE_CHANGE = 64 << 10


class Rng:
    """splitmix64: small, fast enough and identical everywhere."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return z ^ (z >> 31)

    def below(self, n):
        """An integer in [0, n)."""
        return self.next64() % n if n > 0 else 0

    def unit(self):
        """A float in [0, 1)."""
        return (self.next64() >> 11) / float(1 << 53)

    def log_uniform(self, low, high):
        return int(math.exp(math.log(low) + self.unit() * (math.log(high) - math.log(low))))

    def pick(self, items):
        return items[self.below(len(items))]

    def sample(self, items, count):
        """`count` distinct items, in a seeded order (partial Fisher-Yates on a copy)."""
        pool = list(items)
        count = min(count, len(pool))
        for i in range(count):
            j = i + self.below(len(pool) - i)
            pool[i], pool[j] = pool[j], pool[i]
        return pool[:count]

    def block(self, size):
        return b"".join(self.next64().to_bytes(8, "little") for _ in range((size + 7) // 8))[:size]


def file_size(rng, profile, number=0):
    if profile == "empty":
        return 0
    if profile == "large":
        return LARGE_FILE if number == 0 else rng.log_uniform(8 << 20, 16 << 20)
    u = rng.unit()
    if u < 0.55:
        return rng.below(1025)
    if u < 0.88:
        return rng.log_uniform(1024, 4096)
    if u < 0.985:
        return rng.log_uniform(4096, 16384)
    if u < 0.9998:
        return rng.log_uniform(16384, 131072)
    return rng.log_uniform(1 << 20, 4 << 20)


class Content:
    """File contents: a slice of a fixed pseudo-random block, led by the file's own number so that
    no two files are equal."""

    def __init__(self, seed):
        self.block = Rng(seed ^ 0xC0FFEE).block(1 << 20)
        self.doubled = self.block + self.block

    def make(self, number, size, rng):
        head = b"%d\n" % number
        if size <= len(head):
            return head[:size]
        out = [head]
        left = size - len(head)
        while left > 0:
            offset = rng.below(len(self.block))
            part = min(left, len(self.block))
            out.append(self.doubled[offset:offset + part])
            left -= part
        return b"".join(out)

    def stream(self, number, size, rng):
        """As make, in parts of at most 64 MiB."""
        left = size
        while left > 0:
            part = min(left, 64 << 20)
            yield self.make(number, part, rng)
            left -= part


def write_file(path, data, seconds, nanoseconds):
    """data: bytes, or an iterable of bytes for a file too large to hold at once."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        for part in [data] if isinstance(data, (bytes, bytearray)) else data:
            view = memoryview(part)
            while view:
                view = view[os.write(fd, view):]
    finally:
        os.close(fd)
    os.utime(path, ns=(seconds * 1_000_000_000 + nanoseconds,) * 2)


def random_date(rng):
    return BASE_SECONDS + rng.below(DATE_SPAN), rng.below(1_000_000_000)


def cmd_generate(args):
    rng = Rng(args.seed)
    content = Content(args.seed)
    root = args.dir
    os.makedirs(root, exist_ok=True)
    # Directories: each hangs below a randomly chosen earlier one, at most MAX_DEPTH levels deep.
    dirs = [("", 0)]
    for i in range(args.dirs):
        while True:
            parent, depth = dirs[rng.below(len(dirs))]
            if depth < MAX_DEPTH:
                break
        name = "%s_%04d" % (rng.pick(DIR_WORDS), i)
        rel = parent + name + "/"
        os.mkdir(os.path.join(root, rel))
        dirs.append((rel, depth + 1))
    total = 0
    for i in range(args.files):
        parent = dirs[rng.below(len(dirs))][0]
        name = "%s_%06d%s" % (rng.pick(FILE_WORDS), i, rng.pick(EXTENSIONS))
        size = file_size(rng, args.profile, i)
        seconds, nanoseconds = random_date(rng)
        data = content.make(i, size, rng) if size <= (64 << 20) else content.stream(i, size, rng)
        write_file(os.path.join(root, parent + name), data, seconds, nanoseconds)
        total += size
    print("generated %d files in %d directories, %.1f MB" % (args.files, args.dirs,
                                                             total / 1e6))


def walk(root):
    """Every entry below root as relative path -> (kind, size, mtime seconds), in sorted order;
    kind is 'd', 'f' or 'o' (anything else); directory paths end in '/'."""
    result = {}
    stack = [""]
    while stack:
        rel = stack.pop()
        with os.scandir(os.path.join(root, rel) if rel else root) as it:
            for entry in it:
                st = entry.stat(follow_symlinks=False)
                if entry.is_dir(follow_symlinks=False):
                    path = rel + entry.name + "/"
                    result[path] = ("d", 0, 0)
                    stack.append(path)
                elif entry.is_file(follow_symlinks=False):
                    result[rel + entry.name] = ("f", st.st_size, st.st_mtime_ns // 1_000_000_000)
                else:
                    result[rel + entry.name] = ("o", 0, 0)
    return dict(sorted(result.items()))


def cmd_mutate(args):
    tree = walk(args.dir)
    files = [p for p, v in tree.items() if v[0] == "f"]
    dirs = [""] + [p for p, v in tree.items() if v[0] == "d"]
    rng = Rng(args.seed * 7919 + (1 if args.kind == "incremental" else 2))
    content = Content(args.seed + 1)
    root = args.dir

    def full(rel):
        return os.path.join(root, rel)

    if args.kind == "midchange":
        # The largest file gets other bytes in its middle: same size, a new date.
        rel = max(files, key=lambda p: (tree[p][1], p))
        path = full(rel)
        st = os.stat(path)
        with open(path, "r+b") as f:
            f.seek(st.st_size // 2)
            old = f.read(MIDDLE_CHANGE)
            f.seek(st.st_size // 2)
            f.write(bytes(b ^ 0x5A for b in old))
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + 86400 * 10**9))
        print("changed %d bytes in the middle of %s (%d bytes)" % (len(old), rel, st.st_size))
        return

    if args.kind == "touch":
        count = max(1, len(files) // 10)
        for rel in rng.sample(files, count):
            st = os.stat(full(rel))
            os.utime(full(rel), ns=(st.st_atime_ns, st.st_mtime_ns + 7 * 86400 * 10**9 + 3 * 10**9))
        print("touched %d files" % count)
        return

    count = max(1, len(files) // 100)
    chosen = rng.sample(files, 2 * count)
    modified, deleted = chosen[:count], chosen[count:]
    for k, rel in enumerate(modified):
        path = full(rel)
        st = os.stat(path)
        with open(path, "rb") as f:
            data = bytearray(f.read())
        if k % 2 == 0 and data:
            # Same size, different bytes somewhere inside.
            pos = rng.below(len(data))
            for j in range(pos, min(pos + 8, len(data))):
                data[j] ^= 0x5A
        else:
            grow = 1 + rng.below(4096)
            if len(data) > grow and rng.below(2) == 0:
                del data[len(data) - grow:]
            else:
                data += content.make(len(files) + k, grow, rng)
        write_file(path, bytes(data), st.st_mtime_ns // 10**9 + 86400 + 1, 0)
    for rel in deleted:
        os.unlink(full(rel))
    # New files; about one in fifty goes into a directory that is new as well.
    new_dirs = []
    for k in range(max(1, count // 50)):
        parent = rng.pick(dirs)
        rel = parent + "Neu angelegt_%03d/" % k
        os.mkdir(full(rel))
        new_dirs.append(rel)
    for k in range(count):
        parent = new_dirs[k % len(new_dirs)] if k % 50 == 0 else rng.pick(dirs)
        rel = parent + "neu_%06d%s" % (k, rng.pick(EXTENSIONS))
        seconds, nanoseconds = random_date(rng)
        write_file(full(rel), content.make(10**9 + k, file_size(rng, "mixed"), rng), seconds,
                   nanoseconds)
    print("modified %d, deleted %d, added %d files (%d in new directories)" %
          (count, count, count, (count + 49) // 50))


def cmd_warm(args):
    for root in args.dirs:
        tree = walk(root)
        if args.contents:
            for rel, (kind, _, _) in tree.items():
                if kind == "f":
                    with open(os.path.join(root, rel), "rb") as f:
                        while f.read(16 << 20):
                            pass


def cmd_verify(args):
    source, mirror = walk(args.src), walk(args.dst)
    if args.ignore:
        # The versions folder at the top of the destination is the job's own, not the mirror's.
        mirror = {path: facts for path, facts in mirror.items()
                  if path.split("/", 1)[0] != args.ignore}
    problems = []
    for path in sorted(set(source) | set(mirror)):
        a, b = source.get(path), mirror.get(path)
        if a is None:
            problems.append("only in destination: " + path)
        elif b is None:
            problems.append("missing in destination: " + path)
        elif a[0] != b[0]:
            problems.append("kind differs: %s (%s, %s)" % (path, a[0], b[0]))
        elif a[1] != b[1]:
            problems.append("size differs: %s (%d, %d)" % (path, a[1], b[1]))
        elif abs(a[2] - b[2]) > args.modify_window:
            problems.append("mtime differs: %s (%d, %d)" % (path, a[2], b[2]))
    for line in problems[:20]:
        print("  " + line)
    if len(problems) > 20:
        print("  ... and %d more" % (len(problems) - 20))
    if problems:
        print("  %d differences in the listing (path, kind, size, mtime to the second)" %
              len(problems))
        return 1
    return 0


def cmd_run(args):
    """Runs the command, timed with the monotonic clock; records elapsed time, peak resident size
    (of the process and the children it waited for) and exit status as one JSON line."""
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    # The peak resident size that wait4 reports for a child also counts the memory of the forked
    # Python process before its exec, about 15 MB. GNU time is small, so its own count of the
    # program it starts is the honest figure; without it, the figure is an upper bound.
    rss_file = None
    if os.access(GNU_TIME, os.X_OK):
        rss_file = args.out + ".rss"
        command = [GNU_TIME, "-f", "%M", "-o", rss_file] + command
    log = open(args.log, "wb") if args.log else subprocess.DEVNULL
    timed_out = [False]
    start = time.monotonic_ns()
    proc = subprocess.Popen(command, cwd=args.cwd, stdout=log, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, start_new_session=True)

    def kill():
        timed_out[0] = True
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    timer = threading.Timer(args.timeout, kill)
    timer.start()
    # The program runs in a session of its own; take it down with us when we are interrupted.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        _, status, usage = os.wait4(proc.pid, 0)
    except BaseException:
        timer.cancel()
        kill()
        os.waitpid(proc.pid, 0)
        raise
    elapsed = time.monotonic_ns() - start
    timer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if args.log:
        log.close()
    maxrss_kb = usage.ru_maxrss
    if rss_file:
        try:
            with open(rss_file) as f:
                maxrss_kb = int(f.read().split()[-1])
        except (OSError, ValueError, IndexError):
            pass  # killed before it wrote: keep the upper bound
        try:
            os.unlink(rss_file)
        except OSError:
            pass
    record = {"label": args.label, "seconds": elapsed / 1e9, "maxrss_kb": maxrss_kb,
              "exit": proc.returncode, "timed_out": timed_out[0]}
    with open(args.out, "a") as out:
        out.write(json.dumps(record) + "\n")
    note = " TIMED OUT after %ds" % args.timeout if timed_out[0] else ""
    print("  %-22s %9.3f s  peak RSS %8.1f MB  exit %d%s" %
          (args.label, elapsed / 1e9, maxrss_kb / 1024, proc.returncode, note))
    return 0 if proc.returncode == 0 and not timed_out[0] else 1


def cmd_summary(args):
    """Best (lowest) time per scenario and tool over all rounds, the ratio and its target."""
    best, runs, rss, failed = {}, {}, {}, set()
    with open(args.file) as f:
        for line in f:
            r = json.loads(line)
            key = tuple(r["label"].split(":", 1))  # scenario:tool
            if r.get("failed") or r.get("exit", 0) != 0 or r.get("timed_out"):
                failed.add(key)
                continue
            best[key] = min(best.get(key, float("inf")), r["seconds"])
            runs.setdefault(key, []).append(r["seconds"])
            rss[key] = max(rss.get(key, 0), r["maxrss_kb"])
    scenarios = [s for s in SCENARIO_ORDER if any(k[0] == s for k in set(best) | failed)]
    status = 0
    print("%-12s %12s %12s %8s %8s  %s  %12s %10s" % ("scenario", "sicharo s", "rsync s",
                                                     "ratio", "target", "result",
                                                     "rsync+sync s", "ratio+sync"))
    for s in scenarios:
        a, b = best.get((s, "sicharo")), best.get((s, "rsync"))
        basis = best.get((s, TARGET_BASIS.get(s, "rsync")))
        cells = ["%12.3f" % a if a is not None else "%12s" % "-",
                 "%12.3f" % b if b is not None else "%12s" % "-"]
        # The same against rsync followed by a flush of the destination, as sicharo does.
        c = best.get((s, "rsync-sync"))
        synced = "%12.3f %10s" % (c, "%.3f" % (a / c) if a is not None and c else "-") \
            if c is not None else "%12s %10s" % ("-", "-")
        if (s, "sicharo") in failed or (s, TARGET_BASIS.get(s, "rsync")) in failed:
            verdict, ratio = "FAILED RUN", "-"
            status = 1
        elif a is not None and basis:
            value = a / basis
            ratio = "%.3f" % value
            verdict = "ok" if value <= TARGETS[s] else "MISSED"
            if s in TARGET_BASIS:
                verdict += " (against %s)" % TARGET_BASIS[s]
            if value > TARGETS[s]:
                status = 1
        else:
            verdict, ratio = "(one program only)", "-"
        print("%-12s %s %s %8s %8.2f  %s  %s" % (s, cells[0], cells[1], ratio, TARGETS[s],
                                                 verdict, synced))
    for s in scenarios:
        a, e = best.get((s, "sicharo")), best.get((s, "sicharo-exclude"))
        if a and e is not None:
            verdict = "ok" if e / a <= EXCLUDE_TARGET else "MISSED"
            if e / a > EXCLUDE_TARGET:
                status = 1
            print("%-12s with patterns %.3f s, without %.3f s: ratio %.3f, target %.2f  %s" %
                  (s, e, a, e / a, EXCLUDE_TARGET, verdict))
    for key in sorted(runs):
        if len(runs[key]) > 1:
            print("  %s:%s all rounds: %s" % (key[0], key[1],
                                               ", ".join("%.3f" % t for t in runs[key])))
    # Versions kept against the same run without.
    for s in scenarios:
        a, v = best.get((s, "sicharo")), best.get((s, "sicharo-versions"))
        if (s, "sicharo-versions") in failed:
            print("versions %-12s FAILED RUN" % s)
            status = 1
        elif a and v is not None:
            value = v / a
            verdict = "ok" if value <= VERSIONS_TARGET else "MISSED"
            if value > VERSIONS_TARGET:
                status = 1
            print("versions %-12s with %.3f s, without %.3f s, ratio %.3f, target %.2f: %s" %
                  (s, v, a, value, VERSIONS_TARGET, verdict))
    # The preview of the incremental run against the real run without changes.
    p, n = best.get(("incremental", "sicharo-preview")), best.get(("nochange", "sicharo"))
    if ("incremental", "sicharo-preview") in failed:
        print("preview incremental FAILED RUN")
        status = 1
    elif p is not None and n:
        value = p / n
        verdict = "ok" if value <= PREVIEW_TARGET else "MISSED"
        if value > PREVIEW_TARGET:
            status = 1
        print("preview incremental %.3f s, run without changes %.3f s, ratio %.3f, target %.2f: %s"
              % (p, n, value, PREVIEW_TARGET, verdict))
    print("peak resident size (MB): " + ", ".join(
        "%s:%s %.1f" % (k[0], k[1], v / 1024) for k, v in sorted(rss.items())))
    if args.memory_limit_mb:
        for key, value in sorted(rss.items()):
            if key[1] != "sicharo":
                continue
            verdict = "ok" if value / 1024 < args.memory_limit_mb else "MISSED"
            if value / 1024 >= args.memory_limit_mb:
                status = 1
            print("memory %-12s sicharo peak %.1f MB, limit %d MB: %s" %
                  (key[0], value / 1024, args.memory_limit_mb, verdict))
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("generate")
    p.add_argument("dir")
    p.add_argument("--files", type=int, default=100_000)
    p.add_argument("--dirs", type=int, default=1_000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--profile", choices=["mixed", "empty", "large"], default="mixed")
    p = sub.add_parser("mutate")
    p.add_argument("dir")
    p.add_argument("kind", choices=["incremental", "touch", "midchange"])
    p.add_argument("--seed", type=int, default=1)
    p = sub.add_parser("warm")
    p.add_argument("dirs", nargs="+")
    p.add_argument("--contents", action="store_true", help="read every file as well")
    p = sub.add_parser("verify")
    p.add_argument("src")
    p.add_argument("dst")
    p.add_argument("--modify-window", type=int, default=0,
                   help="seconds by which dates may differ (2 for FAT)")
    p.add_argument("--ignore", help="a name at the top of DST left out (the versions folder)")
    p = sub.add_parser("run")
    p.add_argument("--out", required=True)
    p.add_argument("--label", required=True)
    p.add_argument("--timeout", type=int, default=900)
    p.add_argument("--cwd")
    p.add_argument("--log")
    p.add_argument("command", nargs=argparse.REMAINDER)
    p = sub.add_parser("summary")
    p.add_argument("file")
    p.add_argument("--memory-limit-mb", type=int, default=0)
    args = parser.parse_args()
    handler = {"generate": cmd_generate, "mutate": cmd_mutate, "warm": cmd_warm,
               "verify": cmd_verify, "run": cmd_run, "summary": cmd_summary}[args.cmd]
    return handler(args) or 0


if __name__ == "__main__":
    sys.exit(main())
