"""pellwick-publish: a release published and verified, its lists against
hashlib's digests, and verify over a table of broken trees."""
import filecmp
import hashlib
import io
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile

import pytest
from conftest import ROOT
from winebench import linux_to_wine

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402

VERSION = "V:5,0,7,31"
PACKAGE_MODE_THRESHOLD = 102400
FIXED_TIME = 1700000000  # modification time of every release file: same release, same packages


def _image_zip():
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("inner/picture.bmp", b"BM" + bytes(range(256)) * 8)
    return data.getvalue()


def _noise(size, seed):
    out = b""
    block = seed.encode()
    while len(out) < size:
        block = hashlib.sha256(block).digest()
        out += block
    return out[:size]


RELEASE = {
    "zentor.exe": b"MZ" + _noise(70000, "exe"),
    "productinfo.txt": b"V:5,0,7,30",  # replaced by the --version text
    "program/lib.dll": _noise(150000, "dll"),
    "program/sub/deep/control.ocx": b"OCX" * 5000,
    "program/empty.dat": b"",
    "program/image.zip": _image_zip(),
    "my docs/file with blanks.txt": b"blanks in the name\r\n",
    "help/Brivanta guide.txt": b"a name that the updater's folder renaming touches",
}
PUBLISHED = {name: data for name, data in RELEASE.items() if name != "productinfo.txt"}
CORE_PATTERNS = "# core files\nzentor.exe\nprogram\\*.dll\n**/*.ocx\nhelp/\n"
CORE = {"zentor.exe", "program/lib.dll", "program/sub/deep/control.ocx", "help/Brivanta guide.txt"}
SERVER_INI = b"[Update]\r\nServerUrl=http://127.0.0.1:8080\r\n"


def md5(data):
    return hashlib.md5(data).hexdigest().upper()


def backslashed(name):
    return name.replace("/", "\\")


def run(build_dir, *args):
    exe = os.path.join(build_dir, "native", "bin", "pellwick-publish")
    return subprocess.run([exe, *[str(a) for a in args]], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=120)


def write_release(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (FIXED_TIME, FIXED_TIME))
    return root


def publish(build_dir, release, out, *extra):
    patterns = os.path.join(os.path.dirname(out), "core.txt")
    with open(patterns, "w") as f:
        f.write(CORE_PATTERNS)
    ini = os.path.join(os.path.dirname(out), "server.ini")
    with open(ini, "wb") as f:
        f.write(SERVER_INI)
    proc = run(build_dir, "build", release, out, "--version", VERSION, "--core", patterns, "--ini", ini, *extra)
    assert proc.returncode == 0, proc.stderr
    return proc


def list_entries(path):
    """(Path, MD5, Length) of every File, which must sit directly below the root."""
    with open(path, "rb") as f:
        assert f.read(5) == b"<?xml"
    root = ET.parse(path).getroot()
    assert len(root.findall(".//File")) == len(root.findall("File"))
    return [(e.get("Path"), e.get("MD5"), int(e.get("Length"))) for e in root.findall("File")]


def sha256_entries(path):
    """Path -> SHA256 of every File."""
    return {e.get("Path"): e.get("SHA256") for e in ET.parse(path).getroot().findall("File")}


@pytest.fixture(scope="module")
def published(build_dir, tmp_path_factory):
    work = tmp_path_factory.mktemp("publish")
    release = write_release(str(work / "release"), RELEASE)
    os.chmod(os.path.join(release, "program", "lib.dll"), 0o444)  # its package must not say read-only
    out = str(work / "out")
    publish(build_dir, release, out, "--packages")
    return out


def test_published_release_verifies_with_the_digests_of_its_files(build_dir, published):
    software = os.path.join(published, "software")
    proc = run(build_dir, "verify", published, "--quiet")
    assert proc.returncode == 0, proc.stdout
    assert "package mode: on" in proc.stdout

    with open(os.path.join(software, "Brivanta", "productinfo.txt"), "rb") as f:
        assert f.read() == VERSION.encode()
    with open(os.path.join(software, "Pellwick.ini"), "rb") as f:
        assert f.read() == SERVER_INI

    expected = sorted(("Brivanta\\" + backslashed(n), md5(d), len(d)) for n, d in PUBLISHED.items())
    assert sorted(list_entries(os.path.join(software, "FileList_All.xml"))) == expected
    assert sorted(list_entries(os.path.join(software, "FileList_Core.xml"))) == \
        sorted(e for e in expected if e[0].replace("\\", "/")[len("Brivanta/"):] in CORE)
    for name in ("FileList_All.xml", "FileList_Core.xml"):
        for path, digest in sha256_entries(os.path.join(software, name)).items():
            assert digest == hashlib.sha256(PUBLISHED[path[len("Brivanta\\"):].replace("\\", "/")]).hexdigest()
    for name, data in PUBLISHED.items():
        with open(os.path.join(software, "Brivanta", name), "rb") as f:
            assert f.read() == data, name

    # The package list names each package with the package's own digest and
    # length; a new installation downloads it under that path and unpacks its
    # one entry next to it.
    zip_list = os.path.join(software, "FileList_All_Zip.xml")
    assert os.path.getsize(zip_list) > PACKAGE_MODE_THRESHOLD
    entries = list_entries(zip_list)
    assert sorted(e[0] for e in entries) == sorted("BrivantaAll\\" + backslashed(n) + ".zip" for n in PUBLISHED)
    assert "BrivantaAll\\program\\image.zip.zip" in [e[0] for e in entries]
    for path, digest, length in entries:
        package = os.path.join(software, *path.split("\\"))
        with open(package, "rb") as f:
            body = f.read()
        assert (md5(body), len(body)) == (digest, length), path
        assert sha256_entries(zip_list)[path] == hashlib.sha256(body).hexdigest(), path
        name = path[len("BrivantaAll\\"):-len(".zip")].replace("\\", "/")
        with zipfile.ZipFile(package) as archive:
            assert archive.namelist() == [os.path.basename(name)]
            # Made on "MS-DOS" with the archive attribute only.
            assert (archive.infolist()[0].create_system, archive.infolist()[0].external_attr) == (0, 0x20)
            assert archive.read(archive.namelist()[0]) == PUBLISHED[name]

    # An installed suite asks for "Brivanta" turned into "BrivantaAll"
    # everywhere, the file name included.
    with zipfile.ZipFile(os.path.join(software, "BrivantaAll", "help", "BrivantaAll guide.txt.zip")) as archive:
        assert archive.read("Brivanta guide.txt") == PUBLISHED["help/Brivanta guide.txt"]


def test_without_packages_the_package_list_keeps_package_mode_off(build_dir, tmp_path):
    release = write_release(str(tmp_path / "release"), RELEASE)
    out = str(tmp_path / "out")
    publish(build_dir, release, out)
    software = os.path.join(out, "software")
    zip_list = os.path.join(software, "FileList_All_Zip.xml")
    assert os.path.getsize(zip_list) <= PACKAGE_MODE_THRESHOLD
    assert list_entries(zip_list) == []
    assert not os.path.exists(os.path.join(software, "BrivantaAll"))
    proc = run(build_dir, "verify", out, "--quiet")
    assert proc.returncode == 0, proc.stdout
    assert "package mode: off" in proc.stdout


