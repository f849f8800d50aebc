#include "app/recovery/rawtyperegistry.h"

#include <new>

#include "kernel/base/debugtrace.h"

// The first registry handle of the process loads the plug-ins; the last one releases their types.
CRawTypeRegistryHold::CRawTypeRegistryHold()
{
    DebugTrace("Loading the file-type plug-ins...\n");
    m_pRegistry = new (std::nothrow) KRawScanMgr;
}

CRawTypeRegistryHold::~CRawTypeRegistryHold()
{
    DebugTrace("Releasing the file types...\n");
    delete m_pRegistry;
}

int CRawTypeRegistryHold::GetTypeCount() const
{
    return m_pRegistry != nullptr ? m_pRegistry->GetTypeCount() : 0;
}
