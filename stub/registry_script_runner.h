// Runs a registry script resource of this module against the registry.
#pragma once
#include <windows.h>
#include "core/registry_script.h"

// Loads the "REGISTRY" resource, parses it with the replacements, rewrites it
// for the current user and makes the registration's (or unregistration's)
// changes. A script that does not parse changes nothing. The first change
// that fails ends the run with its error.
HRESULT RunRegistryScript(HINSTANCE module, UINT resource_id, const core::ScriptReplacements& replacements,
                          bool registering);
