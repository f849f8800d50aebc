// The plug-in's one export.
#include "contract/rawcontract.h"
#include "plugin/krawfiletypefactory.h"

// Unmangled and exported, so a host can look it up by name.
extern "C" __attribute__((visibility("default"))) IRawFileTypeFactory* GetRawFileTypeFactory()
{
    return &KRawFileTypeFactory::Instance();
}
