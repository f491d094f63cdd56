#!/usr/bin/python3
"""A Modbus RTU slave that keeps the time of a real serial line, for the RTU
benchmark: a socat pseudo-terminal pair carries bytes at once, so the slave
answers a read of holding registers (function 3, unit 1) only when request
and answer would have crossed the wire at BAUD (11 bits a character: 8 data
bits, parity, start and stop). Prints "device PATH", the station's end;
ends when its standard input closes.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return struct.pack("<H", crc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baud", type=int, default=19200)
    parser.add_argument("--size", type=int, default=0)  # as the test servers take them
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    char = 11.0 / args.baud
    folder = tempfile.mkdtemp(prefix="morvantis-paced-")
    plc, station = os.path.join(folder, "plc"), os.path.join(folder, "station")
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={plc}", f"pty,raw,echo=0,link={station}"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    while not (os.path.exists(plc) and os.path.exists(station)):
        time.sleep(0.01)
    fd = os.open(plc, os.O_RDWR | os.O_NOCTTY)
    registers = list(range(1000))

    def serve():
        buf = b""
        while True:
            try:
                data = os.read(fd, 256)
            except OSError:  # the station's end closed
                return
            arrived = time.perf_counter()
            if not data:
                return
            buf += data
            while len(buf) >= 8:
                request, buf = buf[:8], buf[8:]
                unit, fc, address, count = struct.unpack(">BBHH", request[:6])
                if crc16(request[:6]) != request[6:8] or fc != 3:
                    buf = b""
                    break
                body = struct.pack(">BBB", unit, fc, 2 * count) + struct.pack(
                    f">{count}H", *registers[address : address + count])
                answer = body + crc16(body)
                # The request's characters and then the answer's on the wire.
                due = arrived + (len(request) + len(answer)) * char
                while time.perf_counter() < due:
                    pass
                os.write(fd, answer)

    threading.Thread(target=serve, daemon=True).start()
    sys.stdout.write(f"device {station}\n")
    sys.stdout.flush()
    sys.stdin.read()
    socat.terminate()
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