def test_two_builds_of_one_release_are_identical_and_quiet_hides_progress(build_dir, tmp_path):
    release = write_release(str(tmp_path / "release"), RELEASE)
    first = publish(build_dir, release, str(tmp_path / "one"), "--packages")
    second = publish(build_dir, release, str(tmp_path / "two"), "--packages", "--quiet")
    assert "7/7 files" in first.stderr
    assert "files," not in second.stderr

    def tree(root):
        found = []
        for folder, _, files in os.walk(root):
            found += [os.path.relpath(os.path.join(folder, f), root) for f in files]
        return sorted(found)

    one, two = tree(str(tmp_path / "one")), tree(str(tmp_path / "two"))
    assert one == two
    assert not [f for f in one if os.path.basename(f).startswith(".")]  # no temporary file left behind
    _, mismatch, errors = filecmp.cmpfiles(str(tmp_path / "one"), str(tmp_path / "two"), one, shallow=False)
    assert mismatch == [] and errors == []


# -- verify over broken trees -------------------------------------------------

def _replace_in(path, old, new):
    with open(path, "rb") as f:
        data = f.read()
    assert old in data, (path, old)
    with open(path, "wb") as f:
        f.write(data.replace(old, new, 1))


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def _flip_first_byte(path):
    with open(path, "r+b") as f:
        first = f.read(1)
        f.seek(0)
        f.write(bytes([first[0] ^ 0xFF]))


def _add_entry(package):
    with zipfile.ZipFile(package, "a") as archive:
        archive.writestr("second.txt", b"a second entry")


