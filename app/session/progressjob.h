// A long job run under a progress dialog.
#pragma once

#include <cstdint>

class IProgress_Client;

// A job: (the running dialog's progress client, the caller's parameter); the result is not read.
using ProgressJob = uint32_t (*)(IProgress_Client* client, void* parameter);
