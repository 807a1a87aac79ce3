#!/usr/bin/env python3
"""The floor of the archives leg: in one process, inflates every member of every archive that the
pattern matches, whole, and tests its CRC-32, and does nothing else with the bytes. What sorbek
spends beyond this is its search of the disk images and its check of the tape images on them.

    inflate_reader.py PATTERN     e.g. '*.zip', matched in the current folder

Prints the number of archives and of members read; a damaged archive or member is a line on
standard error and exit status 1.
"""
import glob
import sys
import zipfile


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: inflate_reader.py PATTERN", file=sys.stderr)
        return 2
    archives = sorted(glob.glob(sys.argv[1]))
    members = 0
    for path in archives:
        try:
            with zipfile.ZipFile(path) as archive:
                for member in archive.infolist():
                    if member.is_dir():
                        continue
                    # read() inflates the member whole; on reaching its end zipfile compares the
                    # CRC-32 of the bytes with the stored one and raises BadZipFile if they differ.
                    archive.read(member)
                    members += 1
        except (OSError, zipfile.BadZipFile) as error:
            print(f"inflate_reader: {path}: {error}", file=sys.stderr)
            return 1
    print(f"{len(archives)} archives, {members} members")
    return 0


if __name__ == "__main__":
    sys.exit(main())
