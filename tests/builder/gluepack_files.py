#!/usr/bin/env python3
"""How the built gluepack opens and replaces files: targets that are not regular
files, planted links, concurrent builds, outputs that are inputs, signals, inputs
that never end, a full disk, and extract's links, own setup and case-twin records.

    gluepack_files.py --gluepack PATH --demo DEMO_MANIFEST GROUP

GROUP is one of: output, inputs, extract.
"""
import argparse
import os
import random
import resource
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gluepack_runs  # noqa: E402
from gluepack_runs import MIXED_MANIFEST, Scratch, demo_copy, run  # noqa: E402

DROP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine",
                          "drop_entry.py")
# A run that would hang or read without end fails instead.
QUICK = 30


def gluepack(*args, **kwargs):
    return subprocess.run([gluepack_runs.ARGS.gluepack, *args], capture_output=True, text=True,
                          timeout=QUICK, **kwargs)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def kind(path):
    mode = os.lstat(path).st_mode
    for test, name in [(stat.S_ISLNK, "link"), (stat.S_ISREG, "file"), (stat.S_ISDIR, "folder"),
                       (stat.S_ISFIFO, "fifo"), (stat.S_ISCHR, "device")]:
        if test(mode):
            return name
    return "other"


class Product(Scratch):
    """The mixed product of gluepack_runs, its text file large enough that a build
    takes a while (a part file to catch, builds that overlap)."""

    def product(self, name="Mixed", lines=20000):
        self.write("text.txt", "".join("line %d of %s\n" % (i, name) for i in range(lines)))
        self.write("noise.bin", os.urandom(3000))
        self.write("empty.txt", b"")
        self.write("big.txt", "some more text\n" * 200)
        return self.write(name + ".toml", MIXED_MANIFEST.replace(
            'name = "Mixed Caf\u00e9 \u20ac"', 'name = "%s"' % name))

    def slow_product(self):
        """The mixed product with a text file of random lines: slow to compress
        (a build to stop on its way) and large once compressed."""
        manifest = self.product()
        rng = random.Random(5)
        self.write("text.txt", "".join("%d %d\n" % (rng.getrandbits(20), i)
                                       for i in range(100000)))
        return manifest

    def part_files(self, folder):
        """What the folder holds besides the finished setup.exe."""
        return [n for n in os.listdir(folder) if n != "setup.exe"]

    def leftovers(self, folder):
        """Part files left in a folder that holds other things."""
        return [n for n in os.listdir(folder) if "gluepack-part" in n]


