#!/usr/bin/env python3
"""Outside oracle of the alert parser, written from the record's bit layout.

    ews_oracle.py dates OUT
        one line "mjd year month day" for every MJD from 15079 (1 March 1900)
        to 88127 (28 February 2100), by Python's calendar.
    ews_oracle.py records TABLES SEED COUNT OUT
        COUNT random records over the types, priorities, dates, regions and
        UTF-16LE texts, each with the display text it must give. The tables
        come from TABLES, the description text of the alert tables. OUT holds
        per case: u32 record size, the record, u32 text size, the text
        (UTF-16LE).
"""
import datetime
import random
import re
import struct
import sys

EPOCH = datetime.date(1858, 11, 17)


def calendar(mjd):
    d = EPOCH + datetime.timedelta(days=mjd)
    return d.year, d.month, d.day


def dates(out):
    with open(out, 'w') as f:
        for mjd in range(15079, 88128):
            y, m, d = calendar(mjd)
            f.write(f'{mjd} {y} {m} {d}\n')


def load_tables(path):
    text = open(path, encoding='utf-8').read()
    types, prios, regions, districts = {}, {}, [], {}
    for line in text.splitlines():
        line = line.strip()
        if line.startswith('- `g_EwsTypeTable`'):
            for code, name in re.findall(r'\b([A-Z0-9]{3}) "([^"]*)"', line.split('order:')[1]):
                types[code] = name
        elif line.startswith('- `g_EwsPriorityNames`'):
            for i, name in re.findall(r'(\d) "([^"]*)"', line):
                prios[int(i)] = name
        elif line.startswith('- `g_EwsRegionTable`'):
            regions = re.findall(r'0x(\d\d) "([^"]*)"', line.split('as above:')[1])
        else:
            m = re.match(r'- 0x(\d\d) \(\d+ rows\): (.*)', line)
            if m:
                districts[m.group(1)] = re.findall(r'(\d{3}) "([^"]*)"', m.group(2))
    assert len(types) == 67 and len(prios) == 4 and len(regions) == 17
    assert sum(len(v) for v in districts.values()) == 267
    return types, prios, dict(regions), districts


def random_text(rng):
    pool = ['가', '나', '힣', '대', '피', 'A', 'z', ' ', '!', '\n', '😀', 'é', '中']
    return ''.join(rng.choice(pool) for _ in range(rng.randrange(0, 40)))


def one(rng, types, prios, regions, districts):
    code = rng.choice(list(types))
    prio = rng.randrange(4)
    mjd = rng.randrange(15079, 88128)
    hour, minute = rng.randrange(32), rng.randrange(64)
    when = mjd << 11 | hour << 6 | minute  # 28 bits
    rtype = rng.choice([0, 1, 2])
    count = rng.randrange(1, 17)
    digits, places = b'', []
    if rtype == 0:
        places.append('[' + regions['00'] + ']')
    else:
        for _ in range(count):
            pick = rng.randrange(10)
            if pick < 6:  # a known province and one of its districts, or none
                prov = rng.choice(list(regions))
                rows = districts.get(prov, [])
                if rows and pick < 5:
                    sub, sub_name = rng.choice(rows)
                    tail = sub + '00000'
                else:
                    tail, sub_name = '99999999', None
                places.append('[' + regions[prov] + ']' + (f'[{sub_name}]' if sub_name else ''))
            elif pick < 8:  # a known province, a district of another one
                prov, tail = '11', '11000000'
                places.append('[' + regions[prov] + ']')
            else:  # an unknown province adds nothing
                prov, tail = rng.choice(['99', '12', '51']), '14000000'
            digits += (prov + tail).encode('ascii')
    message = random_text(rng)
    body = code.encode('ascii')
    body += bytes([prio << 6 | (when >> 22) & 0x3F, (when >> 14) & 0xFF, (when >> 6) & 0xFF,
                   (when & 0x3F) << 2 | (rtype >> 1) & 0x03,
                   (rtype & 1) << 7 | (count - 1) << 3 | rng.randrange(8)])
    body += digits + message.encode('utf-16-le')
    record = struct.pack('<II', rng.randrange(1 << 32), len(body)) + body
    y, m, d = calendar(mjd)
    display = (f'[{types[code]}]\n[{prios[prio]}]\n[{y}년 {m}월 {d}일 {hour}시 {minute}분]\n' +
               ''.join(places) + '\n' + f'[{message}]')
    return record, display.encode('utf-16-le')


def records(tables, seed, count, out):
    types, prios, regions, districts = load_tables(tables)
    rng = random.Random(int(seed))
    with open(out, 'wb') as f:
        for _ in range(int(count)):
            record, display = one(rng, types, prios, regions, districts)
            f.write(struct.pack('<I', len(record)) + record + struct.pack('<I', len(display)) + display)


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'dates':
        dates(sys.argv[2])
    elif len(sys.argv) == 6 and sys.argv[1] == 'records':
        records(*sys.argv[2:])
    else:
        sys.exit(__doc__)
