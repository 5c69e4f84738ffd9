#include "card/card.h"
#include "console/terminal/writer.h"