class Output(Product):
    def test_only_an_absent_target_or_a_regular_file_is_replaced(self):
        manifest = self.product()
        out = self.path("out")
        os.makedirs(out)
        os.mkfifo(os.path.join(out, "fifo"))
        os.makedirs(os.path.join(out, "folder"))
        os.symlink("fifo", os.path.join(out, "link-to-fifo"))
        cases = [("fifo", "fifo", "FIFO"), ("folder", "folder", "folder"),
                 ("link-to-fifo", "link", "FIFO")]
        # A device of its own, like /dev/null (only root may make one).
        try:
            os.mknod(os.path.join(out, "null"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
            cases.append(("null", "device", "device"))
        except PermissionError:
            pass
        for name, was, says in cases:
            with self.subTest(name):
                target = os.path.join(out, name)
                result = gluepack("build", manifest, "-o", target, "-q")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertIn(target, result.stderr)
                self.assertEqual(kind(target), was)
        self.assertEqual(self.leftovers(out), [])
        # A link to a regular file is itself replaced; the file it names is left alone.
        victim = self.write("victim.txt", b"keep me")
        os.symlink(victim, os.path.join(out, "setup.exe"))
        self.assertEqual(gluepack("build", manifest, "-o", os.path.join(out, "setup.exe"),
                                  "-q").returncode, 0)
        self.assertEqual(kind(os.path.join(out, "setup.exe")), "file")
        self.assertEqual(read(victim), b"keep me")

    def test_a_link_named_like_an_old_part_file_is_left_alone(self):
        manifest = self.product()
        victim = self.write("victim.txt", b"not a setup program")
        target = self.path("setup.exe")
        os.symlink(victim, target + ".gluepack-part")
        old_umask = os.umask(0o027)
        try:
            result = gluepack("build", manifest, "-o", target, "-q")
        finally:
            os.umask(old_umask)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(victim), b"not a setup program")
        self.assertEqual(kind(target + ".gluepack-part"), "link")
        self.assertEqual(kind(target), "file")
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)  # 0666 less the umask
        self.assertEqual(gluepack("verify", target).returncode, 0)

    def test_two_builds_to_one_target_each_write_a_whole_setup(self):
        manifests = [self.product("Alpha", 40000), self.product("Bravo", 40000)]
        # Both texts are in place only now: build each alone for its reference bytes.
        references = []
        for i, manifest in enumerate(manifests):
            alone = self.path("alone%d.exe" % i)
            self.assertEqual(gluepack("build", manifest, "-o", alone, "-q").returncode, 0)
            references.append(read(alone))
        self.assertNotEqual(references[0], references[1])
        out = self.path("out")
        os.makedirs(out)
        target = os.path.join(out, "setup.exe")
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                builds = [subprocess.Popen([gluepack_runs.ARGS.gluepack, "build", m, "-o",
                                            target, "-q"], stderr=subprocess.PIPE)
                          for m in manifests]
                for build in builds:
                    _, err = build.communicate(timeout=120)
                    self.assertEqual(build.returncode, 0, err)
                self.assertIn(read(target), references)
                self.assertEqual(os.listdir(out), ["setup.exe"])

    def test_an_output_that_is_an_input_is_refused(self):
        manifest = demo_copy(self)
        demo = os.path.dirname(manifest)
        os.link(os.path.join(demo, "help", "Dimension.hlp"), self.path("hard-link.hlp"))
        cases = [
            ("the manifest", manifest, "the output file (-o) is this manifest"),
            ("a source", os.path.join(demo, "Dimension.exe"), "files[1].source"),
            ("a source by a hard link", self.path("hard-link.hlp"), "files[2].source"),
            ("a source by a symbolic link", self.path("sym-link.exe"), "files[1].source"),
            ("a backdrop image", os.path.join(demo, "backdrop", "logo.bmp"), "backdrop.logo"),
        ]
        os.symlink(os.path.join(demo, "Dimension.exe"), self.path("sym-link.exe"))
        for what, target, says in cases:
            with self.subTest(what):
                before = read(target)
                result = gluepack("build", manifest, "-o", target, "-q")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertEqual(read(target), before)
        self.assertEqual(self.leftovers(demo) + self.leftovers(self.dir), [])

    def start_and_catch_the_part_file(self, out, ignore_hup=False):
        manifest = self.product(lines=50000)
        target = os.path.join(out, "setup.exe")

        def ignore():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        process = subprocess.Popen([gluepack_runs.ARGS.gluepack, "build", manifest, "-o", target],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   preexec_fn=ignore if ignore_hup else None)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not self.part_files(out):
            if process.poll() is not None:
                break
            time.sleep(0.002)
        self.assertTrue(self.part_files(out), "the build ended before writing")
        return process, target

    def test_every_ending_signal_removes_the_part_file(self):
        for number in [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE,
                       signal.SIGTERM]:
            with self.subTest(signal.Signals(number).name):
                out = self.path("out-%d" % number)
                os.makedirs(out)
                process, _ = self.start_and_catch_the_part_file(out)
                process.send_signal(number)
                self.assertNotEqual(process.wait(timeout=60), 0)
                self.assertEqual(os.listdir(out), [])

    def test_a_signal_ignored_at_start_stays_ignored(self):
        out = self.path("out")
        os.makedirs(out)
        process, target = self.start_and_catch_the_part_file(out, ignore_hup=True)
        process.send_signal(signal.SIGHUP)
        self.assertEqual(process.wait(timeout=120), 0)
        self.assertEqual(os.listdir(out), ["setup.exe"])
        self.assertEqual(gluepack("verify", target).returncode, 0)

    def test_a_full_disk_is_a_write_failure_that_names_the_entry(self):
        manifest = self.product()
        out = self.path("out")
        os.makedirs(out)
        whole = self.path("whole.exe")
        self.build(manifest, whole)
        records = self.listing(whole)
        # The file size limit stands in for a full disk: writes past it fail.
        cases = [(1000, "MAIN: cannot write")]
        for record in records[3], records[-1]:
            cases.append((record["dataOffset"] + 100, record["name"] + ": cannot write"))
        cases.append((os.path.getsize(whole) - 10, "cannot write the archive directory"))
        for limit, says in cases:
            with self.subTest(limit=limit):
                def limited():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                result = gluepack("build", manifest, "-o", os.path.join(out, "setup.exe"), "-q",
                                  preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertEqual(os.listdir(out), [])

    def test_a_full_disk_under_a_temporary_file_names_the_entry_not_its_source(self):
        manifest = self.slow_product()
        records = {r["name"]: r for r in self.listing(self.build(manifest, self.path("whole.exe"))
                                                      and self.path("whole.exe"))}
        first = records["File1"]
        # The part file holds everything before File1; File1's compressed data do not fit.
        self.assertLess(first["dataOffset"] + 1000, first["storedSize"])
        limit = first["dataOffset"] + 1000
        out = self.path("out")
        os.makedirs(out)
        for jobs in ["1", "3"]:
            with self.subTest(jobs=jobs):
                def limited():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                result = gluepack("build", manifest, "-o", os.path.join(out, "setup.exe"), "-q",
                                  "-j", jobs, preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("File1: cannot write its compressed data into a temporary file",
                              result.stderr)
                self.assertNotIn("cannot read", result.stderr)
                self.assertEqual(os.listdir(out), [])

    def test_a_part_file_that_cannot_be_made_says_why(self):
        manifest = self.product()
        target = self.path("no-such-folder/setup.exe")
        result = gluepack("build", manifest, "-o", target, "-q")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("cannot create a part file beside %s: No such file or directory" % target,
                      result.stderr)
        self.assertFalse(os.path.exists(self.path("no-such-folder")))

    def test_a_long_target_name_builds(self):
        manifest = self.product()
        target = self.path("s" * 251 + ".exe")  # 255 characters, the most a name may have
        result = gluepack("build", manifest, "-o", target, "-q")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(gluepack("verify", target).returncode, 0)


class Inputs(Product):
    def test_inputs_that_are_not_regular_files_are_refused_at_once(self):
        os.mkfifo(self.path("fifo"))
        self.product()
        text = read(self.path("Mixed.toml")).decode()
        for what, path in [("FIFO", self.path("fifo")), ("device", "/dev/zero")]:
            for field, edit in [("files[1].source", ('source = "text.txt"',
                                                     'source = "%s"' % path)),
                                ("backdrop.logo", ("[[files]]", '[backdrop]\nlogo = "%s"\n\n'
                                                   '[[files]]' % path))]:
                with self.subTest(what=what, field=field):
                    manifest = self.write("edited.toml", text.replace(*edit, 1))
                    result = gluepack("build", manifest, "-o", self.path("x.exe"), "-q")
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(field, result.stderr)
                    self.assertIn("is a " + what + ", not a regular file", result.stderr)
            with self.subTest(what=what, field="the manifest"):
                result = gluepack("build", path, "-o", self.path("x.exe"))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(what, result.stderr)
            for command in [["list"], ["config"], ["verify"], ["extract", "-o", self.path("o")]]:
                with self.subTest(what=what, command=command[0]):
                    result = gluepack(command[0], path, *command[1:])
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(what, result.stderr)
        self.assertFalse(os.path.exists(self.path("x.exe")))

    def test_a_source_changed_during_the_build_fails_it_naming_the_source(self):
        def grow(path):
            with open(path, "ab") as f:
                f.write(b"more text at the end\n" * 10)

        def shrink(path):
            os.truncate(path, 100)

        def fifo(path):
            os.unlink(path)
            os.mkfifo(path)

        # big.txt is compressed, noise.bin stored as it is: each changes while File1
        # is being compressed by the builder itself.
        for change in [grow, shrink, fifo, os.unlink]:
            for field, name in [("files[4].source", "big.txt"), ("files[2].source", "noise.bin")]:
                with self.subTest(change=change.__name__, source=name):
                    for left in ["big.txt", "noise.bin"]:  # a FIFO would hold up the writing
                        if os.path.lexists(self.path(left)):
                            os.unlink(self.path(left))
                    manifest = self.slow_product()
                    out = self.path("out-%s-%s" % (change.__name__, name))
                    os.makedirs(out)
                    process = subprocess.Popen(
                        [gluepack_runs.ARGS.gluepack, "build", manifest, "-o",
                         os.path.join(out, "setup.exe"), "-q", "-j", "1"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                    deadline = time.monotonic() + QUICK
                    while not os.listdir(out) and process.poll() is None:
                        self.assertLess(time.monotonic(), deadline)
                        time.sleep(0.001)
                    # Held still while its source changes; the sizes were taken before.
                    process.send_signal(signal.SIGSTOP)
                    change(self.path(name))
                    process.send_signal(signal.SIGCONT)
                    try:
                        _, err = process.communicate(timeout=QUICK)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()
                        self.fail("the build hangs")
                    self.assertEqual(process.returncode, 1, err)
                    self.assertIn(field, err)
                    self.assertIn('%s" as the regular file of' % name, err)
                    self.assertEqual(os.listdir(out), [])

    def test_a_sparse_source_past_2_gib_is_refused_unread(self):
        manifest = self.product()
        with open(self.path("text.txt"), "wb") as f:
            f.truncate(3 << 30)

        def little_memory():
            resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        started = time.monotonic()
        result = gluepack("build", manifest, "-o", self.path("x.exe"), preexec_fn=little_memory)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("files[1].source", result.stderr)
        self.assertIn("larger than 2 GiB", result.stderr)
        self.assertLess(time.monotonic() - started, 10)

    def test_a_nul_in_a_source_path_is_refused(self):
        manifest = self.product()
        text = read(manifest).decode().replace('source = "text.txt"',
                                               'source = "text.txt\\u0000.more"')
        with open(manifest, "w") as f:
            f.write(text)
        result = gluepack("build", manifest, "-o", self.path("x.exe"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("files[1].source", result.stderr)
        self.assertIn("NUL", result.stderr)


class Extract(Product):
    def setUp(self):
        super().setUp()
        self.setup = self.path("setup.exe")
        self.assertEqual(gluepack("build", self.product(), "-o", self.setup, "-q").returncode, 0)
        self.entries = self.path("entries")
        self.assertEqual(gluepack("extract", self.setup, "-o", self.entries).returncode, 0)

    def test_whatever_is_in_the_way_but_a_regular_file_is_an_error_naming_it(self):
        victim = self.write("victim.txt", b"keep me")
        cases = [
            ("dangling link", lambda p: os.symlink(self.path("created-through-the-link"), p)),
            ("link to a file", lambda p: os.symlink(victim, p)),
            ("FIFO", os.mkfifo),
            ("folder", os.makedirs),
        ]
        for what, plant in cases:
            with self.subTest(what):
                out = self.path("out-" + what.replace(" ", "-"))
                os.makedirs(out)
                plant(os.path.join(out, "LOGO"))
                result = gluepack("extract", self.setup, "-o", out)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(os.path.join(out, "LOGO"), result.stderr)
                self.assertFalse(os.path.lexists(self.path("created-through-the-link")))
                self.assertEqual(read(victim), b"keep me")
        # A regular file in the way is replaced, as it always was.
        out = self.path("out-regular")
        os.makedirs(out)
        with open(os.path.join(out, "LOGO"), "wb") as f:
            f.write(b"old" * 100000)
        self.assertEqual(gluepack("extract", self.setup, "-o", out, "LOGO").returncode, 0)
        self.assertEqual(read(os.path.join(out, "LOGO")), read(os.path.join(self.entries, "LOGO")))

    def test_the_setup_program_is_never_an_output(self):
        folder = self.path("own")
        os.makedirs(folder)
        for name, names in [("File1", ["File1"]), ("LOGO", []), ("MAIN", ["main"])]:
            with self.subTest(name=name, names=names):
                setup = os.path.join(folder, name)
                with open(setup, "wb") as f:
                    f.write(read(self.setup))
                result = gluepack("extract", setup, "-o", folder, *names)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("setup program", result.stderr)
                self.assertEqual(read(setup), read(self.setup))
                os.remove(setup)

    def rename_entries(self, renames):
        setup = self.path("renamed.exe")
        with open(setup, "wb") as f:
            f.write(read(self.setup))
        for old, new in renames:
            subprocess.run([sys.executable, DROP_ENTRY, setup, old, new], check=True)
        return setup

    def test_records_whose_names_differ_in_case_give_each_its_own_bytes(self):
        setup = self.rename_entries([("File1", "evil"), ("File4", "EVIL")])
        out = self.path("out")
        result = gluepack("extract", setup, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(os.path.join(out, "evil")), read(os.path.join(self.entries, "File1")))
        self.assertEqual(read(os.path.join(out, "EVIL")), read(os.path.join(self.entries, "File4")))

    def test_two_outputs_that_are_one_file_are_refused(self):
        # Two records of one name; a folder that ignores case does the same to evil/EVIL.
        setup = self.rename_entries([("File1", "twin"), ("File4", "twin")])
        out = self.path("out")
        result = gluepack("extract", setup, "-o", out)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("earlier entry", result.stderr)
        self.assertEqual(read(os.path.join(out, "twin")), read(os.path.join(self.entries, "File1")))


GROUPS = {"output": Output, "inputs": Inputs, "extract": Extract}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gluepack", required=True)
    parser.add_argument("--demo", required=True, help="the staged demo manifest")
    parser.add_argument("group", choices=sorted(GROUPS))
    gluepack_runs.ARGS = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[gluepack_runs.ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
