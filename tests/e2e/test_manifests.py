"""Both programs of both builds carry an application manifest (resource 1 of
type RT_MANIFEST): they run with the rights of whoever starts them, so that
Windows Vista and later neither ask for elevation nor redirect their writes
into a per-user copy, and Pellwick's controls are common controls 6. Read
from the built files, no Wine needed."""
import os
import xml.etree.ElementTree as ElementTree

import pytest

from pe_resources import PeFile

RT_MANIFEST = 24
PROCESS_MANIFEST = 1
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMMON_CONTROLS = {
    "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
    "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
}


def manifest(build_dir, folder, program):
    path = os.path.join(build_dir, folder, "bin", program)
    assert os.path.isfile(path), f"{path} is missing: make build-{folder}"
    data = PeFile(path).resource(RT_MANIFEST, PROCESS_MANIFEST)
    assert data is not None, f"{folder}/{program} carries no manifest"
    return ElementTree.fromstring(data)


def dependencies(root):
    return [identity.attrib for identity in root.iter(ASM_V1 + "assemblyIdentity")
            if identity is not root.find(ASM_V1 + "assemblyIdentity")]


@pytest.mark.parametrize("folder", ["win32", "win64"])
@pytest.mark.parametrize("program, wants_common_controls", [("Pellwick.exe", True), ("Zentor.exe", False)])
def test_program_runs_as_its_caller_with_the_controls_it_draws(build_dir, folder, program, wants_common_controls):
    root = manifest(build_dir, folder, program)
    levels = [level.attrib for level in root.iter(ASM_V3 + "requestedExecutionLevel")]
    assert levels == [{"level": "asInvoker", "uiAccess": "false"}]
    assert dependencies(root) == ([COMMON_CONTROLS] if wants_common_controls else [])