def _corrupt_entry_data(package):
    with zipfile.ZipFile(package) as archive:
        info = archive.infolist()[0]
    with open(package, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_length, extra_length = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")
        start = info.header_offset + 30 + name_length + extra_length
        f.seek(start)
        data = f.read(info.compress_size)
        f.seek(start)
        f.write(bytes(b ^ 0x55 for b in data))


S = "software"
CORE_LIST = f"{S}/FileList_Core.xml"
ENTRY = b'<File Path="Brivanta\\zentor.exe"'


def _edit_core(old, new):
    return lambda root: _replace_in(os.path.join(root, S, "FileList_Core.xml"), old, new)


def _wrap_core_entry(root):
    core = os.path.join(root, S, "FileList_Core.xml")
    with open(core, "rb") as f:
        wrapped, count = re.subn(re.escape(ENTRY) + rb"[^>]*/>", lambda m: b"<Group>" + m.group(0) + b"</Group>",
                                 f.read())
    assert count == 1
    _write(core, wrapped)


def _other_core_sha256(root):
    core = os.path.join(root, S, "FileList_Core.xml")
    with open(core, "rb") as f:
        changed, count = re.subn(re.escape(ENTRY) + rb'[^>]*SHA256="([0-9a-f]{64})"',
                                 lambda m: m.group(0).replace(m.group(1), hashlib.sha256(b"other").hexdigest().encode()),
                                 f.read())
    assert count == 1
    _write(core, changed)


# Ten entities, each ten of the one before: a billion characters if expanded.
LAUGHS = b"<!DOCTYPE FileList [<!ENTITY e0 \"ha\">" + b"".join(
    b"<!ENTITY e%d \"%s\">" % (i, b"&e%d;" % (i - 1) * 10) for i in range(1, 10)) + b"]>"

BROKEN_TREES = [
    ("wrong digest", lambda r: _flip_first_byte(os.path.join(r, S, "Brivanta", "zentor.exe")),
     [f"{S}/Brivanta/zentor.exe: its MD5 is"]),
    ("wrong length", _edit_core(b'Length="70002"', b'Length="70003"'),
     [f"{S}/Brivanta/zentor.exe: its length is 70002 bytes, {CORE_LIST} line"]),
    ("missing file", lambda r: os.remove(os.path.join(r, S, "Brivanta", "program", "lib.dll")),
     [f"{S}/Brivanta/program/lib.dll: missing"]),
    ("package with two entries", lambda r: _add_entry(os.path.join(r, S, "BrivantaAll", "program", "lib.dll.zip")),
     [f"{S}/BrivantaAll/program/lib.dll.zip: holds 2 entries"]),
    ("package with a corrupted entry",
     lambda r: _corrupt_entry_data(os.path.join(r, S, "BrivantaAll", "program", "sub", "deep", "control.ocx.zip")),
     [f"{S}/BrivantaAll/program/sub/deep/control.ocx.zip: the entry's data is corrupt"]),
    ("package that is an error page", lambda r: _write(os.path.join(r, S, "BrivantaAll", "zentor.exe.zip"),
                                                       b"<html><body>404 Not Found</body></html>"),
     [f"{S}/BrivantaAll/zentor.exe.zip: does not open as a ZIP archive"]),
    ("version text without commas",
     lambda r: _replace_in(os.path.join(r, S, "Brivanta", "productinfo.txt"), b"V:5,0,7,31", b"V:5.0.7.31"),
     [f"{S}/Brivanta/productinfo.txt: has 0 comma(s)"]),
    ("version field that reads as 0",
     lambda r: _replace_in(os.path.join(r, S, "Brivanta", "productinfo.txt"), b"V:5,0,7,31", b"V:7,0,31"),
     [f"{S}/Brivanta/productinfo.txt: the most significant field \"V:7\""]),
    # Lists that are not well formed, each in its own way.
    ("end tag that closes another element", _edit_core(b"</FileList>", b"</Filelist>"),
     [f"{CORE_LIST}: not well-formed XML: line 7, column"]),
    ("unquoted attribute", _edit_core(b'Length="70002"', b"Length=70002"), [f"{CORE_LIST}: not well-formed XML"]),
    ("undefined entity", _edit_core(b"zentor.exe\"", b"zentor&exe;\""), [f"{CORE_LIST}: not well-formed XML"]),
    ("bare ampersand", _edit_core(b"zentor.exe\"", b"zentor&.exe\""), [f"{CORE_LIST}: not well-formed XML"]),
    ("attribute twice", _edit_core(ENTRY, ENTRY + b' Path="x"'), [f"{CORE_LIST}: not well-formed XML: line 6"]),
    ("second root", _edit_core(b"</FileList>", b"</FileList><FileList/>"), [f"{CORE_LIST}: not well-formed XML"]),
    ("unclosed element", _edit_core(b"</FileList>", b""), [f"{CORE_LIST}: not well-formed XML"]),
    ("comment with a double hyphen", _edit_core(b"<FileList>", b"<FileList><!-- a -- b -->"),
     [f"{CORE_LIST}: not well-formed XML: line 2"]),
    ("declaration not at the start", _edit_core(b"<?xml", b"\n<?xml"), [f"{CORE_LIST}: not well-formed XML"]),
    ("not UTF-8", _edit_core(b"<FileList>", b"<FileList>\xff"), [f"{CORE_LIST}: not well-formed XML: line 2"]),
    ("document type declaration", _edit_core(b"<FileList>", b"<!DOCTYPE FileList [<!ENTITY e \"x\">]><FileList>"),
     [f"{CORE_LIST}: line 2: a document type declaration; lists have none"]),
    ("external document type", _edit_core(b"<FileList>", b'<!DOCTYPE FileList SYSTEM "http://127.0.0.1:9/x.dtd">'
                                                        b"<FileList>"),
     [f"{CORE_LIST}: line 2: a document type declaration; lists have none"]),
    ("entities that expand without bound", _edit_core(b"<FileList>", LAUGHS + b"<FileList id=\"&e9;\">"),
     [f"{CORE_LIST}: line 2: a document type declaration; lists have none"]),
    # Well formed, but not what the updater can use.
    ("digest in lower case", _edit_core(b'MD5="', b'MD5="a'), [f"{CORE_LIST}: line", "upper-case"]),
    ("entry without Length", _edit_core(b' Length="70002"', b""), [f"{CORE_LIST}: line", "without Length"]),
    ("SHA256 of other content", _other_core_sha256,
     [f"{S}/Brivanta/zentor.exe: its SHA-256 is", f"{CORE_LIST} line"]),
    ("SHA256 that is no digest", _edit_core(b'SHA256="', b'SHA256="x'),
     [f"{CORE_LIST}: line", "is not 64 hexadecimal digits"]),
    ("entry below an intermediate element", _wrap_core_entry, [f"{CORE_LIST}: line", "not directly below the root"]),
    ("entry that leaves the tree", _edit_core(b"Brivanta\\zentor.exe", b"Brivanta\\..\\..\\zentor.exe"),
     [f"{CORE_LIST}: line", "a \"..\" step"]),
    ("reserved device name", _edit_core(b"Brivanta\\zentor.exe", b"Brivanta\\Com1.exe"),
     [f"{CORE_LIST}: line", "the reserved device name \"Com1.exe\""]),
    ("path longer than desktops hold", _edit_core(b"Brivanta\\zentor.exe", b"Brivanta\\" + b"x" * 216),
     [f"{CORE_LIST}: line", "is too long: a path of 216 characters; desktops take at most 215"]),
    ("length beyond 32 bits", _edit_core(b'Length="70002"', b'Length="2147483648"'),
     [f"{CORE_LIST}: line", "Length 2147483648 is beyond the 2147483647 bytes that desktops read"]),
]


@pytest.mark.parametrize("mutate,expected", [pytest.param(m, e, id=i) for i, m, e in BROKEN_TREES])
def test_verify_names_the_problem_of_a_broken_tree(build_dir, published, tmp_path, mutate, expected):
    tree = str(tmp_path / "tree")
    shutil.copytree(published, tree)
    mutate(tree)
    proc = run(build_dir, "verify", tree, "--quiet")
    assert proc.returncode == 1, proc.stdout
    for text in expected:
        assert text in proc.stdout, proc.stdout
    assert "problem: " in proc.stdout


@pytest.mark.parametrize("body,expected", [
    pytest.param(b"<a>" * 500000 + b"</a>" * 500000, [f"problem: {CORE_LIST}: not well-formed XML: line 2"],
                 id="nested half a million deep"),
    pytest.param(b"<FileList>\n" + b"".join(b'<File Path="Brivanta\\f%d" MD5="x" Length="1"/>\n' % i
                                            for i in range(80000)) + b"</FileList>",
                 ["80000 problem(s)", f"problem: {CORE_LIST}: line 80001: MD5 \"x\" is not 32"],
                 id="80,000 problems"),
])
def test_verify_reads_hostile_lists_to_the_end(build_dir, published, tmp_path, body, expected):
    tree = str(tmp_path / "tree")
    shutil.copytree(published, tree)
    _write(os.path.join(tree, CORE_LIST), b'<?xml version="1.0" encoding="UTF-8"?>\n' + body)
    proc = run(build_dir, "verify", tree, "--quiet")
    assert proc.returncode == 1, (proc.returncode, proc.stderr[-2000:])
    for text in expected:
        assert text in proc.stdout, proc.stdout[-2000:]


def test_verify_checks_the_digest_of_a_plain_file_by_itself(build_dir, tmp_path):
    """Without packages only the plain-file check can see a file whose content
    changed while its length stayed."""
    release = write_release(str(tmp_path / "release"), RELEASE)
    out = str(tmp_path / "out")
    publish(build_dir, release, out)
    _flip_first_byte(os.path.join(out, S, "Brivanta", "program", "lib.dll"))
    proc = run(build_dir, "verify", out, "--quiet")
    assert proc.returncode == 1, proc.stdout
    assert "package mode: off" in proc.stdout
    assert f"{S}/Brivanta/program/lib.dll: its MD5 is" in proc.stdout
    assert "its length" not in proc.stdout


def test_verify_shows_control_characters_of_list_paths_escaped(build_dir, published, tmp_path):
    tree = str(tmp_path / "tree")
    shutil.copytree(published, tree)
    _edit_core(b"Brivanta\\zentor.exe", b"Brivanta\\ze&#9;&#x85;&#x202E;x&#10;problem: none")(tree)
    proc = run(build_dir, "verify", tree, "--quiet")
    assert proc.returncode == 1, proc.stdout
    assert "Brivanta\\ze\\x09\\x85\\u202Ex\\x0Aproblem: none" in proc.stdout, proc.stdout
    assert not any(c in proc.stdout for c in "\t\x85\u202e")
    assert not [line for line in proc.stdout.splitlines() if line.startswith("problem: none")]


PACKAGE_ATTRIBUTES = [
    ("DOS read-only", 0, 0x21, "the attributes read-only (the next update could not replace the file), from its DOS"),
    ("DOS hidden and system", 0, 0x26, "the attributes hidden, system, from its DOS attributes"),
    ("DOS folder", 0, 0x10, "the attributes folder (desktops would make an empty folder"),
    ("Unix read-only", 3, 0o100444 << 16, "the attributes read-only (the next update could not replace the file), "
                                          "from its Unix mode 100444"),
    ("Unix folder", 3, 0o040755 << 16, "the attributes folder (desktops would make an empty folder in place of "
                                       "the file), from its Unix mode 40755"),
]


@pytest.mark.parametrize("system,attributes,expected", [pytest.param(s, a, e, id=i) for i, s, a, e in PACKAGE_ATTRIBUTES])
def test_verify_reports_package_entries_with_attributes_desktops_would_set(build_dir, published, tmp_path, system,
                                                                          attributes, expected):
    tree = str(tmp_path / "tree")
    shutil.copytree(published, tree)
    package = os.path.join(tree, S, "BrivantaAll", "zentor.exe.zip")
    info = zipfile.ZipInfo("zentor.exe", date_time=(2023, 11, 14, 22, 13, 20))
    info.create_system, info.external_attr, info.compress_type = system, attributes, zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(package, "w") as archive:
        archive.writestr(info, PUBLISHED["zentor.exe"])
    proc = run(build_dir, "verify", tree, "--quiet")
    assert proc.returncode == 1, proc.stdout
    assert f"problem: {S}/BrivantaAll/zentor.exe.zip: its entry carries {expected}" in proc.stdout, proc.stdout
    # The same package with the archive attribute only is sound: the fault is the attributes alone.
    info.create_system, info.external_attr = 0, 0x20
    with zipfile.ZipFile(package, "w") as archive:
        archive.writestr(info, PUBLISHED["zentor.exe"])
    _fix_zip_list_entry(tree, "BrivantaAll\\zentor.exe.zip", package)
    proc = run(build_dir, "verify", tree, "--quiet")
    assert proc.returncode == 0, proc.stdout


def _fix_zip_list_entry(tree, path, package):
    """The package list's digests and length of a rewritten package."""
    with open(package, "rb") as f:
        body = f.read()
    zip_list = os.path.join(tree, S, "FileList_All_Zip.xml")
    with open(zip_list, "rb") as f:
        text = f.read()
    entry = re.compile(rb'Path="' + re.escape(path.encode()) + rb'" MD5="[0-9A-F]{32}" Length="[0-9]+" '
                       rb'SHA256="[0-9a-f]{64}"')
    replacement = (f'Path="{path}" MD5="{md5(body)}" Length="{len(body)}" '
                   f'SHA256="{hashlib.sha256(body).hexdigest()}"').encode()
    fixed, count = entry.subn(lambda _: replacement, text)
    assert count == 1
    _write(zip_list, fixed)


# -- releases that build refuses ------------------------------------------------

REFUSED = [
    ("a '#' cannot travel in a request URL", {"a#b.txt": b"x"}, [], 4, ["a#b.txt", "request URL"]),
    ("a '%' would be read as an escape", {"100%.txt": b"x"}, [], 4, ["100%.txt"]),
    ("names that differ only in case", {"Lib.dll": b"1", "lib.dll": b"2"}, [], 4, ["differ only in case"]),
    ("a '.zip' name is lost in plain mode", {"data.zip": b"x"}, [], 4, ["data.zip", "--packages"]),
    ("reserved device names", {"NUL": b"x", "program/nul.txt": b"x", "COM1/a.dll": b"x", "AUX.dll": b"x",
                               "lpt9 .txt": b"x", "Lpt0.log": b"x", "com\u00b9.dll": b"x", "com10.txt": b"fine",
                               "console.txt": b"fine"}, [], 4,
     ["7 release file(s) cannot be published", "Lpt0.log: the reserved", "com\u00b9.dll: the reserved", "NUL: the reserved device name \"NUL\"", "program\\nul.txt: the reserved",
      "COM1\\a.dll: the reserved device name \"COM1\"", "AUX.dll: the reserved", "lpt9 .txt: the reserved"]),
    ("a version the comparison misreads", {"a.txt": b"x"}, ["--version", "V:2,0,0"], 2, ["\"V:2\""]),
    ("a server settings copy without ServerUrl", {"a.txt": b"x"}, ["--ini", "INI"], 2, ["no ServerUrl"]),
    ("an expiry without a signature", {"a.txt": b"x"}, ["--valid-days", "30"], 2, ["--valid-days needs --sign"]),
    ("an expiry of no days", {"a.txt": b"x"}, ["--sign", "k", "--valid-days", "0"], 2,
     ["--valid-days takes a whole number of days from 1 to 365"]),
    ("an expiry past what desktops take", {"a.txt": b"x"}, ["--sign", "k", "--valid-days", "366"], 2,
     ["--valid-days takes a whole number of days from 1 to 365"]),
    ("an empty key file name", {"a.txt": b"x"}, ["--sign="], 2, ["--sign needs a file"]),
]


@pytest.mark.parametrize("files,args,code,expected", [pytest.param(f, a, c, e, id=i) for i, f, a, c, e in REFUSED])
def test_build_refuses_what_desktops_could_not_use(build_dir, tmp_path, files, args, code, expected):
    release = write_release(str(tmp_path / "release"), files)
    ini = tmp_path / "bad.ini"
    ini.write_bytes(b"[Other]\r\nServerUrl=http://127.0.0.1\r\n")
    args = [str(ini) if a == "INI" else a for a in args]
    if "--version" not in args:
        args += ["--version", VERSION]
    proc = run(build_dir, "build", release, tmp_path / "out", *args)
    assert proc.returncode == code, proc.stderr
    for text in expected:
        assert text in proc.stderr
    assert not os.path.exists(tmp_path / "out" / "software" / "FileList_All.xml")


def test_build_refuses_links_that_lead_outside_the_release(build_dir, tmp_path):
    secret = tmp_path / "secret.txt"
    secret.write_bytes(b"not for the web server")
    (tmp_path / "outside").mkdir()
    release = write_release(str(tmp_path / "release"), {"zentor.exe": b"MZ", "program/lib.dll": b"dll"})
    os.symlink(secret, os.path.join(release, "leak.txt"))
    os.symlink("../../secret.txt", os.path.join(release, "program", "relative leak.dll"))
    os.symlink(os.path.join(release, "program", "lib.dll"), os.path.join(release, "program", "alias.dll"))
    os.symlink(os.path.join(release, "leak.txt"), os.path.join(release, "chain.txt"))
    proc = run(build_dir, "build", release, tmp_path / "out", "--version", VERSION)
    assert proc.returncode == 4, proc.stderr
    for name in ["leak.txt", "program\\relative leak.dll", "chain.txt"]:
        assert f"{name}: a link to {secret}, which lies outside the release" in proc.stderr, proc.stderr
    assert "alias.dll" not in proc.stderr
    assert not os.path.exists(tmp_path / "out" / "software")

    # Links within the release are published as the files they name.
    for name in ["leak.txt", "chain.txt", "program/relative leak.dll"]:
        os.remove(os.path.join(release, name))
    proc = run(build_dir, "build", release, tmp_path / "out", "--version", VERSION, "--quiet")
    assert proc.returncode == 0, proc.stderr
    with open(tmp_path / "out" / S / "Brivanta" / "program" / "alias.dll", "rb") as f:
        assert f.read() == b"dll"


def test_build_shows_control_characters_of_names_escaped(build_dir, tmp_path):
    release = write_release(str(tmp_path / "release"), {"a\x1b]0;title\x07\x1b[2Jb.txt": b"x", "c\nd.txt": b"y"})
    proc = run(build_dir, "build", release, tmp_path / "out", "--version", VERSION)
    assert proc.returncode == 4, proc.stderr
    assert "a\\x1B]0;title\\x07\\x1B[2Jb.txt: a control character" in proc.stderr, proc.stderr
    assert "c\\x0Ad.txt: a control character" in proc.stderr
    assert not any(c in proc.stderr for c in "\x1b\x07")


def test_build_refuses_files_and_paths_beyond_what_desktops_hold(build_dir, tmp_path):
    """The boundaries, without writing their data: a name fault in the same
    release stops the build before anything is copied."""
    longest = "a" * 100 + "/" + "b" * 114  # 215 characters
    release = write_release(str(tmp_path / "release"), {"a#b.txt": b"x", longest: b"x", longest + "c": b"x"})
    for name, size in [("largest.bin", 2**31 - 1), ("too large.bin", 2**31), ("4 GiB.bin", 2**32)]:
        with open(os.path.join(release, name), "wb") as f:
            f.truncate(size)  # sparse
    proc = run(build_dir, "build", release, tmp_path / "out", "--version", VERSION, "--packages")
    assert proc.returncode == 4, proc.stderr
    assert "4 release file(s) cannot be published; nothing was written" in proc.stderr
    assert "too large.bin: 2147483648 bytes; desktops take files of at most 2147483647 bytes" in proc.stderr
    assert "4 GiB.bin: 4294967296 bytes" in proc.stderr
    assert "a path of 216 characters; desktops take at most 215" in proc.stderr
    assert "largest.bin" not in proc.stderr and longest.replace("/", "\\") + ":" not in proc.stderr
    assert not os.path.exists(tmp_path / "out")


def test_a_zip_name_is_published_as_a_package(build_dir, tmp_path):
    release = write_release(str(tmp_path / "release"), {"data.zip": b"x", "program/image.zip": b"y"})
    proc = run(build_dir, "build", release, tmp_path / "out", "--version", VERSION, "--packages", "--quiet")
    assert proc.returncode == 0, proc.stderr
    assert run(build_dir, "verify", tmp_path / "out", "--quiet").returncode == 0



# -- fetched back under Wine through the updater's own transfer and unpacking ---

def _package_url_path(path, suite_missing):
    """The package that the updater asks for: "Brivanta" turned into
    "BrivantaAll" unless the path names it already; an installed suite's
    lists name plain files, so ".zip" is appended to them."""
    if "BrivantaAll" not in path:
        path = path.replace("Brivanta", "BrivantaAll")
    return path if suite_missing else path + ".zip"


def test_desktops_fetch_and_unpack_the_published_release_under_wine(build_dir, bench, published, tmp_path):
    exe = os.path.join(build_dir, "win64", "bin", "fetch_check.exe")
    software = os.path.join(published, "software")
    work = tmp_path / "desktop"
    expected = {}  # Windows path of a resulting file -> MD5 of the release file
    jobs = []

    def local(*parts):
        return linux_to_wine(os.path.join(str(work), *parts))

    with HttpTestServer(published) as server:
        # Completed as the updater completes an address ending in a port.
        base = server.url + "//software//"
        # New installation, plain: FileList_All.xml, the first folder dropped.
        for path, _, _ in list_entries(os.path.join(software, "FileList_All.xml")):
            name = path.split("\\", 1)[1]
            target = local("plain", *name.split("\\"))
            jobs.append(["plain", base + path, target])
            expected[target] = md5(PUBLISHED[name.replace("\\", "/")])
        # New installation, packages: FileList_All_Zip.xml names the packages.
        for path, _, _ in list_entries(os.path.join(software, "FileList_All_Zip.xml")):
            name = path.split("\\", 1)[1]
            package = local("new", *name.split("\\"))
            unpacked = package[:-len(".zip")]
            jobs.append(["package", base + _package_url_path(path, True), package, unpacked])
            expected[unpacked] = md5(PUBLISHED[name[:-len(".zip")].replace("\\", "/")])
        # Installed suite, packages: the core list's files, ".zip" appended.
        for path, _, _ in list_entries(os.path.join(software, "FileList_Core.xml")):
            package = local("installed", *path.split("\\")) + ".zip"
            unpacked = package[:-len(".zip")]
            jobs.append(["package", base + _package_url_path(path, False), package, unpacked])
            expected[unpacked] = md5(PUBLISHED[path.split("\\", 1)[1].replace("\\", "/")])

        jobs_file = tmp_path / "jobs.txt"
        jobs_file.write_text("".join("\t".join(job) + "\n" for job in jobs), encoding="utf-8")
        prefix = bench.new_prefix("fetch_check")
        proc = bench.run(prefix, exe, [linux_to_wine(str(jobs_file))], timeout=300)

    output = proc.stdout.decode("utf-8", "replace")
    results = dict(reversed(line.split("\t", 1)) for line in output.splitlines() if "\t" in line)
    assert results == expected, output + proc.stderr.decode("utf-8", "replace")
    assert proc.returncode == 0


# -- a publish over an existing release: old tree or new, never a mix ----------

NEW_RELEASE = dict(RELEASE, **{"zentor.exe": b"MZ" + _noise(70000, "new exe"), "program/added.dll": b"added"})


def _served(out):
    """Every file below OUT_DIR/software with its digest."""
    software = os.path.join(out, S)
    found = {}
    for folder, _, files in os.walk(software):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, software)] = md5(f.read())
    return found


