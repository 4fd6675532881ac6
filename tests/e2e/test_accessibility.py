#!/usr/bin/env python3
"""The window as a screen reader meets it: the program on a private session bus with the AT-SPI
bus beside it, its accessible tree walked and its actions pressed through pyatspi (Debian's
python3-pyatspi, so this file runs under Debian's python3)."""
import datetime
import os
import shutil
import subprocess
import tempfile
import time
import zoneinfo

from harness import e2e_case
from harness.accessibility_bus import AccessibilityBus
from harness.child_processes import wait_until
from harness.guide_server import GuideServer, shifted_guide
from harness.station import refused_address
from harness.zentavi_app import channel_list

SECRET = "tok3n-s3cret"
# Nothing of an address may be read: its scheme, host, path or token.
ADDRESS_MARKS = ("://", "127.0.0.1", "live/", SECRET, "testcard")

SKIN_BUTTONS = ["播放", "停止", "控制菜单", "最小化", "关闭"]
CONTROL_MENU = ["窗口最前(T)", "全屏播放(F)", "调节音量(V)", "退出(X)"]


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return {}
    return {action.getName(i): i for i in range(action.nActions)}


def key_bindings(node):
    action = node.queryAction()
    return [action.getKeyBinding(i) for i in range(action.nActions)]


def press(node, name="Press"):
    node.queryAction().doAction(actions(node)[name])


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def read(node):
    return (node.getRoleName(), node.name)


