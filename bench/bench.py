#!/usr/bin/env python3
"""Side-by-side benchmark of vorn-pack and the archivers users would pick
instead. Corpora are generated deterministically; every case runs several
times and the medians are reported, with each figure's ratio to zip -5's and
to 7z's from the same run (absolute times on a shared machine are noise)."""

import argparse
import ctypes
import ctypes.util
import json
import os
import random
import shutil
import stat
import statistics
import struct
import subprocess
import sys
import tempfile
import time

# GNU time (Debian package "time"), for each command's own peak memory.
TIME_PROGRAM = "/usr/bin/time"

PASSWORD = "bench-password-1"
CORPUS_VERSION = "1"


# ---------------------------------------------------------------- corpora

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at which but have "
         "an they you were her she there been one all we their has would when if so no will more can out up "
         "package archive manifest registry command action deflate window buffer thread entry central header "
         "local directory compression level password stream record offset length value key index table").split()


def text_block(rng, size):
    out = []
    total = 0
    while total < size:
        line = " ".join(rng.choices(WORDS, k=rng.randint(4, 16))) + "\n"
        out.append(line)
        total += len(line)
    return "".join(out).encode()[:size]


def binary_block(rng, size):
    # Records with slowly changing fields: compresses, but not like text.
    out = bytearray()
    counter = rng.randint(0, 1 << 20)
    while len(out) < size:
        counter += rng.randint(1, 3)
        out += struct.pack("<IIHH8s", counter, counter * 7 & 0xFFFFFFFF, rng.randint(0, 50),
                           rng.randint(0, 3), bytes(rng.choices(b"ABCDEFGH", k=8)))
    return bytes(out[:size])


def sizes_with_total(rng, count, smallest, largest, total):
    # Log-skewed sizes between smallest and largest, shaped to the total.
    draws = [rng.random() for _ in range(count)]
    low, high = 0.5, 20.0
    for _ in range(60):
        k = (low + high) / 2
        sizes = [int(smallest * (largest / smallest) ** (u ** k)) for u in draws]
        if sum(sizes) > total:
            low = k
        else:
            high = k
    sizes = [int(smallest * (largest / smallest) ** (u ** high)) for u in draws]
    sizes[0] = largest
    return sizes


def write_mixed(root):
    rng = random.Random(20261222)
    sizes = sizes_with_total(rng, 2000, 1024, 5 << 20, 200 << 20)
    for i, size in enumerate(sizes):
        kind = rng.random()
        if kind < 0.15:
            data = rng.randbytes(size)
        elif kind < 0.55:
            data = binary_block(rng, size)
        else:
            data = text_block(rng, size)
        sub = os.path.join(root, "d%02d" % (i % 40))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "f%04d.%s" % (i, "bin" if kind < 0.55 else "txt")), "wb") as f:
            f.write(data)


def write_small_texts(root, seed, count, folders, name):
    # `count` text files of 1 to 8 KB in `folders` folders, named by `name`.
    rng = random.Random(seed)
    for i in range(count):
        sub = os.path.join(root, "d%03d" % (i % folders))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, name % i), "wb") as f:
            f.write(text_block(rng, rng.randint(1024, 8192)))


def write_many_small(root):
    write_small_texts(root, 8192, 20000, 200, "s%05d.txt")


def write_tiny(root):
    # 100,000 files of a few words (1 to 64 bytes), as in a tree of config
    # snippets and markers: with a password each costs a key derivation.
    rng = random.Random(100000)
    for i in range(100000):
        sub = os.path.join(root, "d%03d" % (i % 500))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "t%06d" % i), "wb") as f:
            f.write(text_block(rng, rng.randint(1, 64)))


def write_incompressible(root):
    # 20,000 random files of 3 KB: every one stored, none deflated.
    rng = random.Random(3000)
    for i in range(20000):
        sub = os.path.join(root, "d%03d" % (i % 200))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "r%05d.bin" % i), "wb") as f:
            f.write(rng.randbytes(3000))


def write_stored_release(root):
    # A 500 MB release tree: sources and docs (text), libraries and tools
    # (records), media (random: stored), and a few big packed assets of 8 to
    # 48 MiB that deflate cannot shrink either, so that with a password most
    # of the bytes are stored and encrypted, and some in files of many
    # pieces.
    rng = random.Random(500 << 20)
    parts = (("src", "c", 4000, 512, 400 << 10, 120 << 20, text_block),
             ("doc", "html", 800, 2 << 10, 2 << 20, 60 << 20, text_block),
             ("lib", "so", 300, 8 << 10, 8 << 20, 120 << 20, binary_block),
             ("assets", "png", 600, 4 << 10, 1 << 20, 60 << 20, lambda r, n: r.randbytes(n)))
    for folder, extension, count, smallest, largest, total, make in parts:
        for i, size in enumerate(sizes_with_total(rng, count, smallest, largest, total)):
            sub = os.path.join(root, folder, "m%02d" % (i % 25))
            os.makedirs(sub, exist_ok=True)
            with open(os.path.join(sub, "f%04d.%s" % (i, extension)), "wb") as f:
                f.write(make(rng, size))
    os.makedirs(os.path.join(root, "dist"))
    for i, mib in enumerate((48, 32, 24, 16, 12, 8)):
        with open(os.path.join(root, "dist", "pack%d.pak" % i), "wb") as f:
            f.write(rng.randbytes(mib << 20))


def write_repeated(root, name, block):
    # One 1 GiB file of an 8 MiB block over and over: deflate sees 32 KiB
    # back, so the repetition is invisible to every archiver.
    with open(os.path.join(root, name), "wb") as f:
        for _ in range(128):
            f.write(block)


def write_big_text(root):
    write_repeated(root, "big.txt", text_block(random.Random(1 << 30), 8 << 20))


