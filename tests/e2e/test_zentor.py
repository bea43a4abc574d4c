"""Zentor.exe as it stands: started under Wine, it ends cleanly (both builds)."""


def test_zentor_starts_and_ends_cleanly(bench, pellwick_build):
    prefix = bench.new_prefix("zentor")
    try:
        result = bench.run(prefix, pellwick_build.program("Zentor.exe"), timeout=60)
        assert result.returncode == 0
    finally:
        bench.discard_prefix(prefix)
