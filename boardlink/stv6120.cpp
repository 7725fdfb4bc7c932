#include "stv6120.h"
