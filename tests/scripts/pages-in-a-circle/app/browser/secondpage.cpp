// Two pages that include each other: check-layers must refuse them.

#include "app/browser/firstpage.h"
