// The program's hold on the process-wide registry of the plug-in's file types. One instance is a static object of
// the program, constructed right after the application object: constructing it loads the plug-ins beside the
// program, before any window exists; at exit its destruction releases the file types.
#pragma once

#include "kernel/fs/raw/krawscanmgr.h"

class CRawTypeRegistryHold {
public:
    CRawTypeRegistryHold();
    ~CRawTypeRegistryHold();
    CRawTypeRegistryHold(const CRawTypeRegistryHold&) = delete;
    CRawTypeRegistryHold& operator=(const CRawTypeRegistryHold&) = delete;

    // The number of file types loaded.
    int GetTypeCount() const;

private:
    KRawScanMgr* m_pRegistry;
};
