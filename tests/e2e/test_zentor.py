"""Zentor.exe as it stands: started under Wine, it ends cleanly."""
import os


def test_zentor_starts_and_ends_cleanly(bench, build_dir):
    prefix = bench.new_prefix("zentor")
    try:
        result = bench.run(prefix, os.path.join(build_dir, "win64", "bin", "Zentor.exe"), timeout=60)
        assert result.returncode == 0
    finally:
        bench.discard_prefix(prefix)
