#!/usr/bin/env python3
"""Side-by-side benchmark of vorn-pack and the archivers users would pick
instead. Corpora are generated deterministically; every case runs several
times and the medians are reported, with each figure's ratio to zip -5's and
to 7z's from the same run (absolute times on a shared machine are noise)."""

import argparse
import os
import random
import shutil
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


def write_many_small(root):
    rng = random.Random(8192)
    for i in range(20000):
        sub = os.path.join(root, "d%03d" % (i % 200))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "s%05d.txt" % i), "wb") as f:
            f.write(text_block(rng, rng.randint(1024, 8192)))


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


def corpus(work, name, writer):
    root = os.path.join(work, "corpus", name)
    stamp = root + ".done"
    if not (os.path.exists(stamp) and open(stamp).read() == CORPUS_VERSION):
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        writer(root)
        with open(stamp, "w") as f:
            f.write(CORPUS_VERSION)
    return root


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


def cases(vorn, cores):
    """(name, build command for (archive, corpus dir name), password?); the
    reference archivers come first, so each vorn-pack row can show its
    ratios as soon as it is measured."""
    two = cores[:2]
    env_pw = dict(os.environ, VORN_BENCH_PW=PASSWORD)
    pw = ["--password-env", "VORN_BENCH_PW"]
    return [
        ("zip -5", lambda a, d: (["zip", "-5", "-q", "-r", a, d], None), False),
        ("7z -mx=5 (all threads)", lambda a, d: (SEVEN + ["-mmt=on", a, d], None), False),
        ("bsdtar zip level 5", lambda a, d: (["bsdtar", "--format", "zip", "--options", "zip:compression-level=5", "-cf", a, d], None), False),
        ("python zipfile 5", lambda a, d: ([sys.executable, "-c",
            "import os,sys,zipfile\n"
            "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED,compresslevel=5)\n"
            "for p,ds,fs in os.walk(sys.argv[2]):\n"
            "  ds.sort()\n"
            "  for f in sorted(fs): z.write(os.path.join(p,f))\n"
            "z.close()\n", a, d], None), False),
        ("zip -5 -P (ZipCrypto)", lambda a, d: (["zip", "-5", "-q", "-r", "-P", PASSWORD, a, d], None), True),
        ("7z AES-256 (all threads)", lambda a, d: (SEVEN_AES + ["-mmt=on", a, d], None), True),
        ("7z AES-256 1 thread", lambda a, d: (SEVEN_AES + ["-mmt=1", a, d], None), True),
        ("7z AES-256 2 cores", lambda a, d: (pinned(two, SEVEN_AES + ["-mmt=2", a, d]), None), True),
        ("bsdtar AES-256", lambda a, d: (["bsdtar", "--format", "zip", "--options", "zip:compression-level=5,zip:encryption=aes256", "--passphrase", PASSWORD, "-cf", a, d], None), True),
        ("vorn-pack 1 thread", lambda a, d: ([vorn, "--quiet", "--threads", "1", a, d], None), False),
        ("vorn-pack 2 cores", lambda a, d: (pinned(two, [vorn, "--quiet", a, d]), None), False),
        ("vorn-pack all cores", lambda a, d: ([vorn, "--quiet", a, d], None), False),
        ("vorn-pack all + manifest", lambda a, d: ([vorn, "--quiet", "--set", "k=v", "--registry-key", "R", a, d], None), False),
        ("vorn-pack 1 + manifest", lambda a, d: ([vorn, "--quiet", "--threads", "1", "--set", "k=v", a, d], None), False),
        ("vorn-pack AES-256 1 thread", lambda a, d: ([vorn, "--quiet", "--threads", "1"] + pw + [a, d], env_pw), True),
        ("vorn-pack AES-256 2 cores", lambda a, d: (pinned(two, [vorn, "--quiet"] + pw + [a, d]), env_pw), True),
        ("vorn-pack AES-256 all cores", lambda a, d: ([vorn, "--quiet"] + pw + [a, d], env_pw), True),
    ]