def _tool_folder(out):
    return sorted(os.listdir(os.path.join(out, ".pellwick-publish")))


@pytest.fixture
def old_release(build_dir, tmp_path):
    """A release published into tmp_path/out, with its served tree."""
    out = str(tmp_path / "out")
    publish(build_dir, write_release(str(tmp_path / "old"), RELEASE), out, "--packages", "--quiet")
    return out, _served(out)


def _start_build(build_dir, release, out):
    exe = os.path.join(build_dir, "native", "bin", "pellwick-publish")
    return subprocess.Popen([exe, "build", release, out, "--version", "V:5,0,7,32", "--packages", "--quiet"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def test_a_second_build_into_one_folder_is_refused_while_the_first_runs(build_dir, tmp_path, old_release):
    import fcntl
    out, before = old_release
    release = write_release(str(tmp_path / "new"), NEW_RELEASE)
    with open(os.path.join(out, ".pellwick-publish", "lock"), "r") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # as a running build holds it
        proc = run(build_dir, "build", release, out, "--version", "V:5,0,7,32", "--packages")
        assert proc.returncode == 5, proc.stderr
        assert "another pellwick-publish run is publishing into this folder" in proc.stderr
        assert _served(out) == before
        checked = run(build_dir, "verify", out, "--quiet")
        assert checked.returncode == 0, checked.stdout
        assert "a build is publishing into this folder now" in checked.stdout
    proc = run(build_dir, "build", release, out, "--version", "V:5,0,7,32", "--packages", "--quiet")
    assert proc.returncode == 0, proc.stderr
    assert _served(out)["Brivanta/program/added.dll"] == md5(b"added")
    assert _tool_folder(out) == ["lock"]


def _stopped_mid_build(build_dir, release, out):
    """A build stopped (SIGSTOP) once its staging folder exists."""
    with open(os.path.join(release, "a big file.bin"), "wb") as f:
        f.truncate(64 << 20)  # sparse: long to copy and pack, cheap to make
    staged = os.path.join(out, ".pellwick-publish", "staging", S)
    proc = _start_build(build_dir, release, out)
    deadline = time.monotonic() + 30
    while not os.path.exists(staged) and proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.001)
    os.kill(proc.pid, signal.SIGSTOP)
    if not os.path.exists(staged):
        proc.kill()
        proc.wait()
        pytest.fail("the build ended before its staging folder was seen")
    return proc


def test_two_builds_racing_for_one_folder_publish_one_whole_release(build_dir, tmp_path, old_release):
    out, before = old_release
    first = _stopped_mid_build(build_dir, write_release(str(tmp_path / "new"), NEW_RELEASE), out)
    try:
        second = run(build_dir, "build", write_release(str(tmp_path / "other"), RELEASE), out,
                     "--version", "V:5,0,7,33", "--quiet")
        assert second.returncode == 5, second.stderr
        assert _served(out) == before
        os.kill(first.pid, signal.SIGCONT)
        _, stderr = first.communicate(timeout=120)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
    assert first.returncode == 0, stderr
    with open(os.path.join(out, S, "Brivanta", "productinfo.txt"), "rb") as f:
        assert f.read() == b"V:5,0,7,32"
    assert run(build_dir, "verify", out, "--quiet").returncode == 0


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_an_interrupted_build_leaves_the_old_release_served(build_dir, tmp_path, old_release, signal_number):
    out, before = old_release
    proc = _stopped_mid_build(build_dir, write_release(str(tmp_path / "new"), NEW_RELEASE), out)
    try:
        # Mid-build the server still sees the old release, whole.
        assert _served(out) == before
        os.kill(proc.pid, signal_number)
        os.kill(proc.pid, signal.SIGCONT)
        _, stderr = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 128 + signal_number, stderr
    assert "interrupted; nothing was published" in stderr
    assert _served(out) == before
    assert _tool_folder(out) == ["lock"]
    assert run(build_dir, "verify", out, "--quiet").returncode == 0


def test_a_build_that_runs_out_of_space_leaves_the_old_release_served(build_dir, tmp_path):
    mount = tmp_path / "small"
    mount.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", str(mount)],
                      stderr=subprocess.DEVNULL).returncode != 0:
        pytest.skip("cannot mount a small file system here")
    try:
        out = str(mount / "out")
        publish(build_dir, write_release(str(tmp_path / "old"), RELEASE), out, "--packages", "--quiet")
        before = _served(out)
        release = write_release(str(tmp_path / "new"), dict(NEW_RELEASE, **{"big.bin": random.Random("big").randbytes(1500000)}))
        proc = run(build_dir, "build", release, out, "--version", "V:5,0,7,32", "--packages")
        assert proc.returncode == 3, proc.stderr
        assert "nothing was published" in proc.stderr
        assert _served(out) == before
        assert _tool_folder(out) == ["lock"]
        assert run(build_dir, "verify", out, "--quiet").returncode == 0
    finally:
        subprocess.run(["umount", str(mount)])


