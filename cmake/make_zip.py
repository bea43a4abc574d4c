"""Makes a ZIP archive at build time: make_zip.py OUT ENTRY=FILE...

The archive is reproducible: entries in the order given, deflated, with a
fixed time and plain file attributes, so the same inputs give the same bytes.
"""
import sys
import zipfile

# The earliest time a ZIP entry can carry: nothing of the build machine's clock.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
FILE_ATTRIBUTE_ARCHIVE = 0x20


def main(argv):
    if len(argv) < 3 or any("=" not in arg for arg in argv[2:]):
        sys.stderr.write(__doc__)
        return 2
    with zipfile.ZipFile(argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
        for arg in argv[2:]:
            name, path = arg.split("=", 1)
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.create_system = 0  # MS-DOS attributes, as Windows tools write them
            info.external_attr = FILE_ATTRIBUTE_ARCHIVE
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