def write_big_binary(root):
    write_repeated(root, "big.bin", binary_block(random.Random(3 << 30), 8 << 20))


def write_seven_mib(root):
    # 64 files of 7 MiB: text and records, from four blocks in turn.
    rng = random.Random(7 << 20)
    blocks = [text_block(rng, 7 << 20), binary_block(rng, 7 << 20), text_block(rng, 7 << 20),
              binary_block(rng, 7 << 20)]
    for i in range(64):
        with open(os.path.join(root, "m%02d.dat" % i), "wb") as f:
            f.write(blocks[i % 4])


def write_seventy_thousand(root):
    rng = random.Random(70000)
    for i in range(70000):
        sub = os.path.join(root, "d%03d" % (i % 350))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "t%05d.txt" % i), "wb") as f:
            f.write(text_block(rng, rng.randint(100, 2000)))


# The release tree is made of this machine's own installed files, as a
# release holds them: documentation, Python and C sources, programs and
# shared libraries, taken in name order up to each share's bytes. Real
# files rather than generated ones, since what level 9 gains over another
# deflate depends on how real data repeats itself; the same on one system,
# not across systems (the heading gives its files and bytes).
RELEASE_SHARES = (
    ("docs", ("/usr/share/doc", "/usr/share/gtk-doc", "/usr/share/cmake-3.25/Help"), 80 << 20),
    ("python", ("/usr/lib/python3", "/usr/lib/python3.11"), 80 << 20),
    ("source", ("/usr/include",), 90 << 20),
    ("bin", ("/usr/bin", "/usr/lib/x86_64-linux-gnu"), 250 << 20),
)
RELEASE_LARGEST = 48 << 20


def release_files(tops, budget, seen):
    for top in tops:
        for dirpath, dirnames, names in os.walk(top):
            dirnames.sort()
            for n in sorted(names):
                path = os.path.join(dirpath, n)
                try:
                    st = os.lstat(path)
                except OSError:
                    continue
                if not stat.S_ISREG(st.st_mode) or st.st_size > RELEASE_LARGEST or st.st_size > budget:
                    continue
                if (st.st_dev, st.st_ino) in seen or not os.access(path, os.R_OK):
                    continue
                seen.add((st.st_dev, st.st_ino))
                budget -= st.st_size
                yield path
                if budget <= 0:
                    return


