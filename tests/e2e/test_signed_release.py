"""Signed releases end to end: a desktop with release keys (in the machine
policy, or beside Pellwick.exe) updates only from a release whose manifest
one of its keys signed, and every byte it uses is the one the manifest or
the signed lists name. Releases are published and signed by the native
pellwick-publish; the broken ones are made from them here, re-signed with
OpenSSL's tool where a test needs a manifest that the publisher would never
write. The machine policy is imported into HKEY_LOCAL_MACHINE from a .reg
file, as IT would.
"""
import getpass
import os
import re
import shutil
import subprocess
import time

import pytest

from http_test_server import HttpTestServer
from suite_desktop import INSTALLED, SERVER, SUITE_ROOT, SUCCESS_BOX, UPDATER_DIR, assert_placed, release_files
from test_faults import snapshot, split
from window import wait_exit

KEY_FILE = "release-signing.pub"
STATE_FILE = "release-signing.state"
# Where the newest accepted release is kept: machine-wide (the prefix's user
# is an administrator) and per user; beside the program is where earlier
# versions kept it.
MACHINE_STATE = "C:\\ProgramData\\Pellwick\\" + STATE_FILE
USER_STATE = f"C:\\users\\{getpass.getuser()}\\AppData\\Local\\Pellwick\\" + STATE_FILE
POLICY_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Pellwick"
POLICY_TEXT = "本机策略要求升级版本经过签名验证,\r\n但签名密钥缺失或无法使用!\r\n请联系信息科处理。"
MANIFEST = ("software", "release-manifest.txt")
SIGNATURE = ("software", "release-manifest.sig")
NO_SERVER_TEXT = "获取自动升级服务器地址失败!\r\n请确认网络是否通畅,\r\n或者联系计算机中心确认升级服务器是否开启。"

# Two 128-byte blocks with one MD5 (Wang and Yu's published collision): only
# their SHA-256 tells them apart.
COLLISION = "program/collision.bin"
BLOCK_A = bytes.fromhex(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab58712467eab4004583eb8fb7f8955ad340609f4b30283e488832571415a085125e8f7cd"
    "c99fd91dbdf280373c5bd8823e3156348f5bae6dacd436c919c6dd53e2b487da03fd02396306d248cda0e99f33420f577ee8ce54b670"
    "80a80d1ec69821bcb6a8839396f9652b6ff72a70")
BLOCK_B = bytes.fromhex(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab50712467eab4004583eb8fb7f8955ad340609f4b30283e4888325f1415a085125e8f7cd"
    "c99fd91dbd7280373c5bd8823e3156348f5bae6dacd436c919c6dd53e23487da03fd02396306d248cda0e99f33420f577ee8ce54b670"
    "80280d1ec69821bcb6a8839396f965ab6ff72a70")


def publisher(build_dir):
    return os.path.join(build_dir, "native", "bin", "pellwick-publish")


@pytest.fixture(scope="module")
def keys(build_dir, tmp_path_factory):
    """Key pairs made by the publisher: the release key in use, its
    successor, and one of a stranger."""
    base = tmp_path_factory.mktemp("keys")
    made = {}
    for name in ("old", "new", "stranger"):
        folder = base / name
        subprocess.run([publisher(build_dir), "keygen", str(folder)], check=True, timeout=120,
                       stdout=subprocess.DEVNULL)
        made[name] = folder
    return made


@pytest.fixture(scope="module")
def release(bench, build_dir, tmp_path_factory):
    folder = tmp_path_factory.mktemp("signed-release")
    files = dict(release_files(bench, build_dir))
    files[COLLISION] = BLOCK_A
    for name, data in files.items():
        path = folder.joinpath(*name.split("/"))
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return folder


@pytest.fixture
def signed_server(build_dir, keys, release, tmp_path):
    """A server of a release signed with a key, published for this test with
    a settings copy that names the server itself."""
    started = []

    def make(signer="old", packages=False):
        root = tmp_path / "served"
        root.mkdir()
        server = HttpTestServer(str(root))
        server.start()
        started.append(server)
        ini = tmp_path / "Pellwick.ini"
        # What the desktop's own file says, as the copy replaces it.
        ini.write_bytes(f"[Update]\r\nServerUrl={server.url}\r\nMultithreadMode=1\r\nNeedWarning=1\r\n"
                        "WarningWhenNoServer=1\r\nLogFile=pellwick.log\r\n".encode())
        args = [publisher(build_dir), "build", str(release), str(root), "--version", SERVER, "--ini", str(ini),
                "--sign", str(keys[signer] / "release-signing.key"), "--valid-days", "30", "--quiet"]
        subprocess.run(args + (["--packages"] if packages else []), check=True, timeout=120)
        return root, server

    yield make
    for server in started:
        server.stop()


