#!/usr/bin/python3
"""Feeds bursts of receiver output into a serial device (a pseudo-terminal's
far end) at 9600 baud, paced as a receiver's line would carry them.

  nmea_feed.py DEVICE BURSTS.json [--step] [--gap MS]

BURSTS.json is a list of bursts, each {"text": "..."} or {"hex": "..."}.
With --step the feeder waits for a line on standard input before each burst
and answers "sent N" once the burst has gone out; otherwise bursts follow each
other --gap milliseconds apart (200 by default).
A log file given with --log instead of BURSTS.json is cut into bursts by
gpsd's own packet loader (gps.fake.TestLoad), one burst per receiver cycle."""
import argparse
import json
import sys
import time

import serial

BAUD = 9600


def bursts_from_json(path):
    with open(path, encoding="utf-8") as f:
        items = json.load(f)
    out = []
    for item in items:
        if "hex" in item:
            out.append(bytes.fromhex(item["hex"]))
        else:
            out.append(item["text"].encode("latin-1"))
    return out


def bursts_from_log(path):
    import gps.fake
    load = gps.fake.TestLoad(open(path, "rb"), predump=False)
    out, current, first = [], b"", None
    for packet in load.sentences:
        if not packet.startswith(b"$"):
            continue
        head = packet.split(b",", 1)[0]
        first = first or head
        # A receiver's cycle starts with the same sentence every second.
        if head == first and current:
            out.append(current)
            current = b""
        current += packet
    if current:
        out.append(current)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("device")
    ap.add_argument("bursts", nargs="?")
    ap.add_argument("--log")
    ap.add_argument("--step", action="store_true")
    ap.add_argument("--gap", type=int, default=200)
    args = ap.parse_args()
    bursts = bursts_from_log(args.log) if args.log else bursts_from_json(args.bursts)
    port = serial.Serial(args.device, BAUD, bytesize=8, parity="N", stopbits=1, timeout=0)
    if args.step:
        print("bursts %d" % len(bursts), flush=True)
    for burst in bursts:
        if args.step and not sys.stdin.readline():
            break
        port.write(burst)
        port.flush()
        # What the line takes at 9600 baud, 10 bits a byte.
        time.sleep(len(burst) * 10 / BAUD)
        if args.step:
            print("sent %d" % len(burst), flush=True)
        else:
            time.sleep(args.gap / 1000.0)
    port.close()


if __name__ == "__main__":
    main()
