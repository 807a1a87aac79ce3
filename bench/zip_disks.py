#!/usr/bin/env python3
"""Zips each disk image of a folder into an archive of its own, as collections hand them out.

    zip_disks.py DIRECTORY

D000000.DSK becomes d000000.zip holding the one member D000000.DSK, deflated, and the image is
removed. The archives are the same bytes for the same images on every run: the member's date, its
system and its attributes are fixed, not taken from the file.
"""
import pathlib
import sys
import zipfile

# 1 June 1987, noon, as MS-DOS wrote it: the date the disk's own entries carry.
MEMBER_DATE = (1987, 6, 1, 12, 0, 0)
MSDOS = 0
ARCHIVE_ATTRIBUTE = 0x20


def zip_disk(image: pathlib.Path) -> None:
    member = zipfile.ZipInfo(image.name, date_time=MEMBER_DATE)
    member.create_system = MSDOS
    member.external_attr = ARCHIVE_ATTRIBUTE
    member.compress_type = zipfile.ZIP_DEFLATED
    archive = image.with_name(image.stem.lower() + ".zip")
    with zipfile.ZipFile(archive, "w") as out:
        out.writestr(member, image.read_bytes(), compresslevel=6)
    image.unlink()


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: zip_disks.py DIRECTORY", file=sys.stderr)
        return 2
    for image in sorted(pathlib.Path(sys.argv[1]).glob("*.DSK")):
        zip_disk(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