def test_a_release_file_that_cannot_be_read_stops_the_build_before_it_writes(build_dir, tmp_path):
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        pytest.skip("needs root to run the tool as another user, who cannot read the file")
    nobody = 65534
    work = tempfile.mkdtemp(prefix="pellwick-publish-", dir="/tmp")  # reachable for that user
    try:
        os.chmod(work, 0o755)
        out = os.path.join(work, "out")
        publish(build_dir, write_release(os.path.join(work, "old"), RELEASE), out, "--packages", "--quiet")
        for folder, _, files in os.walk(out):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                os.chown(name, nobody, nobody)
        before = _served(out)
        release = write_release(os.path.join(work, "new"), NEW_RELEASE)
        os.chmod(os.path.join(release, "program", "lib.dll"), 0)
        exe = os.path.join(build_dir, "native", "bin", "pellwick-publish")
        proc = subprocess.run(["setpriv", f"--reuid={nobody}", f"--regid={nobody}", "--clear-groups", exe, "build",
                               release, out, "--version", "V:5,0,7,32", "--packages"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
        assert proc.returncode == 3, proc.stderr
        assert "program\\lib.dll: cannot be read" in proc.stderr
        assert "1 release file(s) cannot be read; nothing was written" in proc.stderr
        assert _served(out) == before
        assert _tool_folder(out) == ["lock"]
    finally:
        shutil.rmtree(work)


def test_verify_reports_what_an_interrupted_build_left(build_dir, published, tmp_path):
    tree = str(tmp_path / "tree")
    shutil.copytree(published, tree)
    os.makedirs(os.path.join(tree, ".pellwick-publish", "staging", S))
    _write(os.path.join(tree, S, "Brivanta", "program", ".lib.dll.publishing"), b"half a file")
    proc = run(build_dir, "verify", tree, "--quiet")
    assert proc.returncode == 1, proc.stdout
    assert "problem: .pellwick-publish/staging: left by an interrupted build" in proc.stdout
    assert f"problem: {S}/Brivanta/program/.lib.dll.publishing: a temporary file left by an interrupted build" \
        in proc.stdout


def test_a_release_file_named_like_a_temporary_file_is_published(build_dir, tmp_path):
    files = {"zentor.exe": b"MZ program", ".zentor.exe.publishing": b"a release file of its own"}
    release = write_release(str(tmp_path / "release"), files)
    out = tmp_path / "out"
    proc = run(build_dir, "build", release, out, "--version", VERSION, "--packages", "--quiet")
    assert proc.returncode == 0, proc.stderr
    for name, data in files.items():
        with open(out / S / "Brivanta" / name, "rb") as f:
            assert f.read() == data
    proc = run(build_dir, "verify", out, "--quiet")
    assert proc.returncode == 0, proc.stdout


def test_the_windows_tool_reads_lists_through_msxml_and_publishes_over_a_release_under_wine(build_dir, pellwick_build, bench,
                                                                                          published, tmp_path):
    exe = pellwick_build.program("pellwick-publish.exe")
    trees = [("sound", None, 0, "no problems"),
             ("below an intermediate element", _wrap_core_entry, 1, "not directly below the root element"),
             ("document type declaration", _edit_core(b"<FileList>", b"<!DOCTYPE FileList [<!ENTITY e \"x\">]>"
                                                                    b"<FileList>"), 1, "a document type declaration"),
             ("nested half a million deep",
              lambda r: _write(os.path.join(r, CORE_LIST), b"<a>" * 500000 + b"</a>" * 500000), 1,
              f"problem: {CORE_LIST}: not well-formed XML"),
             ("entry without Length", _edit_core(b' Length="70002"', b""), 1, "without Length")]
    prefix = bench.new_prefix("publish_verify")
    for name, mutate, code, expected in trees:
        tree = str(tmp_path / name.replace(" ", "_"))
        shutil.copytree(published, tree)
        if mutate:
            mutate(tree)
        proc = bench.run(prefix, exe, ["verify", linux_to_wine(tree), "--quiet"], timeout=300)
        output = proc.stdout.decode("utf-8", "replace")
        assert proc.returncode == code, (name, output, proc.stderr.decode("utf-8", "replace")[-2000:])
        assert expected in output, (name, output)

    # A release published over another by the Windows tool: the old tree is
    # moved aside and the new one moved in.
    out = str(tmp_path / "out")
    for release, version in [(RELEASE, "V:5,0,7,31"), (NEW_RELEASE, "V:5,0,7,32")]:
        folder = write_release(str(tmp_path / version.replace(":", "_").replace(",", "_")), release)
        proc = bench.run(prefix, exe, ["build", linux_to_wine(folder), linux_to_wine(out), "--version", version,
                                       "--packages", "--quiet"], timeout=300)
        assert proc.returncode == 0, proc.stderr.decode("utf-8", "replace")
    with open(os.path.join(out, S, "Brivanta", "program", "added.dll"), "rb") as f:
        assert f.read() == b"added"
    assert _tool_folder(out) == ["lock"]
    proc = run(build_dir, "verify", out, "--quiet")
    assert proc.returncode == 0, proc.stdout


# -- signed releases --------------------------------------------------------------
# OpenSSL's command-line tool checks what the publisher signs, and signs the
# manifests that a test writes by hand (an expired one, one from the future).

SIGNED_FILES = ["Brivanta/productinfo.txt", "FileList_Core.xml", "FileList_All.xml", "FileList_All_Zip.xml",
                "Pellwick.ini"]
MANIFEST = f"{S}/release-manifest.txt"
SIGNATURE = f"{S}/release-manifest.sig"
FIXTURE_KEYS = os.path.join(ROOT, "tests", "fixtures", "signing")


def openssl_verifies(public_key, tree):
    return subprocess.run(["openssl", "dgst", "-sha256", "-verify", public_key, "-signature",
                           os.path.join(tree, SIGNATURE), os.path.join(tree, MANIFEST)],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).returncode == 0


def openssl_sign(private_key, tree):
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", private_key, "-out", os.path.join(tree, SIGNATURE),
                    os.path.join(tree, MANIFEST)], check=True)


