#include "stv6110.h"
