#include "stb6100.h"
