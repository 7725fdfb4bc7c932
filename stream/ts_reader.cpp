#include "ts_reader.h"
