"""Reads resources out of a Windows program file (PE32 or PE32+), so that
tests can check what a build carries without starting it."""
import struct

MACHINES = {0x14C: "i386", 0x8664: "amd64"}


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path} is no PE file")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", self.data, pe + 4)
        self.machine = MACHINES.get(machine, hex(machine))
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", self.data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            _, virtual_size, address, raw_size, raw_pointer = struct.unpack_from("<8sIIII", self.data, table + 40 * i)
            self.sections.append((address, max(virtual_size, raw_size), raw_pointer))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def _entries(self, directory):
        base = self.offset(self.resource_rva)
        named, numbered = struct.unpack_from("<HH", self.data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                name = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield name, target

    def resource(self, type_name, number):
        """The bytes of the resource (first language), or None."""
        base = self.offset(self.resource_rva)
        for name, target in self._entries(0):
            same_name = isinstance(name, str) and isinstance(type_name, str) and name.upper() == type_name.upper()
            if same_name or name == type_name:
                for item, item_target in self._entries(target & 0x7FFFFFFF):
                    if item == number:
                        _, language_target = next(self._entries(item_target & 0x7FFFFFFF))
                        rva, size = struct.unpack_from("<II", self.data, base + language_target)
                        return self.data[self.offset(rva):self.offset(rva) + size]
        return None
