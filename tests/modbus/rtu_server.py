#!/usr/bin/python3
"""Modbus RTU slaves on a serial bus for the tests: a socat pseudo-terminal
pair stands in for the RS-485 line, a pymodbus serial server answers on one
end for units 1 to UNITS (a request to any other unit gets no answer, as from
a slave that is not there), the channel opens the other end.

Prints "device PATH" (the station's end) once it serves. Commands on
standard input, one per line, each answered on standard output:

    unit N                    the unit that set and get address next   -> ok
    set TABLE ADDRESS V...    store values (TABLE: hr, ir, co, di)     -> ok
    get TABLE ADDRESS COUNT   read values back                         -> values V...
    unplug                    close the line (socat ends, the device is gone) -> ok
    plug                      open the line again under the same name -> ok
    quit                      exit

Every write stored is printed as "write UNIT TABLE ADDRESS V...". The
server exits when its standard input closes or after LIFETIME seconds.
"""

import argparse
import asyncio
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusSerialServer

TABLES = {"hr": "h", "ir": "i", "co": "c", "di": "d"}
WRITE_TABLES = {5: "co", 6: "hr", 15: "co", 16: "hr"}


def emit(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Context(ModbusSlaveContext):
    def __init__(self, unit, **kwargs):
        super().__init__(**kwargs)
        self.unit = unit

    def setValues(self, fc_as_hex, address, values):
        super().setValues(fc_as_hex, address, values)
        table = WRITE_TABLES.get(fc_as_hex)
        if table:
            emit(f"write {self.unit} {table} {address} " + " ".join(str(int(v)) for v in values))


class Line:
    """The socat pair and the server on its far end."""

    def __init__(self, folder, context, baud):
        self.plc_end = os.path.join(folder, "plc")
        self.station_end = os.path.join(folder, "station")
        self.context = context
        self.baud = baud
        self.socat = None
        self.server = None

    async def plug(self):
        for end in (self.plc_end, self.station_end):
            if os.path.lexists(end):
                os.unlink(end)
        self.socat = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={self.plc_end}", f"pty,raw,echo=0,link={self.station_end}"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 10
        while not (os.path.exists(self.plc_end) and os.path.exists(self.station_end)):
            if time.monotonic() > end:
                raise RuntimeError("socat made no pty pair")
            await asyncio.sleep(0.01)
        self.server = ModbusSerialServer(
            self.context, framer=ModbusRtuFramer, port=self.plc_end, baudrate=self.baud,
            ignore_missing_slaves=True)
        await self.server.start()

    async def unplug(self):
        if self.server:
            await self.server.shutdown()
            self.server = None
        if self.socat:
            self.socat.terminate()
            self.socat.wait()
            self.socat = None


async def main(args):
    slaves = {}
    for unit in range(1, args.units + 1):
        blocks = {key: ModbusSequentialDataBlock(0, [0] * args.size) for key in ("di", "co", "hr", "ir")}
        slaves[unit] = Context(unit, zero_mode=True, **blocks)
    context = ModbusServerContext(slaves=slaves, single=False)
    folder = tempfile.mkdtemp(prefix="morvantis-rtu-")
    line = Line(folder, context, args.baud)
    await line.plug()
    emit(f"device {line.station_end}")
    loop = asyncio.get_running_loop()
    done = asyncio.Event()
    chosen = {"unit": 1}

    async def command(text):
        words = text.split()
        if not words:
            return
        verb = words[0]
        try:
            if verb == "unit":
                chosen["unit"] = int(words[1])
                emit("ok")
            elif verb == "set":
                store = slaves[chosen["unit"]].store[TABLES[words[1]]]
                store.setValues(int(words[2]), [int(v) for v in words[3:]])
                emit("ok")
            elif verb == "get":
                store = slaves[chosen["unit"]].store[TABLES[words[1]]]
                values = store.getValues(int(words[2]), int(words[3]))
                emit("values " + " ".join(str(int(v)) for v in values))
            elif verb == "unplug":
                await line.unplug()
                emit("ok")
            elif verb == "plug":
                if not line.socat:
                    await line.plug()
                emit("ok")
            elif verb == "quit":
                done.set()
            else:
                emit(f"error unknown command {verb}")
        except Exception as exc:  # the test reads the failure instead of hanging
            emit(f"error {exc}")

    def read_commands():
        for text in sys.stdin:
            asyncio.run_coroutine_threadsafe(command(text), loop).result()
        loop.call_soon_threadsafe(done.set)

    threading.Thread(target=read_commands, daemon=True).start()
    try:
        await asyncio.wait_for(done.wait(), timeout=args.lifetime)
    except asyncio.TimeoutError:
        pass
    await line.unplug()
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=100)
    parser.add_argument("--units", type=int, default=2)
    parser.add_argument("--baud", type=int, default=115200)
    parser.add_argument("--lifetime", type=float, default=300)
    logging.disable(logging.CRITICAL)
    asyncio.run(main(parser.parse_args()))
