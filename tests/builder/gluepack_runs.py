#!/usr/bin/env python3
"""Runs of the built gluepack: round trips, identical builds, manifest errors,
damaged setup programs, and the Windows build under Wine.

    gluepack_runs.py --gluepack PATH --demo DEMO_MANIFEST [--windows-gluepack EXE] GROUP

GROUP is one of: roundtrip, errors, damaged, large, wine, signed.
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import tomllib
import unittest

ARGS = None
IMAGE_NAMES = ["BLUE", "DIMENSION", "LOGO", "VELMORA", "TOPSHADOW", "ORANGE", "BLUEWHITE",
               "WHITEBLUE"]


def run(*args, cwd=None, env=None):
    return subprocess.run([ARGS.gluepack, *args], capture_output=True, text=True, cwd=cwd,
                          env=env)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gluepack-test-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
        return path

    def build(self, manifest, output, expect=0):
        result = run("build", manifest, "-o", output)
        self.assertEqual(result.returncode, expect, result.stderr)
        return result

    def listing(self, setup):
        result = run("list", "--json", setup)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def config(self, setup):
        result = run("config", "--json", setup)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)


def demo_manifest():
    if not os.path.exists(ARGS.demo):
        raise AssertionError(ARGS.demo + " is missing: build the windows preset first")
    with open(ARGS.demo, "rb") as f:
        return tomllib.load(f)


def colorref(text):
    rgb = int(text[1:], 16)
    return (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)


# A small product of its own: a file that compresses, one that does not, an empty one.
MIXED_MANIFEST = """
[product]
name = "Mixed Caf\u00e9 \u20ac"
version = "0.9"
folder = "Mixed"
close_window_class = "MixedMain"
uninstall_link_format = "Remove %s"
installing_format = "Installing %s"
top_color = "#102030"
startup_args = "|"

[[files]]
name = "Uninstall Mixed.exe"

[[files]]
name = "Mixed.exe"
source = "text.txt"

[[files]]
name = "noise.bin"
source = "noise.bin"

[[files]]
name = "empty.txt"
source = "empty.txt"

