#!/usr/bin/env python3
"""Side-by-side benchmark of vorn-pack and the archivers users would pick
instead. Corpora are generated deterministically; every case runs several
times and the medians are reported, with each figure's ratio to zip -5's and
to 7z's from the same run (absolute times on a shared machine are noise)."""

import argparse
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import time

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
    """Runs a command; returns wall seconds, CPU seconds and peak RSS in MiB."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(command), stderr.strip()))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def pinned(cores, command):
    return ["taskset", "-c", ",".join(str(c) for c in cores)] + command


def cases(vorn, cores):
    """(name, build command for (archive, corpus dir name), password?)"""
    two = cores[:2]
    env_pw = dict(os.environ, VORN_BENCH_PW=PASSWORD)
    return [
        ("zip -5", lambda a, d: (["zip", "-5", "-q", "-r", a, d], None), False),
        ("7z -mx=5 (all threads)", lambda a, d: (["7z", "a", "-tzip", "-mx=5", "-mmt=on", "-bd", "-bb0", a, d], None), False),
        ("bsdtar zip level 5", lambda a, d: (["bsdtar", "--format", "zip", "--options", "zip:compression-level=5", "-cf", a, d], None), False),
        ("python zipfile 5", lambda a, d: ([sys.executable, "-c",
            "import os,sys,zipfile\n"
            "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED,compresslevel=5)\n"
            "for p,ds,fs in os.walk(sys.argv[2]):\n"
            "  ds.sort()\n"
            "  for f in sorted(fs): z.write(os.path.join(p,f))\n"
            "z.close()\n", a, d], None), False),
        ("vorn-pack 1 thread", lambda a, d: ([vorn, "--quiet", "--threads", "1", a, d], None), False),
        ("vorn-pack 2 cores", lambda a, d: (pinned(two, [vorn, "--quiet", "--threads", "2", a, d]), None), False),
        ("vorn-pack all cores", lambda a, d: ([vorn, "--quiet", a, d], None), False),
        ("vorn-pack all + manifest", lambda a, d: ([vorn, "--quiet", "--set", "k=v", "--registry-key", "R", a, d], None), False),
        ("vorn-pack 1 + manifest", lambda a, d: ([vorn, "--quiet", "--threads", "1", "--set", "k=v", a, d], None), False),
        ("zip -5 -P (ZipCrypto)", lambda a, d: (["zip", "-5", "-q", "-r", "-P", PASSWORD, a, d], None), True),
        ("7z AES-256 (all threads)", lambda a, d: (["7z", "a", "-tzip", "-mx=5", "-mmt=on", "-mem=AES256", "-p" + PASSWORD, "-bd", "-bb0", a, d], None), True),
        ("bsdtar AES-256", lambda a, d: (["bsdtar", "--format", "zip", "--options", "zip:compression-level=5,zip:encryption=aes256", "--passphrase", PASSWORD, "-cf", a, d], None), True),
        ("vorn-pack AES-256 1 thread", lambda a, d: ([vorn, "--quiet", "--threads", "1", "--password-env", "VORN_BENCH_PW", a, d], env_pw), True),
        ("vorn-pack AES-256 all cores", lambda a, d: ([vorn, "--quiet", "--password-env", "VORN_BENCH_PW", a, d], env_pw), True),
    ]


def run_corpus(work, corpus_name, vorn, cores, runs, only):
    results = []
    out_dir = os.path.join(work, "out")
    os.makedirs(out_dir, exist_ok=True)
    for name, build, password in cases(vorn, cores):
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
        results.append(dict(name=name, password=password, wall=statistics.median(walls),
                            cpu=statistics.median(cpus), rss=max(rsss), size=size))
    return results


def memory_cases(work, vorn):
    """Peak RSS of vorn-pack for one 20 MB file and one 2 GB file."""
    big_dir = os.path.join(work, "memory")
    os.makedirs(big_dir, exist_ok=True)
    rows = []
    for label, size in (("20 MB file", 20 << 20), ("2 GB file", 2 << 30)):
        path = os.path.join(big_dir, label.replace(" ", "-") + ".bin")
        if not os.path.exists(path) or os.path.getsize(path) != size:
            rng = random.Random(size)
            with open(path, "wb") as f:
                block = text_block(rng, 1 << 20)
                for _ in range(size >> 20):
                    f.write(block)
        archive = os.path.join(big_dir, "memory.zip")
        if os.path.exists(archive):
            os.remove(archive)
        wall, _, rss = measure([vorn, "--quiet", archive, os.path.basename(path)], big_dir)
        rows.append((label, wall, rss))
        os.remove(archive)
    return rows


def ratio(value, base):
    return "%.2f" % (value / base) if base > 0 else "-"


def print_table(title, results):
    by_name = {r["name"]: r for r in results}
    print("\n### %s\n" % title)
    print("| case | wall s | CPU s | peak MiB | size MB | wall/zip | wall/7z | CPU/zip | size/zip | size/7z |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for r in results:
        zip_ref = by_name.get("zip -5 -P (ZipCrypto)" if r["password"] else "zip -5")
        seven = by_name.get("7z AES-256 (all threads)" if r["password"] else "7z -mx=5 (all threads)")
        z = zip_ref or r
        s = seven or r
        print("| %s | %.2f | %.2f | %.0f | %.2f | %s | %s | %s | %s | %s |" % (
            r["name"], r["wall"], r["cpu"], r["rss"], r["size"] / 1e6,
            ratio(r["wall"], z["wall"]), ratio(r["wall"], s["wall"]), ratio(r["cpu"], z["cpu"]),
            ratio(r["size"], z["size"]), ratio(r["size"], s["size"])))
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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vorn-pack", required=True)
    parser.add_argument("--work", default="build/bench/work")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--corpus", action="append", choices=["mixed", "many-small"],
                        help="corpora to run (default both)")
    parser.add_argument("--only", action="append", help="only cases whose name contains this")
    parser.add_argument("--no-memory", action="store_true", help="skip the 20 MB / 2 GB memory cases")
    args = parser.parse_args()

    vorn = os.path.abspath(args.vorn_pack)
    work = os.path.abspath(args.work)
    cores = sorted(os.sched_getaffinity(0))
    model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    print("## vorn-pack benchmark\n")
    print("cores: %d usable (%s); runs per case: %d (medians)" % (len(cores), model, args.runs))
    print("tools: %s" % subprocess.run(["7z"], capture_output=True, text=True).stdout.split("\n")[1].strip())

    writers = {"mixed": write_mixed, "many-small": write_many_small}
    for name in args.corpus or ["mixed", "many-small"]:
        root = corpus(work, name, writers[name])
        files, total = tree_size(root)
        results = run_corpus(work, name, vorn, cores, args.runs, args.only)
        print_table("%s: %d files, %.1f MB" % (name, files, total / 1e6), results)

    if not args.no_memory:
        print("\n### memory: vorn-pack, all cores, one file\n")
        print("| file | wall s | peak MiB |")
        print("|---|---:|---:|")
        for label, wall, rss in memory_cases(work, vorn):
            print("| %s | %.2f | %.0f |" % (label, wall, rss))


if __name__ == "__main__":
    main()