def utc(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


@pytest.fixture(scope="module")
def signed(build_dir, tmp_path_factory):
    """A release published with --sign by a key of keygen: (OUT_DIR, keys folder, time of the build)."""
    work = tmp_path_factory.mktemp("signed")
    keys = str(work / "keys")
    proc = run(build_dir, "keygen", keys)
    assert proc.returncode == 0, proc.stderr
    out = str(work / "out")
    started = int(time.time())
    publish(build_dir, write_release(str(work / "release"), RELEASE), out, "--packages", "--quiet",
            "--sign", os.path.join(keys, "release-signing.key"), "--valid-days", "30")
    return out, keys, started


def test_keygen_makes_a_key_pair_once_with_the_private_key_its_owners_alone(build_dir, tmp_path):
    keys = tmp_path / "keys"
    proc = run(build_dir, "keygen", keys)
    assert proc.returncode == 0, proc.stderr
    private, public = keys / "release-signing.key", keys / "release-signing.pub"
    assert oct(os.stat(private).st_mode & 0o777) == "0o600"
    assert private.read_bytes().startswith(b"-----BEGIN PRIVATE KEY-----\n")
    # OpenSSL reads both halves: a 3072-bit RSA key and its public half.
    text = subprocess.run(["openssl", "pkey", "-in", str(private), "-noout", "-text"], stdout=subprocess.PIPE,
                          check=True, text=True).stdout
    assert "3072 bit" in text
    derived = subprocess.run(["openssl", "pkey", "-in", str(private), "-pubout"], stdout=subprocess.PIPE,
                             check=True).stdout
    assert public.read_bytes() == derived

    before = {path: path.read_bytes() for path in (private, public)}
    proc = run(build_dir, "keygen", keys)
    assert proc.returncode == 2, proc.stderr
    assert "release-signing.key: exists; keygen never replaces a key" in proc.stderr
    assert {path: path.read_bytes() for path in (private, public)} == before

    # A public half alone is not replaced either, and no private key is made beside it.
    lone = tmp_path / "lone"
    lone.mkdir()
    (lone / "release-signing.pub").write_bytes(before[public])
    proc = run(build_dir, "keygen", lone)
    assert proc.returncode == 2, proc.stderr
    assert sorted(os.listdir(lone)) == ["release-signing.pub"]


def test_a_signed_release_carries_a_manifest_of_its_served_files_that_openssl_verifies(build_dir, signed):
    out, keys, started = signed
    assert openssl_verifies(os.path.join(keys, "release-signing.pub"), out)
    with open(os.path.join(out, MANIFEST), "rb") as f:
        lines = f.read().decode("ascii").split("\n")
    assert lines[:2] == ["pellwick release manifest 1", f"version {VERSION}"]
    published = calendar_seconds(lines[2], "published ")
    assert started - 1 <= published <= time.time()
    assert lines[3] == "expires " + utc(published + 30 * 86400)
    files = []
    for name in SIGNED_FILES:
        with open(os.path.join(out, S, name), "rb") as f:
            data = f.read()
        files.append(f"file {hashlib.sha256(data).hexdigest()} {len(data)} {S}/{name}")
    assert lines[4:] == files + ["end", ""]

    proc = run(build_dir, "verify", out, "--quiet", "--key", os.path.join(keys, "release-signing.pub"))
    assert proc.returncode == 0, proc.stdout
    assert "signature: by key 1 of" in proc.stdout
    # Without the key, verify only says that the release is signed.
    proc = run(build_dir, "verify", out, "--quiet")
    assert proc.returncode == 0, proc.stdout
    assert f"signed: {MANIFEST} is there; verify --key" in proc.stdout


def calendar_seconds(line, field):
    import calendar
    assert line.startswith(field), line
    return calendar.timegm(time.strptime(line[len(field):], "%Y-%m-%dT%H:%M:%SZ"))


def _replace_file_and_its_entry(root):
    """zentor.exe replaced, its entry in both plain lists made to match: only
    the manifest can tell."""
    data = b"MZ not the release's program"
    old = PUBLISHED["zentor.exe"]
    _write(os.path.join(root, S, "Brivanta", "zentor.exe"), data)
    for name in ("FileList_All.xml", "FileList_Core.xml"):
        path = os.path.join(root, S, name)
        _replace_in(path, f'MD5="{md5(old)}" Length="{len(old)}" SHA256="{hashlib.sha256(old).hexdigest()}"'.encode(),
                    f'MD5="{md5(data)}" Length="{len(data)}" SHA256="{hashlib.sha256(data).hexdigest()}"'.encode())


def _rewrite_manifest(edit, key=None):
    """The manifest edited and signed again by OpenSSL's tool (with the release's own key unless told)."""
    def mutate(root, keys):
        path = os.path.join(root, MANIFEST)
        with open(path) as f:
            text = f.read()
        _write(path, edit(text).encode("ascii"))
        openssl_sign(key or os.path.join(keys, "release-signing.key"), root)
    return mutate


def _timed(published, expires):
    def edit(text):
        lines = text.split("\n")
        lines[2:4] = [f"published {utc(published)}", f"expires {utc(expires)}"]
        return "\n".join(lines)
    return edit


NOW = int(time.time())
TAMPERED = [
    ("list with a line added", lambda r, k: _replace_in(os.path.join(r, S, "FileList_All.xml"), b"</FileList>",
                                                        b"<!-- added --></FileList>"),
     [f"{S}/FileList_All.xml: its length is", f"{S}/FileList_All.xml: its SHA-256 is"]),
    ("file and its list entries replaced", lambda r, k: _replace_file_and_its_entry(r),
     [f"{S}/FileList_All.xml: its SHA-256 is", f"{S}/FileList_Core.xml: its SHA-256 is"]),
    ("version text", lambda r, k: _replace_in(os.path.join(r, S, "Brivanta", "productinfo.txt"), b"V:5,0,7,31",
                                              b"V:5,0,7,39"),
     [f"{S}/Brivanta/productinfo.txt: its SHA-256 is", f"{MANIFEST}: its version \"V:5,0,7,31\" is not the served "
                                                       f"version text \"V:5,0,7,39\""]),
    ("settings copy pointing elsewhere", lambda r, k: _replace_in(os.path.join(r, S, "Pellwick.ini"), b"8080", b"8081"),
     [f"{S}/Pellwick.ini: its SHA-256 is"]),
    ("settings copy removed", lambda r, k: os.remove(os.path.join(r, S, "Pellwick.ini")),
     [f"{S}/Pellwick.ini: missing (named by {MANIFEST})"]),
    ("entry without SHA256", lambda r, k: _replace_in(os.path.join(r, S, "FileList_Core.xml"), b' SHA256="', b' X="'),
     [f"{CORE_LIST}: line 3: a File element without SHA256; desktops that hold the release key refuse it"]),
    ("manifest edited", lambda r, k: _replace_in(os.path.join(r, MANIFEST), b"version V:5,0,7,31", b"version V:6"),
     [f"{SIGNATURE}: not a signature of {MANIFEST} by any key of"]),
    ("manifest signed by another key", _rewrite_manifest(lambda t: t, os.path.join(FIXTURE_KEYS, "b.key")),
     [f"{SIGNATURE}: not a signature of {MANIFEST} by any key of"]),
    ("manifest without the settings copy",
     _rewrite_manifest(lambda t: "".join(l for l in t.splitlines(True) if "Pellwick.ini" not in l)),
     [f"{S}/Pellwick.ini: not named by {MANIFEST}; desktops that hold the release key refuse it"]),
    ("expired", _rewrite_manifest(_timed(NOW - 40 * 86400, NOW - 10 * 86400)),
     [f"{MANIFEST}: expired at {utc(NOW - 10 * 86400)}; desktops refuse it"]),
    ("never expires", _rewrite_manifest(lambda t: "".join(l for l in t.splitlines(True) if not l.startswith("expires"))),
     [f"{MANIFEST}: never expires; desktops refuse it"]),
    ("from the future", _rewrite_manifest(_timed(NOW + 2 * 86400, NOW + 30 * 86400)),
     [f"{MANIFEST}: published at {utc(NOW + 2 * 86400)}, more than a day after this machine's time"]),
    ("manifest cut short", lambda r, k: _replace_in(os.path.join(r, MANIFEST), b"end\n", b""),
     [f"{MANIFEST}: no \"end\" line at its end"]),
    ("signature missing", lambda r, k: os.remove(os.path.join(r, SIGNATURE)),
     [f"{SIGNATURE}: missing; desktops that hold the release key take nothing from this server"]),
    ("manifest missing", lambda r, k: os.remove(os.path.join(r, MANIFEST)), [f"{MANIFEST}: missing"]),
]


@pytest.mark.parametrize("mutate,expected", [pytest.param(m, e, id=i) for i, m, e in TAMPERED])
def test_verify_with_the_key_names_what_was_changed_after_signing(build_dir, signed, tmp_path, mutate, expected):
    out, keys, _ = signed
    tree = str(tmp_path / "tree")
    shutil.copytree(out, tree)
    mutate(tree, keys)
    proc = run(build_dir, "verify", tree, "--quiet", "--key", os.path.join(keys, "release-signing.pub"))
    assert proc.returncode == 1, proc.stdout
    for text in expected:
        assert f"problem: {text}" in proc.stdout, proc.stdout


def test_verify_takes_any_key_of_the_key_file_and_refuses_a_key_file_without_its_key(build_dir, signed, tmp_path):
    out, keys, _ = signed
    both = tmp_path / "both.pub"
    with open(os.path.join(FIXTURE_KEYS, "a.pub"), "rb") as a, open(os.path.join(keys, "release-signing.pub"), "rb") as p:
        both.write_bytes(a.read() + p.read())
    proc = run(build_dir, "verify", out, "--quiet", "--key", both)
    assert proc.returncode == 0, proc.stdout
    assert "signature: by key 2 of" in proc.stdout

    proc = run(build_dir, "verify", out, "--quiet", "--key", os.path.join(FIXTURE_KEYS, "ab.pub"))
    assert proc.returncode == 1, proc.stdout
    assert f"problem: {SIGNATURE}: not a signature of {MANIFEST} by any key of" in proc.stdout

    # An unusable key file is a usage error, never "no key".
    for key, reason in [(os.path.join(FIXTURE_KEYS, "short.pub"), "key 1: RSA of 2048 bits"),
                        (os.path.join(keys, "release-signing.key"), "a PRIVATE KEY block, not a public key"),
                        (tmp_path / "missing.pub", "cannot be read")]:
        proc = run(build_dir, "verify", out, "--quiet", "--key", key)
        assert proc.returncode == 2, proc.stdout
        assert reason in proc.stderr, proc.stderr


def test_verify_with_the_key_refuses_an_unsigned_release(build_dir, signed, published):
    _, keys, _ = signed
    proc = run(build_dir, "verify", published, "--quiet", "--key", os.path.join(keys, "release-signing.pub"))
    assert proc.returncode == 1, proc.stdout
    assert f"problem: {MANIFEST}: missing" in proc.stdout


def _short_key(keys, work):
    path = os.path.join(work, "short.key")
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", path],
                   check=True, stderr=subprocess.DEVNULL)
    os.chmod(path, 0o600)
    return path