[[files]]
name = "big.txt"
source = "big.txt"
"""


class RoundTrip(Scratch):
    def check_round_trip(self, manifest_path, manifest, options=()):
        setup = self.path("setup.exe")
        result = run("build", manifest_path, "-o", setup, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        result = run("verify", setup)
        self.assertEqual(result.returncode, 0, result.stderr)

        records = self.listing(setup)
        names = [r["name"] for r in records]
        files = manifest["files"]
        self.assertEqual(names, ["MAIN"] + IMAGE_NAMES +
                         ["File%d" % i for i in range(1, len(files))])
        main = records[0]
        self.assertEqual((main["kind"], main["key"], main["dataOffset"]), ("stored", 0, 0))
        self.assertGreater(main["markerOffset"], 0)
        # Entries lie back to back, and the directory ends the file.
        offset = 0
        for r in records:
            self.assertEqual(r["dataOffset"], offset, r["name"])
            self.assertEqual(r["key"], 0, r["name"])
            offset += r["storedSize"]
        self.assertEqual(os.path.getsize(setup), offset + 40 * len(records))
        for r in records[1:9]:
            self.assertEqual(r["kind"], "compressed", r["name"])

        out = self.path("out")
        result = run("extract", setup, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(out)), sorted(names))
        base = os.path.dirname(manifest_path)
        compressed_total = 0
        for i, f in enumerate(files[1:], start=1):
            with open(os.path.join(base, f["source"]), "rb") as src:
                source = src.read()
            with open(os.path.join(out, "File%d" % i), "rb") as got:
                self.assertEqual(got.read(), source, f["name"])
            record = records[8 + i]
            self.assertEqual(record["originalSize"], len(source))
            if record["kind"] == "compressed":
                compressed_total += len(source)
                self.assertLess(record["storedSize"], len(source), f["name"])
        for key, name in zip(["blue", "dimension", "logo", "velmora", "topshadow", "orange",
                              "bluewhite", "whiteblue"], IMAGE_NAMES):
            if key in manifest.get("backdrop", {}):
                with open(os.path.join(base, manifest["backdrop"][key]), "rb") as src:
                    with open(os.path.join(out, name), "rb") as got:
                        self.assertEqual(got.read(), src.read(), name)

        # The record in MAIN, deciphered, says what the manifest says.
        product = manifest["product"]
        config = self.config(setup)
        titles = product.get("title_lines", []) + ["", "", ""]
        expected = {
            "fileNames": [f["name"] for f in files],
            "productName": product["name"], "version": product["version"],
            "titleLine1": titles[0], "titleLine2": titles[1], "titleLine3": titles[2],
            "folderName": product["folder"], "subfolderName": product.get("subfolder", ""),
            "closeWindowClass": product["close_window_class"],
            "samplesLabel": product.get("samples_label", ""),
            "startupArgs": product.get("startup_args", ""),
            "uninstallLinkFormat": product["uninstall_link_format"],
            "installingFormat": product["installing_format"],
            "fileCount": len(files), "topColor": colorref(product["top_color"]),
            "bottomColor": colorref(product.get("bottom_color", "#FFFFFF")),
            "progressRange": compressed_total,
        }
        self.assertEqual(config, expected)
        # The extracted MAIN carries the same record, still enciphered, at its marker.
        with open(os.path.join(out, "MAIN"), "rb") as f:
            image = f.read()
        at = main["markerOffset"]
        self.assertEqual(image[at:at + 8], b"3U3G" + (1044).to_bytes(4, "little"))
        self.assertNotIn(product["close_window_class"].encode(), image)
        return setup, records

    def test_demo(self):
        manifest = demo_manifest()
        self.check_round_trip(ARGS.demo, manifest)
        # The demo's program is the one whose windows the installer asks to quit.
        program = os.path.join(os.path.dirname(ARGS.demo), manifest["files"][1]["source"])
        with open(program, "rb") as f:
            data = f.read()
        self.assertEqual(data[:2], b"MZ")
        self.assertIn(manifest["product"]["close_window_class"].encode() + b"\0", data)

    def test_stored_and_compressed_files(self):
        rng = random.Random(5)
        self.write("text.txt", "turn the cube\n" * 500)
        self.write("noise.bin", bytes(rng.getrandbits(8) for _ in range(30000)))
        self.write("empty.txt", b"")
        self.write("big.txt", "".join("line %d of a larger file\n" % i for i in range(40000)))
        manifest_path = self.write("mixed.toml", MIXED_MANIFEST)
        with open(manifest_path, "rb") as f:
            manifest = tomllib.load(f)
        setup, records = self.check_round_trip(manifest_path, manifest)
        kinds = {r["name"]: r["kind"] for r in records}
        self.assertEqual([kinds["File%d" % i] for i in range(1, 5)],
                         ["compressed", "stored", "stored", "compressed"])
        # The built-in backdrop is the demo's.
        demo_dir = os.path.dirname(ARGS.demo)
        out = self.path("images")
        self.assertEqual(run("extract", setup, "-o", out, "logo", "BLUE").returncode, 0)
        self.assertEqual(sorted(os.listdir(out)), ["BLUE", "LOGO"])
        with open(os.path.join(demo_dir, "backdrop", "logo.bmp"), "rb") as a:
            with open(os.path.join(out, "LOGO"), "rb") as b:
                self.assertEqual(a.read(), b.read())
        # The noise file is stored, with a warning that names it.
        result = run("build", manifest_path, "-o", self.path("again.exe"))
        warnings = [l for l in result.stderr.splitlines() if ": warning: " in l]
        self.assertEqual(len(warnings), 1, result.stderr)
        self.assertIn("warning: files[2].source: compression would enlarge it", warnings[0])

    def test_thirty_two_records(self):
        # 24 files: "MAIN", the 8 images and File1..File23 fill the whole directory.
        text = MIXED_MANIFEST.split("[[files]]")[0]
        text += '[[files]]\nname = "uninst.exe"\n'
        for i in range(1, 24):
            self.write("f%02d.txt" % i, "file %d\n" % i * (i * 40))
            text += '[[files]]\nname = "f%02d.txt"\nsource = "f%02d.txt"\n' % (i, i)
        manifest_path = self.write("full.toml", text)
        with open(manifest_path, "rb") as f:
            manifest = tomllib.load(f)
        setup, records = self.check_round_trip(manifest_path, manifest)
        self.assertEqual(len(records), 32)

    def test_output_is_the_same_whatever_the_number_of_jobs(self):
        # Entries of very different sizes finish out of order on several workers.
        rng = random.Random(11)
        text = MIXED_MANIFEST.split("[[files]]")[0] + '[[files]]\nname = "uninst.exe"\n'
        sizes = [300000, 0, 50, 120000, 7, 40000, 2, 90000, 30000]
        for i, size in enumerate(sizes, 1):
            words = "".join(rng.choice(["cube ", "turn ", "edge ", "\n"]) for _ in range(size // 5))
            data = bytes(rng.getrandbits(8) for _ in range(size)) if i == 6 else words.encode()
            self.write("f%d.bin" % i, data)
            text += '[[files]]\nname = "f%d.bin"\nsource = "f%d.bin"\n' % (i, i)
        manifest_path = self.write("jobs.toml", text)
        outputs = {}
        for jobs in [None, "1", "2", "8"]:
            with self.subTest(jobs=jobs):
                setup = self.path("setup-%s.exe" % jobs)
                result = run("build", manifest_path, "-o", setup, *(["-j", jobs] if jobs else []))
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(setup, "rb") as f:
                    outputs[jobs] = f.read()
                self.assertEqual(outputs[jobs], outputs[None])
        records = {r["name"]: r for r in self.listing(self.path("setup-1.exe"))}
        self.assertEqual(records["File6"]["kind"], "stored")
        self.assertEqual(records["File2"]["kind"], "stored")
        self.assertEqual(self.config(self.path("setup-8.exe"))["progressRange"],
                         sum(os.path.getsize(self.path("f%d.bin" % i)) for i in range(1, 10)
                             if records["File%d" % i]["kind"] == "compressed"))

    def test_best_encoder(self):
        rng = random.Random(7)
        self.write("text.txt", "".join(rng.choice(["turn ", "the ", "cube ", "slowly\n", "  edge "])
                                       for _ in range(20000)))
        self.write("noise.bin", bytes(rng.getrandbits(8) for _ in range(30000)))
        # A run codes alike with either encoder: the default's stream is kept.
        self.write("empty.txt", b"a" * 103)
        self.write("big.txt", "".join("line %d of a larger file\n" % i for i in range(40000)))
        manifest_path = self.write("mixed.toml", MIXED_MANIFEST)
        with open(manifest_path, "rb") as f:
            manifest = tomllib.load(f)
        default = run("build", manifest_path, "-o", self.path("default.exe"))
        self.assertEqual(default.returncode, 0, default.stderr)
        self.assertIn("encoder: default\n", default.stdout)
        # The flag, the manifest's setting, and any number of jobs: the same bytes.
        asked = self.write("asked.toml", MIXED_MANIFEST + "\n[build]\nbest = true\n")
        outputs = {}
        for name, args in [("flag", [manifest_path, "--best"]), ("flag j1", [manifest_path, "--best", "-j", "1"]),
                           ("flag j3", [manifest_path, "--best", "-j", "3"]), ("manifest", [asked])]:
            setup = self.path(name.replace(" ", "-") + ".exe")
            result = run("build", *args, "-o", setup)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("encoder: best; the default encoder's stream, no larger, kept for File3\n",
                          result.stdout)
            with open(setup, "rb") as f:
                outputs[name] = f.read()
            self.assertEqual(outputs[name], outputs["flag"], name)
        # Every entry expands to its source, and none is larger than the default's.
        setup, records = self.check_round_trip(manifest_path, manifest, ["--best"])
        before = {r["name"]: r for r in self.listing(self.path("default.exe"))}
        for r in records:
            self.assertEqual(r["kind"], before[r["name"]]["kind"], r["name"])
            self.assertLessEqual(r["storedSize"], before[r["name"]]["storedSize"], r["name"])
        for name in ["File1", "File4"]:
            self.assertLess(records[8 + int(name[4:])]["storedSize"], before[name]["storedSize"])
        self.assertLess(os.path.getsize(setup), os.path.getsize(self.path("default.exe")))

    def test_files_that_save_too_little_are_stored(self):
        # Noise with a run of zeros saves about 3 %; text saves far more.
        rng = random.Random(21)
        self.write("text.txt", "".join("line %d of a larger file\n" % i for i in range(8000)))
        self.write("noise.bin", rng.randbytes(60000) + bytes(2000))
        self.write("empty.txt", b"")
        self.write("big.txt", rng.randbytes(40000) + bytes(20000))  # saves about a third
        base = MIXED_MANIFEST
        cases = [  # manifest's [build], command line, kind of noise.bin, progress range's files
            ("", [], "stored", ["text.txt", "big.txt"]),
            ("", ["--min-saving", "0"], "compressed", ["text.txt", "noise.bin", "big.txt"]),
            ("[build]\nmin_saving = 0\n", [], "compressed", ["text.txt", "noise.bin", "big.txt"]),
            ("[build]\nmin_saving = 0\n", ["--min-saving", "4"], "stored", ["text.txt", "big.txt"]),
            ("[build]\nmin_saving = 40\n", [], "stored", ["text.txt"]),
        ]
        for build, options, noise_kind, expanded in cases:
            with self.subTest(build=build, options=options):
                manifest_path = self.write("m.toml", base + "\n" + build)
                outputs = []
                for jobs in ["1", "3"]:
                    setup = self.path("setup-%s.exe" % jobs)
                    result = run("build", manifest_path, "-o", setup, "-j", jobs, *options)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")  # storing is no warning
                    with open(setup, "rb") as f:
                        outputs.append(f.read())
                self.assertEqual(outputs[0], outputs[1], "the same whatever -j")
                records = {r["name"]: r for r in self.listing(setup)}
                self.assertEqual(records["File2"]["kind"], noise_kind)
                self.assertEqual(self.config(setup)["progressRange"],
                                 sum(os.path.getsize(self.path(n)) for n in expanded))
                self.assertEqual(run("verify", setup).returncode, 0)
                out = self.path("out")
                shutil.rmtree(out, ignore_errors=True)
                self.assertEqual(run("extract", setup, "-o", out, "File2").returncode, 0)
                with open(os.path.join(out, "File2"), "rb") as a, open(self.path("noise.bin"), "rb") as b:
                    self.assertEqual(a.read(), b.read())
                # The summary names each stored file and says why.
                rows = {line.split()[0]: line for line in result.stdout.splitlines()}
                self.assertIn("why stored", rows["entry"])
                self.assertRegex(rows["File3"], r"stored .* empty$")
                if noise_kind == "stored":
                    self.assertRegex(rows["File2"], r"stored .* compression saves [0-9.]+%, under \d+%$")
                else:
                    self.assertRegex(rows["File2"], r"compressed +\d+ +\d+ +[0-9.]+%$")
        # Out of range or not a number: a usage error, and nothing written.
        for bad in ["101", "-1", "five", "2.5"]:
            with self.subTest(bad=bad):
                target = self.path("bad.exe")
                result = run("build", manifest_path, "-o", target, "--min-saving", bad)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("--min-saving", result.stderr)
                self.assertFalse(os.path.exists(target))

    def test_two_builds_are_identical(self):
        a, b = self.path("a.exe"), self.path("b.exe")
        self.build(ARGS.demo, a)
        self.build(ARGS.demo, b)
        with open(a, "rb") as fa, open(b, "rb") as fb:
            self.assertEqual(fa.read(), fb.read())

    def test_rebuild_replaces_and_leaves_no_part_file(self):
        setup = self.write("setup.exe", b"old contents")
        self.build(ARGS.demo, setup)
        self.assertEqual(run("verify", setup).returncode, 0)
        self.assertEqual(sorted(os.listdir(self.dir)), ["setup.exe"])

    def test_list_table_and_config_text(self):
        setup = self.path("setup.exe")
        self.build(ARGS.demo, setup)
        table = run("list", setup).stdout.splitlines()
        self.assertEqual(table[0].split(), ["name", "kind", "key", "offset", "stored",
                                            "original", "marker"])
        self.assertEqual(table[1].split()[:3], ["MAIN", "stored", "0"])
        text = run("config", setup).stdout
        self.assertRegex(text, r"(?m)^closeWindowClass +DimensionViewerMain$")
        self.assertRegex(text, r"(?m)^fileNames\[1\] +Dimension\.exe$")


def demo_copy(test):
    """The staged demo copied into a fresh folder of the test's, with its manifest's path."""
    src = os.path.dirname(ARGS.demo)
    dst = os.path.join(tempfile.mkdtemp(dir=test.dir), "demo")
    shutil.copytree(src, dst, ignore=shutil.ignore_patterns("CMakeFiles", "*.cmake", "Makefile"))
    return os.path.join(dst, "demo.toml")


class ManifestErrors(Scratch):
    CASES = [
        # (what, edit of the demo manifest (old, new), field named, words in the message)
        ("name too long", ('name = "Dimension"', 'name = "Dimension Viewer Professional 2000"'),
         "product.name", "at most 31"),
        ("version too long", ('version = "1.0"', 'version = "1.0.0.123"'), "product.version",
         "at most 7"),
        ("class too long", ('"DimensionViewerMain"', '"DimensionViewerMainWindowClass!!"'),
         "product.close_window_class", "at most 31"),
        ("format without %s", ('"Uninstall %s"', '"Uninstall"'),
         "product.uninstall_link_format", "exactly one"),
        ("format with %d", ('"Installing %s"', '"Installing %s (%d)"'),
         "product.installing_format", "other than %s"),
        ("uninstaller name", ('name = "uninst.exe"', 'name = "remove.exe"'), "files[0].name",
         "uninst"),
        ("name with a folder", ('name = "ReadMe.txt"', 'name = "docs/ReadMe.txt"'),
         "files[3].name", "no folder"),
        ("names differing in case", ('name = "ReadMe.txt"', 'name = "dimension.HLP"'),
         "files[3].name", "case"),
        ("device name", ('name = "ReadMe.txt"', 'name = "Con.txt"'), "files[3].name",
         "device name"),
        ("device as folder", ('folder = "Velmora Dimension"', 'folder = "LPT1"'),
         "product.folder", "device name"),
        ("folder outside", ('folder = "Velmora Dimension"', 'folder = "..\\\\..\\\\Windows"'),
         "product.folder", "no folder"),
        ("missing source", ('source = "files/ReadMe.txt"', 'source = "files/Gone.txt"'),
         "files[3].source", "cannot read"),
        ("not a bitmap", ('logo = "backdrop/logo.bmp"', 'logo = "files/ReadMe.txt"'),
         "backdrop.logo", "BM"),
        ("other colour table", ('logo = "backdrop/logo.bmp"', 'logo = "odd.bmp"'),
         "backdrop.logo", "colour table"),
        ("unknown key", ('[backdrop]', '[backdrop]\nbackground = "x.bmp"'),
         "backdrop.background", "unknown key"),
        ("bad colour", ('top_color = "#5680AA"', 'top_color = "navy"'), "product.top_color",
         "#RRGGBB"),
        ("TOML syntax", ('version = "1.0"', 'version = 1.0"'), "demo.toml:", "error"),
        ("encoder not a boolean", ('[backdrop]', '[build]\nbest = "yes"\n\n[backdrop]'),
         "build.best", "true or false"),
        ("unknown build key", ('[backdrop]', '[build]\nfast = true\n\n[backdrop]'),
         "build.fast", "unknown key"),
        ("build not a table", ('[product]', 'build = true\n\n[product]'), "build",
         "must be a table"),
    ]

    def odd_bitmap(self, demo_dir):
        with open(os.path.join(demo_dir, "backdrop", "logo.bmp"), "rb") as f:
            data = bytearray(f.read())
        data[54 + 4 * 7] ^= 0x40  # one colour of the table
        with open(os.path.join(demo_dir, "odd.bmp"), "wb") as f:
            f.write(data)

    def test_each_error_exits_2_names_the_field_and_writes_nothing(self):
        for what, (old, new), field, words in self.CASES:
            with self.subTest(what):
                manifest = demo_copy(self)
                self.odd_bitmap(os.path.dirname(manifest))
                with open(manifest) as f:
                    text = f.read()
                self.assertIn(old, text)
                with open(manifest, "w") as f:
                    f.write(text.replace(old, new, 1))
                out_dir = os.path.join(os.path.dirname(manifest), "..", "out")
                os.makedirs(out_dir)
                result = run("build", manifest, "-o", os.path.join(out_dir, "setup.exe"))
                self.assertEqual(result.returncode, 2, result.stderr)
                errors = [l for l in result.stderr.splitlines() if ": error: " in l]
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertIn(field, errors[0])
                self.assertIn(words, errors[0])
                self.assertEqual(os.listdir(out_dir), [])

    def test_a_failed_build_keeps_the_old_file(self):
        manifest = demo_copy(self)
        with open(manifest) as f:
            text = f.read()
        with open(manifest, "w") as f:
            f.write(text.replace('version = "1.0"', 'version = "1.0.0.123"'))
        old = self.write("setup.exe", b"the previous setup program")
        self.assertEqual(run("build", manifest, "-o", old).returncode, 2)
        with open(old, "rb") as f:
            self.assertEqual(f.read(), b"the previous setup program")

    def test_arguments(self):
        cases = [
            (["build", ARGS.demo], 2),                      # no -o
            (["build"], 2),
            ([], 2),                                        # no subcommand
            (["pack", ARGS.demo], 2),                       # unknown subcommand
            (["list", "--tsv", ARGS.demo], 2),              # unknown option
            (["build", self.path("none.toml"), "-o", self.path("x.exe")], 1),  # unreadable
            (["build", self.dir, "-o", self.path("x.exe")], 1),  # a folder
            (["list", self.path("none.exe")], 1),
            (["verify", self.path("none.exe")], 1),
        ]
        for jobs in ["0", "-2", "many", "1.5", ""]:
            cases.append((["build", ARGS.demo, "-o", self.path("x.exe"), "-j", jobs], 2))
        for sub in ["build", "list", "config", "verify", "extract"]:
            cases.append(([sub, "--help"], 0))
        cases += [(["--help"], 0), (["--version"], 0), (["--version", "build"], 0)]
        for args, code in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                if code:
                    self.assertNotEqual(result.stderr.strip(), "")
                    self.assertEqual(result.stdout, "")
        self.assertIn("Usage", run("verify", "--help").stdout)
        self.assertFalse(os.path.exists(self.path("x.exe")))

    def test_an_interrupted_build_leaves_nothing(self):
        self.write("text.txt", "".join("line %d of a larger file\n" % i for i in range(150000)))
        for name in ["noise.bin", "empty.txt", "big.txt"]:
            self.write(name, b"x")
        manifest = self.write("mixed.toml", MIXED_MANIFEST)
        out = self.path("out")
        os.makedirs(out)
        target = os.path.join(out, "setup.exe")
        process = subprocess.Popen([ARGS.gluepack, "build", manifest, "-o", target],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if os.listdir(out) or process.poll() is not None:
                break
            time.sleep(0.005)
        self.assertTrue(os.listdir(out), "the build ended before writing")
        process.terminate()
        self.assertNotEqual(process.wait(timeout=60), 0)
        self.assertEqual(os.listdir(out), [])

    def test_output_that_cannot_be_written_is_a_failure(self):
        setup = self.path("setup.exe")
        self.build(ARGS.demo, setup)
        cases = [["list", setup], ["list", "--json", setup], ["config", "--json", setup],
                 ["verify", setup], ["build", ARGS.demo, "-o", self.path("again.exe")],
                 ["--version"], ["--help"], ["verify", "--help"]]
        for args in cases:
            with self.subTest(args=args), open("/dev/full", "w") as full:
                result = subprocess.run([ARGS.gluepack, *args], stdout=full,
                                        stderr=subprocess.PIPE, text=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("cannot write to standard output", result.stderr)

    def test_extract_of_an_absent_entry(self):
        setup = self.path("setup.exe")
        self.build(ARGS.demo, setup)
        result = run("extract", setup, "-o", self.path("out"), "File99")
        self.assertEqual(result.returncode, 2)
        self.assertIn("File99", result.stderr)


def rename_entry(setup, old, new):
    """Renames an entry of setup in place (the directory enciphered again), as a crafted
    setup program would name it."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
    import drop_entry
    argv = sys.argv
    sys.argv = ["drop_entry.py", setup, old, new]
    try:
        drop_entry.main()
    finally:
        sys.argv = argv
    return setup


