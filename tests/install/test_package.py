#!/usr/bin/env python3
"""The Debian package, built by cpack and unpacked into a scratch folder, never installed: its
control data, its files, Debian's checker, the program started through the path its menu entry
names, and lists imported from web addresses on 127.0.0.1 by another user and by root."""
import filecmp
import glob
import os
import pwd
import shutil
import socket
import subprocess
import tempfile

import installed_program
from installed_program import (InstalledProgramTest, as_user, desktop_entry, run_tool,
                               scratch_folder)
from list_server import ListServer, self_signed_certificate
from harness.station import Station, make_media

USER = "nobody"


def relations(field):
    """The package names of a Depends-like field, each alternative group as a set."""
    groups = []
    for group in field.split(","):
        if group.strip():
            groups.append({alternative.split("(")[0].strip() for alternative in group.split("|")})
    return groups


class DebianPackage(InstalledProgramTest):
    @classmethod
    def setUpClass(cls):
        options = installed_program.options
        cls.scratch = scratch_folder()
        out = os.path.join(cls.scratch, "out")
        run_tool("cpack", "-G", "DEB", "--config", os.path.join(options.build, "CPackConfig.cmake"),
                 "-B", out)
        packages = glob.glob(os.path.join(out, "zentavi_*.deb"))
        assert len(packages) == 1, "cpack made %s" % packages
        cls.package = packages[0]
        cls.root = os.path.join(cls.scratch, "root")
        run_tool("dpkg-deb", "-x", cls.package, cls.root)
        # The package's marker names /usr/lib/zentavi; the unpacked folder stands in for it.
        cls.program_folder = os.path.join(cls.root, "usr", "lib", "zentavi")
        marker = os.path.join(cls.program_folder, "zentavi.installed")
        with open(marker) as f:
            cls.packaged_marker = f.read()
        with open(marker, "w") as f:
            f.write(os.path.realpath(cls.program_folder) + "\n" +
                    cls.packaged_marker.split("\n", 1)[1])
        # Another user reaches the unpacked program and the homes made beside it.
        os.chmod(cls.scratch, 0o755)
        cls.app_id = options.app_id
        cls.importer = os.path.join(cls.root, "usr", "bin", "zentavi-import")
        cls.installed_lists = os.path.join(cls.root, "usr", "lib", "zentavi", "Database")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run_tool("dpkg-deb", "-f", self.package, name).strip()

    def test_control_data(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.package),
                         "zentavi_%s_%s.deb" % (installed_program.options.version, arch))
        self.assertEqual(self.field("Package"), "zentavi")
        self.assertEqual(self.field("Version"), installed_program.options.version)
        self.assertEqual(self.field("Section"), "video")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")

        depends = relations(self.field("Depends"))
        # From the scan of the binary ...
        for library in ["libmpv2", "libqt6widgets6", "libqt6opengl6", "libc6"]:
            self.assertIn({library}, depends)
        # ... and what it cannot see.
        self.assertIn("fonts-arphic-uming", set().union(*depends))
        self.assertIn({"libgl1-mesa-dri"}, depends)
        self.assertEqual(relations(self.field("Recommends")), [{"pavucontrol"}])
        self.assertEqual(relations(self.field("Suggests")), [{"qt6-wayland"}])

    def test_files(self):
        listing = run_tool("dpkg-deb", "--contents", self.package)
        paths = [line.split()[5] for line in listing.splitlines()]
        self.assertTrue(all(p.startswith("./usr/") for p in paths), paths)
        self.assertNotIn("./usr/bin/Database/", paths)
        for path in ["./usr/lib/zentavi/zentavi", "./usr/lib/zentavi/Database/0.dat",
                     "./usr/lib/zentavi/zentavi.installed",
                     "./usr/share/doc/zentavi/copyright", "./usr/share/doc/zentavi/changelog.gz",
                     "./usr/share/man/man1/zentavi.1.gz", "./usr/share/man/man1/zentavi-import.1.gz",
                     "./usr/share/metainfo/%s.metainfo.xml" % self.app_id,
                     "./usr/share/icons/hicolor/scalable/apps/%s.svg" % self.app_id]:
            self.assertIn(path, paths)
        self.assertTrue(self.packaged_marker.startswith("/usr/lib/zentavi\n"), self.packaged_marker)
        self.assertIn("./usr/bin/zentavi -> ../lib/zentavi/zentavi", listing)
        self.assertIn("./usr/bin/zentavi-import -> ../lib/zentavi/zentavi-import", listing)
        program = os.path.join(self.root, "usr", "lib", "zentavi", "zentavi")
        self.assertNotIn("with debug_info", run_tool("file", "-L", program))

    def test_menu_entry_starts_the_unpacked_program_on_its_demo_channel(self):
        entry = desktop_entry(os.path.join(self.root, "usr", "share", "applications",
                                           self.app_id + ".desktop"))
        self.assertEqual(entry["Exec"], "/usr/bin/zentavi")
        self.assert_starts_and_plays_the_first_channel(self.root + entry["Exec"])

    def test_lintian_has_nothing_to_say(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", self.package],
                                capture_output=True, text=True, timeout=600)
        tags = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(tags, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    # --- lists from web addresses ---------------------------------------------------------

    def fresh_home(self, user=None):
        home = tempfile.mkdtemp(prefix="home-", dir=self.scratch)
        os.chmod(home, 0o755)
        if user:
            shutil.chown(home, user=user)
        return home

    def import_lists(self, home, *args, user=None, stdin=None):
        env = {"PATH": os.environ["PATH"], "HOME": home, "LANG": "C.UTF-8"}
        command = [self.importer] + [str(a) for a in args]
        return subprocess.run(as_user(user, command) if user else command, env=env, cwd="/",
                              input=stdin, capture_output=True, timeout=300)

    def user_lists(self, home):
        folder = os.path.join(home, ".local", "share", "zentavi", "Database")
        lists = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                lists[name] = f.read()
        return lists

    def assert_installed_lists_untouched(self):
        source = os.path.join(installed_program.options.source, "Database")
        self.assertEqual(sorted(os.listdir(self.installed_lists)), sorted(os.listdir(source)))
        match, mismatch, errors = filecmp.cmpfiles(source, self.installed_lists,
                                                   os.listdir(source), shallow=False)
        self.assertEqual((mismatch, errors), ([], []))

    def assert_imported(self, result):
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def test_another_user_imports_web_lists_and_the_installed_program_plays_them(self):
        if os.geteuid() != 0:
            self.skipTest("running as another user needs root")
        station = Station(make_media(os.path.join(installed_program.options.work, "media")))
        self.addCleanup(station.stop)
        imported = "/live/imported.ts"
        lists = ListServer({
            "/list.m3u": "#EXTM3U\n#EXTINF:-1 group-title=\"央视\",Imported\n%s\n"
                         "#EXTINF:-1 group-title=\"港澳台\",翡翠台\n%s\n"
                         % (station.url(imported), station.url("/live/hk.ts")),
            "/gzip.m3u": "#EXTM3U\n#EXTINF:-1 group-title=\"央视\",Zipped\n"
                         "http://198.51.100.1/zipped.ts\n",
        })
        self.addCleanup(lists.stop)
        home = self.fresh_home(USER)
        database = os.path.join(home, ".local", "share", "zentavi", "Database")

        result = self.import_lists(home, lists.url("/gzip.m3u"), user=USER)
        self.assert_imported(result)
        self.assertIn(database, result.stdout.decode())
        self.assertTrue(self.user_lists(home)["0.dat"].startswith(b"Zipped\r\n"))
        result = self.import_lists(home, "--replace", lists.url("/moved"), user=USER)
        self.assert_imported(result)
        written = self.user_lists(home)
        self.assertEqual(written["0.dat"], b"Imported\r\n%s\r\n" % station.url(imported).encode())
        self.assertEqual(pwd.getpwuid(os.stat(os.path.join(database, "0.dat")).st_uid).pw_name,
                         USER)
        agent = "zentavi-import/" + installed_program.options.version
        self.assertEqual(lists.requests[-2:], [("/moved", agent), ("/list.m3u", agent)])

        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            refused = "http://127.0.0.1:%d/list.m3u" % probe.getsockname()[1]
        for address, reason in [(lists.url("/missing.m3u"), "HTTP 404"),
                                (refused, "Connection refused"),
                                (lists.url("/endless.m3u"), "list too large")]:
            with self.subTest(address=address):
                result = self.import_lists(home, "--replace", address, user=USER)
                self.assertEqual(result.returncode, 1)
                said = result.stderr.decode().strip().splitlines()
                self.assertEqual(len(said), 1, said)
                self.assertIn(address, said[0])
                self.assertIn(reason, said[0])
                self.assertEqual(self.user_lists(home), written)
        self.assert_installed_lists_untouched()

        self.assert_starts_and_plays_the_first_channel(
            os.path.join(self.root, "usr", "bin", "zentavi"), user=USER, home=home)
        self.assertIn(imported, station.requested_paths())

    def test_root_imports_into_its_own_data_folder(self):
        lists = ListServer({"/list.m3u": "#EXTM3U\n#EXTINF:-1,CCTV-1\nhttp://198.51.100.1/a\n"})
        self.addCleanup(lists.stop)
        home = self.fresh_home()
        self.assert_imported(self.import_lists(home, lists.url("/list.m3u")))
        self.assertEqual(self.user_lists(home)["0.dat"], b"CCTV-1\r\nhttp://198.51.100.1/a\r\n")
        # Standard input goes the same way.
        self.assert_imported(self.import_lists(home, "--replace", "-",
                                               stdin="CCTV-2,http://198.51.100.1/b\n".encode()))
        self.assertEqual(self.user_lists(home)["0.dat"], b"CCTV-2\r\nhttp://198.51.100.1/b\r\n")
        self.assert_installed_lists_untouched()

    def test_a_certificate_that_cannot_be_verified_stops_the_download(self):
        certificate = self_signed_certificate(self.fresh_home())
        lists = ListServer({"/list.m3u": "#EXTM3U\n#EXTINF:-1,CCTV-1\nhttp://198.51.100.1/a\n"},
                           certificate)
        self.addCleanup(lists.stop)
        home = self.fresh_home()
        result = self.import_lists(home, lists.url("/list.m3u"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(lists.url("/list.m3u"), result.stderr.decode())
        self.assertIn("--insecure", result.stderr.decode())
        self.assertFalse(os.path.exists(os.path.join(home, ".local")))
        self.assert_imported(self.import_lists(home, "--insecure", lists.url("/list.m3u")))
        self.assertEqual(self.user_lists(home)["0.dat"], b"CCTV-1\r\nhttp://198.51.100.1/a\r\n")


if __name__ == "__main__":
    installed_program.main()
