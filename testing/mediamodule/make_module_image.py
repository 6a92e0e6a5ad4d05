#!/usr/bin/env python3
"""Writes media-module disk images for the storage service's tests, from the module layout alone.

A second writer of the layout, sharing no code with the service: the magic at disk byte 0x100000,
the header and 2048-byte clip records from 0x200000, and camera frames of 5,529,600 bytes from
0x1000000 whose metadata (made by testing/sdiframe/reference_frame.py) carries each frame's device
block. Images are sparse: only the table and the written frames take space.

Usage: make_module_image.py <description.json | scenario name> <image> <manifest.json>

A description is a JSON object:
  sectorSize      disk sector size (512 or 4096); default 512
  diskBytes       size of the image; default 16 MiB + 40 frames
  header          {"firstGuard", "lastGuard", "count"}: overrides of the written header
  clips           list of clips, in table order, each
                    name, cameraType, cameraNumber, clipNumber, firstFrame, frameCount, timestamp (us),
                    flags; optional: idText (the record's camera id field, else built from type and
                    number), record (false: frames only, no record), frames (false: the record
                    only, as for a record that points past the disk's end), guards [first, last],
                    blockVersion (2 or 3, default 3), frameStep (us between frames, default 33333)
  frames          extra frames: {"index", "cameraType", "cameraNumber", "clipNumber", "timestamp", "flags"}
  damage          {"frame": n, "kind": "headBitErrors" | "undecodable" | "magicInside"}
The manifest repeats what was written: each clip's record fields, the path the volume shows it
under, its size and the SHA-256 of its content (the frames it spans, as the disk holds them; empty
for a clip whose frames are not written, whose count may be far beyond any disk).
"""
import hashlib
import json
import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sdiframe"))
import reference_frame  # noqa: E402

DISK_OFFSET = 0x100000
FRAME_AREA = 0xF00000
FRAME_BYTES = 5529600
BLOCK = 2048
MAGIC = b"PCSTORE01"


def camera_id(camera_type, camera_number):
    if camera_type == 0 and camera_number == 0:
        return ""
    return "PC%s%06d" % ("01" if camera_type == 2 else "00", camera_number)


def clip_type(flags):
    return 1 if flags & 1 else (2 if flags & 2 else 0)


def clip_path(name, kind, copy=1):
    """The clip's path; the file name keeps no '/' or control character and fits 255 UTF-8 bytes. From
    copy 2 on, the copy's number stands before the extension: "name (2).ixaraw"."""
    tail = ("_TLC" if kind == 2 else "") + (" (%d)" % copy if copy > 1 else "") + "." + \
        ("ixaexb" if kind == 1 else "ixaraw")
    clean = "".join(c for c in name if c != "/" and not (ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0))
    while len((clean + tail).encode("utf-8")) > 255:
        clean = clean[:-1]
    return "/" + clean + tail


