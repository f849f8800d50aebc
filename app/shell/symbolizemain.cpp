// vardamo-symbolize: names for the addresses of a crashed process's call stack (see crashsymbols.h).
#include "app/shell/crashsymbols.h"

int main(int argc, char** argv)
{
    return RunSymbolizer(argc, argv);
}