class Accessibility(e2e_case.EndToEndTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bus = AccessibilityBus(cls.session)
        # libatspi finds its bus on first use, through these.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.address
        os.environ["DISPLAY"] = cls.session.display
        global pyatspi, GLib
        import pyatspi
        from gi.repository import GLib

    @classmethod
    def tearDownClass(cls):
        cls.bus.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.heard = []
        self.events = []
        self._listening = []

    def tearDown(self):
        for event_type in self._listening:
            pyatspi.Registry.deregisterEventListener(self._hear, event_type)

    # --- the program and its tree -------------------------------------------------------

    def launch_accessible(self, lists):
        app = self.launch(lists, environment=self.bus.program_environment())
        self.frame = wait_until(lambda: self._frame(app.pid), 30,
                                "the window in the accessible tree")
        return app

    def _frame(self, pid):
        desktop = pyatspi.Registry.getDesktop(0)
        for application in children(desktop):
            if application is not None and application.get_process_id() == pid:
                frames = [c for c in children(application) if read(c) == ("frame", "Zentavi")]
                if frames:
                    self.application = application
                    return frames[0]
        return None

    def find(self, role, name, within=None):
        found = [n for n in walk(within or self.frame) if read(n) == (role, name)]
        self.assertEqual(len(found), 1, "one %s named %r" % (role, name))
        return found[0]

    def assert_no_address(self, root):
        for node in walk(root):
            for text in (node.name, node.description):
                for mark in ADDRESS_MARKS:
                    self.assertNotIn(mark, text, "%s reads out an address" % (read(node),))

    # --- events -------------------------------------------------------------------------

    def listen(self, *event_types):
        for event_type in event_types:
            pyatspi.Registry.registerEventListener(self._hear, event_type)
            self._listening.append(event_type)
        # The program sends only what someone listens to; it learns of us from the registry.
        self.pump(1.0)

    def _hear(self, event):
        # Qt's bridge sends the object that changed, not the text: a screen reader reads it
        # again, and so does this.
        self.events.append(event)
        try:
            source = event.source
            text = source.description if event.type.endswith("description") else source.name
            self.heard.append((event.type, source.getRoleName(), text))
        except Exception:  # the source may be gone already
            pass

    def pump(self, seconds=0.0):
        deadline = time.monotonic() + seconds
        while True:
            while GLib.MainContext.default().iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def wait_to_hear(self, event_type, text, since=0, timeout=60):
        """Until an event of that type came from the picture and the picture then said text."""

        def heard():
            self.pump()
            return [h for h in self.heard[since:]
                    if h[0] == event_type and h[1] == "animation" and h[2] == text]

        try:
            return wait_until(heard, timeout, "%s %r" % (event_type, text))
        except AssertionError as failure:
            raise AssertionError("%s; heard: %s" % (failure, self.heard[since:])) from None

    def wait_for_focus(self, role, name, timeout=30):
        """The control that took the focus, once a focus event names it."""

        def focused():
            self.pump()
            for event in self.events:
                if event.type.startswith("object:state-changed:focused") and event.detail1 and \
                        read(event.source) == (role, name):
                    return event.source
            return None

        return wait_until(focused, timeout, "the focus on the %s %r" % (role, name))

    # --- tests --------------------------------------------------------------------------

    def test_the_tree_names_every_control_and_reads_no_address(self):
        lists = {"%d.dat" % r: channel_list(
            [("频道 %d-%d" % (r, c), self.live("r%dc%d" % (r, c)) + "?token=" + SECRET)
             for c in range(3)] + [("测试卡", "testcard://bars")], "utf-8") for r in range(3)}
        app = self.launch_accessible(lists)

        top = [read(c) for c in children(self.frame)]
        for name in SKIN_BUTTONS:
            with self.subTest(button=name):
                self.assertIn(("push button", name), top)
                self.assertIn("Press", actions(self.find("push button", name, self.frame)))
        self.assertIn(("combo box", "频道"), top)
        self.assertEqual(self.find("combo box", "频道").description, "频道 0-0")
        self.assertEqual([n for n in walk(self.frame) if n.getRoleName() == "combo box"],
                         [self.find("combo box", "频道")], "a second list is exposed")
        regions = self.find("panel", "地区")
        self.assertEqual([read(c) for c in children(regions)],
                         [("radio button", r) for r in ("国内", "国外", "港台")])
        self.assertEqual(read(children(regions)[0].parent), ("panel", "地区"))
        self.assertTrue(children(regions)[0].getState().contains(pyatspi.STATE_CHECKED))
        self.find("animation", "画面")
        # The skin's symbols and artwork are not read as such.
        for node in walk(self.frame):
            self.assertNotIn(node.name, ["↓", "＿", "×"])
            self.assertNotEqual(node.getRoleName(), "image")
        self.assert_no_address(self.application)

        # Popups are not the application's children: a screen reader meets them by their focus.
        self.listen("object:state-changed:focused")

        # The drop-down's own popup: the line to type in and the list it narrows.
        press(self.find("combo box", "频道"), "ShowMenu")
        popup = self.wait_for_focus("text", "查找频道").parent
        matches = self.find("list", "找到的频道", popup)
        self.assertEqual([c.name for c in children(matches)],
                         ["频道 0-0", "频道 0-1", "频道 0-2", "测试卡"])
        self.assert_no_address(popup)
        app.keys("Escape")

        # The control menu, opened by its button's action, keeps its items' names and keys.
        press(self.find("push button", "控制菜单"))
        time.sleep(0.5)
        app.keys("Down")
        menu = self.wait_for_focus("menu item", CONTROL_MENU[0]).parent
        items = [c for c in children(menu) if c.getRoleName() == "menu item"]
        self.assertEqual([c.name for c in items], CONTROL_MENU)
        self.assertEqual([key_bindings(c) for c in items],
                         [["Alt+T"], ["Alt+F"], ["Alt+V"], ["Alt+X"]])
        app.keys("Escape")

    def test_an_imported_lists_guide_is_the_pictures_description_after_play_and_on_i(self):
        # The program's local time is not the guide's: its times are shown in the program's zone.
        zone = "America/New_York"
        # Keyed by id as iptv-org's guides are: only the list's tvg-id finds the channel.
        xml, schedule = shifted_guide([("CCTV1.cn", "中央一台", ["新闻联播", "焦点访谈"]),
                                       ("2", "湖南卫视", ["快乐大本营"])])
        guide = GuideServer(xml)
        self.addCleanup(guide.stop)
        # The list names two guides: through a redirect to a gzip file, and plain.
        playlist = "\n".join([
            '#EXTM3U x-tvg-url="%s,%s"' % (guide.url("/moved"), guide.url("/e.xml")),
            '#EXTINF:-1 tvg-id="CCTV1.cn" group-title="央视",CCTV-1 综合',
            self.live("guide-one"),
            '#EXTINF:-1 group-title="央视",无节目台',
            self.live("guide-two"), ""])
        folder = tempfile.mkdtemp(prefix="zentavi-e2e-guide-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "cn.m3u"), "w", encoding="utf-8") as f:
            f.write(playlist)
        database = os.path.join(folder, "Database")
        os.mkdir(database)
        importer = os.path.join(os.path.dirname(e2e_case._options.zentavi), "zentavi-import")
        subprocess.run([importer, "--database", database, "--region", "0", "--utf8",
                        os.path.join(folder, "cn.m3u")], check=True, stdout=subprocess.DEVNULL)
        files = {}
        for name in os.listdir(database):
            with open(os.path.join(database, name), "rb") as f:
                files[name] = f.read()
        self.assertEqual(files["guide"].decode().split(), [guide.url("/moved"), guide.url("/e.xml")])

        environment = dict(self.bus.program_environment(), TZ=zone)
        app = self.launch(files, environment=environment)
        self.frame = wait_until(lambda: self._frame(app.pid), 30,
                                "the window in the accessible tree")
        self.listen("object:property-change:accessible-description")
        wait_until(lambda: "/e.xml.gz" in guide.requests and "/e.xml" in guide.requests, 60,
                   "both guides fetched, one after a redirect")

        local = zoneinfo.ZoneInfo(zone)

        def clock(seconds):
            return datetime.datetime.fromtimestamp(seconds, local).strftime("%H:%M")

        def expected_banner():
            now = time.time()
            on = next(p for p in schedule["CCTV1.cn"] if p[0] <= now < p[1])
            following = schedule["CCTV1.cn"][schedule["CCTV1.cn"].index(on) + 1]
            return ("CCTV-1 综合\n现在  %s  %s–%s  已播 " % (on[2], clock(on[0]), clock(on[1])),
                    "\n稍后  %s  %s" % (following[2], clock(following[0])))

        def banner_heard(since):
            self.pump()
            head, tail = expected_banner()
            return [h for h in self.heard[since:]
                    if h[0].endswith("description") and h[1] == "animation"
                    and h[2].startswith(head) and h[2].endswith(tail)]

        # The guide is read in its own process: Play until the banner comes (a fetch takes a
        # moment after the request).
        def played_with_banner():
            since = len(self.heard)
            press(self.find("push button", "播放"))
            try:
                return wait_until(lambda: banner_heard(since), 5, "the banner")
            except AssertionError:
                return None

        wait_until(played_with_banner, 60, "now and next heard after Play")
        # About five seconds later the picture says its state again.
        self.wait_to_hear("object:property-change:accessible-description", "正在播放",
                          len(self.heard) - 1, timeout=20)
        since = len(self.heard)
        app.keys("i")
        wait_until(lambda: banner_heard(since), 20, "now and next heard again after I")

        # A channel the guide does not know shows nothing and says nothing of it.
        since = len(self.heard)
        app.keys("Next")
        self.wait_to_hear("object:property-change:accessible-description", "正在播放", since)
        self.assertFalse([h for h in self.heard[since:] if "现在" in h[2]])
        app.assert_running()

        # The list's popup: each row's name carries what is on; it is met by its focus.
        self.listen("object:state-changed:focused")
        press(self.find("combo box", "频道"), "ShowMenu")
        popup = self.wait_for_focus("text", "查找频道").parent
        matches = self.find("list", "找到的频道", popup)
        on = next(p for p in schedule["CCTV1.cn"] if p[0] <= time.time() < p[1])[2]
        self.assertEqual([c.name for c in children(matches)], ["CCTV-1 综合，" + on, "无节目台"])
        app.keys("Escape", "Escape")

    def test_play_pressed_through_its_action_plays_and_the_picture_says_so(self):
        one = self.live("a11y-one") + "?token=" + SECRET
        # The second source holds the player on it, so its notice stays to be read.
        backed_up = "#".join([refused_address(), self.station.url("/hang/a11y-second.ts"),
                              self.live("a11y-third")])
        app = self.launch_accessible({
            "0.dat": channel_list([("一台", one)], "utf-8"),
            "1.dat": channel_list([("备用台", backed_up)], "utf-8"),
            "2.dat": channel_list([("断线台", refused_address())], "utf-8")})
        self.listen("object:property-change:accessible-description",
                    "object:property-change:accessible-name")
        picture = self.find("animation", "画面")
        self.assertEqual(picture.description, "就绪")

        press(self.find("push button", "播放"))
        self.station.wait_for_request("/live/a11y-one.ts", self.started)
        self.wait_to_hear("object:property-change:accessible-name", "一台")
        self.wait_to_hear("object:property-change:accessible-description", "正在播放")
        self.assertEqual(picture.name, "一台")
        press(self.find("push button", "停止"))
        self.station.wait_until_closed("/live/a11y-one.ts")

        # A channel with backups: each source tried is heard, which of how many.
        regions = self.find("panel", "地区")
        press(children(regions)[1], "Toggle")
        wait_until(lambda: children(regions)[1].getState().contains(pyatspi.STATE_CHECKED), 30,
                   "国外 to be chosen")
        since = self.station.now()
        heard = len(self.heard)
        press(self.find("push button", "播放"))
        self.station.wait_for_request("/hang/a11y-second.ts", since)
        self.wait_to_hear("object:property-change:accessible-description", "正在连接… 2/3", heard)
        self.wait_to_hear("object:property-change:accessible-name", "备用台", heard)

        # A channel that cannot play says so.
        press(children(regions)[2], "Toggle")
        wait_until(lambda: children(regions)[2].getState().contains(pyatspi.STATE_CHECKED), 30,
                   "港台 to be chosen")
        heard = len(self.heard)
        press(self.find("push button", "播放"))
        self.wait_to_hear("object:property-change:accessible-description", "无法播放", heard)
        self.wait_to_hear("object:property-change:accessible-name", "断线台", heard)
        for _, _, text in self.heard:
            for mark in ADDRESS_MARKS:
                self.assertNotIn(mark, text, "an event reads out an address")

        app.assert_running()


if __name__ == "__main__":
    e2e_case.main()
