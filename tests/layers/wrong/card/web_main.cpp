#include "card/card.h"
#include "console/web/page.h"
#include "console/terminal/writer.h"
