#include "stv6111.h"
