#include "app/rawtyperegistry.h"

#include "kernel/debugtrace.h"

// The kernel's registry (a handle whose first instance loads the plug-ins) becomes a member here once it is
// linked in; until then no file type is loaded.
CRawTypeRegistryHold::CRawTypeRegistryHold()
{
    DebugTrace("Loading the file-type plug-ins...\n");
}

CRawTypeRegistryHold::~CRawTypeRegistryHold()
{
    DebugTrace("Releasing the file types...\n");
}

int CRawTypeRegistryHold::GetTypeCount() const
{
    return 0;
}
