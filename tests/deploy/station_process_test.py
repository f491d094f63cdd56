"""morvantis-hmi as a process: help, no display, stopping, Qt's VNC platform.

Run by ctest: station_process_test.py HMI DEMO_FOLDER
"""
import os
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

HMI, DEMO = sys.argv[1], sys.argv[2]
del sys.argv[1:3]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Station:
    """A running station; its standard error is read line by line."""

    def __init__(self, args, env):
        self.proc = subprocess.Popen([HMI, *args], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
        self.err = []

    def until(self, text):
        for line in self.proc.stderr:
            self.err.append(line)
            if text in line:
                return line
        raise AssertionError("the station ended without saying " + repr(text) + ":\n" +
                             "".join(self.err))

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        self.err.append(self.proc.stderr.read())
        self.proc.stderr.close()
        return self.proc.wait(timeout=120), "".join(self.err)


class StationProcess(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="morvantis-process-")
        shutil.copytree(DEMO, os.path.join(self.dir, "demo"))
        self.project = os.path.join(self.dir, "demo", "line.json")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env["XDG_STATE_HOME"] = os.path.join(self.dir, "state")
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_help_lists_every_option_and_the_environment(self):
        out = subprocess.run([HMI, "--help"], capture_output=True, text=True, env=self.env)
        self.assertEqual(out.returncode, 0, out.stderr)
        for word in ["--width", "--machine", "--level", "--language", "--fullscreen", "--screen",
                     "--screenshot", "--screenshots", "--count", "--interval", "--module", "--help",
                     "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_STATE_HOME", "SIGTERM",
                     "Ctrl+Q", "remote-view.sh"]:
            self.assertIn(word, out.stdout)
        wrong = subprocess.run([HMI, "--no-such-option"], capture_output=True, text=True,
                               env=self.env)
        self.assertEqual(wrong.returncode, 2)
        self.assertIn("--help", wrong.stderr)

    def test_without_a_display_it_says_where_it_runs_and_how_to_stop_it(self):
        out = subprocess.run([HMI, self.project, "--count", "1", "--interval", "10"],
                             capture_output=True, text=True, env=self.env, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        for word in ["offscreen", "--screenshot", "remote-view.sh", "eglfs", "SIGTERM",
                     "Ctrl+C"]:
            self.assertIn(word, out.stderr)
        self.assertTrue(os.path.exists(os.path.join(
            self.env["XDG_STATE_HOME"], "morvantis", "screenshots", "panel-01.png")))

    def test_a_stop_signal_ends_the_station_cleanly(self):
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        database = os.path.join(self.dir, "demo", "tree", "Morvantis", "Morvantis.mdb")
        # On the panel, and on a screen that has read the preset database too.
        for sig, screen in ((signal.SIGTERM, []), (signal.SIGINT, []),
                            (signal.SIGTERM, ["--screen", "overview"])):
            with self.subTest(signal=sig.name, screen=screen):
                station = Station([self.project, *screen], self.env)
                station.until("the station runs")
                rc, err = station.stop(sig)
                self.assertEqual(rc, 0, err)
                self.assertIn("the station ends", err)
                self.assertIn("the station ended", err)
                # Nothing of the preset database was left open or half written.
                self.assertFalse(os.path.exists(database + "-journal"))
                with sqlite3.connect(database) as db:
                    self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")

    def test_qt_vnc_platform_is_sized_to_the_panel_and_warned_about(self):
        for width, height in ((1024, 768), (1280, 1024)):
            with self.subTest(width=width):
                port = free_port()
                self.env["QT_QPA_PLATFORM"] = "vnc:port=%d" % port
                station = Station([self.project, "--width", str(width)], self.env)
                warning = station.until("warning")
                self.assertIn("every network interface", warning)
                self.assertIn("remote-view.sh", warning)
                station.until("QVncServer created")
                with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
                    version = s.recv(12)
                    s.sendall(version)
                    if version == b"RFB 003.003\n":
                        # The server names its one security type: 1, none.
                        self.assertEqual(struct.unpack(">I", s.recv(4))[0], 1)
                    else:
                        types = s.recv(s.recv(1)[0])
                        self.assertIn(1, types)  # no authentication: anybody may look
                        s.sendall(b"\x01")
                        self.assertEqual(struct.unpack(">I", s.recv(4))[0], 0)
                    s.sendall(b"\x01")  # shared
                    w, h = struct.unpack(">HH", s.recv(4))
                self.assertEqual((w, h), (width, height))
                rc, err = station.stop()
                self.assertEqual(rc, 0, err)


if __name__ == "__main__":
    unittest.main()
