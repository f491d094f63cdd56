#!/usr/bin/python3
"""A Modbus TCP server that answers wrongly on purpose, for the tests.

Plain sockets, no Modbus library: it must be able to send what no library
would. Holding registers only (read with function 3 or 4, written with 6 or
16). Listens on 127.0.0.1 and prints "port N"; commands on standard input,
one per line, each answered on standard output:

    mode normal               answer correctly                      -> ok
    mode unit N               answer from unit N                    -> ok
    mode length N             answer with an MBAP length of N       -> ok
    mode echo-address         echo a write at the next address      -> ok
    mode echo-value           echo a single write with value + 1    -> ok
    mode exception N          answer every read with exception N    -> ok
    mode count                every read answers the number of reads so far -> ok
    mode swallow-writes       store writes but never answer them    -> ok
    write-mode NAME [N]       answer writes only so (reads stay right):   -> ok
                              normal, garbage, transaction, protocol, unit N, function,
                              long, length N, echo-address, echo-value, exception N
                              (nothing stored), refuse-16 (function 16 refused, nothing
                              stored), store-other (store value + 1, echo the request),
                              drop (store, then close the link), swallow (store, no answer)
    notify N                  print "reached N" once N reads were answered -> ok
    set hr ADDRESS V...       store values                          -> ok
    get hr ADDRESS COUNT      read values back                      -> values V...

Every write stored is printed as "write hr ADDRESS V...". The server exits
when its standard input closes or after LIFETIME seconds.
"""

import argparse
import os
import socket
import struct
import sys
import threading

lock = threading.Lock()
state = {"mode": "normal", "arg": 0, "reads": 0, "notify": None, "write_mode": "normal",
         "write_arg": 0}
registers = []


def emit(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def answer(conn, tid, unit, pdu, mode=None, arg=None):
    if mode is None:
        mode, arg = state["mode"], state["arg"]
    length = len(pdu) + 1
    protocol = 0
    if mode == "unit":
        unit = arg
    if mode == "length":
        length = arg
    if mode == "transaction":
        tid = (tid + 1) & 0xFFFF
    if mode == "protocol":
        protocol = 1
    if mode == "function":
        pdu = bytes([3]) + pdu[1:]
    if mode == "long":
        pdu = pdu + b"\x00\x00"
        length = len(pdu) + 1
    if mode == "garbage":
        conn.sendall(b"\xde\xad\xbe\xef\x00\x03\x01\x99\x42")
        return
    conn.sendall(struct.pack(">HHHB", tid, protocol, length, unit) + pdu)


def handle(conn):
    buf = b""
    while True:
        data = conn.recv(4096)
        if not data:
            return
        buf += data
        while len(buf) >= 7:
            tid, _, length, unit = struct.unpack(">HHHB", buf[:7])
            if len(buf) < 6 + length:
                break
            pdu, buf = buf[7 : 6 + length], buf[6 + length :]
            reply(conn, tid, unit, pdu)


def reply(conn, tid, unit, pdu):
    fc = pdu[0]
    mode, arg = state["mode"], state["arg"]
    if fc in (3, 4):
        address, count = struct.unpack(">HH", pdu[1:5])
        with lock:
            state["reads"] += 1
            reads = state["reads"]
        if mode == "exception":
            answer(conn, tid, unit, bytes([fc | 0x80, arg]))
        else:
            if mode == "count":
                values = [reads & 0xFFFF] * count
            else:
                values = registers[address : address + count]
            answer(conn, tid, unit, bytes([fc, 2 * count]) + struct.pack(f">{count}H", *values))
        if state["notify"] is not None and reads >= state["notify"]:
            state["notify"] = None
            emit(f"reached {reads}")
    elif fc in (6, 16):
        wmode, warg = state["write_mode"], state["write_arg"]
        if wmode == "normal":
            wmode, warg = mode, arg
        address = struct.unpack(">H", pdu[1:3])[0]
        if wmode == "exception" or (wmode == "refuse-16" and fc == 16):
            answer(conn, tid, unit, bytes([fc | 0x80, warg or 1]), "normal", 0)
            return
        if fc == 6:
            values = [struct.unpack(">H", pdu[3:5])[0]]
        else:
            count = struct.unpack(">H", pdu[3:5])[0]
            values = list(struct.unpack(f">{count}H", pdu[6 : 6 + 2 * count]))
        if wmode == "store-other":
            values = [(v + 1) & 0xFFFF for v in values]
        registers[address : address + len(values)] = values
        emit(f"write hr {address} " + " ".join(str(v) for v in values))
        if wmode in ("swallow-writes", "swallow"):
            return
        if wmode == "drop":
            conn.shutdown(socket.SHUT_RDWR)
            return
        echo_address = address + 1 if wmode == "echo-address" else address
        second = struct.unpack(">H", pdu[3:5])[0]
        if wmode == "echo-value" and fc == 6:
            second = (second + 1) & 0xFFFF
        answer(conn, tid, unit, struct.pack(">BHH", fc, echo_address, second), wmode, warg)
    else:
        answer(conn, tid, unit, bytes([fc | 0x80, 1]))


def serve(listener):
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=lambda c=conn: guarded(c), daemon=True).start()


def guarded(conn):
    try:
        handle(conn)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=100)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    registers.extend([0] * args.size)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    threading.Thread(target=serve, args=(listener,), daemon=True).start()
    emit(f"port {listener.getsockname()[1]}")
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "mode":
                state["mode"] = words[1]
                state["arg"] = int(words[2]) if len(words) > 2 else 0
                emit("ok")
            elif words[0] == "write-mode":
                state["write_mode"] = words[1]
                state["write_arg"] = int(words[2]) if len(words) > 2 else 0
                emit("ok")
            elif words[0] == "notify":
                state["notify"] = int(words[1])
                emit("ok")
            elif words[0] == "set":
                address = int(words[2])
                values = [int(v) for v in words[3:]]
                registers[address : address + len(values)] = values
                emit("ok")
            elif words[0] == "get":
                address, count = int(words[2]), int(words[3])
                emit("values " + " ".join(str(v) for v in registers[address : address + count]))
            else:
                emit(f"error unknown command {words[0]}")
        except (IndexError, ValueError) as exc:
            emit(f"error {exc}")


if __name__ == "__main__":
    main()
