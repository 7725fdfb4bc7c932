#include "ts_parser.h"