# The cases each corpus runs: everything on the two everyday corpora; on the
# big ones what the targets compare (7z takes minutes on one 1 GiB file).
EVERY_CASE = [c[0] for c in cases("", [0, 1])]
CORPUS_CASES = {
    "mixed": [c for c in EVERY_CASE if c != "7z AES-256 1 thread"],
    "many-small": [c for c in EVERY_CASE if c != "7z AES-256 2 cores"],
    "big-text": ["zip -5", "vorn-pack all cores", "vorn-pack 2 cores"],
    "big-binary": ["zip -5", "vorn-pack all cores", "vorn-pack 2 cores"],
    "64x7MiB": ["zip -5", "vorn-pack 1 thread", "vorn-pack all cores"],
    "tiny-100k": ["7z AES-256 (all threads)", "vorn-pack AES-256 all cores", "vorn-pack all cores"],
    "random-3k": ["7z AES-256 (all threads)", "vorn-pack AES-256 all cores", "vorn-pack all cores"],
}
BIG = {"big-text", "big-binary", "64x7MiB"}


def run_corpus(work, corpus_name, vorn, cores, runs, only, title):
    """Runs the corpus's cases, printing each row as it is measured."""
    results = []
    out_dir = os.path.join(work, "out")
    os.makedirs(out_dir, exist_ok=True)
    wanted = CORPUS_CASES[corpus_name]
    print_header(title)
    for name, build, password in cases(vorn, cores):
        if wanted is not None and name not in wanted:
            continue
        if only and not any(o in name for o in only):
            continue
        walls, cpus, rsss, size = [], [], [], 0
        for _ in range(runs):
            archive = os.path.join(out_dir, "bench.zip")
            if os.path.exists(archive):
                os.remove(archive)
            command, env = build(archive, corpus_name)
            wall, cpu, rss = measure(command, os.path.join(work, "corpus"), env)
            walls.append(wall)
            cpus.append(cpu)
            rsss.append(rss)
            size = os.path.getsize(archive)
        row = dict(name=name, password=password, wall=statistics.median(walls),
                   cpu=statistics.median(cpus), rss=max(rsss), size=size)
        results.append(row)
        print_row(row, results)
    os.remove(os.path.join(out_dir, "bench.zip"))
    print_manifest_cost(results)
    return results


# The memory case measured against zip -5, whose peak it may pass by half.
TINY_MEMORY = "100,000 tiny files"
TINY_MEMORY_LIMIT = 1.5


def memory_cases(work, vorn, only=None):
    """Peak RSS of vorn-pack, all cores, for one 20 MB file, one 2 GB file,
    70,000 small files and 100,000 tiny ones (the last beside zip -5's, as
    memory per entry); with `only`, those whose label contains one of its
    strings."""
    wanted = lambda label: not only or any(o in label for o in only)
    big_dir = os.path.join(work, "memory")
    os.makedirs(big_dir, exist_ok=True)
    for label, size in (("20 MB file", 20 << 20), ("2 GB file", 2 << 30)):
        if not wanted(label):
            continue
        path = os.path.join(big_dir, label.replace(" ", "-") + ".bin")
        if not os.path.exists(path) or os.path.getsize(path) != size:
            rng = random.Random(size)
            with open(path, "wb") as f:
                block = text_block(rng, 1 << 20)
                for _ in range(size >> 20):
                    f.write(block)
        yield label, big_dir, os.path.basename(path)
    if wanted("70,000 files"):
        corpus(work, "70000-files", write_seventy_thousand)
        yield "70,000 files", os.path.join(work, "corpus"), "70000-files"
    if wanted(TINY_MEMORY):
        corpus(work, "tiny-100k", write_tiny)
        yield TINY_MEMORY, os.path.join(work, "corpus"), "tiny-100k"



def ratio(value, base):
    return "%.2f" % (value / base) if base > 0 else "-"


def references(row, results):
    by_name = {r["name"]: r for r in results}
    zip_ref = by_name.get("zip -5 -P (ZipCrypto)" if row["password"] else "zip -5")
    seven = by_name.get("7z AES-256 (all threads)" if row["password"] else "7z -mx=5 (all threads)")
    return zip_ref or by_name.get("zip -5"), seven


def print_header(title):
    print("\n### %s\n" % title)
    print("| case | wall s | CPU s | peak MiB | size MB | wall/zip | wall/7z | CPU/zip | size/zip | size/7z |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|", flush=True)


def print_row(r, results):
    zip_ref, seven = references(r, results)
    z = zip_ref or r
    s = seven or r
    print("| %s | %.2f | %.2f | %.0f | %.2f | %s | %s | %s | %s | %s |" % (
        r["name"], r["wall"], r["cpu"], r["rss"], r["size"] / 1e6,
        ratio(r["wall"], z["wall"]) if zip_ref else "-", ratio(r["wall"], s["wall"]) if seven else "-",
        ratio(r["cpu"], z["cpu"]) if zip_ref else "-", ratio(r["size"], z["size"]) if zip_ref else "-",
        ratio(r["size"], s["size"]) if seven else "-"), flush=True)


