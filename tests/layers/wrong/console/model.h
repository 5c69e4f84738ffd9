#include <vector>
#include "console/terminal/writer.h"
