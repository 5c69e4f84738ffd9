#include "console/model.h"
