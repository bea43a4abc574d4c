#include "tools/publish/usage.h"

namespace publish {

std::wstring UsageText() {
    return LR"(usage:
  pellwick-publish build RELEASE_DIR OUT_DIR --version TEXT
                         [--core PATTERNS_FILE] [--ini FILE] [--packages]
                         [--sign KEY_FILE [--valid-days N]] [--quiet]
  pellwick-publish verify OUT_DIR [--key PUBLIC_KEY_FILE] [--quiet]
  pellwick-publish keygen KEY_DIR
  pellwick-publish help

build  publishes the files of RELEASE_DIR as the update server's content
       under OUT_DIR/software/:
         Brivanta/productinfo.txt  the version TEXT
         Brivanta/...              every release file, plain, in its layout
         FileList_All.xml          every file: Path="Brivanta\...", MD5, Length,
                                   SHA256
         FileList_Core.xml         the files that match --core (all without it)
         FileList_All_Zip.xml      with --packages: one entry per package,
                                   Path="BrivantaAll\<file>.zip", padded to more
                                   than 102400 bytes so that desktops fetch
                                   packages; without --packages: no entries and
                                   small, which keeps package mode off
         BrivantaAll/<file>.zip    with --packages: each file as a one-entry
                                   ZIP package that unpacks next to itself
         Pellwick.ini              a copy of --ini FILE (it must hold ServerUrl
                                   in section [Update], or desktops ignore it)
         release-manifest.txt      with --sign: the version, publishing time,
                                   expiry and the SHA-256 and size of the
                                   version text, the three lists and Pellwick.ini
         release-manifest.sig      with --sign: its signature (RSA, SHA-256,
                                   PKCS #1 v1.5, as "openssl dgst -sha256 -sign")
       MD5 is the digest text of the content (32 upper-case hex digits), SHA256
       its SHA-256 (64 lower-case hex digits, written signed or not), Length its
       size in bytes. In FileList_All_Zip.xml all three describe the package
       itself, the file that the entry makes a desktop download; the package
       unpacks to the plain file with the digest given in FileList_All.xml.
       A release's own top-level productinfo.txt is left out: TEXT takes its place.
       --version TEXT  ends in three comma-separated decimal numbers, the last
                       three fields being what desktops compare, e.g. V:5,0,7,31.
                       Written as ASCII, or as UTF-16 with a byte-order mark when
                       it holds other characters.
       --sign KEY_FILE the private key of keygen, readable by its owner
                       alone (mode 0600): a signed release is one that desktops
                       holding its public key take. Native tool only.
       --valid-days N  with --sign: the manifest expires N days after the
                       build (1 to 365; 30 without it). Desktops refuse an
                       expired one, and one that never expires or is valid
                       for longer, so publish again before then.
       --core FILE     one pattern per line over the release-relative path; "/"
                       or "\" between folders; "#" starts a comment line; "*"
                       any characters within a name, "?" one character, "**"
                       any number of folders; a trailing "/" takes a whole
                       folder; A-Z match either case. E.g. "zentor.exe",
                       "program/*.dll", "**/*.ocx".
       The new tree is built in OUT_DIR/.pellwick-publish/ and then switched
       in for OUT_DIR/software whole, so a server may keep serving OUT_DIR
       meanwhile: it serves the old release or the new one, never a mix. A
       build that fails or is interrupted leaves OUT_DIR/software as it was.
       One build at a time per OUT_DIR. Same release, same output, byte for
       byte (but for the manifest and its signature, which carry the time).

verify checks OUT_DIR as the updater reads it: the version text, the three
       lists (well-formed XML without a DOCTYPE; every File directly below the
       root with Path, MD5 and Length; the name, path and size rules of build),
       every named file's digests and length, every package (it opens, holds
       one entry named as its file without folder, read-only, hidden or system
       attributes, unpacks to the plain file's digest),
       the paths that desktops request in the package mode that the size of
       FileList_All_Zip.xml selects, Pellwick.ini when present, and temporary
       files that an interrupted build left. It prints the package mode, then
       each problem as "problem: FILE: what".
       --key FILE      checks the release as a desktop holding these release
                       keys does: the signature by any key of FILE (PEM "PUBLIC
                       KEY" blocks, RSA of 3072 bits or more), the manifest's
                       form and age at this machine's time, each file it names
                       against the file served, and a SHA256 on every entry.
                       Without --key, a manifest is only noted.

keygen writes a new RSA-3072 key pair into KEY_DIR (made when missing):
       release-signing.key, the private key (PKCS #8 PEM, mode 0600) for build
       --sign, and release-signing.pub, the public key (PEM) for the desktops
       and verify --key. It never replaces an existing key. Native tool only:
       the Windows build verifies but neither makes keys nor signs.

--quiet  no progress lines on stderr.

exit codes: 0 ok; 1 verify found problems; 2 usage error (arguments; an
unusable --version, --core, --ini, --sign or --key; a key that keygen would
replace; keygen or --sign in the Windows build); 3 a file or folder could not
be read or written (nothing is published then); 4 the release holds names or
files that desktops cannot take (each is named; nothing is written); 5 another
build is publishing into OUT_DIR.
)";
}

std::wstring UsageSynopsis() {
    const std::wstring text = UsageText();
    return text.substr(0, text.find(L"\n\n")) + L"\n(\"pellwick-publish help\" explains the commands and exit codes)";
}

}  // namespace publish
