#!/usr/bin/env bash
# Times the media probes against ffprobe and mediainfo on one generated corpus.
set -euo pipefail
build="${1:?build folder}"
count="${2:-300}"
probe="$(cd "$build" && pwd)/tools/mediaprobe/mediaprobe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -v fatal -y "$@"; }
v() { echo -f lavfi -i "testsrc=size=$1:rate=25:duration=$2"; }
a() { echo -f lavfi -i "sine=sample_rate=$1:duration=$2" -ac 2; }

mkdir -p "$work/base"
cd "$work/base"
ff $(v 320x240 5) $(a 44100 5) -c:v libx264 -preset ultrafast -c:a aac small.mp4
ff $(v 320x240 5) $(a 44100 5) -c:v libx264 -preset ultrafast -c:a aac -movflags +faststart first.mp4
ff $(a 44100 20) -c:a aac song.m4a
ff $(v 176x144 5) $(a 8000 5) -c:v mpeg4 -c:a aac -ar 8000 clip.3gp
ff $(a 44100 20) -c:a wmav2 -metadata title=Song song.wma
ff $(v 320x240 5) $(a 44100 5) -c:v wmv2 -c:a wmav2 clip.wmv
ff $(v 352x288 5) $(a 44100 5) -vf noise=alls=20:allf=t -c:v mpeg1video -b:v 1500k -c:a mp2 -f mpeg clip1.mpg
ff $(v 720x576 5) $(a 48000 5) -vf noise=alls=20:allf=t -c:v mpeg2video -b:v 4000k -c:a ac3 -f vob clip2.mpg
ff $(a 44100 20) -c:a pcm_s16le song.wav
ff $(v 320x240 5) $(a 44100 5) -c:v mpeg4 -vtag XVID -c:a libmp3lame clip.avi
# Large movies: ten minutes, so their sample tables and indexes are large.
ff $(v 640x360 600) $(a 48000 600) -c:v libx264 -preset ultrafast -crf 40 -c:a aac -b:a 64k movie.mp4
ff $(v 640x360 600) $(a 48000 600) -c:v mpeg4 -q:v 20 -c:a libmp3lame -b:a 64k movie.avi
base=(*)
mkdir -p "$work/corpus"
for ((i = 0; i < count; ++i)); do
  f="${base[i % ${#base[@]}]}"
  ln "$work/base/$f" "$work/corpus/$i-$f"
done
cd "$work/corpus"
files=(*)
now() { date +%s.%N; }

t0=$(now); "$probe" "${files[@]}" > "$work/probe.json"; t1=$(now)
for f in "${files[@]}"; do ffprobe -v error -show_format -show_streams "$f" > /dev/null; done; t2=$(now)
mediainfo "${files[@]}" > /dev/null; t3=$(now)

python3 - "$work/probe.json" "$t0" "$t1" "$t2" "$t3" "${#files[@]}" <<'PY'
import json, sys, os
path, t0, t1, t2, t3, n = sys.argv[1], *map(float, sys.argv[2:6]), int(sys.argv[6])
recs = [json.loads(l) for l in open(path)]
read = sum(r["bytesRead"] for r in recs)
size = sum(r["fileSize"] for r in recs)
worst = max(recs, key=lambda r: r["bytesRead"] / max(r["fileSize"], 1))
probe, ffp, mi = (t1 - t0) / n * 1000, (t2 - t1) / n * 1000, (t3 - t2) / n * 1000
print(f"files: {n}, {size / n / 1e6:.2f} MB each on average")
print(f"mediaprobe: {probe:.3f} ms per file; ffprobe {ffp:.2f} ms ({ffp / probe:.0f}x); mediainfo {mi:.2f} ms ({mi / probe:.0f}x)")
print(f"bytes read: {read / n / 1024:.1f} KB per file, {100 * read / size:.2f}% of the bytes")
print(f"largest share: {os.path.basename(worst['path'])} read {worst['bytesRead']} of {worst['fileSize']} bytes")
for kind in sorted({os.path.splitext(r["path"])[1] for r in recs}):
    rs = [r for r in recs if r["path"].endswith(kind)]
    print(f"  {kind}: {sum(r['bytesRead'] for r in rs) / len(rs) / 1024:.1f} KB read of {sum(r['fileSize'] for r in rs) / len(rs) / 1024:.0f} KB")
PY
