// The machine policy in force on this desktop (core/machine_policy.h), read
// from the registry at each call, so that a policy IT deploys applies from
// the next run on.
#pragma once
#include <string>
#include <vector>
#include "core/machine_policy.h"

// The policy; problems names each value that was passed over. No policy
// key is no policy.
core::MachinePolicy ReadMachinePolicy(std::vector<std::wstring>* problems = nullptr);
