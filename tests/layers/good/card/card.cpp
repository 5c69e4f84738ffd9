#include "card/card.h"
#include "console/program.h"