def write_release(root):
    seen = set()
    for share, tops, budget in RELEASE_SHARES:
        for path in release_files(tops, budget, seen):
            target = os.path.join(root, share, path.lstrip("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(path, target)


def write_release_end_to_end(path, release_root, size):
    # One file of `size` bytes: the release tree's files end to end, over
    # again until it is full: real text and binaries.
    paths = []
    for dirpath, dirnames, names in os.walk(release_root):
        dirnames.sort()
        paths += [os.path.join(dirpath, n) for n in sorted(names)]
    left = size
    with open(path, "wb") as out:
        while left > 0:
            for part in paths:
                with open(part, "rb") as f:
                    data = f.read(left)
                out.write(data)
                left -= len(data)
                if left == 0:
                    break


def write_big_package_file(root, release_root):
    write_release_end_to_end(os.path.join(root, "big-2g.dat"), release_root, 2 << 30)


def write_three_gib_file(root, release_root):
    # A big file's pieces on every core.
    write_release_end_to_end(os.path.join(root, "big-3g.dat"), release_root, 3 << 30)


def write_fifty_thousand(root):
    # 50,000 small text files, as a big source tree or a game's assets hold.
    write_small_texts(root, 50000, 50000, 250, "f%05d.txt")


def write_small_files(root, count):
    # `count` text files of 0.1 to 8 KB, 200 to a folder, whatever the
    # count: the corpora of the per-file cost differ only in how many.
    rng = random.Random(count)
    for i in range(count):
        sub = os.path.join(root, "d%04d" % (i // 200))
        if i % 200 == 0:
            os.makedirs(sub)
        with open(os.path.join(sub, "f%06d.txt" % i), "wb") as f:
            f.write(text_block(rng, rng.randint(100, 8192)))


def tree_size(root):
    files = total = 0
    for dirpath, _, names in os.walk(root):
        for n in names:
            files += 1
            total += os.path.getsize(os.path.join(dirpath, n))
    return files, total


# ---------------------------------------------------------------- running

def measure(command, cwd, env=None):
    """Runs a command; returns wall seconds, CPU seconds and peak RSS in MiB.

    The peak is the one GNU time reads for the command it starts. The
    ru_maxrss that wait4() gives for a process started from here would be
    no less than this script's own size: Linux carries the high-water mark
    of the memory a process had before exec() (a copy of, or under vfork()
    the very, address space of this script) into the program it runs.
    """
    with tempfile.NamedTemporaryFile(prefix="bench-rss-", mode="r") as peak_file:
        timed = [TIME_PROGRAM, "--format=%M", "--output=" + peak_file.name] + list(command)
        start = time.perf_counter()
        process = subprocess.Popen(timed, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        stderr = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(command), stderr.strip()))
        peak_kib = int(peak_file.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak_kib / 1024.0


def pinned(cores, command):
    return ["taskset", "-c", ",".join(str(c) for c in cores)] + command


SEVEN = ["7z", "a", "-tzip", "-mx=5", "-bd", "-bb0"]
SEVEN_AES = SEVEN + ["-mem=AES256", "-p" + PASSWORD]
SEVEN_NINE = ["7z", "a", "-tzip", "-mx=9", "-bd", "-bb0"]


def commands(vorn, cores):
    """Every case a benchmark may run, by name: (command for (archive,
    corpus dir name), environment, password?). A benchmark lists the
    reference archivers before vorn-pack, so each vorn-pack row can show
    its ratios as soon as it is measured."""
    two = cores[:2]
    env_pw = dict(os.environ, VORN_BENCH_PW=PASSWORD)
    pw = ["--password-env", "VORN_BENCH_PW"]
    table = [
        ("zip -5", lambda a, d: ["zip", "-5", "-q", "-r", a, d], None, False),
        ("7z -mx=5 (all threads)", lambda a, d: SEVEN + ["-mmt=on", a, d], None, False),
        ("7z -mx=9 (all threads)", lambda a, d: SEVEN_NINE + ["-mmt=on", a, d], None, False),
        ("bsdtar zip level 5", lambda a, d: ["bsdtar", "--format", "zip", "--options", "zip:compression-level=5", "-cf", a, d], None, False),
        ("python zipfile 5", lambda a, d: [sys.executable, "-c",
            "import os,sys,zipfile\n"
            "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED,compresslevel=5)\n"
            "for p,ds,fs in os.walk(sys.argv[2]):\n"
            "  ds.sort()\n"
            "  for f in sorted(fs): z.write(os.path.join(p,f))\n"
            "z.close()\n", a, d], None, False),
        ("zip -5 -P (ZipCrypto)", lambda a, d: ["zip", "-5", "-q", "-r", "-P", PASSWORD, a, d], None, True),
        ("7z AES-256 (all threads)", lambda a, d: SEVEN_AES + ["-mmt=on", a, d], None, True),
        ("7z AES-256 1 thread", lambda a, d: SEVEN_AES + ["-mmt=1", a, d], None, True),
        ("7z AES-256 2 cores", lambda a, d: pinned(two, SEVEN_AES + ["-mmt=2", a, d]), None, True),
        ("bsdtar AES-256", lambda a, d: ["bsdtar", "--format", "zip", "--options", "zip:compression-level=5,zip:encryption=aes256", "--passphrase", PASSWORD, "-cf", a, d], None, True),
        ("vorn-pack 1 thread", lambda a, d: [vorn, "--quiet", "--threads", "1", a, d], None, False),
        ("vorn-pack 2 cores", lambda a, d: pinned(two, [vorn, "--quiet", a, d]), None, False),
        ("vorn-pack all cores", lambda a, d: [vorn, "--quiet", a, d], None, False),
        ("vorn-pack -9 all cores", lambda a, d: [vorn, "--quiet", "-9", a, d], None, False),
        ("vorn-pack all + manifest", lambda a, d: [vorn, "--quiet", "--set", "k=v", "--registry-key", "R", a, d], None, False),
        ("vorn-pack 1 + manifest", lambda a, d: [vorn, "--quiet", "--threads", "1", "--set", "k=v", a, d], None, False),
        ("vorn-pack AES-256 1 thread", lambda a, d: [vorn, "--quiet", "--threads", "1"] + pw + [a, d], env_pw, True),
        ("vorn-pack AES-256 2 cores", lambda a, d: pinned(two, [vorn, "--quiet"] + pw + [a, d]), env_pw, True),
        ("vorn-pack AES-256 all cores", lambda a, d: [vorn, "--quiet"] + pw + [a, d], env_pw, True),
    ]
    return {name: (build, env, password) for name, build, env, password in table}


EVERY_CASE = list(commands("", [0, 1]))


def ratio(value, base):
    return "%.2f" % (value / base) if base > 0 else "-"


def references(row, results):
    # zip -5 and 7z at level 5, or 7z -mx=9 for level 9.
    zip_ref = results.get("zip -5 -P (ZipCrypto)" if row["password"] else "zip -5")
    if "-9" in row["name"] or "-mx=9" in row["name"]:
        seven = results.get("7z -mx=9 (all threads)")
    else:
        seven = results.get("7z AES-256 (all threads)" if row["password"] else "7z -mx=5 (all threads)")
    return zip_ref or results.get("zip -5"), seven


def print_header(title):
    print("\n### %s\n" % title)
    print("| case | wall s | CPU s | peak MiB | size MB | wall/zip | wall/7z | CPU/zip | size/zip | size/7z |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|", flush=True)


def print_row(r, results):
    zip_ref, seven = references(r, results)
    print("| %s | %.2f | %.2f | %.0f | %.2f | %s | %s | %s | %s | %s |" % (
        r["name"], r["wall"], r["cpu"], r["rss"], r["size"] / 1e6,
        ratio(r["wall"], zip_ref["wall"]) if zip_ref else "-", ratio(r["wall"], seven["wall"]) if seven else "-",
        ratio(r["cpu"], zip_ref["cpu"]) if zip_ref else "-", ratio(r["size"], zip_ref["size"]) if zip_ref else "-",
        ratio(r["size"], seven["size"]) if seven else "-"), flush=True)


def print_manifest_cost(results):
    for plain_name, manifest_name, label in (("vorn-pack all cores", "vorn-pack all + manifest", "all cores"),
                                             ("vorn-pack 1 thread", "vorn-pack 1 + manifest", "1 thread")):
        plain, with_manifest = results.get(plain_name), results.get(manifest_name)
        if plain and with_manifest:
            print("\nmanifest add (%s): %+.3f s, %.1f%% of the package write" % (
                label, with_manifest["wall"] - plain["wall"],
                100.0 * (with_manifest["wall"] - plain["wall"]) / plain["wall"]))
    sys.stdout.flush()


class Bench:
    """What every benchmark shares: the settings, the corpora, the rows
    measured so far (by corpus) and the targets, each met or missed."""

    def __init__(self, vorn, work, runs, big_runs, only, vorn_bench=None):
        self.vorn, self.work, self.runs, self.big_runs, self.only = vorn, work, runs, big_runs, only
        self.vorn_bench = vorn_bench
        self.cores = sorted(os.sched_getaffinity(0))
        self.commands = commands(vorn, self.cores)
        self.results = {}
        self.targets = []

    def corpus(self, name, writer, *writer_args):
        """The corpus's directory under work/corpus, made once by writer."""
        root = os.path.join(self.work, "corpus", name)
        stamp = root + ".done"
        if not (os.path.exists(stamp) and open(stamp).read() == CORPUS_VERSION):
            shutil.rmtree(root, ignore_errors=True)
            os.makedirs(root)
            writer(root, *writer_args)
            with open(stamp, "w") as f:
                f.write(CORPUS_VERSION)
        return root

    def table(self, corpus_name, writer, names, big=False, *writer_args):
        """Makes the corpus, runs the named cases on it (those --only
        leaves), each `runs` times, and prints each row as it is measured.
        Returns the rows by case name."""
        root = self.corpus(corpus_name, writer, *writer_args)
        files, total = tree_size(root)
        results = self.results.setdefault(corpus_name, {})
        out_dir = os.path.join(self.work, "out")
        os.makedirs(out_dir, exist_ok=True)
        archive = os.path.join(out_dir, "bench.zip")
        print_header("%s: %d files, %.1f MB" % (corpus_name, files, total / 1e6))
        for name in names:
            if self.only and not any(o in name for o in self.only):
                continue
            build, env, password = self.commands[name]
            walls, cpus, rsss, size = [], [], [], 0
            for _ in range(self.big_runs if big else self.runs):
                if os.path.exists(archive):
                    os.remove(archive)
                wall, cpu, rss = measure(build(archive, corpus_name), os.path.dirname(root), env)
                walls.append(wall)
                cpus.append(cpu)
                rsss.append(rss)
                size = os.path.getsize(archive)
            row = dict(name=name, password=password, wall=statistics.median(walls),
                       cpu=statistics.median(cpus), rss=max(rsss), size=size)
            results[name] = row
            print_row(row, results)
        if os.path.exists(archive):
            os.remove(archive)
        print_manifest_cost(results)
        return results

    def target(self, what, met, figure, limit):
        self.targets.append((what, figure, limit, "met" if met else "MISSED"))

    def not_run(self, what, limit):
        self.targets.append((what, "not run", limit, ""))

    def at_most(self, what, rows, case, reference, measure_name, limit):
        """The case's figure (wall, cpu, rss or size) over the reference's
        is at most limit."""
        if case not in rows or reference not in rows:
            return self.not_run(what, "<= %.3g" % limit)
        figure = rows[case][measure_name] / rows[reference][measure_name]
        self.target(what, figure <= limit, ("%.4f" if measure_name == "size" else "%.3f") % figure,
                    "<= %.3g" % limit)

    def speedup(self, what, rows, case, reference, limit):
        """The reference's wall time over the case's is at least limit."""
        if case not in rows or reference not in rows:
            return self.not_run(what, ">= %.0fx" % limit)
        figure = rows[reference]["wall"] / rows[case]["wall"]
        self.target(what, figure >= limit, "%.1fx" % figure, ">= %.0fx" % limit)


def print_targets(targets):
    print("\n### targets\n")
    print("| target | figure | limit | |")
    print("|---|---:|---:|---|")
    for what, figure, limit, verdict in targets:
        print("| %s | %s | %s | %s |" % (what, figure, limit, verdict))
    sys.stdout.flush()


# ---------------------------------------------------------------- benchmarks
# One function per benchmark: it makes its corpus, measures its cases
# (printing each row as it is measured) and adds its targets.

def bench_mixed(b):
    rows = b.table("mixed", write_mixed, [c for c in EVERY_CASE if c not in (
        "7z AES-256 1 thread", "7z -mx=9 (all threads)", "vorn-pack -9 all cores")])
    b.at_most("mixed AES, all cores vs 7z AES", rows, "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.5)
    b.at_most("mixed plain, 1 thread vs zip -5", rows, "vorn-pack 1 thread", "zip -5", "wall", 0.6)
    b.at_most("mixed plain, 2 cores vs zip -5", rows, "vorn-pack 2 cores", "zip -5", "wall", 0.5)
    b.at_most("mixed AES, 2 cores vs 7z AES 2 cores", rows, "vorn-pack AES-256 2 cores", "7z AES-256 2 cores", "wall", 0.5)


def bench_many_small(b):
    rows = b.table("many-small", write_many_small, [c for c in EVERY_CASE if c not in (
        "7z AES-256 2 cores", "7z -mx=9 (all threads)", "vorn-pack -9 all cores")])
    b.at_most("small files AES, all cores vs 7z AES", rows, "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.5)
    b.at_most("small files plain, all cores vs 7z", rows, "vorn-pack all cores", "7z -mx=5 (all threads)", "wall", 0.3)
    b.at_most("small files AES, 1 thread vs 7z AES 1 thread", rows, "vorn-pack AES-256 1 thread", "7z AES-256 1 thread", "wall", 0.6)
    b.at_most("small files plain, 2 cores vs zip -5", rows, "vorn-pack 2 cores", "zip -5", "wall", 0.5)


def bench_big_text(b):
    # Only what the targets compare: 7z takes minutes on one 1 GiB file.
    rows = b.table("big-text", write_big_text, ["zip -5", "vorn-pack all cores", "vorn-pack 2 cores"], big=True)
    b.at_most("1 GiB text, all cores vs zip -5", rows, "vorn-pack all cores", "zip -5", "wall", 0.15)
    b.at_most("1 GiB text, size vs zip -5", rows, "vorn-pack all cores", "zip -5", "size", 1.01)


def bench_big_binary(b):
    rows = b.table("big-binary", write_big_binary, ["zip -5", "vorn-pack all cores", "vorn-pack 2 cores"], big=True)
    b.at_most("1 GiB binary, all cores vs zip -5", rows, "vorn-pack all cores", "zip -5", "wall", 0.15)
    b.at_most("1 GiB binary, size vs zip -5", rows, "vorn-pack all cores", "zip -5", "size", 1.01)


def bench_seven_mib(b):
    rows = b.table("64x7MiB", write_seven_mib, ["zip -5", "vorn-pack 1 thread", "vorn-pack all cores"], big=True)
    b.speedup("64 x 7 MiB, all cores speedup over 1 thread", rows, "vorn-pack all cores", "vorn-pack 1 thread", 8.0)


def bench_tiny(b):
    # Many tiny files with a password: each costs a key derivation; and
    # the peak memory per entry against zip's.
    rows = b.table("tiny-100k", write_tiny, ["zip -5", "7z AES-256 (all threads)", "vorn-pack AES-256 all cores",
                                             "vorn-pack all cores"])
    b.at_most("100,000 tiny files AES, all cores vs 7z AES", rows, "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.5)
    b.at_most("peak memory, 100,000 tiny files vs zip -5", rows, "vorn-pack all cores", "zip -5", "rss", 1.5)


def bench_incompressible(b):
    rows = b.table("random-3k", write_incompressible, ["7z AES-256 (all threads)", "vorn-pack AES-256 all cores",
                                                       "vorn-pack all cores"])
    b.at_most("20,000 random 3 KB files AES, all cores vs 7z AES", rows, "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.5)


def bench_release(b):
    # A release tree with a password, and level 9 against 7-Zip's deflate
    # at its strongest.
    rows = b.table("release", write_release, ["7z -mx=5 (all threads)", "7z AES-256 (all threads)",
                                              "7z -mx=9 (all threads)", "vorn-pack all cores",
                                              "vorn-pack AES-256 all cores", "vorn-pack -9 all cores"])
    b.at_most("release tree AES, all cores vs 7z AES", rows, "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.3)
    b.at_most("release tree -9, size vs 7z -mx=9", rows, "vorn-pack -9 all cores", "7z -mx=9 (all threads)", "size", 0.995)
    b.at_most("release tree -9, wall vs 7z -mx=9", rows, "vorn-pack -9 all cores", "7z -mx=9 (all threads)", "wall", 0.5)


def bench_stored_release(b):
    # A release tree whose bytes are mostly stored (media and packed assets
    # deflate cannot shrink), with a password: big stored files encrypted in
    # pieces by the workers.
    rows = b.table("stored-release", write_stored_release, ["7z AES-256 (all threads)",
                                                            "vorn-pack AES-256 all cores"])
    b.at_most("release tree of stored files AES, all cores vs 7z AES", rows, "vorn-pack AES-256 all cores",
              "7z AES-256 (all threads)", "wall", 0.3)


def one_core_deflate_rate(path, core):
    """MB/s of libdeflate level 5 on one core over the file in 1 MiB
    pieces, as the writer cuts it: the time in libdeflate alone."""
    lib = ctypes.CDLL(ctypes.util.find_library("deflate") or "libdeflate.so.0")
    lib.libdeflate_alloc_compressor.restype = ctypes.c_void_p
    lib.libdeflate_alloc_compressor.argtypes = [ctypes.c_int]
    lib.libdeflate_deflate_compress.restype = ctypes.c_size_t
    lib.libdeflate_deflate_compress.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                                ctypes.c_void_p, ctypes.c_size_t]
    lib.libdeflate_free_compressor.argtypes = [ctypes.c_void_p]
    compressor = lib.libdeflate_alloc_compressor(5)
    out = ctypes.create_string_buffer(2 << 20)
    affinity = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {core})
    spent = total = 0
    try:
        with open(path, "rb") as f:
            while True:
                piece = f.read(1 << 20)
                if not piece:
                    break
                start = time.perf_counter()
                lib.libdeflate_deflate_compress(compressor, piece, len(piece), out, len(out))
                spent += time.perf_counter() - start
                total += len(piece)
    finally:
        os.sched_setaffinity(0, affinity)
        lib.libdeflate_free_compressor(compressor)
    return total / 1e6 / spent


def bench_big_package(b):
    # One 2 GiB file: how near every core comes to what the machine can
    # deflate, and what adding the manifest costs on a big package.
    # Runs as many times as the small corpora: a few seconds each, and the
    # manifest's cost is to be told within 2%.
    release = b.corpus("release", write_release)
    path = os.path.join(b.corpus("2GiB-file", write_big_package_file, release), "big-2g.dat")
    start = time.perf_counter()
    with open(path, "rb") as f:  # into the page cache, as for every other corpus after its first case
        while f.read(16 << 20):
            pass
    print("\n2 GiB file read from the page cache in %.2f s" % (time.perf_counter() - start), flush=True)
    rows = b.table("2GiB-file", write_big_package_file,
                   ["vorn-pack 1 thread", "vorn-pack all cores", "vorn-pack all + manifest"],
                   False, release)
    what = "one 2 GiB file, all cores vs the limit"
    if "vorn-pack all cores" not in rows:
        b.not_run(what, ">= 70%")
    else:
        rate = one_core_deflate_rate(path, b.cores[-1])
        limit = rate * len(b.cores)
        reached = (2 << 30) / 1e6 / rows["vorn-pack all cores"]["wall"]
        print("limit: libdeflate level 5 on one core %.0f MB/s x %d cores = %.0f MB/s; all cores reached %.0f MB/s"
              % (rate, len(b.cores), limit, reached), flush=True)
        b.target(what, reached >= 0.7 * limit, "%.0f%%" % (100 * reached / limit), ">= 70%")
    b.at_most("manifest on a 2 GiB package, wall vs the package alone", rows, "vorn-pack all + manifest",
              "vorn-pack all cores", "wall", 1.02)


def deflate_limit_run(deflate_share, path, parts):
    """One run of the limit: `parts` processes started at once, each
    deflating its share of the file with libdeflate level 5 (deflate-share).
    Returns the wall time of the lot, the CPU time of all, and the first
    and last process's own wall time."""
    start = time.perf_counter()
    running = {}
    for part in range(parts):
        process = subprocess.Popen([deflate_share, path, str(part), str(parts), "5"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL)
        running[process.pid] = process
    cpu, ends = 0.0, []
    while running:
        pid, status, usage = os.wait4(-1, 0)
        if pid not in running:
            continue
        ends.append(time.perf_counter() - start)
        cpu += usage.ru_utime + usage.ru_stime
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError("deflate-share %s failed" % path)
        del running[pid]
    return max(ends), cpu, min(ends), max(ends)


def bench_big_file(b):
    """One 3 GiB file on every core against the practical limit: the same
    bytes in as many shares as cores, each share deflated by its own process
    with libdeflate level 5 in 1 MiB pieces, all at once (deflate-share);
    the limit's wall time over vorn-pack's. The two are taken in turns, so
    that the machine's load falls on each alike, and the ratio is the median
    of the runs' ratios."""
    what = "one 3 GiB file, all cores vs the limit (15 processes of libdeflate 5)".replace("15", str(len(b.cores)))
    deflate_share = os.path.join(os.path.dirname(b.vorn_bench), "deflate-share") if b.vorn_bench else ""
    if not os.path.exists(deflate_share):
        return b.not_run(what + " (no deflate-share beside --vorn-bench)", ">= 0.88")
    if b.only and not any(o in "vorn-pack all cores" for o in b.only):
        return
    release = b.corpus("release", write_release)
    root = b.corpus("3GiB-file", write_three_gib_file, release)
    path = os.path.join(root, "big-3g.dat")
    size = os.path.getsize(path)
    with open(path, "rb") as f:  # into the page cache, as for every other corpus after its first case
        while f.read(16 << 20):
            pass
    cores = len(b.cores)
    print("\n### 3GiB-file: one file, %.1f MB: vorn-pack all cores against %d processes of libdeflate level 5\n"
          % (size / 1e6, cores))
    # The shares are of different content and take different times: beside
    # the limit as measured, the one they would make in equal time, their
    # CPU time over the cores (not the target's).
    print("| run | limit wall s | limit CPU s | first/last process s | vorn-pack wall s | vorn-pack CPU s "
          "| limit/vorn-pack | in equal shares |")
    print("|---|---:|---:|---|---:|---:|---:|---:|", flush=True)
    archive = os.path.join(b.work, "out", "big-file.zip")
    os.makedirs(os.path.dirname(archive), exist_ok=True)
    ratios, balanced, limits, vorns = [], [], [], []
    for run in range(max(5, b.runs)):
        # In turns, each first every other run.
        order = ("limit", "vorn") if run % 2 == 0 else ("vorn", "limit")
        for which in order:
            if which == "limit":
                limit_wall, limit_cpu, first, last = deflate_limit_run(deflate_share, path, cores)
            else:
                if os.path.exists(archive):
                    os.remove(archive)
                vorn_wall, vorn_cpu, _ = measure([b.vorn, "--quiet", archive, "big-3g.dat"], root)
                packed = os.path.getsize(archive)
                os.remove(archive)
        ratios.append(limit_wall / vorn_wall)
        balanced.append(limit_cpu / cores / vorn_wall)
        limits.append(limit_wall)
        vorns.append(vorn_wall)
        print("| %d | %.2f | %.1f | %.2f / %.2f | %.2f | %.1f | %.3f | %.3f |" % (
            run + 1, limit_wall, limit_cpu, first, last, vorn_wall, vorn_cpu, ratios[-1], balanced[-1]),
              flush=True)
    figure = statistics.median(ratios)
    print("\nlimit %.0f MB/s, vorn-pack %.0f MB/s (medians), archive %.1f MB; limit/vorn-pack, median of the runs: "
          "%.3f (in equal shares %.3f)" % (size / 1e6 / statistics.median(limits), size / 1e6 / statistics.median(vorns),
                                           packed / 1e6, figure, statistics.median(balanced)), flush=True)
    b.target(what, figure >= 0.88, "%.3f" % figure, ">= 0.88")


def bench_memory(b):
    """Peak RSS of vorn-pack, all cores, for one 20 MB file, one 2 GB file
    and 70,000 small files."""
    print("\n### memory: vorn-pack, all cores\n")
    print("| input | wall s | peak MiB |")
    print("|---|---:|---:|", flush=True)
    big_dir = os.path.join(b.work, "memory")
    os.makedirs(big_dir, exist_ok=True)
    inputs = []
    for label, size in (("20 MB file", 20 << 20), ("2 GB file", 2 << 30)):
        path = os.path.join(big_dir, label.replace(" ", "-") + ".bin")
        if not os.path.exists(path) or os.path.getsize(path) != size:
            rng = random.Random(size)
            with open(path, "wb") as f:
                block = text_block(rng, 1 << 20)
                for _ in range(size >> 20):
                    f.write(block)
        inputs.append((label, big_dir, os.path.basename(path), 64))
    b.corpus("70000-files", write_seventy_thousand)
    inputs.append(("70,000 files", os.path.join(b.work, "corpus"), "70000-files", 48))
    for label, cwd, item, limit in inputs:
        archive = os.path.join(b.work, "memory.zip")
        if os.path.exists(archive):
            os.remove(archive)
        wall, _, rss = measure([b.vorn, "--quiet", archive, item], cwd)
        os.remove(archive)
        print("| %s | %.2f | %.0f |" % (label, wall, rss), flush=True)
        b.target("peak memory, %s" % label, rss < limit, "%.0f MiB" % rss, "< %d MiB" % limit)


def all_cores_peak(b):
    # Over every benchmark run, at the levels but 9, whose compressors
    # take some 7 MiB more a thread.
    peaks = [(r["rss"], c, r["name"]) for c, rows in b.results.items() for r in rows.values()
             if r["name"].startswith("vorn-pack") and ("all" in r["name"] or "2 cores" in r["name"])
             and "-9" not in r["name"]]
    if peaks:
        peak = max(peaks)
        b.target("peak memory, every all-cores case (%s, %s)" % (peak[2], peak[1]), peak[0] < 64,
                 "%.0f MiB" % peak[0], "< 64 MiB")


def run_vorn_bench(b, args, cwd):
    """One run of vorn-bench (the library driven as a program drives it):
    its JSON line, with the package removed."""
    out_dir = os.path.join(b.work, "out")
    os.makedirs(out_dir, exist_ok=True)
    archive = os.path.join(out_dir, "package.zip")
    if os.path.exists(archive):
        os.remove(archive)
    done = subprocess.run([b.vorn_bench, args[0], str(args[1]), str(args[2]), archive] + list(args[3:]),
                          cwd=cwd, capture_output=True, text=True, check=True)
    if os.path.exists(archive):
        os.remove(archive)
    return json.loads(done.stdout)


def bench_package(b):
    """The library as a program uses it (vorn-bench): a package's default
    (the calling thread) against threads() on every core, on the release
    tree; what a progress function costs; and how soon close() returns once
    the function says false, or once dzip_shutdown() is called, on one big
    file and on 50,000 small files, at 1 thread and on every core."""
    if not b.vorn_bench:
        return b.not_run("library package cases (no --vorn-bench)", "")
    release = b.corpus("release", write_release)
    big = b.corpus("big-text", write_big_text)
    small = b.corpus("50k-small", write_fifty_thousand)
    cores = len(b.cores)
    files, total = tree_size(release)
    print("\n### package (the library through vorn-bench): release, %d files, %.1f MB\n" % (files, total / 1e6))
    print("| case | wall s | reports | longest gap ms |")
    print("|---|---:|---:|---:|", flush=True)
    walls = {}
    cases = (("default (calling thread)", 0, 0), ("default + progress", 0, 1),
             ("threads(%d)" % cores, cores, 0), ("threads(%d) + progress" % cores, cores, 1))
    # Taken in turns, so that what the machine's load does meanwhile falls
    # on each case alike: the progress function's cost is a small difference.
    by_case = {label: [] for label, _, _ in cases}
    for _ in range(max(5, b.runs)):
        for label, threads, progress in cases:
            by_case[label].append(run_vorn_bench(b, ("write", threads, progress, "release"),
                                                 os.path.dirname(release)))
    for label, threads, progress in cases:
        runs = by_case[label]
        wall = statistics.median(r["wall_ms"] for r in runs) / 1e3
        gap = max(r["longest_gap_ms"] for r in runs)
        walls[label] = wall
        print("| %s | %.2f | %d | %s |" % (label, wall, runs[0]["reports"], "%.0f" % gap if progress else "-"),
              flush=True)
        if progress:
            b.target("release, %s: longest time between two reports" % label, gap <= 100, "%.0f ms" % gap,
                     "<= 100 ms")
    speedup = walls["default (calling thread)"] / walls["threads(%d)" % cores]
    print("\nthreads(%d) against the default: %.1fx" % (cores, speedup), flush=True)
    for plain, with_progress in (("default (calling thread)", "default + progress"),
                                 ("threads(%d)" % cores, "threads(%d) + progress" % cores)):
        cost = (walls[with_progress] - walls[plain]) / walls[plain]
        b.target("release, %s: cost of a progress function" % plain, cost < 0.01, "%+.1f%%" % (100 * cost), "< 1%")

    print("\n### package: from the function's false, or dzip_shutdown(), to close()'s return\n")
    print("| input | threads | stop | after ms | median ms | most ms | left beside |")
    print("|---|---:|---|---|---:|---:|---|", flush=True)
    for label, root, item in (("one 1 GiB file", big, "big.txt"), ("50,000 small files", small, ".")):
        for threads in (1, cores):
            # The stops fall inside the write, at a third to two thirds of
            # its time as measured here: a stop after the write would find
            # nothing left to stop.
            write_ms = run_vorn_bench(b, ("write", threads, 0, item), root)["wall_ms"]
            count = max(3, b.runs)
            stop_ms = [int(write_ms * (1 + i / (count - 1)) / 3) for i in range(count)]
            for stop in ("cancel", "shutdown"):
                runs = [run_vorn_bench(b, (stop, threads, after, item), root) for after in stop_ms]
                stopped = [r for r in runs if r["stopped"] and not r["written"]]
                latencies = [r["stop_to_return_ms"] for r in stopped]
                # A package written whole before its stop is no leftover;
                # but one written after its progress function said false,
                # which cancels it even at the last report, is a fault.
                left = sorted(set(name for r in stopped for name in r["left"]))
                if stop == "cancel" and any(r["stopped"] and r["written"] for r in runs):
                    left.append("a package written after its cancel")
                if not latencies:
                    b.not_run("%s, %d threads: %s to return" % (label, threads, stop), "<= 100 ms")
                    continue
                most = max(latencies)
                print("| %s | %d | %s | %s | %.1f | %.1f | %s |" % (
                    label, threads, stop, ", ".join(str(ms) for ms in stop_ms), statistics.median(latencies), most,
                    ", ".join(left) or "nothing"), flush=True)
                b.target("%s, %d threads: %s to return" % (label, threads, stop), most <= 100 and not left,
                         "%.0f ms" % most, "<= 100 ms, nothing left")


def vorn_pack_at(b, threads):
    """vorn-pack at `threads` threads, or at its default (every core) for None."""
    return [b.vorn, "--quiet"] + ([] if threads is None else ["--threads", str(threads)])


def interleaved_walls(b, cases, cwd, rounds):
    """Wall seconds of each (label, command) case, the cases taken in turns
    for `rounds` rounds after one warm-up round, so that the machine's load
    falls on each alike: the medians by label."""
    out_dir = os.path.join(b.work, "out")
    os.makedirs(out_dir, exist_ok=True)
    archive = os.path.join(out_dir, "bench.zip")
    walls = {label: [] for label, _ in cases}
    for round_number in range(rounds + 1):
        for label, command in cases:
            if os.path.exists(archive):
                os.remove(archive)
            wall, _, _ = measure(command(archive), cwd)
            if round_number > 0:
                walls[label].append(wall)
    if os.path.exists(archive):
        os.remove(archive)
    return {label: statistics.median(w) for label, w in walls.items()}


def bench_small_cores(b):
    """50,000 files of 0.1 to 8 KB at 1, 2, 4, 8 threads and on every core
    (the default): no count slower than a smaller one, and every core in at
    most half the time of 4 threads, all in the same run."""
    root = b.corpus("small-50k", write_small_files, 50000)
    files, total = tree_size(root)
    cores = len(b.cores)
    counts = [n for n in (1, 2, 4, 8) if n < cores] + [cores]
    print("\n### small files on every core: %d files, %.1f MB\n" % (files, total / 1e6))
    print("| threads | wall s | vs 4 threads |")
    print("|---:|---:|---:|", flush=True)
    cases = [(n, (lambda n: lambda a: vorn_pack_at(b, None if n == cores else n) + [a, "small-50k"])(n))
             for n in counts]
    walls = interleaved_walls(b, cases, os.path.dirname(root), max(b.runs, 5))
    for n in counts:
        print("| %d%s | %.3f | %s |" % (n, " (default)" if n == cores else "", walls[n],
                                        ratio(walls[n], walls[4]) if 4 in walls else "-"), flush=True)
    slower = [(n, m) for i, n in enumerate(counts) for m in counts[:i] if walls[n] > walls[m]]
    b.target("50,000 small files: no thread count slower than a smaller one", not slower,
             ", ".join("%d > %d" % pair for pair in slower) or "none slower", "none slower")
    if 4 in walls:
        figure = walls[cores] / walls[4]
        b.target("50,000 small files, every core (%d) vs 4 threads" % cores, figure <= 0.5, "%.2f" % figure,
                 "<= 0.5")


def bench_cost_per_file(b):
    """The time per 1,000 files at 300,000 files against that at 10,000,
    files of the same kind (0.1 to 8 KB, 200 a folder), every core, the two
    taken in turns."""
    small = b.corpus("small-10k", write_small_files, 10000)
    large = b.corpus("small-300k", write_small_files, 300000)
    print("\n### cost per file: 10,000 against 300,000 files of 0.1 to 8 KB, every core\n")
    print("| files | MB | wall s | ms per 1,000 files |")
    print("|---:|---:|---:|---:|", flush=True)
    cases = [(name, (lambda name: lambda a: vorn_pack_at(b, None) + [a, name])(name))
             for name in ("small-10k", "small-300k")]
    walls = interleaved_walls(b, cases, os.path.dirname(small), b.runs)
    per_thousand = {}
    for name, root in (("small-10k", small), ("small-300k", large)):
        files, total = tree_size(root)
        per_thousand[name] = walls[name] / files * 1000
        print("| %d | %.1f | %.3f | %.2f |" % (files, total / 1e6, walls[name], 1e3 * per_thousand[name]),
              flush=True)
    figure = per_thousand["small-300k"] / per_thousand["small-10k"]
    b.target("time per 1,000 files, 300,000 files vs 10,000", figure <= 1.10, "%.2f" % figure, "<= 1.10")


# In the order they run; --corpus picks some.
BENCHMARKS = {
    "mixed": bench_mixed,
    "many-small": bench_many_small,
    "big-text": bench_big_text,
    "big-binary": bench_big_binary,
    "64x7MiB": bench_seven_mib,
    "tiny-100k": bench_tiny,
    "random-3k": bench_incompressible,
    "release": bench_release,
    "stored-release": bench_stored_release,
    "2GiB-file": bench_big_package,
    "3GiB-file": bench_big_file,
    "memory": bench_memory,
    "package": bench_package,
    "small-cores": bench_small_cores,
    "cost-per-file": bench_cost_per_file,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vorn-pack", required=True)
    parser.add_argument("--vorn-bench", help="the library's driver, for the package benchmark")
    parser.add_argument("--work", default="build/bench/work")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--big-runs", type=int, default=1,
                        help="runs per case on the 1 GiB and 64 x 7 MiB corpora")
    parser.add_argument("--corpus", action="append", choices=list(BENCHMARKS),
                        help="benchmarks to run, by corpus (default all)")
    parser.add_argument("--only", action="append", help="only cases whose name contains this")
    parser.add_argument("--no-memory", action="store_true", help="skip the 20 MB / 2 GB / 70,000-file memory cases")
    args = parser.parse_args()

    b = Bench(os.path.abspath(args.vorn_pack), os.path.abspath(args.work), args.runs, args.big_runs, args.only,
              os.path.abspath(args.vorn_bench) if args.vorn_bench else None)
    model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    print("## vorn-pack benchmark\n")
    print("cores: %d usable (%s); runs per case: %d (medians), %d on the big corpora; load at start: %s" % (
        len(b.cores), model, args.runs, args.big_runs, " ".join(open("/proc/loadavg").read().split()[:3])))
    print("tools: %s" % subprocess.run(["7z"], capture_output=True, text=True).stdout.split("\n")[1].strip(), flush=True)
    for name, run in BENCHMARKS.items():
        if (args.corpus and name not in args.corpus) or (args.no_memory and name == "memory"):
            continue
        run(b)
    all_cores_peak(b)
    print_targets(b.targets)


if __name__ == "__main__":
    main()
