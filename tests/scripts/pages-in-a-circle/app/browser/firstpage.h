// Two pages that include each other: check-layers must refuse them.
#pragma once

#include "app/browser/secondpage.h"
