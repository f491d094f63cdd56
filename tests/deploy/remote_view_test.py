"""scripts/remote-view.sh: the station under Xvfb behind x11vnc, loopback only,
with a password file.

Run by ctest: remote_view_test.py SCRIPT HMI DEMO_FOLDER
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

SCRIPT, HMI, DEMO = sys.argv[1:4]
del sys.argv[1:4]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def vnc_response(password, challenge):
    """VNC authentication: the challenge under DES, keyed by the password
    with each byte's bits reversed."""
    key = bytes(int("{:08b}".format(b)[::-1], 2) for b in password.encode()[:8].ljust(8, b"\0"))
    # TripleDES with one 8-byte key is DES.
    des = Cipher(algorithms.TripleDES(key), modes.ECB()).encryptor()
    return des.update(challenge) + des.finalize()


def authenticate(port, password):
    """Signs in with VNC authentication; the server's answer (0: accepted)
    and, when accepted, its screen size."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.recv(12)
        s.sendall(b"RFB 003.008\n")
        types = s.recv(s.recv(1)[0])
        assert 1 not in types, "the server lets anybody in without a password"
        assert 2 in types, "no VNC authentication offered: %r" % types
        s.sendall(b"\x02")
        challenge = b""
        while len(challenge) < 16:
            challenge += s.recv(16 - len(challenge))
        s.sendall(vnc_response(password, challenge))
        result = struct.unpack(">I", s.recv(4))[0]
        if result != 0:
            return result, None
        s.sendall(b"\x01")
        return result, struct.unpack(">HH", s.recv(4))


def listening(port):
    """Local addresses of the TCP sockets listening on `port`."""
    found = []
    for table, width in (("/proc/net/tcp", 8), ("/proc/net/tcp6", 32)):
        if not os.path.exists(table):
            continue
        with open(table) as f:
            next(f)
            for row in f:
                local, state = row.split()[1], row.split()[3]
                address, p = local.split(":")
                if state == "0A" and int(p, 16) == port:
                    found.append(address)
    return found


class RemoteView(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="morvantis-remote-")
        shutil.copytree(DEMO, os.path.join(self.dir, "demo"))
        self.password = os.path.join(self.dir, "vnc-password")
        subprocess.run(["x11vnc", "-storepasswd", "right one", self.password], check=True,
                       capture_output=True)
        os.chmod(self.password, 0o600)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env["XDG_STATE_HOME"] = os.path.join(self.dir, "state")
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, port, password_file):
        return subprocess.Popen(
            [SCRIPT, "--password-file", password_file, "--port", str(port), "--hmi", HMI, "--",
             os.path.join(self.dir, "demo", "line.json")],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            start_new_session=True)

    def test_serves_the_station_on_loopback_only_and_refuses_a_wrong_password(self):
        port = free_port()
        view = self.start(port, self.password)
        try:
            ready = view.stdout.readline()
            self.assertIn("127.0.0.1:%d" % port, ready, view.stderr.read() if not ready else "")
            addresses = listening(port)
            self.assertTrue(addresses)
            self.assertEqual(set(addresses), {"0100007F"})  # 127.0.0.1 only

            self.assertEqual(authenticate(port, "right one"), (0, (1280, 1024)))
            result, size = authenticate(port, "wrong one")
            self.assertNotEqual(result, 0)
            self.assertIsNone(size)
        finally:
            os.killpg(view.pid, signal.SIGTERM)
            view.communicate(timeout=60)

    def test_refuses_to_start_without_a_private_password_file(self):
        os.chmod(self.password, 0o644)
        for password_file, why in ((self.password, "chmod 600"),
                                   (os.path.join(self.dir, "none"), "cannot be read")):
            with self.subTest(why=why):
                view = self.start(free_port(), password_file)
                out, err = view.communicate(timeout=60)
                self.assertEqual(view.returncode, 2)
                self.assertIn(why, err)


if __name__ == "__main__":
    unittest.main()
