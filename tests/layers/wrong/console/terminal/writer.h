#include "console/model.h"
#include "console/web/page.h"
