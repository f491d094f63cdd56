#!/usr/bin/python3
"""Stand-in PLCs for the example line: one Modbus TCP server per machine,
with the registers that examples/modbus/line.json maps.

    /usr/bin/python3 examples/modbus/plc_server.py [--host 127.0.0.1]
        [--port 1502 --port 1503] [--animate]

The first port serves machine M1, the second M2. Holding registers, from
protocol address 0:

    0..5      status bytes: inputs 1, 2, outputs 1, 2, flags 1, 2 (low byte)
    10..15    set values of the six set-point fields
    20..59    cam offsets (40)
    60..99    cam slot counts (40)
    100..111  cam display words (12)
    120..159  cam positions 1..40

With --animate the output bytes count up once a second, so that the panel's
numbers and bit pictures move. Runs until interrupted (Ctrl-C).
"""

import argparse
import asyncio
import logging

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.server.async_io import ModbusTcpServer


def machine_registers(machine):
    regs = [0] * 200
    regs[0:6] = [18, 52, 1, 128, 3 + machine, 0]
    regs[10:16] = [10, 20, 30, 40, 50, 60]
    for cam in range(40):
        regs[120 + cam] = (cam + 1) * 10 + machine
    return regs


async def main(args):
    ports = args.port or [1502, 1503]
    servers, stores = [], []
    for machine, port in enumerate(ports, start=1):
        hr = ModbusSequentialDataBlock(0, machine_registers(machine))
        slave = ModbusSlaveContext(zero_mode=True, hr=hr)
        context = ModbusServerContext(slaves=slave, single=True)
        server = ModbusTcpServer(
            context,
            address=(args.host, port),
            allow_reuse_address=True,
            loop=asyncio.get_running_loop(),
        )
        servers.append(asyncio.create_task(server.serve_forever()))
        stores.append(hr)
        print(f"machine M{machine}: Modbus TCP on {args.host}:{port}", flush=True)

    while True:
        await asyncio.sleep(1)
        if args.animate:
            for hr in stores:
                out1, out2 = hr.getValues(2, 2)
                word = ((out1 << 8) | out2) + 1 & 0xFFFF
                hr.setValues(2, [word >> 8, word & 0xFF])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, action="append")
    parser.add_argument("--animate", action="store_true")
    logging.disable(logging.CRITICAL)
    try:
        asyncio.run(main(parser.parse_args()))
    except KeyboardInterrupt:
        pass