def _copy_with_mode(name, mode):
    def make(keys, work):
        path = os.path.join(work, "copied.key")
        shutil.copyfile(os.path.join(keys, name), path)
        os.chmod(path, mode)
        return path
    return make


REFUSED_SIGNING_KEYS = [
    ("readable by the group", _copy_with_mode("release-signing.key", 0o640),
     "group or others may read or change it (mode 0640); a signing key must be its owner's alone"),
    ("writable by others", _copy_with_mode("release-signing.key", 0o602), "(mode 0602)"),
    ("the public key", _copy_with_mode("release-signing.pub", 0o600), "a public key; signing needs the private key"),
    ("2048 bits", _short_key, "RSA of 2048 bits; 3072 or more are needed"),
    ("missing", lambda keys, work: os.path.join(work, "missing.key"), "cannot be read"),
]


@pytest.mark.parametrize("make_key,expected", [pytest.param(m, e, id=i) for i, m, e in REFUSED_SIGNING_KEYS])
def test_build_refuses_a_signing_key_before_it_writes_anything(build_dir, signed, tmp_path, make_key, expected):
    _, keys, _ = signed
    key = make_key(keys, str(tmp_path))
    release = write_release(str(tmp_path / "release"), RELEASE)
    proc = run(build_dir, "build", release, tmp_path / "out", "--version", VERSION, "--sign", key)
    assert proc.returncode == 2, proc.stderr
    assert expected in proc.stderr
    assert "nothing was written" in proc.stderr
    assert not os.path.exists(tmp_path / "out")


