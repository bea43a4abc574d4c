"""The sample release the demo publishes: the stand-in suite's programs and
control library from the test build's fixtures, and a few data files in
nested folders, one of them with blanks in its name; and the data files of
the older installed suite that the demo updates (two of them older, one the
same, one not there yet)."""
import os
import shutil

# Release path (with "/") -> fixture file name in <build>/win64/fixtures.
FIXTURE_FILES = {
    "program/zentor.exe": "zentor.exe",
    "program/zentor.bin": "zentor.bin",
    "program/Tessaly.dll": "tessaly-2012.dll",
}

DATA_FILES = {
    "program/forms/admission.xml": (
        b'<?xml version="1.0" encoding="UTF-8"?>\r\n'
        b'<Form Name="Admission"><Field Name="Patient"/><Field Name="Ward"/></Form>\r\n'),
    "program/forms/nursing/vital signs.xml": (
        b'<?xml version="1.0" encoding="UTF-8"?>\r\n'
        b'<Form Name="VitalSigns"><Field Name="Pulse"/><Field Name="Temperature"/></Form>\r\n'),
    "templates/discharge summary.txt": b"Discharge summary\r\nDiagnosis:\r\nTreatment:\r\nAdvice:\r\n",
    "help/readme.txt": b"Brivanta Office, medical edition: sample release for the Pellwick demo.\r\n",
}

# What the installed suite (V:5,0,7,30) has of the data files; its programs
# are the stand-in suite's, with the older control library (1.0.2011.0).
INSTALLED_DATA_FILES = {
    "program/forms/admission.xml": (
        b'<?xml version="1.0" encoding="UTF-8"?>\r\n<Form Name="Admission"><Field Name="Patient"/></Form>\r\n'),
    "templates/discharge summary.txt": b"Discharge summary\r\nDiagnosis:\r\n",
    "help/readme.txt": DATA_FILES["help/readme.txt"],
}
INSTALLED_TESSALY = "2011"


def write_sample_release(folder, fixtures):
    """Writes the release into folder; returns its files' release paths."""
    for name, fixture in FIXTURE_FILES.items():
        target = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(fixtures, fixture), target)
    for name, data in DATA_FILES.items():
        target = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
    return sorted([*FIXTURE_FILES, *DATA_FILES])
