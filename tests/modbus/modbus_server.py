#!/usr/bin/python3
"""A Modbus TCP server for the tests, built on Debian's pymodbus.

Listens on 127.0.0.1 and prints "port N" once it serves. Commands on
standard input, one per line, each answered on standard output:

    set TABLE ADDRESS V...    store values (TABLE: hr, ir, co, di)   -> ok
    get TABLE ADDRESS COUNT   read values back                       -> values V...
    pack TYPE BYTES WORDS ADDRESS V...   store values into holding registers as pymodbus
                              packs them (TYPE int32, uint32, float32, float64; BYTES and
                              WORDS: big or little, the order within a word and of the words;
                              V may be nan or inf)                 -> ok
    unpack TYPE BYTES WORDS ADDRESS N    decode N such values     -> values V...
    down                      stop serving: close the listener and every link -> ok
    up                        serve again on the same port            -> ok
    delay MS                  answer every request MS later           -> ok
    animate MS                every MS ms give every holding register a new value -> ok
    quit                      exit

Every write a client makes is printed as "write TABLE ADDRESS V..." when it
is stored. Addresses are the protocol's, from 0; an address outside the
first SIZE of a table is answered with an exception. The server exits when
its standard input closes (the test is gone) or after LIFETIME seconds.
"""

import argparse
import asyncio
import logging
import sys
import threading

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.constants import Endian
from pymodbus.payload import BinaryPayloadBuilder, BinaryPayloadDecoder
from pymodbus.server.async_io import ModbusConnectedRequestHandler, ModbusTcpServer

TABLES = {"hr": "h", "ir": "i", "co": "c", "di": "d"}
WRITE_TABLES = {5: "co", 6: "hr", 15: "co", 16: "hr"}
ORDERS = {"big": Endian.Big, "little": Endian.Little}
PACKED = {
    "int32": ("add_32bit_int", "decode_32bit_int", int),
    "uint32": ("add_32bit_uint", "decode_32bit_uint", int),
    "float32": ("add_32bit_float", "decode_32bit_float", float),
    "float64": ("add_64bit_float", "decode_64bit_float", float),
}


def emit(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class State:
    delay = 0.0
    transports = set()


class Context(ModbusSlaveContext):
    def setValues(self, fc_as_hex, address, values):
        super().setValues(fc_as_hex, address, values)
        table = WRITE_TABLES.get(fc_as_hex)
        if table:
            emit(f"write {table} {address} " + " ".join(str(int(v)) for v in values))


class Handler(ModbusConnectedRequestHandler):
    def connection_made(self, transport):
        super().connection_made(transport)
        State.transports.add(transport)

    def connection_lost(self, call_exc):
        State.transports.discard(self.transport)
        super().connection_lost(call_exc)

    def send(self, message, *addr, **kwargs):
        if State.delay <= 0:
            super().send(message, *addr, **kwargs)
            return

        def late():
            if not self.transport.is_closing():
                super(Handler, self).send(message, *addr, **kwargs)

        asyncio.get_running_loop().call_later(State.delay, late)


async def serve(context, port):
    server = ModbusTcpServer(
        context,
        address=("127.0.0.1", port),
        handler=Handler,
        allow_reuse_address=True,
        loop=asyncio.get_running_loop(),
    )
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    return server, task, server.server.sockets[0].getsockname()[1]


async def stop_serving(server, task):
    for t in list(State.transports):
        t.close()
    State.transports.clear()
    server.server.close()
    await server.server.wait_closed()
    task.cancel()


async def main(args):
    blocks = {
        key: ModbusSequentialDataBlock(0, [0] * args.size)
        for key in ("di", "co", "hr", "ir")
    }
    slave = Context(zero_mode=True, **blocks)
    context = ModbusServerContext(slaves=slave, single=True)
    loop = asyncio.get_running_loop()
    done = asyncio.Event()
    server, task, port = await serve(context, args.port)
    emit(f"port {port}")

    async def command(line):
        nonlocal server, task
        words = line.split()
        if not words:
            return
        verb = words[0]
        try:
            if verb == "set":
                store = slave.store[TABLES[words[1]]]
                store.setValues(int(words[2]), [int(v) for v in words[3:]])
                emit("ok")
            elif verb == "get":
                store = slave.store[TABLES[words[1]]]
                values = store.getValues(int(words[2]), int(words[3]))
                emit("values " + " ".join(str(int(v)) for v in values))
            elif verb == "pack":
                add, _, kind = PACKED[words[1]]
                builder = BinaryPayloadBuilder(byteorder=ORDERS[words[2]], wordorder=ORDERS[words[3]])
                for v in words[5:]:
                    getattr(builder, add)(kind(v))
                slave.store["h"].setValues(int(words[4]), builder.to_registers())
                emit("ok")
            elif verb == "unpack":
                _, decode, _ = PACKED[words[1]]
                count = int(words[5])
                width = 4 if words[1] == "float64" else 2
                registers = slave.store["h"].getValues(int(words[4]), count * width)
                decoder = BinaryPayloadDecoder.fromRegisters(
                    registers, byteorder=ORDERS[words[2]], wordorder=ORDERS[words[3]])
                emit("values " + " ".join(repr(getattr(decoder, decode)()) for _ in range(count)))
            elif verb == "down":
                if server:
                    await stop_serving(server, task)
                    server = None
                emit("ok")
            elif verb == "up":
                if not server:
                    server, task, _ = await serve(context, port)
                emit("ok")
            elif verb == "delay":
                State.delay = int(words[1]) / 1000.0
                emit("ok")
            elif verb == "animate":
                period = int(words[1]) / 1000.0
                store = slave.store["h"]

                async def animate():
                    step = 0
                    while True:
                        step += 1
                        store.setValues(0, [(step + i) & 0xFFFF for i in range(args.size)])
                        await asyncio.sleep(period)

                asyncio.create_task(animate())
                emit("ok")
            elif verb == "quit":
                done.set()
            else:
                emit(f"error unknown command {verb}")
        except Exception as exc:  # the test reads the failure instead of hanging
            emit(f"error {exc}")

    def read_commands():
        for line in sys.stdin:
            asyncio.run_coroutine_threadsafe(command(line), loop).result()
        loop.call_soon_threadsafe(done.set)

    threading.Thread(target=read_commands, daemon=True).start()
    try:
        await asyncio.wait_for(done.wait(), timeout=args.lifetime)
    except asyncio.TimeoutError:
        pass
    if server:
        await stop_serving(server, task)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--size", type=int, default=100)
    parser.add_argument("--lifetime", type=float, default=300)
    logging.disable(logging.CRITICAL)
    asyncio.run(main(parser.parse_args()))