def place_keys(desktop, keys, *names):
    folder = desktop.path(desktop.updater_dir)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, KEY_FILE), "wb") as out:
        for name in names:
            out.write((keys[name] / "release-signing.pub").read_bytes())


def resign(root, key_folder, edit=lambda text: text):
    """The manifest edited and signed anew with OpenSSL's tool."""
    manifest = root.joinpath(*MANIFEST)
    manifest.write_bytes(edit(manifest.read_bytes()))
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", str(key_folder / "release-signing.key"),
                    "-out", str(root.joinpath(*SIGNATURE)), str(manifest)], check=True, timeout=60)


def published_time(root):
    text = root.joinpath(*MANIFEST).read_text("ascii")
    return re.search(r"^published (\S+)$", text, re.M).group(1)


def utc(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def set_times(published, expires=None):
    def edit(text):
        text = re.sub(rb"^published \S+$", b"published " + utc(published).encode(), text, flags=re.M)
        text = re.sub(rb"^expires \S+\n", b"", text, flags=re.M)
        if expires is not None:
            text = text.replace(b"\nfile ", b"\nexpires " + utc(expires).encode() + b"\nfile ", 1)
        return text
    return edit


def log_text(desktop):
    with open(desktop.path(desktop.updater_dir + "\\pellwick.log"), "rb") as f:
        return f.read().decode("utf-8")


def state_text(desktop, place=None):
    """The state file's bytes in a place (beside the program unless told), or None."""
    path = desktop.path(place or desktop.updater_dir + "\\" + STATE_FILE)
    return open(path, "rb").read() if os.path.exists(path) else None


def import_policy(desktop, require_signed=None, keys=()):
    """The machine policy as a .reg file that IT would import: RequireSignedReleases
    and ReleaseKeys (the PEM lines of the given public key files, one list entry
    per line, as the Group Policy editor stores them)."""
    lines = ["Windows Registry Editor Version 5.00", "", f"[{POLICY_KEY}]"]
    if require_signed is not None:
        lines.append(f'"RequireSignedReleases"=dword:{require_signed:08x}')
    if keys:
        entries = [line for key in keys for line in key.read_text("ascii").splitlines()]
        data = "".join(entry + "\0" for entry in entries) + "\0"
        lines.append('"ReleaseKeys"=hex(7):' + ",".join(f"{b:02x}" for b in data.encode("utf-16-le")))
    reg_file = desktop.path("C:\\policy.reg")
    with open(reg_file, "wb") as f:
        f.write(b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16-le"))
    desktop.bench.reg(desktop.prefix, "import", "C:\\policy.reg")
    os.remove(reg_file)


LAN_ONLY = "or its folder: the signature guards against the LAN only"


@pytest.mark.parametrize("signer", ["old", "new"])
def test_signed_release_updates_the_suite(desktop_for, shipped_build, keys, signed_server, signer):
    """A key file with the key in use and its successor: a release signed by
    either updates the suite; the manifest is fetched before anything else
    and its time becomes the newest this desktop accepted, machine-wide and
    for the user, no longer beside the program. (With the new key the
    program's folder is one that everyone may write: the log says that the
    key file then guards against the LAN only.)"""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    place_keys(desktop, keys, "old", "new")
    if signer == "new":
        os.chmod(desktop.path(desktop.updater_dir), 0o777)
    root, server = signed_server(signer)
    proc = desktop.start(server, LogFile="pellwick.log")
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert_placed(desktop, [name for name in release_files(desktop.bench, desktop.build_dir)])
    with open(desktop.suite_file(COLLISION), "rb") as f:
        assert f.read() == BLOCK_A
    assert desktop.version_text() == SERVER.encode("ascii")
    accepted = f"newest-accepted {published_time(root)}\n".encode()
    assert (state_text(desktop, MACHINE_STATE), state_text(desktop, USER_STATE)) == (accepted, accepted)
    assert state_text(desktop) is None
    first = [r.folded for r in server.requests()][:2]
    assert first == ["/software/release-manifest.txt", "/software/release-manifest.sig"]
    log = log_text(desktop)
    assert f"signed by release key {1 if signer == 'old' else 2} of the release key file" in log
    assert (LAN_ONLY in log) == (signer == "new")


def test_without_a_key_the_collision_goes_unseen(desktop_for, shipped_build, signed_server):
    """Why the lists carry SHA-256: a desktop without release keys proves
    files by size and MD5 alone, as it always did, and takes the other block."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    root, server = signed_server()
    root.joinpath("software", "Brivanta", *COLLISION.split("/")).write_bytes(BLOCK_B)
    proc = desktop.start(server, LogFile="pellwick.log")
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    with open(desktop.suite_file(COLLISION), "rb") as f:
        assert f.read() == BLOCK_B
    assert [state_text(desktop, place) for place in (None, MACHINE_STATE, USER_STATE)] == [None, None, None]
    # Said once, though the run checks the server twice.
    unsigned = f"release: unsigned run: no ReleaseKeys in the machine policy and no {UPDATER_DIR}\\{KEY_FILE}"
    assert log_text(desktop).count(unsigned) == 1


def tamper_version(root, keys):
    root.joinpath("software", "Brivanta", "productinfo.txt").write_bytes(b"V:5,0,7,32")


def tamper_settings(root, keys):
    path = root.joinpath("software", "Pellwick.ini")
    path.write_bytes(path.read_bytes() + b"ExeTitleName=Not IT's\r\n")


def tamper_list(root, keys):
    path = root.joinpath("software", "FileList_Core.xml")
    path.write_bytes(path.read_bytes().replace(b"<File ", b"<File  ", 1))


def tamper_manifest(root, keys):
    path = root.joinpath(*MANIFEST)
    path.write_bytes(path.read_bytes().replace(b"version V:5,0,7,31", b"version V:5,0,7,32"))


def collide(root, keys):
    root.joinpath("software", "Brivanta", *COLLISION.split("/")).write_bytes(BLOCK_B)


def drop_signature(root, keys):
    root.joinpath(*SIGNATURE).unlink()


def stranger_signs(root, keys):
    resign(root, keys["stranger"])


def expire(root, keys):
    now = time.time()
    resign(root, keys["old"], set_times(now - 10 * 86400, now - 86400))


def never_expire(root, keys):
    resign(root, keys["old"], set_times(time.time() - 60))


# name: (what the server serves, the log's reason, what the run fetched no
# more of: "lists" when the check refused it, "files" when the lists did, or
# None when a file's proof did).
UNTRUSTED = {
    "version text tampered": (tamper_version, "productinfo.txt is not the file the signed release manifest names",
                              "lists"),
    "settings copy tampered": (tamper_settings, "Pellwick.ini is not the file the signed release manifest names",
                               "lists"),
    "list tampered": (tamper_list, "FileList_Core.xml is not the file the signed release manifest names", "files"),
    "manifest tampered": (tamper_manifest, "not signed by a release key of this desktop", "lists"),
    "file of the listed size and MD5": (collide, "collision.bin: not fetched as listed", None),
    "signature missing": (drop_signature, "no signature of its release manifest", "lists"),
    "signed by another key": (stranger_signs, "not signed by a release key of this desktop", "lists"),
    "manifest expired": (expire, "expired", "lists"),
    "manifest without an expiry": (never_expire, "never expires", "lists"),
}


@pytest.mark.parametrize("case", list(UNTRUSTED))
def test_untrusted_release_leaves_the_suite_as_it_was(desktop_for, shipped_build, keys, signed_server, case):
    tamper, reason, stopped_before = UNTRUSTED[case]
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    place_keys(desktop, keys, "old")
    root, server = signed_server()
    tamper(root, keys)
    before = split(snapshot(desktop.prefix))[0]
    proc = desktop.start(server, WarningWhenNoServer=1, LogFile="pellwick.log")
    if stopped_before:
        assert desktop.box(caption="错误") == NO_SERVER_TEXT
    assert wait_exit(proc, 180) == 0
    assert split(snapshot(desktop.prefix))[0] == before
    assert desktop.version_text() == INSTALLED.encode("ascii")
    assert reason in log_text(desktop)
    fetched = [r.folded.lower() for r in server.requests()]
    if stopped_before == "lists":
        assert not [path for path in fetched if "filelist" in path]
    if stopped_before:
        assert not [path for path in fetched if path.startswith("/software/brivanta/") and "productinfo" not in path]


def test_replayed_release_is_refused_and_the_next_one_taken(desktop_for, shipped_build, keys, signed_server):
    """A desktop that accepted a release published later than the one served
    (as kept beside the program by an earlier version) refuses it; a release
    published after that, an hour before its expiry, updates it again."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    place_keys(desktop, keys, "old")
    root, server = signed_server()
    now = time.time()
    accepted = now - 600
    resign(root, keys["old"], set_times(accepted - 3600, now + 86400))
    os.makedirs(desktop.path(desktop.updater_dir), exist_ok=True)
    with open(desktop.path(desktop.updater_dir + "\\" + STATE_FILE), "wb") as f:
        f.write(f"newest-accepted {utc(accepted)}\n".encode())
    before = split(snapshot(desktop.prefix))[0]
    proc = desktop.start(server, WarningWhenNoServer=1, LogFile="pellwick.log")
    assert desktop.box(caption="错误") == NO_SERVER_TEXT
    assert wait_exit(proc, 60) == 0
    assert split(snapshot(desktop.prefix))[0] == before
    assert "a replayed release" in log_text(desktop)

    resign(root, keys["old"], set_times(accepted + 60, time.time() + 3600))
    proc = desktop.start(server, LogFile="pellwick.log")
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert desktop.version_text() == SERVER.encode("ascii")
    newer = f"newest-accepted {utc(accepted + 60)}\n".encode()
    assert (state_text(desktop, MACHINE_STATE), state_text(desktop, USER_STATE)) == (newer, newer)
    assert state_text(desktop) == f"newest-accepted {utc(accepted)}\n".encode(), "the old place is not written"


def test_a_damaged_key_file_refuses_every_release(desktop_for, shipped_build, keys, signed_server):
    """A key file that holds no usable key never means "no key": the run
    refuses the server, so a desktop IT meant to protect never falls back."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    os.makedirs(desktop.path(desktop.updater_dir), exist_ok=True)
    with open(desktop.path(desktop.updater_dir + "\\" + KEY_FILE), "wb") as f:
        f.write((keys["old"] / "release-signing.pub").read_bytes()[:200])
    _, server = signed_server()
    proc = desktop.start(server, WarningWhenNoServer=1, LogFile="pellwick.log")
    assert desktop.box(caption="错误") == NO_SERVER_TEXT
    assert wait_exit(proc, 60) == 0
    assert desktop.version_text() == INSTALLED.encode("ascii")
    assert "the release key file" in log_text(desktop)
    assert not any("filelist" in r.folded.lower() for r in server.requests())


def test_keys_of_the_machine_policy_update_the_suite(desktop_for, shipped_build, keys, signed_server):
    """ReleaseKeys in the machine policy are the desktop's keys: a key file
    beside the program (a stranger's here) is ignored, and says so."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    import_policy(desktop, require_signed=1, keys=[keys["old"] / "release-signing.pub"])
    place_keys(desktop, keys, "stranger")
    _, server = signed_server()
    proc = desktop.start(server, LogFile="pellwick.log")
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert desktop.version_text() == SERVER.encode("ascii")
    log = log_text(desktop)
    assert (f"release: the release keys are the machine policy's ReleaseKeys; {UPDATER_DIR}\\{KEY_FILE} is "
            "ignored") in log
    assert "signed by release key 1 of the machine policy's ReleaseKeys" in log


def no_key(desktop, keys):
    import_policy(desktop, require_signed=1)


def stranger_in_policy(desktop, keys):
    import_policy(desktop, require_signed=1, keys=[keys["stranger"] / "release-signing.pub"])


def damaged_key_file(desktop, keys):
    import_policy(desktop, require_signed=1)
    os.makedirs(desktop.path(desktop.updater_dir), exist_ok=True)
    with open(desktop.path(desktop.updater_dir + "\\" + KEY_FILE), "wb") as f:
        f.write((keys["old"] / "release-signing.pub").read_bytes()[:200])


# name: (the desktop's keys under a policy that requires signing, the log's
# reason, whether the manifest was fetched)
KEYLESS = {
    "no key at all": (no_key, "the machine policy requires signed releases, but gives no ReleaseKeys, and there is "
                              f"no {UPDATER_DIR}\\{KEY_FILE}", False),
    "a key that signed nothing served": (stranger_in_policy, "not signed by a release key of this desktop (the "
                                                              "machine policy's ReleaseKeys)", True),
    "a damaged key file": (damaged_key_file, f"the release key file {UPDATER_DIR}\\{KEY_FILE}: ", False),
}


@pytest.mark.parametrize("case", list(KEYLESS))
def test_a_policy_that_requires_signing_refuses_every_release_without_a_usable_key(desktop_for, shipped_build, keys,
                                                                                  signed_server, case):
    """RequireSignedReleases=1 without a key that can check the release: no
    release passes, and the box (when WarningWhenNoServer asks for one) tells
    the user that the key is IT's to mend."""
    give_keys, reason, manifest_fetched = KEYLESS[case]
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    give_keys(desktop, keys)
    _, server = signed_server()
    before = split(snapshot(desktop.prefix))[0]
    proc = desktop.start(server, WarningWhenNoServer=1, LogFile="pellwick.log")
    assert desktop.box(caption="错误") == POLICY_TEXT
    assert wait_exit(proc, 60) == 0
    assert split(snapshot(desktop.prefix))[0] == before
    log = log_text(desktop)
    assert reason in log
    assert "the machine policy requires signed releases, every release refused, nothing to do" in log
    fetched = [r.folded for r in server.requests()]
    assert fetched == (["/software/release-manifest.txt", "/software/release-manifest.sig"] if manifest_fetched
                       else [])
