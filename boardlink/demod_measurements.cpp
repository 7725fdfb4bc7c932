#include "demod_measurements.h"