def volume_paths(clips):
    """The paths the volume shows the recorded clips under, in table order: a clip whose path is taken gets
    the first free numbered one; a name that leaves nothing for a file is the name a rebuild gives."""
    taken = set()
    paths = []
    for clip in clips:
        if not clip.get("record", True):
            paths.append(clip_path(clip["name"], clip_type(clip["flags"])))
            continue
        name = clip["name"]
        if clip_path(name, 0) == "/.ixaraw":
            id_text = clip.get("idText", camera_id(clip["cameraType"], clip["cameraNumber"]))
            seconds = time.strftime("%Y%m%d_%H%M%S", time.gmtime(clip["timestamp"] // 1000000))
            name = seconds + "_" + (id_text.encode("latin-1")[:10]).decode("latin-1")
        copy = 1
        while clip_path(name, clip_type(clip["flags"]), copy) in taken:
            copy += 1
        paths.append(clip_path(name, clip_type(clip["flags"]), copy))
        taken.add(paths[-1])
    return paths


def device_area(camera_type, camera_number, clip_number, timestamp, frame_number, flags, version):
    payload = [camera_type, camera_number, clip_number, timestamp & 0xFFFFFFFF, timestamp >> 32,
               frame_number, 5600, 0, 0]
    if version >= 3:
        payload.append(flags)
    area = [0] * 1080
    area[0] = 0x3130444D  # "MD01"
    area[1] = len(payload) | (1 << 8) | (version << 16)
    area[2:2 + len(payload)] = payload
    return area  # the word after the block is 0: the end of the list


def frame_bytes(area):
    frame, _, _ = reference_frame.build_frame(area)
    return struct.pack("<%dI" % reference_frame.FRAME_WORDS, *frame)


def record_bytes(clip):
    record = bytearray(BLOCK)
    first_guard, last_guard = clip.get("guards", [0, 0])
    struct.pack_into("<I", record, 0, first_guard)
    struct.pack_into("<I", record, 2044, last_guard)
    id_text = clip.get("idText", camera_id(clip["cameraType"], clip["cameraNumber"]))
    id_bytes = id_text.encode("latin-1")[:11]
    record[4:4 + len(id_bytes)] = id_bytes
    struct.pack_into("<I", record, 16, clip["clipNumber"])
    struct.pack_into("<QQQ", record, 24, clip["firstFrame"], clip["frameCount"], clip["timestamp"])
    name = clip["name"].encode("latin-1")[:256]
    record[48:48 + len(name)] = name
    struct.pack_into("<I", record, 304, clip["flags"])
    return bytes(record)


def damage(frame, kind):
    data = bytearray(frame)
    if kind == "headBitErrors":
        # one flipped bit in each of two symbols of the head's first chunk: correctable
        for word, bit in ((16 + 5, 3), (16 + 200, 14)):
            value = struct.unpack_from("<I", data, 4 * word)[0] ^ (1 << bit)
            struct.pack_into("<I", data, 4 * word, value)
    elif kind == "undecodable":
        data[0:5632] = b"\x00" * 5632
    elif kind == "magicInside":
        data[4096:4096 + len(MAGIC)] = MAGIC
        data[FRAME_BYTES - 2048:FRAME_BYTES - 2048 + len(MAGIC)] = MAGIC
    else:
        raise SystemExit("unknown damage " + kind)
    return bytes(data)


def scenario(name):
    """Descriptions the tests use by name."""
    if name == "basic":
        return {
            "clips": [
                {"name": "20170714_024000_PC00000123", "cameraType": 1, "cameraNumber": 123, "clipNumber": 7,
                 "firstFrame": 0, "frameCount": 3, "timestamp": 1500000000000000, "flags": 0},
                {"name": "bracket", "cameraType": 2, "cameraNumber": 4711, "clipNumber": 8,
                 "firstFrame": 3, "frameCount": 2, "timestamp": 1500000100000000, "flags": 3},
                {"name": "lapse", "cameraType": 2, "cameraNumber": 4711, "clipNumber": 9,
                 "firstFrame": 5, "frameCount": 2, "timestamp": 1500000200000000, "flags": 2,
                 "blockVersion": 2},
                {"name": "N" * 255, "cameraType": 1, "cameraNumber": 5, "clipNumber": 10,
                 "firstFrame": 7, "frameCount": 1, "timestamp": 1500000300000000, "flags": 0,
                 "idText": "PC0012"},
                {"name": "wide", "cameraType": 1, "cameraNumber": 1234567, "clipNumber": 11,
                 "firstFrame": 8, "frameCount": 1, "timestamp": 1500000400000000, "flags": 0},
                {"name": "empty", "cameraType": 1, "cameraNumber": 5, "clipNumber": 12,
                 "firstFrame": 9, "frameCount": 0, "timestamp": 1500000500000000, "flags": 0},
            ],
        }
    if name == "sound":
        # Only clips whose records and frames agree: the table verifies as it is.
        return {"clips": scenario("basic")["clips"][:3]}
    if name == "zeroFrame":
        # A camera that numbers its takes of one session alike, one of them stopped before its first
        # frame: the frames before and at that take's first frame carry its camera and number, so
        # the table verifies as it is.
        take = {"cameraType": 1, "cameraNumber": 123, "clipNumber": 7, "flags": 0}
        return {"clips": [
            dict(take, name="take1", firstFrame=0, frameCount=3, timestamp=1500000000000000),
            dict(take, name="take2", firstFrame=3, frameCount=0, timestamp=1500000100000000),
            dict(take, name="take3", firstFrame=3, frameCount=3, timestamp=1500000200000000),
        ]}
    if name == "twins":
        # Records whose file names meet: two of one name, and one without a name beside one that holds
        # the name a rebuild would give it.
        take = {"cameraType": 1, "cameraNumber": 123, "flags": 0}
        return {"clips": [
            dict(take, name="twin", clipNumber=7, firstFrame=0, frameCount=2, timestamp=1500000000000000),
            dict(take, name="twin", clipNumber=8, firstFrame=2, frameCount=2, timestamp=1500000100000000),
            dict(take, name="", clipNumber=9, firstFrame=4, frameCount=1, timestamp=1500000000000000),
            dict(take, name="20170714_024000_PC00000123", clipNumber=10, firstFrame=5, frameCount=1,
                 timestamp=1500000000500000),
        ]}
    raise SystemExit("unknown scenario " + name)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    source, image_path, manifest_path = sys.argv[1:]
    if os.path.exists(source):
        with open(source) as f:
            description = json.load(f)
    else:
        description = scenario(source)
    sector_size = description.get("sectorSize", 512)
    disk_bytes = description.get("diskBytes", 0x1000000 + 40 * FRAME_BYTES)
    clips = description.get("clips", [])
    frames = {}
    for clip in clips:
        if not clip.get("frames", True):
            continue
        version = clip.get("blockVersion", 3)
        step = clip.get("frameStep", 33333)
        for i in range(clip["frameCount"]):
            frames[clip["firstFrame"] + i] = device_area(clip["cameraType"], clip["cameraNumber"], clip["clipNumber"],
                                                         clip["timestamp"] + i * step, i, clip["flags"], version)
    for extra in description.get("frames", []):
        frames[extra["index"]] = device_area(extra["cameraType"], extra["cameraNumber"], extra["clipNumber"],
                                             extra["timestamp"], 0, extra.get("flags", 0), 3)
    damaged = {d["frame"]: d["kind"] for d in description.get("damage", [])}

    written = {}
    with open(image_path, "wb") as image:
        image.truncate(disk_bytes)
        image.seek(DISK_OFFSET)
        image.write(MAGIC)
        recorded = [c for c in clips if c.get("record", True)]
        header = bytearray(BLOCK)
        h = description.get("header", {})
        struct.pack_into("<I", header, 0, h.get("firstGuard", 0))
        struct.pack_into("<I", header, 4, h.get("count", len(recorded)))
        struct.pack_into("<I", header, 2044, h.get("lastGuard", 0))
        image.seek(DISK_OFFSET + 0x100000)
        image.write(bytes(header) + b"".join(record_bytes(c) for c in recorded))
        for index in sorted(frames):
            data = frame_bytes(frames[index])
            if index in damaged:
                data = damage(data, damaged[index])
            written[index] = data
            image.seek(DISK_OFFSET + FRAME_AREA + index * FRAME_BYTES)
            image.write(data)

    manifest = {"image": image_path, "sectorSize": sector_size, "totalSectors": disk_bytes // sector_size,
                "clips": []}
    for clip, path in zip(clips, volume_paths(clips)):
        content = hashlib.sha256()
        if clip.get("frames", True):
            for i in range(clip["frameCount"]):
                content.update(written.get(clip["firstFrame"] + i, b"\x00" * FRAME_BYTES))
        kind = clip_type(clip["flags"])
        id_text = clip.get("idText", camera_id(clip["cameraType"], clip["cameraNumber"]))
        manifest["clips"].append({
            "name": clip["name"], "path": path, "type": kind,
            "cameraId": (id_text.encode("latin-1")[:10] + b"\x00" * 10)[:10].decode("latin-1"),
            "clipNumber": clip["clipNumber"], "firstFrame": clip["firstFrame"], "frameCount": clip["frameCount"],
            "timestamp": clip["timestamp"], "size": clip["frameCount"] * FRAME_BYTES,
            "sha256": content.hexdigest(), "record": clip.get("record", True)})
    with open(manifest_path, "w") as out:
        json.dump(manifest, out, indent=1)


if __name__ == "__main__":
    main()
