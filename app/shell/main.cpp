// The program's process-wide objects, in the order of their construction: the application object, then the
// registry of the plug-in's file types (which loads the plug-ins). Exit-time destruction runs in reverse.
#include "app/recovery/rawtyperegistry.h"
#include "app/shell/vardamoapp.h"

namespace {
CVardamoApp theApp;
CRawTypeRegistryHold theRawTypes;
}  // namespace

int main(int argc, char** argv)
{
    return theApp.WinMain(argc, argv);
}
