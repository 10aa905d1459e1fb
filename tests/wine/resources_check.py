#!/usr/bin/python3
"""The Windows release file's resources, read from its PE resource directory:

    resources_check.py BRENVALD_EXE VERSION

* icon group 500 holds three 16-colour images, 32, 16 and 48 px;
* the application manifest (resource 1 of type 24) asks for asInvoker, is aware of each
  monitor's DPI (dpiAwareness PerMonitorV2, PerMonitor; dpiAware true/pm before Windows 10)
  and names Windows Vista, 7, 8, 8.1 and 10/11 as supported;
* the version resource carries VERSION (the project's) in its fixed part and its strings,
  the product name, and a description in Polish, in a Polish (0x0415) Windows-1250 block.

Prints one line per fault and exits 1 when there is any.
"""
import re
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SUPPORTED_OS = {
    "e2011457-1546-43c5-a5fe-008deee3d3f0": "Vista",
    "35138b9a-5d96-4fbd-8e2d-a2440225f93a": "7",
    "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38": "8",
    "1f676c76-80e1-4239-95bb-83d0f6d0da78": "8.1",
    "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a": "10 and 11",
}


def resources(data):
    """{(type, id): bytes} of every resource (the first language of each)."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x10B:
        raise ValueError("not a 32-bit PE file")
    resource_rva, _ = struct.unpack_from("<II", data, optional + 96 + 2 * 8)
    table = [struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in table:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    base = offset(resource_rva)

    def entries(at):
        named, ids = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, kind_at in entries(0):
        for name, name_at in entries(kind_at & 0x7FFFFFFF):
            _, leaf = next(entries(name_at & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", data, base + leaf)
            found[(kind, name)] = data[offset(rva):offset(rva) + size]
    return found


def version_blocks(data, at=0, end=None):
    """The VS_VERSIONINFO tree as (key, value bytes, children) from `at`."""
    end = len(data) if end is None else end
    blocks = []
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = data[value_at:value_at + value_size]
        children_at = (value_at + value_size + 3) & ~3
        blocks.append((key, value, version_blocks(data, children_at, at + length)))
        at = (at + length + 3) & ~3
    return blocks


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    path, version = argv[1], argv[2]
    faults = []
    try:
        with open(path, "rb") as f:
            found = resources(f.read())
    except (OSError, ValueError, struct.error) as e:
        print(f"resources_check: {path}: cannot read its resources: {e}", file=sys.stderr)
        return 1

    group = found.get((RT_GROUP_ICON, 500))
    if group is None:
        faults.append("no icon group 500")
    else:
        count = struct.unpack_from("<H", group, 4)[0]
        images = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
        sizes = sorted(w or 256 for w, h, colours, _, _, bits, _, _ in images)
        if sizes != [16, 32, 48] or any(w != h or colours != 16 or bits != 4 for w, h, colours, _, _, bits, _, _ in images):
            faults.append(f"icon group 500 holds {[(w, h, colours, bits) for w, h, colours, _, _, bits, _, _ in images]}, "
                          "not 16-colour images of 16, 32 and 48 px")
        for image in images:
            if (RT_ICON, image[7]) not in found:
                faults.append(f"icon group 500 names icon {image[7]}, which is not there")

    manifest = found.get((RT_MANIFEST, 1))
    if manifest is None:
        faults.append("no application manifest (resource 1 of type 24)")
    else:
        text = manifest.decode("utf-8")
        for what, pattern in (("asInvoker", r'<requestedExecutionLevel\s+level="asInvoker"'),
                              ("dpiAwareness PerMonitorV2, PerMonitor", r">\s*PerMonitorV2,\s*PerMonitor\s*</dpiAwareness>"),
                              ("dpiAware true/pm", r">\s*true/pm\s*</dpiAware>")):
            if not re.search(pattern, text):
                faults.append(f"the manifest does not ask for {what}")
        named = {g.lower() for g in re.findall(r'<supportedOS\s+Id="\{([0-9a-fA-F-]+)\}"', text)}
        if named != set(SUPPORTED_OS):
            faults.append(f"the manifest's supportedOS are {sorted(SUPPORTED_OS.get(g, g) for g in named)}, "
                          f"not Vista, 7, 8, 8.1, 10 and 11")

    info = found.get((RT_VERSION, 1))
    if info is None:
        faults.append("no version resource")
    else:
        (key, fixed, children), = version_blocks(info)
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed)
        major, minor = (int(n) for n in version.split(".")[:2])
        if signature != 0xFEEF04BD or (file_ms, product_ms) != (major << 16 | minor, major << 16 | minor):
            faults.append(f"the fixed version is {file_ms >> 16}.{file_ms & 0xFFFF}, not {version}")
        tables = {t: {k: v.decode("utf-16-le").rstrip("\0") for k, v, _ in strings}
                  for k, _, blocks in children if k == "StringFileInfo" for t, _, strings in blocks}
        strings = tables.get("041504E2")
        if strings is None:
            faults.append(f"no Polish Windows-1250 string table (041504E2) in {sorted(tables)}")
        else:
            for name, want in (("ProductName", "Brenvald #7"), ("FileVersion", version), ("ProductVersion", version)):
                if strings.get(name) != want:
                    faults.append(f"{name} is {strings.get(name)!r}, not {want!r}")
            description = strings.get("FileDescription", "")
            if not re.search("[ąćęłńóśźż]", description) or "czytnik" not in description:
                faults.append(f"the description {description!r} is not Polish")
    for fault in faults:
        print(f"resources_check: {path}: {fault}", file=sys.stderr)
    if not faults:
        print(f"{path}: icon 500 at 16, 32 and 48 px; manifest asInvoker, per-monitor DPI aware, Vista to 11; "
              f"version {version}, {strings['FileDescription']!r}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
