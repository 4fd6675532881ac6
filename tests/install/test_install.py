#!/usr/bin/env python3
"""`cmake --install` into a scratch prefix: where everything goes, and the command on the PATH
starts the program on the channel lists installed beside it."""
import filecmp
import os

import installed_program
from installed_program import InstalledProgramTest


class InstallTree(InstalledProgramTest):
    def test_layout_and_start_through_the_command_link(self):
        prefix = os.path.join(self.scratch(), "opt", "zentavi")
        self.run_tool("cmake", "--install", installed_program.options.build, "--prefix", prefix)

        command = os.path.join(prefix, "bin", "zentavi")
        program_folder = os.path.join(prefix, "lib", "zentavi")
        self.assertTrue(os.path.islink(command))
        self.assertEqual(os.readlink(command), "../lib/zentavi/zentavi",
                         "the command link must hold under any prefix")
        self.assertEqual(os.path.realpath(command), os.path.join(program_folder, "zentavi"))
        self.assertTrue(os.access(os.path.join(program_folder, "zentavi"), os.X_OK))
        self.assertFalse(os.path.exists(os.path.join(prefix, "bin", "Database")))
        source_lists = os.path.join(installed_program.options.source, "Database")
        names = sorted(os.listdir(source_lists))
        self.assertEqual(names, ["0.dat", "1.dat", "2.dat"])
        match, mismatch, errors = filecmp.cmpfiles(
            source_lists, os.path.join(program_folder, "Database"), names, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "doc", "zentavi",
                                                    "copyright")))

        self.assert_starts_and_plays_the_first_channel(command)


if __name__ == "__main__":
    installed_program.main()
