#!/usr/bin/env python3
"""Decodes Sparkplug B payload files with Python protobuf, independently of
the station's decoder: the module is generated from the .proto by protoc
into a folder of the test's. Prints one JSON object per file."""
import argparse
import importlib
import json
import subprocess
import sys


def value(m):
    which = m.WhichOneof("value")
    if which is None or getattr(m, "is_null", False):
        return None
    return getattr(m, which)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--proto", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    folder, name = a.proto.rsplit("/", 1)
    subprocess.run(["protoc", "--proto_path=" + folder, "--python_out=" + a.work, name], check=True)
    sys.path.insert(0, a.work)
    pb = importlib.import_module(name.replace(".proto", "_pb2"))
    for f in a.files:
        p = pb.Payload()
        with open(f, "rb") as data:
            p.ParseFromString(data.read())
        metrics = []
        for m in p.metrics:
            props = {}
            if m.HasField("properties"):
                for k, v in zip(m.properties.keys, m.properties.values):
                    props[k] = value(v)
            metrics.append({"name": m.name, "datatype": m.datatype, "value": value(m),
                            "historical": m.is_historical, "properties": props})
        print(json.dumps({"seq": p.seq if p.HasField("seq") else None,
                          "timestamp": p.timestamp, "metrics": metrics}, sort_keys=True))


if __name__ == "__main__":
    main()
