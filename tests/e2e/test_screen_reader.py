#!/usr/bin/env python3
"""The window with a real screen reader: Orca (Debian's, headless, speech logged instead of
spoken) on a private session and AT-SPI bus, the program driven with the keys alone, and what
Orca says checked."""
from harness import e2e_case
from harness.accessibility_bus import AccessibilityBus
from harness.orca import Orca
from harness.station import refused_address
from harness.zentavi_app import channel_list

SECRET = "tok3n-s3cret"
ADDRESS_MARKS = ("://", "127.0.0.1", SECRET)


class ScreenReader(e2e_case.EndToEndTest):
    def setUp(self):
        super().setUp()
        self.bus = AccessibilityBus(self.session)
        self.addCleanup(self.bus.stop)

    def start(self, channels):
        # Orca first, as a user has it: the program finds it listening as it starts (the other
        # way round, Orca once heard nothing of the program at all).
        self.orca = Orca(self.bus)
        self.addCleanup(self.orca.stop)
        self.orca.wait_until_started()
        app = self.launch({"0.dat": channel_list(channels, "utf-8")},
                          environment=self.bus.program_environment())
        self.orca.wait_to_hear("Zentavi", timeout=60)
        return app

    def say_after(self, app, keys, wanted, timeout=30):
        """Presses the keys; what Orca says from then up to wanted."""
        since = len(self.orca.spoken())
        app.keys(*keys)
        return self.orca.wait_to_hear(wanted, since, timeout)

    def test_keys_alone_play_stop_and_open_the_menu_and_each_outcome_is_spoken(self):
        backups = "#".join([refused_address(), self.station.url("/hang/orca-second.ts"),
                            self.live("orca-third")])
        app = self.start([("断线台", refused_address()),
                          ("一台", self.live("orca-one") + "?token=" + SECRET),
                          ("备用台", backups)])

        # Tab reaches the drop-down; its popup reads as the channel list, with no other window.
        self.say_after(app, ["Tab"], "radio button")
        self.say_after(app, ["Tab"], "频道 combo box")
        opened = self.say_after(app, ["alt+Down"], "查找频道 text")
        self.assertIn("频道", opened)
        picked = opened + self.say_after(app, ["Down"], "一台")
        self.assertFalse([u for u in picked if "Zentavi" in u], picked)
        self.say_after(app, ["Return"], "画面")

        # Space plays the chosen channel and stops it; each is said once, with no move.
        started = self.say_after(app, ["space"], "正在播放 一台", timeout=5)
        stopped = self.say_after(app, ["space"], "已停止")
        self.assertEqual(len([u for u in started + stopped if "正在播放" in u]), 1,
                         started + stopped)

        # The control menu opens on its first item, read with its access key.
        self.say_after(app, ["shift+F10"], "窗口最前(T)")
        self.say_after(app, ["Escape"], "escape")

        # A refused channel, then one whose backup takes over.
        self.say_after(app, ["Prior"], "无法播放")
        self.say_after(app, ["Prior"], "正在连接… 2/3")

        for utterance in self.orca.spoken():
            for mark in ADDRESS_MARKS:
                self.assertNotIn(mark, utterance, "Orca read out an address")
        app.assert_running()


if __name__ == "__main__":
    e2e_case.main()