class DamagedSetups(Scratch):
    def setUp(self):
        super().setUp()
        self.setup = self.path("setup.exe")
        self.build(ARGS.demo, self.setup)
        with open(self.setup, "rb") as f:
            self.good = f.read()
        self.records = {r["name"]: r for r in self.listing(self.setup)}

    def verify_damaged(self, data, names):
        damaged = self.write("damaged.exe", bytes(data))
        result = run("verify", damaged)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(names, result.stderr)
        self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
        # Expanded one after another or by several processes, the same first entry.
        for jobs in ("1", "2", "5"):
            other = run("verify", "-j", jobs, damaged)
            self.assertEqual((other.returncode, other.stderr), (1, result.stderr), jobs)
        return result

    def flipped(self, offset):
        data = bytearray(self.good)
        data[offset] ^= 0x5A
        return data

    def test_cut_short(self):
        size = len(self.good)
        for length in [0, 39, 40, 1000, self.records["LOGO"]["dataOffset"] + 5, size // 2,
                       size - 41, size - 40, size - 1]:
            with self.subTest(length=length):
                self.verify_damaged(self.good[:length], "directory")
                damaged = self.path("damaged.exe")
                self.assertEqual(run("list", damaged).returncode, 1)
                self.assertEqual(run("config", damaged).returncode, 1)
                self.assertEqual(run("extract", damaged, "-o", self.path("x")).returncode, 1)

    def test_flipped_byte_names_the_entry(self):
        main = self.records["MAIN"]
        directory = len(self.good) - 40 * len(self.records)
        cases = [
            (self.records["DIMENSION"]["dataOffset"] + 1000, "DIMENSION"),
            (self.records["DIMENSION"]["dataOffset"] + 2, "DIMENSION"),  # a block header
            (self.records["File1"]["dataOffset"] + 3000, "File1"),
            (self.records["WHITEBLUE"]["dataOffset"] + self.records["WHITEBLUE"]["storedSize"] - 1,
             "WHITEBLUE"),
            (100, "MAIN"),                                  # the program's headers
            (main["markerOffset"] + 1, "MAIN"),             # the record's magic
            (main["markerOffset"] + 600, "MAIN"),           # the enciphered body
            (main["storedSize"] - 1, "MAIN"),
            (directory, "directory"),
            (directory + 40 * 5 + 10, "directory"),
            (len(self.good) - 1, "directory"),
        ]
        for offset, name in cases:
            with self.subTest(offset=offset, entry=name):
                self.verify_damaged(self.flipped(offset), name)

    def test_the_first_damaged_entry_is_named_whichever_is_expanded_first(self):
        # The largest entry, last in the directory, is expanded first and takes longest:
        # an earlier damaged entry is found meanwhile, yet when both are damaged it is
        # still the earlier one that is named.
        text = MIXED_MANIFEST.split("[[files]]")[0] + '[[files]]\nname = "uninst.exe"\n'
        for name, lines in (("small.txt", 300), ("middle.txt", 3000), ("big.txt", 300000)):
            self.write(name, "".join("line %d of %s\n" % (i, name) for i in range(lines)))
            text += '[[files]]\nname = "%s"\nsource = "%s"\n' % (name, name)
        setup = self.path("ordered.exe")
        self.build(self.write("ordered.toml", text), setup)
        with open(setup, "rb") as f:
            good = f.read()
        records = {r["name"]: r for r in self.listing(setup)}
        self.assertEqual(max(records.values(), key=lambda r: r["storedSize"])["name"], "File3")
        for first, second in [("BLUE", "File3"), ("File1", "File3"), ("BLUE", "File2"),
                              ("File2", "File3")]:
            with self.subTest(first=first, second=second):
                data = bytearray(good)
                # The later entry's last block, so that it fails as late as it can.
                for name, at in ((first, 0.5), (second, 1)):
                    record = records[name]
                    data[record["dataOffset"] + int(record["storedSize"] * at) - 1] ^= 0x5A
                result = self.verify_damaged(data, first)
                self.assertTrue(result.stderr.startswith(
                    "gluepack: %s: %s: a block" % (self.path("damaged.exe"), first)),
                    result.stderr)
                data = bytearray(good)
                data[records[second]["dataOffset"] + records[second]["storedSize"] - 1] ^= 0x5A
                self.verify_damaged(data, second + ": a block")

    def test_settings_record_tail(self):
        # The record ends with topColor, bottomColor and progressRange; MAIN carries no
        # checksum, so only their own checks can catch a flip there.
        end = self.records["MAIN"]["markerOffset"] + 1052
        for offset in range(end - 12, end):
            for mask in (0x01, 0x5A, 0x80, 0xFF):
                with self.subTest(offset=offset - end, mask=mask):
                    data = bytearray(self.good)
                    data[offset] ^= mask
                    self.verify_damaged(data, "MAIN: the configuration record's")

    def renamed(self, old, new):
        return rename_entry(self.write("renamed.exe", self.good), old, new)

    def test_crafted_entry_names(self):
        # Device names are refused by extract as Windows would open the device; control
        # characters are shown escaped wherever a name is printed.
        cases = [("AUX", "device name", "AUX"), ("com1.txt", "device name", "com1.txt"),
                 ("CONOUT$", "device name", "CONOUT$"),
                 ("\x1b]0;x\x07", "control character", "\\u001b]0;x\\u0007")]
        for name, says, shown in cases:
            with self.subTest(name=name):
                setup = self.renamed("File2", name)
                out = self.path("out-%d" % len(name))
                result = subprocess.run([ARGS.gluepack, "extract", setup, "-o", out],
                                        capture_output=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(says.encode(), result.stderr)
                self.assertIn(shown.encode(), result.stderr)
                self.assertNotIn(b"\x1b", result.stderr)
                # Refused before anything is written, the entries before it included.
                self.assertFalse(os.path.exists(out))
                result = subprocess.run([ARGS.gluepack, "extract", setup, "-o", out, "MAIN",
                                         "File1", name], capture_output=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(shown.encode(), result.stderr)
                self.assertFalse(os.path.exists(out))
                for command in (["list", setup], ["list", "--json", setup], ["verify", setup]):
                    result = subprocess.run([ARGS.gluepack, *command], capture_output=True)
                    self.assertNotIn(b"\x1b", result.stdout + result.stderr, command)
                    self.assertNotIn(b"\x07", result.stdout + result.stderr, command)
                self.assertIn(shown.encode(), subprocess.run(
                    [ARGS.gluepack, "list", setup], capture_output=True).stdout)

    def test_setup_without_archive(self):
        self.verify_damaged(b"MZ" + bytes(5000), "directory")


def pe_fields(data):
    """Offsets of a PE32 image's checksum and security entry, and the entry's values."""
    optional = int.from_bytes(data[0x3C:0x40], "little") + 24
    checksum_at, security_at = optional + 64, optional + 128
    return (checksum_at, security_at, int.from_bytes(data[security_at:security_at + 4], "little"),
            int.from_bytes(data[security_at + 4:security_at + 8], "little"))


class SignedSetups(Scratch):
    """The demo setup signed with a throwaway certificate, as a vendor ships it."""

    def setUp(self):
        super().setUp()
        self.unsigned = self.path("setup.exe")
        self.build(ARGS.demo, self.unsigned)
        self.cert, key = self.path("cert.pem"), self.path("key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-keyout", key,
                        "-out", self.cert, "-days", "30", "-nodes", "-subj", "/CN=Test Vendor"],
                       check=True, capture_output=True)
        self.signed = self.path("signed.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", self.cert, "-key", key, "-n", "Test",
                        "-in", self.unsigned, "-out", self.signed], check=True,
                       capture_output=True)
        with open(self.signed, "rb") as f:
            self.data = f.read()

    def signature_holds(self, path):
        return subprocess.run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", path],
                              capture_output=True).returncode == 0

    def test_signed_setup_reads_as_the_unsigned_one(self):
        self.assertTrue(self.signature_holds(self.signed))
        size = os.path.getsize(self.unsigned)
        _, _, table_at, table_size = pe_fields(self.data)
        self.assertEqual(table_at + table_size, len(self.data))
        self.assertIn(table_at - size, range(8))  # padded to 8 bytes
        self.assertEqual(self.data[size:table_at], bytes(table_at - size))
        result = run("verify", self.signed)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "%s: sound, %d entries" % (self.signed, len(self.listing(self.unsigned))),
            "%s: signed: a certificate table of %d bytes follows the archive"
            % (self.signed, table_size)])
        self.assertNotIn("signed", run("verify", self.unsigned).stdout)
        self.assertEqual(self.listing(self.signed), self.listing(self.unsigned))
        self.assertEqual(self.config(self.signed), self.config(self.unsigned))
        for name, setup in (("from-unsigned", self.unsigned), ("from-signed", self.signed)):
            result = run("extract", setup, "-o", self.path(name))
            self.assertEqual(result.returncode, 0, result.stderr)
        names = sorted(os.listdir(self.path("from-unsigned")))
        self.assertEqual(sorted(os.listdir(self.path("from-signed"))), names)
        checksum_at, security_at, _, _ = pe_fields(self.data)
        for name in names:
            with open(self.path("from-unsigned", name), "rb") as a, \
                    open(self.path("from-signed", name), "rb") as b:
                want, got = a.read(), b.read()
            if name == "MAIN":
                # The signer's three fields are all that differ in the image.
                differ = [i for i in range(len(want)) if want[i] != got[i]]
                self.assertTrue(differ)
                self.assertTrue(all(checksum_at <= i < checksum_at + 4 or
                                    security_at <= i < security_at + 8 for i in differ), differ)
                continue
            self.assertEqual(got, want, name)

    def test_changed_bytes(self):
        records = {r["name"]: r for r in self.listing(self.unsigned)}
        directory = os.path.getsize(self.unsigned) - 40 * len(records)
        file1 = records["File1"]
        checksum_at, security_at, table_at, _ = pe_fields(self.data)
        cases = [
            # offset, what verify says (None: sound), whether the signature still holds
            (file1["dataOffset"] + file1["storedSize"] // 2, "File1: a block", False),
            (records["BLUE"]["dataOffset"] + 3, "BLUE: a block", False),
            (directory + 7, "directory", False),
            (records["MAIN"]["markerOffset"] - 1, "MAIN: the program image differs", False),
            (checksum_at, None, True),          # not covered by the signature
            (table_at - 1, "directory", False),  # the padding is no longer zero
        ]
        for offset, says, holds in cases:
            with self.subTest(offset=offset):
                data = bytearray(self.data)
                data[offset] ^= 0x01
                damaged = self.write("damaged.exe", bytes(data))
                self.assertEqual(self.signature_holds(damaged), holds)
                result = run("verify", damaged)
                if says is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(says, result.stderr)
        # The security entry made to point elsewhere: no signature, no archive.
        data = bytearray(self.data)
        data[security_at] ^= 0x08
        result = run("verify", self.write("elsewhere.exe", bytes(data)))
        self.assertEqual(result.returncode, 1)
        self.assertIn("directory", result.stderr)


def run_measured(*args):
    """Runs gluepack; its exit code, stderr and peak resident memory in MB, its
    worker processes included."""
    with tempfile.TemporaryFile() as err:
        process = subprocess.Popen([ARGS.gluepack, *args], stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return process.returncode, err.read().decode(), usage.ru_maxrss / 1024


class LargeProducts(Scratch):
    LIMIT_MB = 64

    def test_memory_stays_bounded_whatever_the_payload(self):
        # 256 MB of zeros (a sparse file: quick to make, quick to compress) beside
        # small files: building and verifying hold only fixed-size buffers.
        self.write("text.txt", "turn the cube\n" * 500)
        self.write("noise.bin", bytes(random.Random(2).getrandbits(8) for _ in range(20000)))
        self.write("empty.txt", b"")
        with open(self.path("big.txt"), "wb") as f:
            f.truncate(256 << 20)
        manifest = self.write("mixed.toml", MIXED_MANIFEST)
        setup = self.path("setup.exe")
        for jobs in ["1", "2"]:
            with self.subTest(jobs=jobs):
                code, err, peak = run_measured("build", manifest, "-o", setup, "-q", "-j", jobs)
                self.assertEqual(code, 0, err)
                self.assertLess(peak, self.LIMIT_MB, "build peak memory")
        code, err, peak = run_measured("verify", setup)
        self.assertEqual(code, 0, err)
        self.assertLess(peak, self.LIMIT_MB, "verify peak memory")
        big = [r for r in self.listing(setup) if r["name"] == "File4"][0]
        self.assertEqual((big["kind"], big["originalSize"]), ("compressed", 256 << 20))

    def test_progress_bar_with_parallel_work(self):
        import pty
        rng = random.Random(9)
        for name in ["text.txt", "big.txt"]:
            self.write(name, "".join("%s %d\n" % (name, rng.getrandbits(12))
                                     for _ in range(200000)))
        self.write("noise.bin", bytes(rng.getrandbits(8) for _ in range(20000)))
        self.write("empty.txt", b"")
        manifest = self.write("mixed.toml", MIXED_MANIFEST)
        for jobs in ["1", "2", "4"]:
            with self.subTest(jobs=jobs):
                try:
                    master, slave = pty.openpty()
                except OSError as error:
                    self.skipTest("no terminal to be had: %s" % error)
                process = subprocess.Popen(
                    [ARGS.gluepack, "build", manifest, "-o", self.path("setup.exe"), "-q",
                     "-j", jobs], stdout=subprocess.DEVNULL, stderr=slave)
                os.close(slave)
                shown = b""
                while True:
                    try:
                        chunk = os.read(master, 4096)
                    except OSError:  # the terminal is gone with the last writer
                        break
                    if not chunk:
                        break
                    shown += chunk
                os.close(master)
                self.assertEqual(process.wait(timeout=120), 0, shown)
                text = shown.decode()
                percents = [int(p) for p in re.findall(r"\rcompressing \[[#-]{40}\] +(\d+)%", text)]
                self.assertTrue(percents, text)
                self.assertEqual(percents, sorted(percents), "the bar went back")
                self.assertEqual(percents[-1], 100)
                # The warning has a line of its own, and the bar is gone at the end.
                clear = "\r" + " " * 60 + "\r"
                self.assertRegex(text, re.escape(clear) + r"[^\r]*: warning: files\[2\]\.source: "
                                 "compression would enlarge it")
                self.assertIn(clear, text[text.rindex("\rcompressing ["):], repr(text[-200:]))


class Wine(Scratch):
    def test_windows_build_makes_the_same_setup(self):
        exe = ARGS.windows_gluepack
        if not exe or not os.path.exists(exe):
            raise AssertionError("%s is missing: build the windows preset first" % exe)
        native = self.path("native.exe")
        self.build(ARGS.demo, native)

        prefix = self.path("prefix")
        env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                   HOME=self.path("home"))
        env.pop("DISPLAY", None)
        os.makedirs(env["HOME"])

        def stop():
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)
            subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=60)
        self.addCleanup(stop)
        subprocess.run(["wineboot", "-i"], env=env, capture_output=True, timeout=300)
        subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=300)

        # Run inside the prefix's drive C, with relative paths only.
        work = os.path.join(prefix, "drive_c", "work")
        shutil.copytree(os.path.dirname(ARGS.demo), os.path.join(work, "demo"),
                        ignore=shutil.ignore_patterns("CMakeFiles", "*.cmake", "Makefile"))
        shutil.copy(exe, os.path.join(work, "gluepack.exe"))

        def wine(*args):
            return subprocess.run(["wine", "gluepack.exe", *args], cwd=work, env=env,
                                  capture_output=True, timeout=300)

        result = wine("build", "demo\\demo.toml", "-o", "setup-demo.exe")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(work, "setup-demo.exe"), "rb") as a, open(native, "rb") as b:
            self.assertEqual(a.read(), b.read(), "the 32-bit Windows build wrote other bytes")
        self.assertEqual(wine("verify", "setup-demo.exe").returncode, 0)
        # The second encoder writes the same bytes in both builds too.
        best = self.path("best.exe")
        self.assertEqual(run("build", ARGS.demo, "-o", best, "--best").returncode, 0)
        result = wine("build", "demo\\demo.toml", "-o", "best-demo.exe", "--best")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(work, "best-demo.exe"), "rb") as a, open(best, "rb") as b:
            self.assertEqual(a.read(), b.read(), "the 32-bit Windows build wrote other bytes")
        # And the other way round: the Windows build reads the native build's setup.
        shutil.copy(native, os.path.join(work, "native.exe"))
        result = wine("list", "--json", "native.exe")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout), self.listing(native))
        broken = bytearray(open(native, "rb").read())
        broken[self.listing(native)[2]["dataOffset"] + 500] ^= 1
        with open(os.path.join(work, "broken.exe"), "wb") as f:
            f.write(broken)
        result = wine("verify", "broken.exe")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"DIMENSION", result.stderr)
        # No worker processes here: -j is taken and the entries expand one by one.
        again = wine("verify", "-j", "2", "broken.exe")
        self.assertEqual((again.returncode, again.stderr), (1, result.stderr))
        # A device name as an entry name would write to the device: refused here too.
        rename_entry(shutil.copy(native, os.path.join(work, "device.exe")), "File2", "AUX")
        result = wine("extract", "device.exe", "-o", "out", "MAIN", "AUX")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(b"device name", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(work, "out")))


GROUPS = {"roundtrip": RoundTrip, "errors": ManifestErrors, "damaged": DamagedSetups,
          "large": LargeProducts, "wine": Wine, "signed": SignedSetups}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--gluepack", required=True)
    parser.add_argument("--demo", required=True, help="the staged demo manifest")
    parser.add_argument("--windows-gluepack")
    parser.add_argument("group", choices=sorted(GROUPS))
    ARGS = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