def print_manifest_cost(results):
    by_name = {r["name"]: r for r in results}
    plain = by_name.get("vorn-pack all cores")
    with_manifest = by_name.get("vorn-pack all + manifest")
    if plain and with_manifest:
        print("\nmanifest add (all cores): %+.3f s, %.1f%% of the package write" % (
            with_manifest["wall"] - plain["wall"], 100.0 * (with_manifest["wall"] - plain["wall"]) / plain["wall"]))
    one = by_name.get("vorn-pack 1 thread")
    one_manifest = by_name.get("vorn-pack 1 + manifest")
    if one and one_manifest:
        print("manifest add (1 thread): %+.3f s, %.1f%% of the package write" % (
            one_manifest["wall"] - one["wall"], 100.0 * (one_manifest["wall"] - one["wall"]) / one["wall"]))
    sys.stdout.flush()


# (what, corpus, case, reference corpus, reference case, measure, limit):
# the case's figure over the reference's must not pass the limit; "speedup"
# rows want the reference's wall time over the case's at least the limit.
TARGETS = [
    ("small files AES, all cores vs 7z AES", "many-small", "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.5),
    ("mixed AES, all cores vs 7z AES", "mixed", "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.5),
    ("100,000 tiny files AES, all cores vs 7z AES", "tiny-100k", "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.5),
    ("20,000 random 3 KB files AES, all cores vs 7z AES", "random-3k", "vorn-pack AES-256 all cores", "7z AES-256 (all threads)", "wall", 0.5),
    ("small files plain, all cores vs 7z", "many-small", "vorn-pack all cores", "7z -mx=5 (all threads)", "wall", 0.3),
    ("1 GiB text, all cores vs zip -5", "big-text", "vorn-pack all cores", "zip -5", "wall", 0.15),
    ("1 GiB text, size vs zip -5", "big-text", "vorn-pack all cores", "zip -5", "size", 1.01),
    ("1 GiB binary, all cores vs zip -5", "big-binary", "vorn-pack all cores", "zip -5", "wall", 0.15),
    ("1 GiB binary, size vs zip -5", "big-binary", "vorn-pack all cores", "zip -5", "size", 1.01),
    ("64 x 7 MiB, all cores speedup over 1 thread", "64x7MiB", "vorn-pack all cores", "vorn-pack 1 thread", "speedup", 8.0),
    ("mixed plain, 1 thread vs zip -5", "mixed", "vorn-pack 1 thread", "zip -5", "wall", 0.6),
    ("small files AES, 1 thread vs 7z AES 1 thread", "many-small", "vorn-pack AES-256 1 thread", "7z AES-256 1 thread", "wall", 0.6),
    ("mixed plain, 2 cores vs zip -5", "mixed", "vorn-pack 2 cores", "zip -5", "wall", 0.5),
    ("small files plain, 2 cores vs zip -5", "many-small", "vorn-pack 2 cores", "zip -5", "wall", 0.5),
    ("mixed AES, 2 cores vs 7z AES 2 cores", "mixed", "vorn-pack AES-256 2 cores", "7z AES-256 2 cores", "wall", 0.5),
]


def print_targets(all_results, memory_rows, zip_memory):
    print("\n### targets\n")
    print("| target | figure | limit | |")
    print("|---|---:|---:|---|")
    for what, corpus_name, case, ref, measure_name, limit in TARGETS:
        rows = {r["name"]: r for r in all_results.get(corpus_name, [])}
        if case not in rows or ref not in rows:
            print("| %s | not run | %s | |" % (what, limit))
            continue
        if measure_name == "speedup":
            figure = rows[ref]["wall"] / rows[case]["wall"]
            met = figure >= limit
            print("| %s | %.1fx | >= %.0fx | %s |" % (what, figure, limit, "met" if met else "MISSED"))
        else:
            figure = rows[case][measure_name] / rows[ref][measure_name]
            met = figure <= limit
            print("| %s | %.2f | <= %.2f | %s |" % (what, figure, limit, "met" if met else "MISSED"))
    peak = max((r["rss"], c, r["name"]) for c, rs in all_results.items() for r in rs
               if r["name"].startswith("vorn-pack") and ("all" in r["name"] or "2 cores" in r["name"])) \
        if all_results else None
    if peak:
        print("| peak memory, every all-cores case (%s, %s) | %.0f MiB | < 64 MiB | %s |" % (
            peak[2], peak[1], peak[0], "met" if peak[0] < 64 else "MISSED"))
    for label, wall, rss in memory_rows:
        if label == TINY_MEMORY:
            if zip_memory:
                figure = rss / zip_memory
                print("| peak memory, %s vs zip -5 (%.0f MiB) | %.2f | <= %.2f | %s |" % (
                    label, zip_memory, figure, TINY_MEMORY_LIMIT, "met" if figure <= TINY_MEMORY_LIMIT else "MISSED"))
            continue
        limit = 48 if label.startswith("70,000") else 64
        print("| peak memory, %s | %.0f MiB | < %d MiB | %s |" % (label, rss, limit, "met" if rss < limit else "MISSED"))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vorn-pack", required=True)
    parser.add_argument("--work", default="build/bench/work")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--big-runs", type=int, default=1, help="runs per case on the 1 GiB and 64 x 7 MiB corpora")
    parser.add_argument("--corpus", action="append", choices=sorted(CORPUS_CASES),
                        help="corpora to run (default all)")
    parser.add_argument("--only", action="append", help="only cases whose name contains this")
    parser.add_argument("--no-memory", action="store_true",
                        help="skip the 20 MB / 2 GB / 70,000-file / 100,000-file memory cases")
    parser.add_argument("--memory-case", action="append",
                        help="only the memory cases whose input contains this (e.g. tiny)")
    args = parser.parse_args()

    vorn = os.path.abspath(args.vorn_pack)
    work = os.path.abspath(args.work)
    cores = sorted(os.sched_getaffinity(0))
    model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    print("## vorn-pack benchmark\n")
    print("cores: %d usable (%s); runs per case: %d (medians), %d on the big corpora" % (
        len(cores), model, args.runs, args.big_runs))
    print("tools: %s" % subprocess.run(["7z"], capture_output=True, text=True).stdout.split("\n")[1].strip(), flush=True)

    writers = {"mixed": write_mixed, "many-small": write_many_small, "big-text": write_big_text,
               "big-binary": write_big_binary, "64x7MiB": write_seven_mib, "tiny-100k": write_tiny,
               "random-3k": write_incompressible}
    all_results = {}
    for name in args.corpus or ["mixed", "many-small", "big-text", "big-binary", "64x7MiB", "tiny-100k",
                                "random-3k"]:
        root = corpus(work, name, writers[name])
        files, total = tree_size(root)
        runs = args.big_runs if name in BIG else args.runs
        all_results[name] = run_corpus(work, name, vorn, cores, runs, args.only,
                                       "%s: %d files, %.1f MB" % (name, files, total / 1e6))

    memory_rows = []
    zip_memory = None
    if not args.no_memory:
        print("\n### memory: vorn-pack, all cores\n")
        print("| input | wall s | peak MiB | KiB per entry |")
        print("|---|---:|---:|---:|", flush=True)
        archive = os.path.join(work, "memory.zip")
        for label, cwd, item in memory_cases(work, vorn, args.memory_case):
            commands = [("vorn-pack", [vorn, "--quiet", archive, item])]
            if label == TINY_MEMORY:
                commands.insert(0, ("zip -5", ["zip", "-5", "-q", "-r", archive, item]))
            entries = sum(1 + len(names) for _, _, names in os.walk(os.path.join(cwd, item)))
            for who, command in commands:
                rsss, walls = [], []
                for _ in range(args.runs if label == TINY_MEMORY else 1):
                    if os.path.exists(archive):
                        os.remove(archive)
                    wall, _, rss = measure(command, cwd)
                    os.remove(archive)
                    rsss.append(rss)
                    walls.append(wall)
                wall, rss = statistics.median(walls), statistics.median(rsss)
                if who == "vorn-pack":
                    memory_rows.append((label, wall, rss))
                else:
                    zip_memory = rss
                print("| %s, %s | %.2f | %.0f | %.2f |" % (label, who, wall, rss, rss * 1024.0 / entries),
                      flush=True)
    print_targets(all_results, memory_rows, zip_memory)


if __name__ == "__main__":
    main()
