"""Reads a Windows program's resources back from its .exe file and checks
what the shell shows of it: an icon group with the 16, 32, 48 and 256 pixel
images, version information with the project's version and names, and an
application manifest declaring per-monitor DPI awareness, the supported
Windows versions and UTF-8 as the active code page. Usage:
pe_resources.py EXE VERSION (VERSION as in the project: 1.0). Prints one line
per resource; exit status 1, with the reason, when one is missing or wrong."""

import os
import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
WINDOWS_7_TO_11 = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


class Bad(Exception):
    pass


def resources(data):
    """{type: {id: bytes}} of the first language of each resource."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe : pe + 4] != b"PE\0\0":
        raise Bad("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise Bad("not a 64-bit (PE32+) program")
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    if rsrc_size == 0:
        raise Bad("no resources")
    table = []
    for s in range(sections):
        at = optional + optional_size + 40 * s
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, at + 8)
        table.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(rva):
        for vaddr, size, rawptr in table:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise Bad(f"address {rva:#x} is in no section")

    base = offset(rsrc_rva)

    def entries(at):
        named, ids = struct.unpack_from("<HH", data, base + at + 12)
        for e in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * e)
            yield name, target

    found = {}
    for kind, types in entries(0):
        for name, names in entries(types & 0x7FFFFFFF):
            _, language = next(entries(names & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", data, base + language)
            found.setdefault(kind, {})[name] = data[offset(rva) : offset(rva) + size]
    return found


def version_strings(block):
    """The fixed file version and the StringFileInfo values of a VS_VERSIONINFO."""
    strings = {}

    def walk(at, end):
        while at < end:
            length, value_length, text = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = block.index(b"\0\0", at + 6)
            while (key_end - at - 6) % 2:
                key_end = block.index(b"\0\0", key_end + 1)
            key = block[at + 6 : key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            size = value_length * 2 if text else value_length
            if text and value_length:
                strings[key] = block[value_at : value_at + size].decode("utf-16-le").rstrip("\0")
            elif key == "VS_VERSION_INFO":
                signature, _, ms, ls = struct.unpack_from("<IIII", block, value_at)
                if signature != 0xFEEF04BD:
                    raise Bad("version information without its fixed part")
                strings["(fixed)"] = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
            walk((value_at + size + 3) & ~3, at + length)
            at = (at + length + 3) & ~3

    walk(0, len(block))
    return strings


def check(path, version):
    with open(path, "rb") as f:
        data = f.read()
    found = resources(data)
    program = os.path.basename(path)[:-4]

    groups = found.get(RT_GROUP_ICON)
    if not groups:
        raise Bad("no icon group")
    group = next(iter(groups.values()))
    count = struct.unpack_from("<H", group, 4)[0]
    sizes = []
    for i in range(count):
        width, height, _, _, _, bits, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * i
        )
        image = found.get(RT_ICON, {}).get(icon_id)
        if image is None or len(image) != size:
            raise Bad(f"icon image {icon_id} missing or of the wrong size")
        sizes.append(width or 256)
    if sorted(sizes) != [16, 32, 48, 256]:
        raise Bad(f"icon sizes {sorted(sizes)}, not 16, 32, 48 and 256")
    print(f"{program}: icon of {', '.join(map(str, sorted(sizes)))} px")

    blocks = found.get(RT_VERSION)
    if not blocks:
        raise Bad("no version information")
    strings = version_strings(next(iter(blocks.values())))
    parts = (version.split(".") + ["0"] * 4)[:4]
    expected = {
        "(fixed)": ".".join(parts),
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "chaos-game",
        "CompanyName": "chaos-game maintainers",
        "OriginalFilename": program + ".exe",
        "InternalName": program,
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            raise Bad(f"version information: {key} is {strings.get(key)!r}, not {value!r}")
    if not strings.get("FileDescription", "").startswith(program + ": "):
        raise Bad(f"version information: FileDescription {strings.get('FileDescription')!r}")
    print(f"{program}: version {strings['(fixed)']}, \"{strings['FileDescription']}\"")

    manifests = found.get(RT_MANIFEST, {})
    if 1 not in manifests:
        raise Bad("no application manifest (type 24, number 1)")
    root = ET.fromstring(manifests[1])
    settings = {
        element.tag.split("}")[1]: (element.text or "").strip()
        for element in root.iter()
        if element.tag.endswith(("dpiAware", "dpiAwareness", "activeCodePage"))
    }
    if not settings.get("dpiAwareness", "").startswith("PerMonitorV2"):
        raise Bad(f"manifest: dpiAwareness {settings.get('dpiAwareness')!r}")
    if settings.get("dpiAware") != "true/pm":
        raise Bad(f"manifest: dpiAware {settings.get('dpiAware')!r}")
    if settings.get("activeCodePage") != "UTF-8":
        raise Bad(f"manifest: activeCodePage {settings.get('activeCodePage')!r}")
    supported = {e.get("Id") for e in root.iter() if e.tag.endswith("supportedOS")}
    if supported != WINDOWS_7_TO_11:
        raise Bad(f"manifest: supportedOS {sorted(supported)}")
    print(
        f"{program}: manifest, {settings['dpiAwareness']}, code page {settings['activeCodePage']}, "
        f"Windows 7 to 11"
    )


if __name__ == "__main__":
    try:
        check(sys.argv[1], sys.argv[2])
    except (Bad, struct.error, ValueError, ET.ParseError) as e:
        sys.exit(f"{sys.argv[1]}: {e}")