def test_a_signed_release_replaces_the_served_one_whole_and_an_unsigned_one_leaves_no_manifest(build_dir, signed,
                                                                                               tmp_path):
    _, keys, _ = signed
    key, public = os.path.join(keys, "release-signing.key"), os.path.join(keys, "release-signing.pub")
    out = str(tmp_path / "out")
    # Without --valid-days a signed release expires in 30 days, and says so.
    proc = publish(build_dir, write_release(str(tmp_path / "old"), RELEASE), out, "--quiet", "--sign", key)
    with open(os.path.join(out, MANIFEST), "rb") as f:
        lines = f.read().decode("ascii").split("\n")
    published = calendar_seconds(lines[2], "published ")
    assert lines[3] == "expires " + utc(published + 30 * 86400)
    assert f"; signed, expires {utc(published + 30 * 86400)} (in 30 days; publish again before then)" in proc.stdout
    # A version beyond ASCII: its UTF-8 bytes in the manifest as %XX, and "%" itself.
    version = "\u00c4rzte 100% V:5,0,7,32"
    proc = run(build_dir, "build", write_release(str(tmp_path / "new"), NEW_RELEASE), out, "--version", version,
               "--quiet", "--sign", key)
    assert proc.returncode == 0, proc.stderr
    assert openssl_verifies(public, out)
    with open(os.path.join(out, MANIFEST), "rb") as f:
        assert b"\nversion %C3%84rzte%20100%25%20V:5,0,7,32\n" in f.read()
    proc = run(build_dir, "verify", out, "--quiet", "--key", public)
    assert proc.returncode == 0, proc.stdout
    assert _tool_folder(out) == ["lock"]

    publish(build_dir, write_release(str(tmp_path / "unsigned"), RELEASE), out, "--quiet")
    assert not os.path.exists(os.path.join(out, MANIFEST)) and not os.path.exists(os.path.join(out, SIGNATURE))
    proc = run(build_dir, "verify", out, "--quiet", "--key", public)
    assert proc.returncode == 1, proc.stdout
    assert f"problem: {MANIFEST}: missing" in proc.stdout


def test_the_windows_tool_verifies_a_natively_signed_release_and_refuses_to_sign_under_wine(bench, pellwick_build,
                                                                                           signed, tmp_path):
    exe = pellwick_build.program("pellwick-publish.exe")
    out, keys, _ = signed
    public = linux_to_wine(os.path.join(keys, "release-signing.pub"))
    tampering = {name: mutate for name, mutate, _ in TAMPERED}
    trees = [("sound", None, public, 0, "signature: by key 1 of"),
             ("settings copy pointing elsewhere", tampering["settings copy pointing elsewhere"], public, 1,
              f"problem: {S}/Pellwick.ini: its SHA-256 is"),
             ("expired", tampering["expired"], public, 1, f"problem: {MANIFEST}: expired at"),
             ("another key", None, linux_to_wine(os.path.join(FIXTURE_KEYS, "ab.pub")), 1,
              f"problem: {SIGNATURE}: not a signature of {MANIFEST} by any key of")]
    prefix = bench.new_prefix("publish_signed")
    try:
        for name, mutate, key, code, expected in trees:
            tree = str(tmp_path / name.replace(" ", "_"))
            shutil.copytree(out, tree)
            if mutate:
                mutate(tree, keys)
            proc = bench.run(prefix, exe, ["verify", linux_to_wine(tree), "--quiet", "--key", key], timeout=300)
            output = proc.stdout.decode("utf-8", "replace")
            assert proc.returncode == code, (name, output, proc.stderr.decode("utf-8", "replace")[-2000:])
            assert expected in output, (name, output)

        refusal = "keygen and --sign need the native tool (Linux); the Windows build only verifies"
        release = write_release(str(tmp_path / "release"), RELEASE)
        for args in (["keygen", linux_to_wine(str(tmp_path / "keys"))],
                     ["build", linux_to_wine(release), linux_to_wine(str(tmp_path / "built")), "--version", VERSION,
                      "--sign", linux_to_wine(os.path.join(keys, "release-signing.key"))]):
            proc = bench.run(prefix, exe, args, timeout=300)
            assert proc.returncode == 2, (args[0], proc.stderr.decode("utf-8", "replace"))
            assert refusal in proc.stderr.decode("utf-8", "replace")
        assert not os.path.exists(tmp_path / "keys") and not os.path.exists(tmp_path / "built")
    finally:
        bench.discard_prefix(prefix)
